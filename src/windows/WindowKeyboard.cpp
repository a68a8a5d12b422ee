/*
 * Arranges a window's own menu on its menu bar and puts its toolbar buttons ahead of its other
 * controls in the Tab order. ChainTabOrder builds on ToolbarTabStops, which also changes the focus
 * policy of the buttons it returns.
 */
#include "windows/WindowKeyboard.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace WindowKeyboard {

void PlaceOwnMenu(QMainWindow* window, QMenu* menu) {
  if (!window || !menu) return;
  QMenuBar* bar = window->menuBar();
  QAction* own = menu->menuAction();
  QAction* before = nullptr;
  for (QAction* top : bar->actions()) {
    if (top != own && top->menu() && top->menu()->objectName() == QLatin1String("WindowMenu")) before = top;
  }
  const QList<QAction*> tops = bar->actions();
  const qsizetype at = tops.indexOf(own);
  // The menu is left alone when it already sits right before Window, or last if there is no Window
  // menu, so repeated calls do not disturb the bar.
  const bool placed = at >= 0 && (before ? at + 1 < tops.size() && tops.at(at + 1) == before : at + 1 == tops.size());
  if (placed) return;
  bar->removeAction(own);
  // With a null before, insertAction appends.
  bar->insertAction(before, own);
}

QList<QWidget*> ToolbarTabStops(QMainWindow* window) {
  QList<QWidget*> stops;
  if (!window) return stops;
  for (QToolBar* bar : window->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
    for (QAction* item : bar->actions()) {
      auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(item));
      // Separators and embedded widgets that are not tool buttons are passed over.
      if (!button) continue;
      button->setFocusPolicy(Qt::TabFocus);
      stops << button;
    }
  }
  return stops;
}

void ChainTabOrder(QMainWindow* window, const QList<QWidget*>& controls) {
  if (!window) return;
  const QList<QWidget*> order = ToolbarTabStops(window) + controls;
  for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

}  // namespace WindowKeyboard
