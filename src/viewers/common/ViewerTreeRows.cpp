/*
 * Searches and measures a tree held as a flat list of rows, where a row's descendants follow it
 * directly with greater depth.
 */
#include "viewers/common/ViewerTreeRows.h"

namespace ViewerRows {

int FindViewerRow(const ViewerTreeRows& rows, const ViewerRowKey& key, int hint) {
  if (!key) return -1;
  // Tried first to spare the scan; a stale hint falls through to it.
  if (hint >= 0 && hint < rows.RowCount() && rows.KeyAt(hint) == key) return hint;
  for (int row = 0; row < rows.RowCount(); ++row) {
    if (rows.KeyAt(row) == key) return row;
  }
  return -1;
}

int FindTreePath(const ViewerTreeRows& rows, const QString& path, int startRow) {
  for (int row = std::max(0, startRow); row < rows.RowCount(); ++row) {
    if (rows.KeyAt(row) && rows.PathAt(row) == path) return row;
  }
  return -1;
}

// Returns the row just past the branch: with depths 0, 1, 2, 1, 0, row 1 gives 3 and row 0 gives
// 4.
int EndOfTreeBranch(const ViewerTreeRows& rows, int row) {
  const int depth = rows.DepthAt(row);
  int end = row + 1;
  while (end < rows.RowCount() && rows.DepthAt(end) > depth) ++end;
  return end;
}

bool RowHasVisibleChildren(const ViewerTreeRows& rows, int row) {
  if (row < 0 || row + 1 >= rows.RowCount()) return false;
  return rows.DepthAt(row + 1) > rows.DepthAt(row);
}

}  // namespace ViewerRows
