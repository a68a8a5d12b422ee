#pragma once

#include "viewers/json/JSONTreeRows.h"

#include <QList>

class QTreeWidget;
class QTreeWidgetItem;

// The JSON window's tree rows shown in a QTreeWidget, kept in display order so that row
// numbers mean what the row work expects. Stands in for the table control's hierarchical rows.
class JSONTreeWidgetRows : public JSONTreeRows {
 public:
  explicit JSONTreeWidgetRows(QTreeWidget* widget);

  int RowCount() const override { return static_cast<int>(mRows.size()); }
  const JSONTreeRow& RowAt(int row) const override { return mData.at(row); }
  bool IsExpanded(int row) const override;
  void SetExpanded(int row, bool expanded) override;
  void InsertRow(int index, const JSONTreeRow& row) override;
  void RemoveAllRows() override;
  int SelectedRow() const override;
  void SelectRow(int row) override;
  void AdjustColumnWidths(bool shrink, bool scrollLeft) override;

  QTreeWidget* Widget() const { return mWidget; }
  QTreeWidgetItem* ItemAt(int row) const { return mRows.at(row); }

 private:
  void OnExpanded(QTreeWidgetItem* item);
  void OnCollapsed(QTreeWidgetItem* item);

  QTreeWidget* mWidget;
  QList<QTreeWidgetItem*> mRows;
  QList<JSONTreeRow> mData;
  bool mChanging = false;
};
