#pragma once

#include <QList>
#include <QMenuBar>
#include <QString>

class DesktopMenuItemBRV;
class QMainWindow;
class QMenu;

// One row of the menu table.
struct MenuEntrySpec {
  const char* parent;  // the top-level menu, or a submenu entry's name
  const char* name;
  const char* caption;
  const char* shortcut;  // "" for none
  const char* symbol;    // "" for none
  const char* kind;      // "item", "app", "prefs", "recent", "plain", "quit"
  bool autoEnabled;
};

// The application's one menu bar: File, Edit, View, Window and Help, built once from the table.
// Linux has no global bar, so every window shows a bar of its own holding these same menus.
class MenuBarMain : public QMenuBar {
  Q_OBJECT
 public:
  // The shared bar; the first call builds it.
  static MenuBarMain* Shared();
  // The menu table, in order (top-level menus first).
  static const QList<MenuEntrySpec>& Table();
  static const QList<MenuEntrySpec>& TopLevel();

  // Every entry of the bar, depth first, in order.
  QList<QAction*> AllEntries() const;
  QList<QMenu*> TopMenus() const { return mTopMenus; }
  // Gives the window a bar that shows the shared menus; idempotent.
  void InstallOn(QMainWindow* window);

 private:
  MenuBarMain();
  void Constructor();
  void FileMenu();
  void EditMenu();
  void ViewMenu();
  void WindowMenu();
  void HelpMenu();
  void BuildMenu(const char* topName);

  QList<QMenu*> mTopMenus;
};
