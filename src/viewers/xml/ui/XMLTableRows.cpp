#include "viewers/xml/ui/XMLTableRows.h"

#include "controls/table/DesktopTableBRV.h"

XMLTableRows::XMLTableRows(DesktopTableBRV* table) : TableTreeRows(table, QStringLiteral("XML window")) {}

int XMLTableRows::DepthAt(int row) const { return mTable->RowDepthAt(row); }

bool XMLTableRows::ExpandableAt(int row) const {
  return row >= 0 && row < RowCount() && mTable->RowExpandableAt(row);
}

XMLRowDescriptor XMLTableRows::DescriptorAt(int row) const {
  if (row < 0 || row >= RowCount()) return nullptr;
  return mTable->CellTagAt(row, 0).value<XMLRowDescriptor>();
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

