#pragma once

#include <QList>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;

// Reaches the entries of the application's one menu bar by name (the entry's object name,
// compared without regard to case). The application shell installs its bar here.
namespace MenuBarAccess {

void SetMenuBar(QMenuBar* bar);
QMenuBar* MenuBar();

// The menus are shared by every window's bar and by the application's own, which is never
// shown: a menu reached in one bar is hovered for each bar that holds it, and each would tell a
// reader it has the focus. After this the bar tells its menus only when they are reached in it;
// idempotent, and for the menus the bar holds now.
void TellOwnMenusOnly(QMenuBar* bar);

// The entry of that name anywhere in the bar, or null.
QAction* FindItem(const QString& name);

// The submenu behind the entry of that name, or null.
QMenu* FindMenu(const QString& name);

// While one lives, FindItem finds only these entries, and for any other name a stand-in that is
// in no menu: a pass of the enabling then changes these alone and leaves every other entry as
// it is (a key asks for the command it names, not for the whole bar). Passes do not nest.
class OnlyEntries {
 public:
  explicit OnlyEntries(const QList<QAction*>& entries);
  ~OnlyEntries();
  OnlyEntries(const OnlyEntries&) = delete;
  OnlyEntries& operator=(const OnlyEntries&) = delete;
};

// Whether the running pass asks for the entry of that name: always, unless a pass for some
// entries alone runs and the name is none of them. A check that costs more than a lookup asks
// this first.
bool InPass(const QString& name);

// Turns the entry on when it is off.
void Enable(QAction* item);

// What a window's commands can do has changed (its work ended, a box closed): the shell runs
// its enabling again soon, so the entries say what the keys would do without a menu opening.
void StateChanged();

}  // namespace MenuBarAccess
