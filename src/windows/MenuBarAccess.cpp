#include "windows/MenuBarAccess.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <utility>

#include "windows/AccessibleNotify.h"
#include "windows/AppShell.h"

namespace {

QPointer<QMenuBar>& Bar() {
  static QPointer<QMenuBar> bar;
  return bar;
}

// The pass that asks for some entries alone: those entries, and the stand-in that every other
// name finds, so that a check written for the whole bar changes nothing of it.
struct OnlyPass {
  QList<QAction*> entries;
  QAction standIn;
};

OnlyPass*& Only() {
  static OnlyPass* only = nullptr;
  return only;
}

bool Named(const QAction* action, const QString& name) {
  if (action->objectName().compare(name, Qt::CaseInsensitive) == 0) return true;
  const QMenu* menu = action->menu();
  return menu && menu->objectName().compare(name, Qt::CaseInsensitive) == 0;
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

void TellOwnMenusOnly(QMenuBar* bar) {
  if (!bar) return;
  for (QAction* menu : bar->actions()) {
    // In place of the framework's own handler, which tells for every bar; this one goes too, so
    // a second call connects it once.
    QObject::disconnect(menu, &QAction::hovered, bar, nullptr);
    QObject::connect(menu, &QAction::hovered, bar, [bar, menu] {
      Q_EMIT bar->hovered(menu);
      if (!bar->isVisible() || bar->activeAction() != menu || !AccessibleNotify::Listening()) return;
      QAccessibleEvent told(bar, QAccessible::Focus);
      told.setChild(int(bar->actions().indexOf(menu)));
      AccessibleNotify::Send(told);
    });
  }
}

OnlyEntries::OnlyEntries(const QList<QAction*>& entries) {
  delete Only();
  Only() = new OnlyPass;
  Only()->entries = entries;
}

OnlyEntries::~OnlyEntries() {
  delete Only();
  Only() = nullptr;
}

QAction* FindItem(const QString& name) {
  if (!Bar() || name.isEmpty()) return nullptr;
  if (OnlyPass* only = Only()) {
    for (QAction* action : only->entries)
      if (action && Named(action, name)) return action;
    return &only->standIn;
  }
  return FindIn(Bar()->actions(), name, 0);
}

bool InPass(const QString& name) {
  const OnlyPass* only = Only();
  if (!only) return true;
  for (QAction* action : only->entries)
    if (action && Named(action, name)) return true;
  return false;
}

QMenu* FindMenu(const QString& name) {
  QAction* item = FindItem(name);
  return item ? item->menu() : nullptr;
}

void Enable(QAction* item) {
  if (item && !item->isEnabled()) item->setEnabled(true);
}

void StateChanged() {
  if (AppShell* shell = AppShell::Current()) shell->MenuStateChanged();
}

}  // namespace MenuBarAccess
