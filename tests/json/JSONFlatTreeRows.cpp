/*
 * Keeps a tree as one flat list in display order, where a row's descendants are the run of deeper
 * rows right after it. Expanding only sets a flag and calls RowExpanded, so child rows come in
 * through InsertRow, while collapsing deletes the whole run. Inserting, removing and collapsing
 * shift mSelected so that it stays on the same row, and -1 stands for no selection.
 */
#include "JSONFlatTreeRows.h"

#include <algorithm>

bool JSONFlatTreeRows::IsExpanded(int row) const {
  return row >= 0 && row < RowCount() && mRows.at(row).Expanded;
}

void JSONFlatTreeRows::SetExpanded(int row, bool expanded) {
  if (row < 0 || row >= RowCount()) return;
  Entry& entry = mRows[row];
  if (!entry.Row.Expandable || entry.Expanded == expanded) return;
  entry.Expanded = expanded;
  if (expanded) {
    if (RowExpanded) RowExpanded(row);
    return;
  }
  // Depth alone marks where the subtree ends. With depths 0,1,2,1,0 and row 0 collapsing, end
  // stops at 4 and removed is 3, so a selection at 4 moves to 1.
  const int depth = entry.Row.Depth;
  int end = row + 1;
  while (end < RowCount() && mRows.at(end).Row.Depth > depth) ++end;
  const int removed = end - row - 1;
  bool selectionChanged = false;
  if (removed > 0) {
    mRows.remove(row + 1, removed);
    if (mSelected > row && mSelected < end) {
      mSelected = -1;
      selectionChanged = true;
    } else if (mSelected >= end) {
      mSelected -= removed;
    }
  }
  // Both callbacks run once the rows and mSelected are settled, so a handler that reads them sees
  // the collapsed state.
  if (RowCollapsed) RowCollapsed(row);
  if (selectionChanged && SelectionChanged) SelectionChanged();
}

void JSONFlatTreeRows::InsertRow(int index, const JSONTreeRow& row) {
  index = std::clamp(index, 0, RowCount());
  mRows.insert(index, Entry{row, false});
  // An insert at the selected index pushes that row down, hence >= and not >. With no selection,
  // -1 is below every clamped index and stays put.
  if (mSelected >= index) ++mSelected;
}

void JSONFlatTreeRows::RemoveAllRows() {
  mRows.clear();
  const bool had = mSelected >= 0;
  mSelected = -1;
  if (had && SelectionChanged) SelectionChanged();
}

void JSONFlatTreeRows::SelectRow(int row) {
  if (row < -1 || row >= RowCount()) row = -1;
  if (row == mSelected) return;
  mSelected = row;
  if (SelectionChanged) SelectionChanged();
}

void JSONFlatTreeRows::RemoveRow(int index) {
  if (index < 0 || index >= RowCount()) return;
  mRows.remove(index);
  if (mScroll > index) --mScroll;
  if (mSelected == index) {
    mSelected = -1;
    if (SelectionChanged) SelectionChanged();
  } else if (mSelected > index) {
    --mSelected;
  }
}

void JSONFlatTreeRows::SetExpandable(int row, bool expandable) {
  if (row < 0 || row >= RowCount()) return;
  mRows[row].Row.Expandable = expandable;
  if (!expandable) mRows[row].Expanded = false;
}

void JSONFlatTreeRows::SetCellText(int row, int column, const QString& text) {
  if (row < 0 || row >= RowCount()) return;
  JSONTreeRow& data = mRows[row].Row;
  switch (column) {
    case 0: data.Label = text; break;
    case 1: data.Type = text; break;
    case 2: data.Size = text; break;
    case 3: data.Preview = text; break;
    default: break;
  }
}
