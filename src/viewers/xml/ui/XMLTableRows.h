#pragma once

#include "viewers/xml/XMLTreeRows.h"

class DesktopTableBRV;

// The XML window's tree rows on the table control: column 0 shows the label (a hit's display
// path in a flat list) and carries the descriptor as its cell tag, column 1 the type.
class XMLTableRows : public XMLTreeRows {
 public:
  explicit XMLTableRows(DesktopTableBRV* table);

  int RowCount() const override;
  int DepthAt(int row) const override;
  bool ExpandableAt(int row) const override;
  XMLRowDescriptor DescriptorAt(int row) const override;
  bool IsExpanded(int row) const override;
  void SetExpanded(int row, bool expanded) override;
  void InsertRow(int index, const XMLRowDescriptor& descriptor, int depth, bool expandable, bool flat) override;
  void SetPreparedRow(int row, const XMLRowDescriptor& descriptor, bool flat) override;
  void RemoveAllRows() override;
  void RemoveRow(int index) override;
  void SetExpandable(int row, bool expandable) override;
  int SelectedRow() const override;
  void SelectRow(int row) override;
  int ScrollPosition() const override;
  void SetScrollPosition(int row) override;

 private:
  DesktopTableBRV* mTable;
};
