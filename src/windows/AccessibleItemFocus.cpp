#include "windows/AccessibleItemFocus.h"

#include <QAccessible>
#include <QEvent>
#include <QPersistentModelIndex>
#include <QTimer>

#include "windows/AccessibleNotify.h"

AccessibleItemFocus::AccessibleItemFocus(QAbstractItemView* view) : QObject(view), mView(view) {
  view->installEventFilter(this);
}

bool AccessibleItemFocus::eventFilter(QObject* watched, QEvent* event) {
  if (watched != mView || event->type() != QEvent::FocusIn || mQueued || !AccessibleNotify::Listening()) return false;
  QAbstractItemModel* model = mView->model();
  if (!model || model->rowCount(mView->rootIndex()) == 0) return false;
  // The view's own focus-in handler runs after this one and may make a first item current: the
  // framework tells that item itself, and only the list's event is to go.
  const QPersistentModelIndex current = mView->currentIndex();
  const bool hadCurrent = current.isValid();
  AccessibleNotify::HoldBackFrameworkFocus(mView);
  mQueued = true;
  QTimer::singleShot(0, this, [this, current, hadCurrent] { Tell(current, hadCurrent); });
  return false;
}

void AccessibleItemFocus::Tell(const QModelIndex& heldCurrent, bool hadCurrent) {
  mQueued = false;
  if (!mView) return;
  AccessibleNotify::ReleaseFrameworkFocus(mView);
  if (!mView->hasFocus() || !AccessibleNotify::Listening()) return;
  const QModelIndex current = mView->currentIndex();
  QAccessibleEvent told(mView, QAccessible::Focus);
  if (current.isValid()) {
    // A new current item (made so as the focus came in, or by a key since) was told as it came.
    if (!hadCurrent || current != heldCurrent) return;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(mView);
    QAccessibleTableInterface* cells = list ? list->tableInterface() : nullptr;
    QAccessibleInterface* cell = cells ? cells->cellAt(current.row(), current.column()) : nullptr;
    const int child = cell ? list->indexOfChild(cell) : -1;
    if (child < 0) return;
    told.setChild(child);
  }
  AccessibleNotify::Send(told);
}
