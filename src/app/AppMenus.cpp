// The application's menu router: handlers by command name, the menu bar and its refresh.
#include "app/App.h"


#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileOpenEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <optional>
#include <utility>

#include "app/AppEditMenu.h"
#include "windows/CoreFileTypes.h"
#include "windows/DesktopMenuItemBRV.h"
#include "app/MenuBarMain.h"
#include "app/wndLifecycle.h"
#include "app/wndWelcome.h"
#include "core/ClosableDocument.h"
#include "prefs/CoreBasicUI.h"
#include "debuglog/ui/DebugLogShow.h"
#include "windows/AppWindows.h"
#include "windows/ApplicationActivation.h"
#include "windows/MenuBarAccess.h"
#include "windows/MenuItem_Window.h"
#include "windows/SelectableLabel.h"
#include "windows/WindowBRV.h"
#include "windows/WindowMenu.h"

namespace {

void EnableItem(const char* name) {
  if (QAction* item = MenuBarAccess::FindItem(QString::fromUtf8(name))) MenuBarAccess::Enable(item);
}

}  // namespace

using namespace AppEditMenu;

// ---------------------------------------------------------------------------------------------
// Menus

void App::AddMenuHandler(const QString& name, MenuHandler handler) { mHandlers.insert(name.toLower(), std::move(handler)); }

void App::RunServiceCommand(const QString& name) {
  const auto command = AppServices::CommandFor(name);
  if (command) {
    command();
    return;
  }
  Message(QStringLiteral("This command is not available in this version of Norvalk yet."));
}

void App::_ApplicationAddMenuHandlers() {
  AddMenuHandler(QStringLiteral("FileOpen"), [this] { ChooseFile(QStringLiteral("Open"), nullptr); return true; });
  AddMenuHandler(QStringLiteral("FileNewJSON"), [this] { CreateJSONDocument(); return true; });
  AddMenuHandler(QStringLiteral("FileNewXML"), [this] { CreateXMLDocument(); return true; });
  AddMenuHandler(QStringLiteral("FileNewSQLite"), [this] { CreateSQLiteDatabase(); return true; });
  AddMenuHandler(QStringLiteral("FileOpenText"), [this] {
    ChooseFile(QStringLiteral("Open Text File"), CoreFileTypes::PlainText());
    return true;
  });
  AddMenuHandler(QStringLiteral("FileNewText"), [this] { CreateTextDocument(QStringLiteral("txt")); return true; });
  AddMenuHandler(QStringLiteral("FileNewHex"), [this] { CreateDataDocument(false); return true; });
  AddMenuHandler(QStringLiteral("FileNewPlist"), [this] { CreateDataDocument(true); return true; });
  AddMenuHandler(QStringLiteral("FileOpenHex"), [this] { ChooseDataFile(false); return true; });
  AddMenuHandler(QStringLiteral("WindowShowMainWindow"), [this] { ShowWelcome(); return true; });
  AddMenuHandler(QStringLiteral("WindowRecoverText"), [this] { RunServiceCommand(QStringLiteral("WindowRecoverText")); return true; });
  AddMenuHandler(QStringLiteral("EditPreferences"), [this] { RunServiceCommand(QStringLiteral("EditPreferences")); return true; });
  AddMenuHandler(QStringLiteral("HelpAbout"), [this] { RunServiceCommand(QStringLiteral("HelpAbout")); return true; });
  AddMenuHandler(QStringLiteral("HelpCheckforUpdates"), [this] { RunServiceCommand(QStringLiteral("HelpCheckForUpdates")); return true; });
  AddMenuHandler(QStringLiteral("HelpDebugLog"), [] { CoreBasicUI::DebugLogShow(); return true; });
  AddMenuHandler(QStringLiteral("HelpHelp"), [] {
    QDesktopServices::openUrl(QUrl(SupportSite() + QStringLiteral("/products/norvalk/manual.php")));
    return true;
  });
  AddMenuHandler(QStringLiteral("HelpReleaseNotes"), [this] { RunServiceCommand(QStringLiteral("HelpReleaseNotes")); return true; });
  AddMenuHandler(QStringLiteral("HelpReportaBug"), [this] { RunServiceCommand(QStringLiteral("HelpReportaBug")); return true; });
  AddMenuHandler(QStringLiteral("HelpSubscribe"), [this] { RunServiceCommand(QStringLiteral("HelpSubscribe")); return true; });
  AddMenuHandler(QStringLiteral("WindowBringAlltoFront"), [] {
    CoreBasicUI::ActivateApplication();
    for (QWidget* widget : AppWindows::Ordered()) {
      if (widget->isVisible()) widget->raise();
    }
    return true;
  });
  AddMenuHandler(QStringLiteral("FileQuit"), [this] { RequestQuit(); return true; });
}

