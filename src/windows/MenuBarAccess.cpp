#include "windows/MenuBarAccess.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <utility>

namespace {

QPointer<QMenuBar>& Bar() {
  static QPointer<QMenuBar> bar;
  return bar;
}

std::function<void()>& Refresh() {
  static std::function<void()> refresh;
  return refresh;
}

QAction* FindIn(const QList<QAction*>& actions, const QString& name, int depth) {
  if (depth > 16) return nullptr;
  for (QAction* action : actions) {
    if (action->objectName().compare(name, Qt::CaseInsensitive) == 0) return action;
    if (QMenu* menu = action->menu()) {
      if (menu->objectName().compare(name, Qt::CaseInsensitive) == 0) return action;
      if (QAction* found = FindIn(menu->actions(), name, depth + 1)) return found;
    }
  }
  return nullptr;
}

}  // namespace

namespace MenuBarAccess {

void SetMenuBar(QMenuBar* bar) { Bar() = bar; }

QMenuBar* MenuBar() { return Bar(); }

QAction* FindItem(const QString& name) {
  if (!Bar() || name.isEmpty()) return nullptr;
  return FindIn(Bar()->actions(), name, 0);
}

QMenu* FindMenu(const QString& name) {
  QAction* item = FindItem(name);
  return item ? item->menu() : nullptr;
}

void Enable(QAction* item) {
  if (item && !item->isEnabled()) item->setEnabled(true);
}

void SetStateRefresh(std::function<void()> refresh) { Refresh() = std::move(refresh); }

void StateChanged() {
  if (Refresh()) Refresh()();
}

}  // namespace MenuBarAccess
