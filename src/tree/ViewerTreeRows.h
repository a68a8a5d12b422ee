#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

// The identity of a tree row's tag. Rows are found again by this object, never by comparing
// what it holds; each kind keeps its own tag type behind it.
using ViewerRowKey = std::shared_ptr<void>;

// The hierarchical rows of a document window's tree as the shared row work needs them: rows in
// display order, each with a depth, an expansion state, a tag and the tag's row path.
// Expanding a row (also from code) raises RowExpanded; collapsing removes the row's descendants
// and raises RowCollapsed; a change of the selected row raises SelectionChanged. Each kind adds
// how its rows are inserted and labelled.
class ViewerTreeRows {
 public:
  virtual ~ViewerTreeRows() = default;

  virtual int RowCount() const = 0;
  virtual int DepthAt(int row) const = 0;
  virtual bool ExpandableAt(int row) const = 0;
  // The row's tag; null outside the rows or for an untagged row.
  virtual ViewerRowKey KeyAt(int row) const = 0;
  // The row path its tag carries; empty when it has none.
  virtual QString PathAt(int row) const = 0;
  // The steps that locate the row's node when its path alone cannot (a JSON member whose name
  // its object repeats); empty: the path locates it.
  virtual QVariantList PartsAt(int /*row*/) const { return {}; }
  // Whether the row's tag is this key, or has this path; a kind whose rows make their tags
  // on first use answers without making one.
  virtual bool RowHasKey(int row, const ViewerRowKey& key) const { return KeyAt(row) == key; }
  virtual bool RowHasPath(int row, const QString& path) const { return KeyAt(row) && PathAt(row) == path; }
  // Where a kind's paths are positions among siblings from the first row down: the path's
  // steps (false when the kind has no such paths or the path is none), and a row's position
  // among its parent's children (-1 for the first row).
  virtual bool PathSteps(const QString& /*path*/, QList<qint64>& /*steps*/) const { return false; }
  virtual qint64 PositionAt(int /*row*/) const { return -1; }
  virtual bool IsExpanded(int row) const = 0;
  virtual void SetExpanded(int row, bool expanded) = 0;
  virtual void RemoveAllRows() = 0;
  // Removes one row only; its descendants stay where they are.
  virtual void RemoveRow(int index) = 0;
  // Making an expanded row a leaf does not remove its child rows: collapse it first.
  virtual void SetExpandable(int row, bool expandable) = 0;
  // How many rows an opened row holds while they come in slices; -1 once they are in.
  virtual void SetArrivingChildCount(int /*row*/, int /*count*/) {}
  virtual int SelectedRow() const = 0;  // -1 when none
  virtual void SelectRow(int row) = 0;
  // The first row shown at the top of the list.
  virtual int ScrollPosition() const = 0;
  virtual void SetScrollPosition(int row) = 0;

  std::function<void(int)> RowExpanded;
  std::function<void(int)> RowCollapsed;
  std::function<void()> SelectionChanged;
};

namespace ViewerRows {

// The current index of the row tagged with key, trying hint first; -1 when none is.
int FindViewerRow(const ViewerTreeRows& rows, const ViewerRowKey& key, int hint);
// The first row at or after startRow whose tag has exactly this path; -1 when none. Where the
// kind's paths are positions, a search from the first row goes down the path's steps instead
// of along the rows.
int FindTreePath(const ViewerTreeRows& rows, const QString& path, int startRow = 0);
// The row just after the row's visible branch.
int EndOfTreeBranch(const ViewerTreeRows& rows, int row);
// True when the rows right below the row show its children.
bool RowHasVisibleChildren(const ViewerTreeRows& rows, int row);

}  // namespace ViewerRows
