#include "windows/AppWindows.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace {

QList<QPointer<QWidget>>& Recent() {
  static QList<QPointer<QWidget>> recent;
  return recent;
}

void Prune() {
  Recent().removeIf([](const QPointer<QWidget>& w) { return w.isNull(); });
}

bool IsAppWindow(QWidget* widget) {
  if (!widget || !widget->isWindow()) return false;
  if (qobject_cast<QMenu*>(widget)) return false;
  switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace AppWindows {

void NoteFront(QWidget* window) {
  if (!window) return;
  Prune();
  Recent().removeIf([window](const QPointer<QWidget>& w) { return w.data() == window; });
  Recent().prepend(window);
}

void Forget(QWidget* window) {
  Recent().removeIf([window](const QPointer<QWidget>& w) { return w.isNull() || w.data() == window; });
}

QList<QWidget*> Ordered() {
  Prune();
  QList<QWidget*> ordered;
  for (const QPointer<QWidget>& w : Recent()) {
    if (IsAppWindow(w)) ordered.append(w);
  }
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (IsAppWindow(widget) && !ordered.contains(widget)) ordered.append(widget);
  }
  return ordered;
}

}  // namespace AppWindows
