/*
 * Hosts widgets in the visible container cells of a table and carries picks and keys from its
 * popup cells to the owner's handlers. Row changes, scrolling and geometry updates queue a
 * deferred pass that takes widgets back from cells no longer shown, then asks Event_ContainerAt to
 * fill shown container cells that have none. mHosts ties a widget to its cell through a persistent
 * index, so the tie follows a row that moves; mPool holds released widgets that carry a reuse key.
 * Picks and keys count only while mHosts still places the sending cell where it claims to be.
 */
#include "controls/table/ConditionTableBRV.h"

#include <QAction>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

#include "controls/table/ConditionPopupCellBRV.h"
#include "graphics/ExtensionGraphics.h"

ConditionTableBRV::ConditionTableBRV(QWidget* parent) : DesktopTableBRV(parent) {
  auto schedule = [this] { ScheduleContainerUpdate(); };
  connect(RowModel(), &QAbstractItemModel::rowsInserted, this, schedule);
  connect(RowModel(), &QAbstractItemModel::rowsRemoved, this, schedule);
  connect(RowModel(), &QAbstractItemModel::modelReset, this, schedule);
  connect(RowModel(), &QAbstractItemModel::layoutChanged, this, schedule);
}

// Hosted and pooled cells are children of the viewport and outlive this body. Closing them clears
// their owner, so a late signal from a combo box finds no table to call.
ConditionTableBRV::~ConditionTableBRV() {
  for (Host& host : mHosts)
    if (auto* cell = qobject_cast<ConditionPopupCellBRV*>(host.widget.data())) cell->Event_Closing();
  for (auto& pooled : mPool)
    if (auto* cell = qobject_cast<ConditionPopupCellBRV*>(pooled.data())) cell->Event_Closing();
}

bool ConditionTableBRV::IsPopupIdentifier(const QString& identifier) const {
  return !identifier.isEmpty() && (identifier.compare(mFieldColumnIdentifier, Qt::CaseInsensitive) == 0 ||
                                   identifier.compare(mOperatorColumnIdentifier, Qt::CaseInsensitive) == 0);
}

void ConditionTableBRV::ConfigureConditionPresentation(const QString& f, const QString& o, const QString& v,
                                                       bool native) {
  // The three identifiers must be non-empty and differ by more than case, as lookups here ignore
  // case: "Field" with "field" is refused. A refused call leaves the earlier setup whole.
  if (f.isEmpty() || o.isEmpty() || v.isEmpty()) return;
  if (f.compare(o, Qt::CaseInsensitive) == 0 || f.compare(v, Qt::CaseInsensitive) == 0 ||
      o.compare(v, Qt::CaseInsensitive) == 0)
    return;
  mFieldColumnIdentifier = f;
  mOperatorColumnIdentifier = o;
  mValueColumnIdentifier = v;
  mUsesNativePopups = native;
  if (native) SetDefaultRowHeight(28);
  // The column type drives the update pass: Container gets popup cells placed, Normal gets placed
  // ones released. An identifier without a column is skipped, so the columns must exist before
  // this call.
  for (const QString& id : {f, o}) {
    const int c = ColumnForIdentifier(id);
    if (c >= 0) SetColumnTypeAt(c, native ? TableCellType::Container : TableCellType::Normal);
  }
  Refresh();
  ScheduleContainerUpdate();
}

QWidget* ConditionTableBRV::Event_ContainerAt(int row, int column) {
  auto owners = [&]() -> QWidget* {
    return ConditionEvents.ContainerAt ? ConditionEvents.ContainerAt(row, column) : nullptr;
  };
  if (!mUsesNativePopups) return owners();
  if (row < 0 || row >= RowCount()) return nullptr;
  const QString identifier = ColumnIdentifierAt(column);
  if (!IsPopupIdentifier(identifier)) return owners();
  QMenu* menu = ConditionEvents.PopupMenuForCell ? ConditionEvents.PopupMenuForCell(row, identifier) : nullptr;
  auto* cell = qobject_cast<ConditionPopupCellBRV*>(ReusableContainer(kPopupCellReuseKey));
  if (!cell) cell = new ConditionPopupCellBRV(viewport());
  // The row is passed in because a cell being placed is not in mHosts yet, and RowForContainer
  // would answer -1 for it.
  cell->Configure(this, row, identifier, menu);
  return cell;
}

// A null menu, as from a disabled table, leaves an opened popup with its caption as sole entry and
// disabled.
QMenu* ConditionTableBRV::MenuForPopupCell(int row, const QString& identifier) {
  if (!mUsesNativePopups || !isEnabled()) return nullptr;
  if (row < 0 || row >= RowCount()) return nullptr;
  return ConditionEvents.PopupMenuForCell ? ConditionEvents.PopupMenuForCell(row, identifier) : nullptr;
}

