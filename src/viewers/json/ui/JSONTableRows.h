#pragma once

#include "viewers/common/ui/TableTreeRows.h"
#include "viewers/json/JSONTreeRows.h"

// The JSON window's tree rows on the table control: its flat rows with depth and expansion,
// each row tagged with its JSONNodeTagBRV and showing the node's name, type, size and preview.
class JSONTableRows : public TableTreeRows<JSONTreeRows> {
 public:
  explicit JSONTableRows(DesktopTableBRV* table);

  JSONTreeRow RowAt(int row) const override;
  JSONNodeTag TagAt(int row) const override;
  bool RowMade(int row) const override;
  int DepthAt(int row) const override;
  bool ExpandableAt(int row) const override;
  // A row not made yet has no tag, so it is no key.
  bool RowHasKey(int row, const ViewerRowKey& key) const override;
  void InsertRow(int index, const JSONTreeRow& row) override;
  // One insertion on the table, however many rows; a row is made when first drawn or asked for.
  void InsertRows(int index, int count, int depth, const RowMaker& make) override;
  void SetCellText(int row, int column, const QString& text) override;
  void AdjustColumnWidths(bool shrink, bool scrollLeft) override;
};
