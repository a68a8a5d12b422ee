/*
 * Builds the menus of the shared bar from two constant tables and puts them on windows. Shared
 * creates the bar on demand, and Constructor then runs BuildMenu once for each top-level menu.
 * BuildMenu turns table rows into actions through MakeEntry and nests them by parent name.
 * InstallOn hands the same top-level action objects to each window, so a change to one entry shows
 * in every bar that holds it. The row names become object names, which is how a submenu finds its
 * children.
 */
#include "app/MenuBarMain.h"

#include <QMainWindow>
#include <QMenu>
#include <QPointer>

#include "windows/DesktopMenuItemBRV.h"
#include "app/MenuItem_Recent.h"
#include "core/NilObjectException.h"
#include "windows/WindowBRV.h"

namespace {

// clang-format off
const QList<MenuEntrySpec> kTopLevel = {
    {"", "FileMenu", "&File", "", "", "item", false},
    {"", "EditMenu", "&Edit", "", "", "item", false},
    {"", "ViewMenu", "&View", "", "", "item", false},
    {"", "WindowMenu", "&Window", "", "", "item", false},
    {"", "HelpMenu", "&Help", "", "", "item", false},
};

// Row order is display order. A submenu's own row must stand before the rows that name it as
// parent, because BuildMenu makes one pass and knows just the submenus it has already met. The
// caption "-" makes a separator, and "&&" shows a single ampersand, while one "&" marks the
// mnemonic letter.
const QList<MenuEntrySpec> kEntries = {
    {"FileMenu", "FileNewJSON", "New JSON", "Cmd+Option+J", "curlybraces", "item", false},
    {"FileMenu", "FileNewXML", "New XML", "Cmd+Option+X", "chevron.left.forwardslash.chevron.right", "item", false},
    {"FileMenu", "FileNewSQLite", "New SQLite Database\u2026", "Cmd+Option+B", "cylinder", "item", false},
    {"FileMenu", "FileNewText", "New Text File", "Cmd+N", "doc.plaintext", "item", false},
    {"FileMenu", "FileNewHex", "New Binary File", "Cmd+Option+I", "number", "item", false},
    {"FileMenu", "FileNewPlist", "New Property List", "Cmd+Option+P", "list.bullet.rectangle", "item", false},
    {"FileMenu", "FileDividerNew", "-", "", "", "item", false},
    {"FileMenu", "FileOpen", "Open\u2026", "Cmd+O", "folder", "item", false},
    {"FileMenu", "FileOpenText", "Open Text File\u2026", "", "doc.plaintext", "item", false},
    {"FileMenu", "FileOpenHex", "Open in Hex Editor\u2026", "", "number", "item", false},
    {"FileMenu", "FileOpenRecent", "Open Recent", "", "clock", "recent", false},
    {"FileMenu", "FileDividerSave", "-", "", "", "item", false},
    {"FileMenu", "FileSave", "Save", "Cmd+S", "square.and.arrow.down", "item", false},
    {"FileMenu", "FileSaveAs", "Save As\u2026", "Cmd+Shift+S", "square.and.arrow.down.on.square", "item", false},
    {"FileMenu", "FileDividerClose", "-", "", "", "item", false},
    {"FileMenu", "FileClose", "Close", "Cmd+W", "", "item", false},
    {"FileMenu", "FileDivider1", "-", "", "", "item", true},
    {"FileMenu", "FileQuit", "Quit", "Cmd+Q", "", "quit", true},

    {"EditMenu", "EditUndo", "&Undo", "Cmd+Z", "", "plain", true},
    {"EditMenu", "EditRedo", "Redo", "Cmd+Shift+Z", "", "plain", true},
    {"EditMenu", "UntitledMenu1", "-", "", "", "item", true},
    {"EditMenu", "EditCut", "Cu&t", "Cmd+X", "", "plain", true},
    {"EditMenu", "EditCopy", "&Copy", "Cmd+C", "", "plain", true},
    {"EditMenu", "EditPaste", "&Paste", "Cmd+V", "", "plain", true},
    {"EditMenu", "EditClear", "&Delete", "", "", "plain", true},
    {"EditMenu", "EditSelectAll", "Select &All", "Cmd+A", "", "plain", true},
    {"EditMenu", "UntitledSeparator2", "-", "", "", "item", true},
    {"EditMenu", "EditFindSubMenu", "Find", "", "", "item", false},
    {"EditFindSubMenu", "EditFind", "Find", "Cmd+F", "", "item", false},
    {"EditFindSubMenu", "FindNext", "Next", "Cmd+G", "", "item", false},
    {"EditFindSubMenu", "FindPrevious", "Previous", "Cmd+Shift+G", "", "item", false},
    {"EditMenu", "EditSpeech", "Speech", "", "", "item", false},
    {"EditSpeech", "SpeechStartSpeaking", "Start Speaking", "", "", "item", false},
    {"EditSpeech", "SpeechStopSpeaking", "Stop Speaking", "", "", "item", false},
    {"EditMenu", "UntitledMenu0", "-", "", "", "item", true},
    {"EditMenu", "EditPreferences", "Settings...", "Cmd+,", "", "prefs", false},

    {"ViewMenu", "ViewHideShowToolbar", "Show Toolbar", "Cmd+|", "", "item", false},
    {"ViewMenu", "ViewToolbarView", "Toolbar View", "", "", "item", true},
    {"ViewToolbarView", "ToolbarViewIcons", "Icons", "", "", "item", false},
    {"ViewToolbarView", "ToolbarViewIconsText", "Icons && Text", "", "", "item", false},
    {"ViewToolbarView", "ToolbarViewText", "Text", "", "", "item", false},
    {"ViewToolbarView", "UntitledSeparator30", "-", "", "", "item", true},
    {"ViewToolbarView", "ToolbarViewSmall", "Small", "", "", "item", false},
    {"ViewMenu", "ViewCustomizeToolbar", "Customize Toolbar...", "", "", "item", false},

    {"WindowMenu", "WindowMinimize", "Mi&nimize", "Cmd+M", "", "item", false},
    {"WindowMenu", "WindowZoom", "Zoom", "", "", "item", false},
    {"WindowMenu", "UntitledSeparator", "-", "", "", "item", true},
    {"WindowMenu", "WindowShowMainWindow", "Welcome to Norvalk", "Cmd+Shift+N", "", "item", false},
    {"WindowMenu", "WindowBringAlltoFront", "Bring All to Front", "", "", "item", false},
    {"WindowMenu", "WindowRecoverText", "Recover Text\u2026", "", "clock.arrow.circlepath", "item", false},

    {"HelpMenu", "HelpHelp", "^0 Help", "Cmd+?", "", "item", false},
    {"HelpMenu", "HelpReportaBug", "Contact Support...", "", "", "item", false},
    {"HelpMenu", "HelpSubscribe", "Create Brevant Account...", "", "", "item", false},
    {"HelpMenu", "HelpDebugLog", "Debug Log\u2026", "", "", "item", false},
    {"HelpMenu", "HelpDividerSection1", "-", "", "", "item", true},
    {"HelpMenu", "HelpReleaseNotes", "Release Notes\u2026", "", "", "item", false},
    {"HelpMenu", "HelpDividerSection2", "-", "", "", "item", true},
    {"HelpMenu", "HelpAbout", "About ^0", "", "", "app", false},
    {"HelpMenu", "HelpBrevantDivider", "-", "", "", "app", true},
    {"HelpMenu", "HelpBrevant", "Brevant Apps", "", "", "app", true},
    {"HelpMenu", "HelpDividerSection3", "-", "", "", "app", true},
    {"HelpMenu", "HelpCheckForUpdates", "Check for Updates\u2026", "", "", "app", false},
    {"HelpMenu", "HelpDividerSection4", "-", "", "", "app", true},
};
// clang-format on

// Entries that open a submenu.
bool IsSubmenu(const QString& name) {
  // A name used as a parent in kEntries has to be listed here as well. Otherwise its entry gets no
  // QMenu and BuildMenu silently drops the rows beneath it. FileOpenRecent and HelpBrevant have no
  // child rows in the table, so their submenus start out empty.
  static const QStringList names = {QStringLiteral("FileOpenRecent"), QStringLiteral("EditFindSubMenu"),
                                    QStringLiteral("EditSpeech"), QStringLiteral("ViewToolbarView"),
                                    QStringLiteral("HelpBrevant")};
  return names.contains(name);
}

// Picks the action class from the row's kind, and a kind it does not recognise becomes a
// DesktopMenuItemBRV. The new action belongs to parent and is not yet in a menu; the caller adds
// it.
QAction* MakeEntry(const MenuEntrySpec& spec, QObject* parent) {
  const QString kind = QString::fromUtf8(spec.kind);
  QAction* action = nullptr;
  DesktopMenuItemBRV* item = nullptr;
  if (kind == QLatin1String("plain")) {
    // A plain entry is a bare QAction, so the row's symbol and autoEnabled columns are not read
    // for it. Its shortcut still goes through the same text format as the other rows.
    action = new QAction(parent);
    action->setShortcut(DesktopMenuItemBRV::KeySequenceFromText(QString::fromUtf8(spec.shortcut)));
  } else {
    if (kind == QLatin1String("app")) item = new DesktopApplicationMenuItemBRV(parent);
    else if (kind == QLatin1String("prefs")) item = new DesktopPreferencesMenuItemBRV(parent);
    else if (kind == QLatin1String("recent")) item = new MenuItem_Recent(parent);
    else if (kind == QLatin1String("quit")) item = new DesktopQuitMenuItem(parent);
    else item = new DesktopMenuItemBRV(parent);
    item->AutoEnabled = spec.autoEnabled;
    item->Symbol = QString::fromUtf8(spec.symbol);
    item->SetShortcutText(QString::fromUtf8(spec.shortcut));
    action = item;
  }
  // The object name is the key that BuildMenu uses for submenus, so it must stay equal to the name
  // column.
  action->setObjectName(QString::fromUtf8(spec.name));
  const QString caption = QString::fromUtf8(spec.caption);
  action->setText(caption);
  if (caption == QLatin1String("-")) {
    // A separator's text would be drawn across its line by the menu style.
    action->setSeparator(true);
    action->setText(QString());
  }
  action->setVisible(true);
  // Shortcuts reach the window that shows the bar, whichever document window it is.
  action->setShortcutContext(Qt::WindowShortcut);
  return action;
}

// The QPointer turns null when the bar is destroyed, so the next call to Shared builds a new bar
// instead of returning a dangling pointer. Being a function-local static, it is created on first
// use.
QPointer<MenuBarMain>& SharedSlot() {
  static QPointer<MenuBarMain> bar;
  return bar;
}

}  // namespace

