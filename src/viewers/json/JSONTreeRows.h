#pragma once

#include "viewers/json/JSONNodeTagBRV.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <functional>

// One row as the JSON window adds it to its tree.
struct JSONTreeRow {
  QString Label;
  int Depth = 0;
  bool Expandable = false;
  JSONNodeTag Tag;
  QString Type;
  QString Size;
  QString Preview;
};

// The hierarchical rows of a JSON window's tree, as the window's row work needs them: rows in
// display order, each with a depth, an expansion state and a tag. Expanding a row (also from
// code) raises RowExpanded; collapsing removes the row's descendants and raises RowCollapsed;
// a change of the selected row raises SelectionChanged. The window's table control implements
// this; JSONFlatTreeRows is the plain in-memory form.
class JSONTreeRows {
 public:
  virtual ~JSONTreeRows() = default;

  virtual int RowCount() const = 0;
  virtual JSONTreeRow RowAt(int row) const = 0;
  virtual JSONNodeTag TagAt(int row) const { return RowAt(row).Tag; }
  virtual bool IsExpanded(int row) const = 0;
  virtual void SetExpanded(int row, bool expanded) = 0;
  // Inserts at index (rows at and after it move down by one).
  virtual void InsertRow(int index, const JSONTreeRow& row) = 0;
  virtual void RemoveAllRows() = 0;
  // Removes one row only; its descendants stay where they are.
  virtual void RemoveRow(int index) = 0;
  // Making an expanded row a leaf does not remove its child rows: collapse it first.
  virtual void SetExpandable(int row, bool expandable) = 0;
  // Columns: 0 label, 1 type, 2 size, 3 preview.
  virtual void SetCellText(int row, int column, const QString& text) = 0;
  virtual int SelectedRow() const = 0;  // -1 when none
  virtual void SelectRow(int row) = 0;
  virtual void AdjustColumnWidths(bool /*shrink*/, bool /*scrollLeft*/) {}
  // The first row shown at the top of the list.
  virtual int ScrollPosition() const = 0;
  virtual void SetScrollPosition(int row) = 0;

  std::function<void(int)> RowExpanded;
  std::function<void(int)> RowCollapsed;
  std::function<void()> SelectionChanged;
};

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