void ConditionTableBRV::CommitPopupChoice(ConditionPopupCellBRV* cell, const QString& identifier, QAction* item,
                                          const QVariant& rowTag) {
  if (!cell || !item || !isEnabled()) return;
  // The row is looked up at the time of the pick: a cell placed in row 3 reports row 4 once a row
  // is inserted above it. A pooled cell has no host entry, gets -1 and is dropped.
  const int r = RowForContainer(cell);
  const int c = ColumnForIdentifier(identifier);
  if (r < 0 || r >= RowCount() || c < 0) return;
  if (ContainerForCellAt(r, c) != cell) return;
  SetSelectedRowIndex(r);
  if (ConditionEvents.PopupMenuSelected) ConditionEvents.PopupMenuSelected(r, identifier, item, rowTag);
}

// False lets the cell's event filter pass the key on to the combo box; true consumes it.
bool ConditionTableBRV::DispatchPopupKey(ConditionPopupCellBRV* cell, const QString& identifier, const QString& key) {
  if (!cell || !isEnabled()) return false;
  const int r = RowForContainer(cell);
  const int c = ColumnForIdentifier(identifier);
  if (r < 0 || r >= RowCount() || c < 0) return false;
  if (ContainerForCellAt(r, c) != cell) return false;
  SetSelectedRowIndex(r);
  return ConditionEvents.PopupCellKeyDown ? ConditionEvents.PopupCellKeyDown(r, identifier, key) : false;
}

void ConditionTableBRV::RefreshPopupRow(int row) {
  if (!mUsesNativePopups || row < 0 || row >= RowCount()) return;
  for (const QString& identifier : {mFieldColumnIdentifier, mOperatorColumnIdentifier}) {
    const int c = ColumnForIdentifier(identifier);
    if (c < 0) continue;
    if (auto* cell = qobject_cast<ConditionPopupCellBRV*>(ContainerForCellAt(row, c))) {
      QMenu* menu = ConditionEvents.PopupMenuForCell ? ConditionEvents.PopupMenuForCell(row, identifier) : nullptr;
      cell->Configure(this, row, identifier, menu);
    }
    // Repaints the cell even when it holds no popup widget.
    RefreshCellAt(row, c);
  }
}

bool ConditionTableBRV::PaintRowAdornments(Graphics& g, int row, int column, int x, int y) {
  if (row < 0 || row >= RowCount()) return false;
  const QString identifier = ColumnIdentifierAt(column);
  const QString text = CellTextAt(row, column);
  const bool popup = IsPopupIdentifier(identifier);
  if (mUsesNativePopups && popup) return false;
  if (popup) {
    // Centres a face 18 high: a cell 28 high gives a top of 5.
    const int top = static_cast<int>((g.Height() - 18) / 2.0);
    const int scale = static_cast<int>(ScaleFactor());
    const int state = IsActiveTable() && isEnabled() ? 0 : 2;
    ExtensionGraphics::DrawFlatPopupBRV(g, 4, top, scale, text, nullptr, -1, g.Width() - 8, state, false, true, true);
    return true;
  }
  if (identifier.compare(mValueColumnIdentifier, Qt::CaseInsensitive) == 0 && !identifier.isEmpty() &&
      text.isEmpty()) {
    const QString placeholder = ConditionEvents.ValuePlaceholder ? ConditionEvents.ValuePlaceholder(row) : QString();
    if (placeholder.isEmpty()) return false;
    if (!RowSelectedAt(row)) g.DrawingColor = DisabledTextColor();
    // With a width of 100 and x at 6 the text gets 90; the lower bound of 1 keeps the width
    // positive in a very narrow column.
    g.DrawText(placeholder, x, y, std::max(1, g.Width() - x - 4), true);
    return true;
  }
  return false;
}

// ---- Container cells ----------------------------------------------------------------------------

QWidget* ConditionTableBRV::ReusableContainer(const QString& reuseKey) {
  // A match leaves the pool, so two cells cannot be given the same widget. Entries whose widget
  // was destroyed are null and are stepped over.
  for (auto it = mPool.begin(); it != mPool.end(); ++it) {
    QWidget* w = it->data();
    if (w && w->property(kReuseKeyProperty).toString() == reuseKey) {
      mPool.erase(it);
      return w;
    }
  }
  return nullptr;
}

int ConditionTableBRV::RowForContainer(const QWidget* container) const {
  if (!container) return -1;
  for (const Host& host : mHosts)
    if (host.widget.data() == container && host.index.isValid()) return host.index.row();
  return -1;
}

QString ConditionTableBRV::AccessibleCellText(int row, int column) const {
  // A popup placed in the cell is read by the choice it shows.
  if (auto* cell = qobject_cast<ConditionPopupCellBRV*>(ContainerForCellAt(row, column))) {
    if (const QString shown = cell->popValue()->currentText(); !shown.isEmpty()) return shown;
  }
  return DesktopTableBRV::AccessibleCellText(row, column);
}