bool App::HandleMenuCommand(const QString& name) {
  const MenuHandler handler = mHandlers.value(name.toLower());
  if (!handler) return false;
  return handler();
}

namespace {

// The control with the keyboard in the window the commands act on.
QWidget* CommandFocus(QWidget* window) {
  QWidget* focus = QApplication::focusWidget();
  if (!window || (focus && focus->window() == window)) return focus;
  return window->focusWidget();
}

}  // namespace

bool App::DispatchMenuCommand(QAction* item) {
  if (!item) return false;
  try {
    if (auto* own = qobject_cast<DesktopMenuItemBRV*>(item)) {
      if (own->Event_MenuItemSelected()) return true;
    }
    if (auto* entry = qobject_cast<MenuItem_Window*>(item)) {
      if (entry->ShowRepresentedWindow()) return true;
    }
    const QString name = item->objectName();
    if (name.isEmpty()) return false;
    // A command the focused control owns is its alone, as its enabling is.
    QWidget* target = CommandWindow();
    QWidget* focus = CommandFocus(target);
    // Text selected by mouse in a label, which takes no focus, was the user's last choice there:
    // Copy takes it before the focused control's own.
    if (name.compare(QLatin1String("EditCopy"), Qt::CaseInsensitive) == 0 && SelectableLabel::CopySelection(target))
      return true;
    switch (RouteToControl(focus, name)) {
      case ControlAnswer::Handled: return true;
      case ControlAnswer::Refused: return false;
      case ControlAnswer::NotOwned: break;
    }
    if (auto* window = qobject_cast<WindowBRV*>(target)) {
      if (window->HandleMenuCommand(name)) return true;
    }
    return HandleMenuCommand(name);
  } catch (const std::exception& error) {
    Event_UnhandledException(error);
  }
}

void App::ConnectEntry(QAction* action) {
  // By this object's own number, not its address: a later application object may be made at
  // the address of one that is gone, whose connections went with it.
  const QVariant owner = QVariant::fromValue(mConnectionSerial);
  if (action->property("norvalkConnected") == owner || action->menu() || action->isSeparator()) return;
  action->setProperty("norvalkConnected", owner);
  connect(action, &QAction::triggered, this, [this, action] { DispatchMenuCommand(action); });
}

void App::InstallMenus() {
  MenuBarMain* bar = MenuBarMain::Shared();
  MenuBarAccess::SetMenuBar(bar);
  MenuBarAccess::TellOwnMenusOnly(bar);
  for (QAction* action : bar->AllEntries()) ConnectEntry(action);
  for (QMenu* menu : bar->findChildren<QMenu*>()) {
    connect(menu, &QMenu::aboutToShow, this, &App::MenuAboutToShow, Qt::UniqueConnection);
  }
  for (QMenu* menu : bar->TopMenus()) {
    connect(menu, &QMenu::aboutToShow, this, &App::MenuAboutToShow, Qt::UniqueConnection);
    for (QMenu* submenu : menu->findChildren<QMenu*>()) {
      connect(submenu, &QMenu::aboutToShow, this, &App::MenuAboutToShow, Qt::UniqueConnection);
    }
  }
  mMenusInstalled = true;
  // Window-menu entries appear as windows open; they are wired when the menu changes.
  if (QMenu* windowMenu = MenuBarAccess::FindMenu(QStringLiteral("WindowMenu"))) {
    connect(windowMenu, &QMenu::aboutToShow, this, [this, windowMenu] {
      for (QAction* action : windowMenu->actions()) ConnectEntry(action);
    });
  }
  qApp->installEventFilter(this);
}

QWidget* App::CommandWindow() const {
  if (mCommandWindow && mCommandWindow->isVisible()) return mCommandWindow;
  if (QWidget* active = QApplication::activeWindow()) return active;
  if (mLastActiveWindow && mLastActiveWindow->isVisible()) return mLastActiveWindow;
  return nullptr;
}

