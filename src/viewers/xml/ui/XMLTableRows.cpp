#include "viewers/xml/ui/XMLTableRows.h"

#include "controls/table/DesktopTableBRV.h"

#include <QScrollBar>

XMLTableRows::XMLTableRows(DesktopTableBRV* table) : mTable(table) {
  mTable->AllowExpandableRows = true;
  mTable->Events.RowExpanded = [this](int row) {
    if (RowExpanded) RowExpanded(row);
  };
  mTable->Events.RowCollapsed = [this](int row) {
    if (RowCollapsed) RowCollapsed(row);
  };
  mTable->Events.SelectionChanged = [this] {
    if (SelectionChanged) SelectionChanged();
  };
}

int XMLTableRows::RowCount() const { return mTable->RowCount(); }

int XMLTableRows::DepthAt(int row) const { return mTable->RowDepthAt(row); }

bool XMLTableRows::ExpandableAt(int row) const {
  return row >= 0 && row < RowCount() && mTable->RowExpandableAt(row);
}

XMLRowDescriptor XMLTableRows::DescriptorAt(int row) const {
  if (row < 0 || row >= RowCount()) return nullptr;
  return mTable->CellTagAt(row, 0).value<XMLRowDescriptor>();
}

bool XMLTableRows::IsExpanded(int row) const { return row >= 0 && row < RowCount() && mTable->RowExpandedAt(row); }

void XMLTableRows::SetExpanded(int row, bool expanded) {
  if (row < 0 || row >= RowCount() || !mTable->RowExpandableAt(row)) return;
  mTable->SetRowExpandedAt(row, expanded);
}

void XMLTableRows::InsertRow(int index, const XMLRowDescriptor& descriptor, int depth, bool expandable, bool flat) {
  mTable->AddRowAt(index, {descriptor->label, descriptor->type}, depth);
  const int at = std::clamp(index, 0, RowCount() - 1);
  mTable->SetRowExpandableAt(at, expandable);
  SetPreparedRow(at, descriptor, flat);
}

void XMLTableRows::SetPreparedRow(int row, const XMLRowDescriptor& descriptor, bool flat) {
  if (row < 0 || row >= RowCount() || !descriptor) return;
  mTable->SetCellTagAt(row, 0, QVariant::fromValue(descriptor));
  mTable->SetCellTextAt(row, 0, flat ? descriptor->displayPath : descriptor->label);
  mTable->SetCellTextAt(row, 1, descriptor->type);
}

void XMLTableRows::RemoveAllRows() {
  const bool had = SelectedRow() >= 0;
  mTable->RemoveAllRows();
  if (had && SelectionChanged && SelectedRow() < 0) SelectionChanged();
}

void XMLTableRows::RemoveRow(int index) {
  if (index < 0 || index >= RowCount()) return;
  mTable->RemoveRowAt(index);
}

void XMLTableRows::SetExpandable(int row, bool expandable) {
  if (row < 0 || row >= RowCount()) return;
  mTable->SetRowExpandableAt(row, expandable);
}

int XMLTableRows::SelectedRow() const { return mTable->SelectedRowIndex(); }

void XMLTableRows::SelectRow(int row) { mTable->SetSelectedRowIndex(row); }

int XMLTableRows::ScrollPosition() const {
  const int top = mTable->rowAt(0);  // the row under the top edge of the viewport
  return top < 0 ? 0 : top;
}

void XMLTableRows::SetScrollPosition(int row) {
  if (row <= 0) {
    mTable->verticalScrollBar()->setValue(0);
    return;
  }
  mTable->SetScrollPosition(std::min(row, RowCount() - 1));
}
