/*
 * Keeps a QTreeWidget and two flat lists, mRows and mData, in step, so that one row number in
 * display order names the same node in both lists. Expanding an item reports its row through a
 * callback, whose receiver can then insert the children. Collapsing deletes the rows below the
 * parent, so they have to be inserted again at the next expansion. Insertion, collapse and
 * clearing run with mChanging set, which mutes the widget's selection signal while the widget and
 * the lists disagree.
 */
#include "viewers/json/ui/JSONTreeWidgetRows.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>

JSONTreeWidgetRows::JSONTreeWidgetRows(QTreeWidget* widget) : mWidget(widget) {
  QObject::connect(widget, &QTreeWidget::itemExpanded, widget, [this](QTreeWidgetItem* item) { OnExpanded(item); });
  QObject::connect(widget, &QTreeWidget::itemCollapsed, widget, [this](QTreeWidgetItem* item) { OnCollapsed(item); });
  QObject::connect(widget, &QTreeWidget::itemSelectionChanged, widget, [this] {
    if (!mChanging && SelectionChanged) SelectionChanged();
  });
}

bool JSONTreeWidgetRows::IsExpanded(int row) const {
  return row >= 0 && row < RowCount() && mRows.at(row)->isExpanded();
}

void JSONTreeWidgetRows::SetExpanded(int row, bool expanded) {
  if (row < 0 || row >= RowCount() || !mData.at(row).Expandable) return;
  mRows.at(row)->setExpanded(expanded);  // the widget's signal reports it
}

void JSONTreeWidgetRows::OnExpanded(QTreeWidgetItem* item) {
  const int row = static_cast<int>(mRows.indexOf(item));
  if (row >= 0 && RowExpanded) RowExpanded(row);
}

void JSONTreeWidgetRows::OnCollapsed(QTreeWidgetItem* item) {
  const int row = static_cast<int>(mRows.indexOf(item));
  if (row < 0) return;
  const int depth = mData.at(row).Depth;
  // The subtree is the run of deeper rows right after the parent. With depths 0, 1, 2, 1,
  // collapsing row 1 gives end 3 and removes row 2 alone.
  int end = row + 1;
  while (end < RowCount() && mData.at(end).Depth > depth) ++end;
  // Worked out before the removal, while mRows still holds the items that SelectedRow looks up.
  const bool selectedInside = [&] {
    const int selected = SelectedRow();
    return selected > row && selected < end;
  }();
  {
    mChanging = true;
    const QList<QTreeWidgetItem*> children = item->takeChildren();
    qDeleteAll(children);
    mRows.remove(row + 1, end - row - 1);
    mData.remove(row + 1, end - row - 1);
    mChanging = false;
  }
  if (RowCollapsed) RowCollapsed(row);
  if (selectedInside && SelectionChanged) SelectionChanged();
}

void JSONTreeWidgetRows::InsertRow(int index, const JSONTreeRow& data) {
  index = std::clamp(index, 0, RowCount());
  auto* item = new QTreeWidgetItem();
  item->setText(0, data.Label);
  item->setText(1, data.Type);
  item->setText(2, data.Size);
  item->setText(3, data.Preview);
  item->setChildIndicatorPolicy(data.Expandable ? QTreeWidgetItem::ShowIndicator
                                                : QTreeWidgetItem::DontShowIndicatorWhenChildless);
  // Child batches add each row right after its parent or its previous sibling; those cases take
  // no scan. Otherwise the parent is the nearest row above with one level less, and the position
  // counts its direct children above the index.
  QTreeWidgetItem* parentItem = nullptr;
  // -1 means not placed yet and leads to the scan below. With depths 0, 1, 2, 2 and a new row of
  // depth 1 at index 4, the scan finds row 0 as the parent and counts row 1 as a sibling, so
  // position becomes 1.
  int position = -1;
  if (index > 0) {
    QTreeWidgetItem* previous = mRows.at(index - 1);
    const int previousDepth = mData.at(index - 1).Depth;
    if (previousDepth == data.Depth - 1) {
      parentItem = previous;
      position = 0;
    } else if (previousDepth == data.Depth) {
      parentItem = previous->parent();
      const int count = parentItem ? parentItem->childCount() : mWidget->topLevelItemCount();
      QTreeWidgetItem* last = parentItem ? parentItem->child(count - 1) : mWidget->topLevelItem(count - 1);
      if (last == previous) position = count;
    }
  } else if (data.Depth == 0) {
    position = 0;
  }
  if (position < 0) {
    int parentRow = -1;
    for (int r = index - 1; r >= 0; --r) {
      if (mData.at(r).Depth < data.Depth) {
        parentRow = r;
        break;
      }
    }
    parentItem = parentRow >= 0 ? mRows.at(parentRow) : nullptr;
    position = 0;
    for (int r = parentRow + 1; r < index; ++r) {
      if (mData.at(r).Depth == data.Depth) ++position;
    }
  }
  mChanging = true;
  if (parentItem) {
    parentItem->insertChild(position, item);
  } else {
    mWidget->insertTopLevelItem(position, item);
  }
  mChanging = false;
  mRows.insert(index, item);
  mData.insert(index, data);
}

void JSONTreeWidgetRows::RemoveAllRows() {
  // Read before the clear, so that a lost selection is reported once, after both lists are empty.
  const bool had = SelectedRow() >= 0;
  mChanging = true;
  mWidget->clear();
  mChanging = false;
  mRows.clear();
  mData.clear();
  if (had && SelectionChanged) SelectionChanged();
}

int JSONTreeWidgetRows::SelectedRow() const {
  const QList<QTreeWidgetItem*> selected = mWidget->selectedItems();
  if (selected.isEmpty()) return -1;
  return static_cast<int>(mRows.indexOf(selected.first()));
}

void JSONTreeWidgetRows::SelectRow(int row) {
  if (row < 0 || row >= RowCount()) {
    mWidget->clearSelection();
    return;
  }
  mWidget->setCurrentItem(mRows.at(row));
  mRows.at(row)->setSelected(true);
}

void JSONTreeWidgetRows::AdjustColumnWidths(bool shrink, bool /*scrollLeft*/) {
  for (int c = 0; c < mWidget->columnCount(); ++c) {
    const int before = mWidget->columnWidth(c);
    mWidget->resizeColumnToContents(c);
    // The first column gets at least 100. With a width of 180 before and contents needing 120, the
    // column stays at 180, or goes to 120 when shrink is set.
    int width = std::max(mWidget->columnWidth(c), c == 0 ? 100 : 0);
    if (!shrink) width = std::max(width, before);
    mWidget->setColumnWidth(c, width);
  }
}