MenuBarMain* MenuBarMain::Shared() {
  if (!SharedSlot()) {
    auto* bar = new MenuBarMain();
    // The slot is filled after Constructor returns. Code that runs during the build must not call
    // Shared, since it would find the slot empty and start another bar.
    bar->Constructor();
    SharedSlot() = bar;
  }
  return SharedSlot();
}

// Returns the rows below the menus; the five top-level rows come from TopLevel alone.
const QList<MenuEntrySpec>& MenuBarMain::Table() { return kEntries; }
const QList<MenuEntrySpec>& MenuBarMain::TopLevel() { return kTopLevel; }

// The bar has no parent widget, so no window's destruction takes it along.
MenuBarMain::MenuBarMain() : QMenuBar(nullptr) { setObjectName(QStringLiteral("MenuBarMain")); }

// The call order sets the order of the menus in the bar and in mTopMenus.
void MenuBarMain::Constructor() {
  FileMenu();
  EditMenu();
  ViewMenu();
  WindowMenu();
  HelpMenu();
}

void MenuBarMain::FileMenu() { BuildMenu("FileMenu"); }
void MenuBarMain::EditMenu() { BuildMenu("EditMenu"); }
void MenuBarMain::ViewMenu() { BuildMenu("ViewMenu"); }
void MenuBarMain::WindowMenu() { BuildMenu("WindowMenu"); }
void MenuBarMain::HelpMenu() { BuildMenu("HelpMenu"); }

