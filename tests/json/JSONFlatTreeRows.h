#pragma once

#include "json/JSONViewerWork.h"

#include <algorithm>

// In-memory rows, one list in display order. The selection follows its row when rows are
// inserted above it and is cleared when its row is removed.
class JSONFlatTreeRows : public JSONTreeRows {
 public:
  int RowCount() const override { return static_cast<int>(mRows.size()); }
  JSONTreeRow RowAt(int row) const override { return mRows.at(row).Row; }
  bool IsExpanded(int row) const override;
  void SetExpanded(int row, bool expanded) override;
  void InsertRow(int index, const JSONTreeRow& row) override;
  void RemoveAllRows() override;
  void RemoveRow(int index) override;
  void SetExpandable(int row, bool expandable) override;
  void SetCellText(int row, int column, const QString& text) override;
  int SelectedRow() const override { return mSelected; }
  void SelectRow(int row) override;
  int ScrollPosition() const override { return mScroll; }
  void SetScrollPosition(int row) override { mScroll = std::max(0, std::min(row, RowCount() - 1)); }

 private:
  struct Entry {
    JSONTreeRow Row;
    bool Expanded = false;
  };
  QList<Entry> mRows;
  int mSelected = -1;
  int mScroll = 0;
};
