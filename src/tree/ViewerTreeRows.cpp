#include "tree/ViewerTreeRows.h"

namespace ViewerRows {

int FindViewerRow(const ViewerTreeRows& rows, const ViewerRowKey& key, int hint) {
  if (!key) return -1;
  if (hint >= 0 && hint < rows.RowCount() && rows.RowHasKey(hint, key)) return hint;
  for (int row = 0; row < rows.RowCount(); ++row) {
    if (rows.RowHasKey(row, key)) return row;
  }
  return -1;
}

namespace {

// The child row at position among the row's visible children; -1 when not shown.
int ChildAtPosition(const ViewerTreeRows& rows, int parent, qint64 position) {
  const int count = rows.RowCount();
  if (!RowHasVisibleChildren(rows, parent)) return -1;
  const int depth = rows.DepthAt(parent) + 1;
  int row = parent + 1;
  // Positions rise by at least one a sibling, so the row sought lies no further down than this
  // guess; in a branch with nothing expanded it is the guess. It is taken when no row between
  // leaves the branch.
  const qint64 first = rows.PositionAt(row);
  if (first >= 0 && first <= position && row + (position - first) < count) {
    const int guess = static_cast<int>(row + (position - first));
    int k = row + 1;
    while (k <= guess && rows.DepthAt(k) >= depth) ++k;
    if (k > guess && rows.DepthAt(guess) == depth && rows.PositionAt(guess) == position) return guess;
  }
  // Children not listed (white space) make positions rise faster than rows: the siblings'
  // positions rise with their rows, so the row is searched by halves, each probe taken at the
  // sibling whose branch holds it.
  int low = row;
  int high = EndOfTreeBranch(rows, parent);
  bool searched = true;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    int sibling = middle;
    while (sibling > row && rows.DepthAt(sibling) > depth) --sibling;
    const qint64 at = rows.PositionAt(sibling);
    if (at < 0) {
      searched = false;
      break;
    }
    if (at == position) return sibling;
    if (at < position) low = middle + 1;
    else high = sibling;
  }
  if (searched) return -1;
  while (row < count && rows.DepthAt(row) == depth) {
    const qint64 at = rows.PositionAt(row);
    if (at == position) return row;
    if (at > position || at < 0) return -1;
    row = row + 1 < count && rows.DepthAt(row + 1) > depth ? EndOfTreeBranch(rows, row) : row + 1;
  }
  return -1;
}

}  // namespace

int FindTreePath(const ViewerTreeRows& rows, const QString& path, int startRow) {
  QList<qint64> steps;
  if (startRow <= 0 && rows.RowCount() > 0 && rows.DepthAt(0) == 0 && rows.PositionAt(0) == -1 &&
      rows.PathSteps(path, steps)) {
    int row = 0;
    for (qint64 step : steps) {
      row = ChildAtPosition(rows, row, step);
      if (row < 0) break;
    }
    if (row >= 0 && rows.RowHasPath(row, path)) return row;
  }
  for (int row = std::max(0, startRow); row < rows.RowCount(); ++row) {
    if (rows.RowHasPath(row, path)) return row;
  }
  return -1;
}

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
