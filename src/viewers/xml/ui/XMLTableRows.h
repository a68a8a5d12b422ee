#pragma once

#include "viewers/common/ui/TableTreeRows.h"
#include "viewers/xml/XMLTreeRows.h"

// The XML window's tree rows on the table control: column 0 shows the label (a hit's display
// path in a flat list) and carries the descriptor as its cell tag, column 1 the type.
class XMLTableRows : public TableTreeRows<XMLTreeRows> {
 public:
  explicit XMLTableRows(DesktopTableBRV* table);

  int DepthAt(int row) const override;
  bool ExpandableAt(int row) const override;
  XMLRowDescriptor DescriptorAt(int row) const override;
  void InsertRow(int index, const XMLRowDescriptor& descriptor, int depth, bool expandable, bool flat) override;
  // One insertion on the table, however many rows.
  void InsertViewRows(int index, int depth, const std::shared_ptr<const XMLChildRows>& views, int first,
                      int count) override;
  void SetPreparedRow(int row, const XMLRowDescriptor& descriptor, bool flat) override;
  // A listed row without its descriptor is no key yet, and has its path and position in its
  // tag: none of these make a descriptor.
  bool RowHasKey(int row, const ViewerRowKey& key) const override;
  bool RowHasPath(int row, const QString& path) const override;
  bool PathSteps(const QString& path, QList<qint64>& steps) const override;
  qint64 PositionAt(int row) const override;
};
