#pragma once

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

// The entry of that name anywhere in the bar, or null.
QAction* FindItem(const QString& name);

// The submenu behind the entry of that name, or null.
QMenu* FindMenu(const QString& name);

// Turns the entry on when it is off.
void Enable(QAction* item);

// What a window's commands can do has changed (its work ended, a box closed): the shell runs
// its enabling again soon, so the entries say what the keys would do without a menu opening.
void SetStateRefresh(std::function<void()> refresh);
void StateChanged();

}  // namespace MenuBarAccess