void App::MenuAboutToShow() {
  // The menus are shared by every window's bar: the bar that has the menu open names the window.
  QWidget* window = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* main = qobject_cast<QMainWindow*>(top);
    auto* bar = main && main->isVisible() ? qobject_cast<QMenuBar*>(main->menuWidget()) : nullptr;
    if (bar && bar->activeAction()) {
      window = main;
      break;
    }
  }
  RefreshMenuBarFor(window);
}

void App::RefreshMenuBarFor(QWidget* window) {
  mCommandWindow = window;
  RefreshMenuBar();
}

void App::ScheduleMenuRefresh() {
  if (mRefreshQueued) return;
  mRefreshQueued = true;
  QTimer::singleShot(0, this, [this] {
    mRefreshQueued = false;
    // An open menu keeps the window it was opened for.
    if (QApplication::activePopupWidget()) RefreshMenuBar();
    else RefreshMenuBarFor(nullptr);
  });
}

void App::RefreshMenuBar() { RefreshEntries(nullptr); }

void App::RefreshEntries(const QList<QAction*>* only) {
  if (mRefreshing) return;
  mRefreshing = true;
  try {
    MenuBarMain* bar = MenuBarMain::Shared();
    // A pass for some entries asks nothing of the others: the owners' checks find these alone.
    std::optional<MenuBarAccess::OnlyEntries> scope;
    if (only) scope.emplace(*only);
    const QList<QAction*> entries = only ? *only : bar->AllEntries();
    // The bar's own menus stay on through the pass (the application turns each on again in it):
    // a menu turned off and on makes every window's bar drop the menu that Alt and its letter
    // have just opened.
    const QList<QAction*> menus = bar->actions();
    for (QAction* action : entries) {
      auto* item = qobject_cast<DesktopMenuItemBRV*>(action);
      if (item && item->isEnabled() && menus.contains(item)) Q_EMIT item->MenuBarSelected();
      else if (item) item->Event_MenuBarSelected();
      else if (auto* entry = qobject_cast<MenuItem_Window*>(action)) {
        if (!entry->RepresentedWindowBRV()) entry->setEnabled(false);
      }
    }
    Event_MenuBarSelected();
    ResetPlainEditItems();
    QWidget* target = CommandWindow();
    if (auto* window = qobject_cast<WindowBRV*>(target)) window->Event_MenuBarSelected();
    RefreshControl(CommandFocus(target));
    if (MenuBarAccess::InPass(QStringLiteral("EditCopy")) && !SelectableLabel::Selection(target).isEmpty())
      MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("EditCopy")));
    for (QAction* action : entries) {
      if (auto* entry = qobject_cast<MenuItem_Window*>(action)) {
        ConnectEntry(entry);
        if (entry->RepresentedWindowBRV()) MenuBarAccess::Enable(entry);
      }
    }
    if (!only) {
      mRefreshedFor = target;
      mKeyedEntries.clear();
      for (QAction* action : entries) {
        KeyedEntry keyed{action, {}};
        for (const QKeySequence& shortcut : action->shortcuts())
          for (int i = 0; i < shortcut.count(); ++i) keyed.keys.append(shortcut[i]);
        if (!keyed.keys.isEmpty()) mKeyedEntries.append(keyed);
      }
    }
  } catch (const std::exception& error) {
    mRefreshing = false;
    Event_UnhandledException(error);
  }
  mRefreshing = false;
}

namespace {

bool IsPunctuation(int key) { return key > 0x20 && key < 0x7f && !QChar::isLetterOrNumber(char32_t(key)); }

}  // namespace

void App::RefreshForKey(const QKeyEvent& key, QWidget* window, bool keepWindow) {
  if (!keepWindow) mCommandWindow = window;
  const int pressed = key.key();
  // A letter outside ASCII may stand for a Latin shortcut on another layout: which entry it
  // names is the platform's to say, so every entry is checked.
  if (CommandWindow() != mRefreshedFor || mKeyedEntries.isEmpty() || (pressed > 0x7f && pressed < Qt::Key_Escape)) {
    RefreshMenuBar();
    return;
  }
  // The entries whose shortcut the key may name, by key and modifiers. Shift is left out, and
  // punctuation matches any punctuation: the layout decides which of them a shifted key makes
  // ("Ctrl++" is Ctrl, Shift and "=" on many), and a check too many costs little.
  const Qt::KeyboardModifiers kinds = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  const Qt::KeyboardModifiers modifiers = key.modifiers() & kinds;
  QList<QAction*> named;
  for (const KeyedEntry& keyed : std::as_const(mKeyedEntries)) {
    if (!keyed.entry) continue;
    for (const QKeyCombination combination : keyed.keys) {
      const int their = int(combination.key());
      if ((combination.keyboardModifiers() & kinds) == modifiers &&
          (their == pressed || (IsPunctuation(their) && IsPunctuation(pressed)))) {
        named.append(keyed.entry);
        break;
      }
    }
  }
  if (!named.isEmpty()) RefreshEntries(&named);
}

