#include "viewers/xml/ui/XMLTableRows.h"

#include "controls/table/DesktopTableBRV.h"

#include <algorithm>
#include <thread>

XMLTableRows::XMLTableRows(DesktopTableBRV* table) : TableTreeRows(table, QStringLiteral("XML window")) {
  // A row holds texts and a descriptor of plain values: a long branch collapsed or a tree
  // cleared for a search is freed beside the window instead of holding it.
  mTable->RowModel()->SetFreeRowsAside(true);
}

int XMLTableRows::DepthAt(int row) const { return mTable->RowDepthAt(row); }

bool XMLTableRows::ExpandableAt(int row) const {
  return row >= 0 && row < RowCount() && mTable->RowExpandableAt(row);
}

XMLRowDescriptor XMLTableRows::DescriptorAt(int row) const {
  if (row < 0 || row >= RowCount()) return nullptr;
  return mTable->RowTagAt(row).value<XMLRowDescriptor>();
}

void XMLTableRows::InsertRow(int index, const XMLRowDescriptor& descriptor, int depth, bool expandable, bool flat) {
  mTable->AddRowAt(index, {descriptor->label, descriptor->type}, depth);
  const int at = std::clamp(index, 0, RowCount() - 1);
  mTable->SetRowExpandableAt(at, expandable);
  SetPreparedRow(at, descriptor, flat);
}

void XMLTableRows::SetPreparedRow(int row, const XMLRowDescriptor& descriptor, bool flat) {
  if (row < 0 || row >= RowCount() || !descriptor) return;
  mTable->SetRowTagAt(row, QVariant::fromValue(descriptor));
  mTable->SetCellTextAt(row, 0, flat ? descriptor->displayPath : descriptor->label);
  mTable->SetCellTextAt(row, 1, descriptor->type);
}


void XMLTableRows::InsertRows(int index, int count, int depth, const DescriptorMaker& make) {
  if (count <= 0) return;
  // Making a row costs about what inserting it does: long batches are made by a few threads.
  static const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 1, 6);
  mTable->InsertFilledRows(index, count, depth, [&](int k, TableRow& row) {
    XMLRowDescriptor descriptor = make(k);
    if (row.Cells.size() > 0) row.Cells[0].Text = descriptor->label;
    if (row.Cells.size() > 1) row.Cells[1].Text = descriptor->type;
    row.Expandable = descriptor->expandable;
    row.Tag = QVariant::fromValue(std::move(descriptor));
  }, threads);
}