// Builds one top-level menu with all its levels. The whole entry table is scanned each time, and
// rows that belong to other menus fall out because their parent is not in the submenu map.
void MenuBarMain::BuildMenu(const char* topName) {
  const QString top = QString::fromUtf8(topName);
  const MenuEntrySpec* topSpec = nullptr;
  for (const MenuEntrySpec& spec : kTopLevel) {
    if (top == QLatin1String(spec.name)) topSpec = &spec;
  }
  // Reached when topName has no row in kTopLevel, so a new top-level menu needs a row there as
  // well as a call in Constructor.
  if (!topSpec) throw NilObjectException();
  // The cast holds because the top-level rows are of kind "item". A "plain" row would yield a bare
  // QAction, and the cast would then be undefined behaviour.
  auto* topItem = static_cast<DesktopMenuItemBRV*>(MakeEntry(*topSpec, this));
  auto* topMenu = new QMenu(QString::fromUtf8(topSpec->caption));
  topMenu->setObjectName(top);
  topItem->setMenu(topMenu);
  addAction(topItem);
  mTopMenus.append(topMenu);

  // Maps an entry name to its open menu and grows during the pass. For EditMenu it starts with
  // that one key; the EditFindSubMenu row adds a second, and the EditFind row after it then finds
  // its parent.
  QHash<QString, QMenu*> submenus;
  submenus.insert(top, topMenu);
  for (const MenuEntrySpec& spec : kEntries) {
    const QString parentName = QString::fromUtf8(spec.parent);
    QMenu* parentMenu = submenus.value(parentName, nullptr);
    if (!parentMenu) continue;
    QAction* entry = MakeEntry(spec, parentMenu);
    if (IsSubmenu(entry->objectName())) {
      // The submenu is owned by its parent menu, because setMenu does not take ownership.
      auto* submenu = new QMenu(entry->text(), parentMenu);
      submenu->setObjectName(entry->objectName());
      entry->setMenu(submenu);
      submenus.insert(entry->objectName(), submenu);
    }
    parentMenu->addAction(entry);
  }
}