void App::Event_MenuBarSelected() {
  for (const char* name : {"FileMenu", "FileNewJSON", "FileNewXML", "FileNewSQLite", "FileNewText", "FileNewHex",
                           "FileNewPlist", "FileOpen", "FileOpenText", "FileOpenHex"}) {
    EnableItem(name);
  }
  if (!RecentFiles.IsEmpty()) EnableItem("FileOpenRecent");
  for (const char* name : {"EditMenu", "EditPreferences", "ViewMenu", "WindowMenu", "WindowShowMainWindow",
                           "WindowRecoverText", "HelpMenu", "HelpDebugLog"}) {
    EnableItem(name);
  }
  CoreBasicUI::WindowMenuEnable();
  // The Help items of the support services.
  for (const char* name : {"HelpCheckForUpdates", "HelpAbout", "HelpHelp", "HelpSubscribe", "HelpReleaseNotes",
                           "HelpReportaBug"}) {
    EnableItem(name);
  }
  if (QAction* brevant = MenuBarAccess::FindItem(QStringLiteral("HelpBrevant"))) {
    if (brevant->isVisible() && brevant->menu() && !brevant->menu()->actions().isEmpty()) MenuBarAccess::Enable(brevant);
  }
  ApplyMainMenuGlyphs();
}

bool App::eventFilter(QObject* watched, QEvent* event) {
  // Any other event ends the way of the last checked key.
  if (event->type() != QEvent::ShortcutOverride) mCheckedKey = nullptr;
  switch (event->type()) {
    case QEvent::ShortcutOverride: {
      // Shortcuts fire without a menu opening: the check of the command the key names runs
      // first, so a command that does not apply stays off.
      const auto* key = static_cast<QKeyEvent*>(event);
      if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) break;
      auto* receiver = qobject_cast<QWidget*>(watched);
      // An unanswered key goes on from a widget to its parent with nothing between: the key
      // checked at the child is checked for the parent too.
      const bool checked = receiver && event == mCheckedKey && mCheckedAt && mCheckedAt->parentWidget() == receiver;
      QWidget* window = receiver ? receiver->window() : nullptr;
      // A key in an open menu acts for the window the menu was opened from.
      if (!checked) RefreshForKey(*key, window, window && (window->windowType() == Qt::Popup || qobject_cast<QMenu*>(window)));
      mCheckedKey = event;
      mCheckedAt = receiver;
      return QObject::eventFilter(watched, event);
    }
    case QEvent::WindowActivate: {
      auto* window = qobject_cast<WindowBRV*>(watched);
      if (window && window->isWindow() && window->IsDocumentWindowBRV()) mLastActiveWindow = window;
      if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) ScheduleMenuRefresh();
      break;
    }
    case QEvent::Show: {
      if (qobject_cast<wndWelcome*>(watched) || dynamic_cast<ClosableDocument*>(watched)) mMainWindowShown = true;
      auto* window = qobject_cast<WindowBRV*>(watched);
      if (window && window->isWindow() && window->IsDocumentWindowBRV() && !qobject_cast<wndLifecycle*>(window)) {
        MenuBarMain::Shared()->InstallOn(window);
      }
      break;
    }
    case QEvent::Hide: {
      // A window or message going away may leave none: the check runs once the close is over.
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && widget->isWindow() && !qobject_cast<QMenu*>(widget) && widget->windowType() != Qt::ToolTip &&
          widget->windowType() != Qt::Popup && !qobject_cast<wndLifecycle*>(widget)) {
        NoteWindowHidden();
        // A box that closes gives its commands back to the window behind it.
        ScheduleMenuRefresh();
      }
      break;
    }
    case QEvent::Quit:
      // The platform's own quit request takes the one quit path.
      if (watched == qApp && !mClosing) {
        RequestQuit();
        return true;
      }
      break;
    case QEvent::FileOpen:
      if (watched == qApp) {
        Event_DocumentOpened(static_cast<QFileOpenEvent*>(event)->file());
        return true;
      }
      break;
    case QEvent::ApplicationPaletteChange:
      if (watched == qApp) Event_AppearanceChanged();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}