QWidget* ConditionTableBRV::ContainerForCellAt(int row, int column) const {
  for (const Host& host : mHosts)
    if (host.index.isValid() && host.index.row() == row && host.index.column() == column) return host.widget.data();
  return nullptr;
}

// A pooled popup cell is hidden but not closed: it keeps its old binding until Configure gives it
// a new one. Widgets without a reuse key are deleted from the event loop, so one whose own handler
// led here is not destroyed under it.
void ConditionTableBRV::Release(QWidget* widget) {
  if (!widget) return;
  widget->hide();
  if (!widget->property(kReuseKeyProperty).toString().isEmpty())
    mPool.emplace_back(widget);
  else
    widget->deleteLater();
}

void ConditionTableBRV::ScheduleContainerUpdate() {
  if (mContainerUpdateQueued) return;
  mContainerUpdateQueued = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the pass, so that a change made during it can queue another.
    mContainerUpdateQueued = false;
    UpdateContainers();
  });
}

void ConditionTableBRV::UpdateContainers() {
  // Handlers called below may lead back here; a nested pass would change mHosts while it is being
  // walked.
  if (mUpdatingContainers) return;
  mUpdatingContainers = true;
  // rowAt gives -1 where there is no row. Ten rows that fill half the viewport give last = -1,
  // corrected to 9; an empty table keeps -1 for both, so its hosts are released and nothing is
  // placed.
  int first = rowAt(0);
  int last = rowAt(std::max(0, viewport()->height() - 1));
  if (first < 0 && RowCount() > 0) first = 0;
  if (last < 0) last = RowCount() - 1;
  auto shown = [&](const QModelIndex& index) {
    return index.isValid() && index.row() >= first && index.row() <= last &&
           CellTypeAt(index.row(), index.column()) == TableCellType::Container && ColumnVisibleAt(index.column());
  };
  // Take containers back from cells that left the view or changed type; place the others.
  std::vector<Host> kept;
  for (Host& host : mHosts) {
    if (!host.widget) continue;
    if (!shown(host.index)) {
      Release(host.widget.data());
      continue;
    }
    host.widget->setGeometry(visualRect(host.index));
    kept.push_back(host);
  }
  // This must precede the filling loop, which reads mHosts to find cells already served. Releasing
  // first also feeds the pool: with two popup columns, scrolling from rows 0-9 to 2-11 frees four
  // cells, which rows 10 and 11 take up again.
  mHosts = std::move(kept);
  for (int r = std::max(0, first); r <= last && r < RowCount(); ++r) {
    for (int c = 0; c < ColumnCount(); ++c) {
      if (CellTypeAt(r, c) != TableCellType::Container || !ColumnVisibleAt(c) || ContainerForCellAt(r, c)) continue;
      QWidget* widget = Event_ContainerAt(r, c);
      if (!widget) continue;
      // visualRect is in viewport coordinates, so the widget must be the viewport's child.
      // Changing the parent hides a widget, hence the show() below.
      widget->setParent(viewport());
      mHosts.push_back({QPersistentModelIndex(RowModel()->index(r, c)), widget});
      widget->setGeometry(visualRect(RowModel()->index(r, c)));
      widget->show();
    }
  }
  OrderContainerTabStops();
  mUpdatingContainers = false;
}

void ConditionTableBRV::OrderContainerTabStops() {
  // Controls placed in the cells are made after the window's own, so Tab would reach them after
  // its last button: they follow the table instead, row by row, as they are read.
  if (!(focusPolicy() & Qt::TabFocus)) return;
  std::vector<std::pair<QModelIndex, QWidget*>> stops;
  for (const Host& host : mHosts) {
    if (!host.widget || !host.index.isValid()) continue;
    QWidget* stop = host.widget.data();
    // The popup cell itself takes no focus; its combo box does.
    if (auto* popup = qobject_cast<ConditionPopupCellBRV*>(stop)) stop = popup->popValue();
    if (stop && (stop->focusPolicy() & Qt::TabFocus)) stops.emplace_back(QModelIndex(host.index), stop);
  }
  // mHosts is in order of placement: after scrolling up, row 0 may stand behind row 5.
  std::sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) {
    return a.first.row() != b.first.row() ? a.first.row() < b.first.row() : a.first.column() < b.first.column();
  });
  // The chain starts at the table: table, row 0 field, row 0 operator, row 1 field, when the
  // columns stand in that order.
  QWidget* previous = this;
  for (const auto& [index, stop] : stops) {
    QWidget::setTabOrder(previous, stop);
    previous = stop;
  }
}

void ConditionTableBRV::scrollContentsBy(int dx, int dy) {
  DesktopTableBRV::scrollContentsBy(dx, dy);
  ScheduleContainerUpdate();
}

// A taller viewport or a resized column changes which cells are shown and where, so containers are
// placed anew.
void ConditionTableBRV::updateGeometries() {
  DesktopTableBRV::updateGeometries();
  ScheduleContainerUpdate();
}
