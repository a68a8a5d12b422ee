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
  void InsertRow(int index, const JSONTreeRow& row) override;
  // One insertion on the table, however many rows.
  void InsertRows(int index, int count, const RowMaker& make) override;
  void SetCellText(int row, int column, const QString& text) override;
  void AdjustColumnWidths(bool shrink, bool scrollLeft) override;
};
