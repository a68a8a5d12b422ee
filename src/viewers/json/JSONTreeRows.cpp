#include "viewers/json/JSONTreeRows.h"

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
  if (RowCollapsed) RowCollapsed(row);
  if (selectionChanged && SelectionChanged) SelectionChanged();
}

void JSONFlatTreeRows::InsertRow(int index, const JSONTreeRow& row) {
  index = std::clamp(index, 0, RowCount());
  mRows.insert(index, Entry{row, false});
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