// Walks the live menus, not the table, so entries added to a submenu later are included, and so
// are separators. An entry comes directly before its submenu's content: EditFindSubMenu, EditFind,
// FindNext, FindPrevious, then EditSpeech.
QList<QAction*> MenuBarMain::AllEntries() const {
  QList<QAction*> all;
  // A std::function is used because the lambda has to call itself by name.
  std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
    for (QAction* action : actions) {
      all.append(action);
      if (QMenu* menu = action->menu()) walk(menu->actions());
    }
  };
  walk(actions());
  return all;
}

void MenuBarMain::InstallOn(QMainWindow* window) {
  if (!window || window->property("norvalkSharedMenus").toBool()) return;
  // The mark is a dynamic property on the window itself, so it lasts as long as the window does.
  // It makes a second call return early instead of installing the menus again.
  window->setProperty("norvalkSharedMenus", true);
  // A WindowBRV places the menus through its own method; other main windows take the path below.
  if (auto* own = qobject_cast<WindowBRV*>(window)) {
    own->InstallMenusBRV(actions());
    return;
  }
  // QMainWindow::menuBar creates an empty bar if the window has none. Adding an action does not
  // transfer ownership, so one action can sit in several bars.
  QMenuBar* bar = window->menuBar();
  for (QAction* top : actions()) bar->addAction(top);
}
