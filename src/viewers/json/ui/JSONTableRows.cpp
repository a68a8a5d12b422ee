#include "viewers/json/ui/JSONTableRows.h"

#include "controls/table/DesktopTableBRV.h"

#include <algorithm>

JSONTableRows::JSONTableRows(DesktopTableBRV* table) : TableTreeRows(table, QStringLiteral("JSON window")) {
  // A row holds texts and a tag of plain values: a long branch collapsed or a tree cleared for a
  // search is freed beside the window instead of holding it.
  mTable->RowModel()->SetFreeRowsAside(true);
}


JSONTreeRow JSONTableRows::RowAt(int row) const {
  JSONTreeRow data;
  data.Label = mTable->CellTextAt(row, 0);
  data.Type = mTable->CellTextAt(row, 1);
  data.Size = mTable->CellTextAt(row, 2);
  data.Preview = mTable->CellTextAt(row, 3);
  data.Depth = mTable->RowDepthAt(row);
  data.Expandable = mTable->RowExpandableAt(row);
  data.Tag = mTable->RowTagAt(row).value<JSONNodeTag>();
  return data;
}

JSONNodeTag JSONTableRows::TagAt(int row) const { return mTable->RowTagAt(row).value<JSONNodeTag>(); }

bool JSONTableRows::RowMade(int row) const { return mTable->RowModel()->RowMade(row); }

int JSONTableRows::DepthAt(int row) const { return mTable->RowDepthAt(row); }

bool JSONTableRows::ExpandableAt(int row) const { return mTable->RowExpandableAt(row); }

bool JSONTableRows::RowHasKey(int row, const ViewerRowKey& key) const {
  if (row < 0 || row >= RowCount() || !key || !mTable->RowModel()->RowMade(row)) return false;
  return TagAt(row) == key;
}

void JSONTableRows::InsertRow(int index, const JSONTreeRow& row) {
  mTable->AddRowAt(index, {row.Label, row.Type, row.Size, row.Preview}, row.Depth);
  const int at = std::clamp(index, 0, RowCount() - 1);
  mTable->SetRowExpandableAt(at, row.Expandable);
  mTable->SetRowTagAt(at, QVariant::fromValue(row.Tag));
}

void JSONTableRows::InsertRows(int index, int count, int depth, const RowMaker& make) {
  if (count <= 0) return;
  // Until a row is drawn or asked for it costs its slot: a branch of millions of items costs
  // little more than the tree's own views of them.
  TablePendingRows rows;
  rows.Depth = std::max(0, depth);
  rows.Fill = [make, depth](int64_t k, TableRow& row) {
    JSONTreeRow data;
    make(static_cast<int>(k), data);
    QString* texts[] = {&data.Label, &data.Type, &data.Size, &data.Preview};
    for (qsizetype c = 0; c < std::min<qsizetype>(4, row.Cells.size()); ++c) row.Cells[c].Text = std::move(*texts[c]);
    row.Depth = std::max(0, depth);
    row.Expandable = data.Expandable;
    row.Tag = QVariant::fromValue(std::move(data.Tag));
  };
  rows.Expandable = [make](int64_t k) {
    JSONTreeRow data;
    make(static_cast<int>(k), data);
    return data.Expandable;
  };
  mTable->InsertPendingRows(index, count, std::move(rows));
}

void JSONTableRows::AdjustColumnWidths(bool shrink, bool scrollLeft) {
  mTable->AdjustColumnWidths(shrink, scrollLeft);
  if (shrink) return;
  // Widening alone keeps the Node column at the width it took to fill the tree before the rows
  // came, which pushes Value out of sight: when the columns no longer fit, fit them anew.
  int total = 0;
  for (int column = 0; column < mTable->ColumnCount(); ++column)
    if (mTable->ColumnVisibleAt(column)) total += mTable->columnWidth(column);
  if (total > mTable->viewport()->width()) mTable->AdjustColumnWidths(true, scrollLeft);
}

void JSONTableRows::SetCellText(int row, int column, const QString& text) {
  if (row < 0 || row >= RowCount()) return;
  mTable->SetCellTextAt(row, column, text);
}

