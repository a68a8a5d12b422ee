#pragma once

#include "controls/table/DesktopTableBRV.h"
#include "viewers/common/ui/ViewerEventEntry.h"

#include <QScrollBar>

#include <algorithm>

// The part of a kind's tree rows that is the same on the table control for every kind: counts,
// expansion, selection, scrolling and the table's row events, which reach the shared work
// through the rows' callbacks and end there if they fail. Rows is the kind's rows interface.
template <class Rows>
class TableTreeRows : public Rows {
 public:
  int RowCount() const override { return mTable->RowCount(); }
  bool IsExpanded(int row) const override { return row >= 0 && row < RowCount() && mTable->RowExpandedAt(row); }
  void SetExpanded(int row, bool expanded) override {
    if (row < 0 || row >= RowCount() || !mTable->RowExpandableAt(row)) return;
    mTable->SetRowExpandedAt(row, expanded);
  }
  void RemoveAllRows() override {
    const bool had = SelectedRow() >= 0;
    mTable->RemoveAllRows();
    if (had && this->SelectionChanged && SelectedRow() < 0) this->SelectionChanged();
  }
  void RemoveRow(int index) override {
    if (index < 0 || index >= RowCount()) return;
    mTable->RemoveRowAt(index);
  }
  void SetExpandable(int row, bool expandable) override {
    if (row < 0 || row >= RowCount()) return;
    mTable->SetRowExpandableAt(row, expandable);
  }
  int SelectedRow() const override { return mTable->SelectedRowIndex(); }
  void SelectRow(int row) override { mTable->SetSelectedRowIndex(row); }
  int ScrollPosition() const override {
    const int top = mTable->rowAt(0);  // the row under the top edge of the viewport
    return top < 0 ? 0 : top;
  }
  void SetScrollPosition(int row) override {
    if (row <= 0) {
      mTable->verticalScrollBar()->setValue(0);
      return;
    }
    mTable->SetScrollPosition(std::min(row, RowCount() - 1));
  }

  DesktopTableBRV* Table() const { return mTable; }

 protected:
  // window: the name failures are logged under ("JSON window").
  TableTreeRows(DesktopTableBRV* table, const QString& window) : mTable(table) {
    mTable->AllowExpandableRows = true;
    mTable->Events.RowExpanded = [this, window](int row) {
      ViewerEventEntry::Run(window, "expanding a row", [&] {
        if (this->RowExpanded) this->RowExpanded(row);
      });
    };
    mTable->Events.RowCollapsed = [this, window](int row) {
      ViewerEventEntry::Run(window, "collapsing a row", [&] {
        if (this->RowCollapsed) this->RowCollapsed(row);
      });
    };
    mTable->Events.SelectionChanged = [this, window] {
      ViewerEventEntry::Run(window, "selection", [&] {
        if (this->SelectionChanged) this->SelectionChanged();
      });
    };
  }

  DesktopTableBRV* mTable;
};
