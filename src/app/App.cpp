#include "app/App.h"

#include "platform/WebServiceSite.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdlib>
#include <optional>
#include <utility>

#include "app/AppEditMenu.h"
#include "app/AppInternal.h"
#include "app/CoreFileTypes.h"
#include "app/DesktopMenuItemBRV.h"
#include "app/MenuBarMain.h"
#include "app/MenuItem_Recent.h"
#include "app/NewSQLiteDatabase.h"
#include "app/Startup.h"
#include "app/wndLifecycle.h"
#include "app/wndWelcome.h"
#include "core/ClosableDocument.h"
#include "core/HomeFolderAccess.h"
#include "core/QuitCleanup.h"
#include "core/RuntimeException.h"
#include "files/FolderItemExtension.h"
#include "files/ui/FolderItemExtensionUI.h"
#include "prefs/ApplicationIdentity.h"
#include "prefs/CoreBasicUI.h"
#include "prefs/CorePreferences.h"
#include "debuglog/ui/DebugLogShow.h"
#include "windows/AppWindows.h"
#include "windows/DesktopHelpers.h"
#include "windows/ApplicationActivation.h"
#include "windows/PreferenceNotices.h"
#include "windows/MenuBarAccess.h"
#include "windows/MenuItem_Window.h"
#include "windows/MessageBoxes.h"
#include "windows/WindowBRV.h"
#include "windows/WindowMenu.h"

namespace {

App* gInstance = nullptr;

void EnableItem(const char* name) {
  if (QAction* item = MenuBarAccess::FindItem(QString::fromUtf8(name))) MenuBarAccess::Enable(item);
}

}  // namespace

namespace AppInternal {

QString NativePath(const QString& file) {
  const QFileInfo info(file);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

QList<QWidget*> WindowList() { return AppWindows::Ordered(); }

}  // namespace AppInternal

using AppInternal::NativePath;
using AppInternal::WindowList;
using namespace AppEditMenu;

App::App() {
  gInstance = this;
  ExitEventLoop = [](int code) { QCoreApplication::exit(code); };
  ShowMessage = [](const QString& message) { CoreBasicUI::MsgBoxBRV(message, false, true, false, nullptr); };
  AskStopTasks = [] {
    return CoreBasicUI::MsgDialogBRV(2, QStringLiteral("Stop the active tasks and quit?"),
                                     QStringLiteral("Completed work will be kept."), true,
                                     QStringLiteral("Stop and Quit"), true, QStringLiteral("Cancel"), false, QString());
  };
  AskOpenFile = [](const QString& title, const FileType* filter) {
    QList<DialogFileType> types;
    if (filter) types.append(filter->ToDialogType());
    return FolderItemExtension::GetOpenFileBRV(title, QString(), QString(), filter ? &types : nullptr);
  };
  AskNewDatabaseLocation = [] {
    QList<DialogFileType> types;
    if (const FileType* type = CoreFileTypes::SQLiteDatabase()) types.append(type->ToDialogType());
    return NewSQLiteDatabase::AskLocation(types);
  };
  ApplicationIdentity::SetRecentFilesLoader([] {
    if (gInstance) gInstance->LoadRecentFiles();
  });
  _ApplicationAddMenuHandlers();
}

App::~App() {
  if (gInstance == this) gInstance = nullptr;
  ApplicationIdentity::SetRecentFilesLoader({});
}

App* App::Instance() { return gInstance; }

QString App::BundleIdentifier() const { return ApplicationIdentity::BundleIdentifier(); }

QString App::SupportSite() {
  return WebServiceSite::Resolve(CorePreferences::GetPrefsStrValue(QString::fromLatin1(WebServiceSite::kPreferenceKey)));
}

// ---------------------------------------------------------------------------------------------
// Launch

void App::Event_Opening() {
  QApplication::setQuitOnLastWindowClosed(false);
  auto options = std::make_shared<StartupOptionsBRV>();
  options->CheckInventory = true;
  options->HasOnlineHelp = true;
  options->UpdateCheckingAllowed = true;
  options->WebNoticeCheckingAllowed = true;

  StartupServices& services = Startup::Services();
  if (!services.showMessage) {
    services.showMessage = [this](const QString& message) { Message(message); };
  }
  if (!services.configureHelpMenu) {
    services.configureHelpMenu = [](bool hasOnlineHelp) {
      for (const char* name : {"HelpAbout", "HelpHelp", "HelpSubscribe"}) {
        if (QAction* item = MenuBarAccess::FindItem(QString::fromUtf8(name))) {
          item->setText(item->text().replace(QStringLiteral("^0"), QStringLiteral("Norvalk")));
        }
      }
      if (!hasOnlineHelp) {
        QMenu* help = MenuBarAccess::FindMenu(QStringLiteral("HelpMenu"));
        for (const char* name : {"HelpHelp", "HelpDividerSection4"}) {
          if (QAction* item = MenuBarAccess::FindItem(QString::fromUtf8(name))) CoreBasicUI::RemoveMenuItemBRV(help, item);
        }
      }
    };
  }
  if (!services.removeCheckForUpdates) {
    services.removeCheckForUpdates = [] {
      if (QAction* item = MenuBarAccess::FindItem(QStringLiteral("HelpCheckForUpdates"))) {
        CoreBasicUI::RemoveMenuItemBRV(MenuBarAccess::FindMenu(QStringLiteral("HelpMenu")), item);
      }
    };
  }
  if (!services.startupExtras) {
    // No other application of the maker is found here: its submenu and divider stay hidden.
    services.startupExtras = [] {
      for (const char* name : {"HelpBrevant", "HelpBrevantDivider"}) {
        if (QAction* item = MenuBarAccess::FindItem(QString::fromUtf8(name))) item->setVisible(false);
      }
    };
  }
  if (!services.eventLoadedPrefs) services.eventLoadedPrefs = [this] { EventLoadedPrefs(); };

  if (!Startup::LoadEssentials(options) || !Startup::StandardInitialize()) {
    AppInitFailed(QString());
    return;
  }
  if (auto* metadata = AppServices::FileMetadata()) metadata->Initialize();
  if (auto* recent = qobject_cast<MenuItem_Recent*>(MenuBarAccess::FindItem(QStringLiteral("FileOpenRecent")))) {
    recent->Tag = QStringLiteral("recent_parent_menu");
  }
  RebuildRecentMenu();
  // What the saves of an earlier run left beside recent documents goes now: a write into a file
  // itself that was cut short is finished from its kept copy, the user told.
  QStringList swept;
  for (const Dictionary& entry : RecentFiles.Entries()) {
    const QString folder = QFileInfo(entry.Value(QStringLiteral("path")).toString()).absolutePath();
    if (swept.contains(folder) || !QFileInfo(folder).isDir()) continue;
    swept.append(folder);
    for (const QString& message : FolderItemExtension::SettleStaleSaveWorkFolders(folder, false)) Message(message);
  }
  // The set-aside folder, once for the whole sweep.
  for (const QString& message : FolderItemExtension::SettleStaleSaveWorkFolders(QString())) Message(message);
  ApplyMainMenuGlyphs();
  Startup::Finalize();
}

void App::AppInitFailed(const QString& message) {
  if (!message.isEmpty()) {
    qWarning("%s", qPrintable(message));
    Message(message);
  }
  QuitWithoutSaving = true;
  GlobalMethods::ForceQuit();
}

void App::EventLoadedPrefs() {
  if (mLifecycle) mLifecycle->deleteLater();
  mLifecycle = new wndLifecycle();
  mLifecycle->ScheduleStartup();
  // The main thread has nothing else to do until the timer dispatches the documents.
  QTimer::singleShot(0, this, [] { AppServices::RunLaunchWaitSteps(); });
}

void App::Event_AppearanceChanged() { CoreBasicUI::AppearanceChanged(); }

bool App::Event_AppleEventReceived(const QString& eventClass, const QString& eventID) {
  if (eventClass != QLatin1String("aevt") || eventID != QLatin1String("rapp")) return false;
  if (!HasVisibleWindows()) Event_DocumentCreated();
  return true;
}

void App::Event_UnhandledException(const std::exception& error) {
  const auto* runtime = dynamic_cast<const RuntimeException*>(&error);
  const QString text = runtime ? runtime->Message() : QString::fromUtf8(error.what());
  CoreBasicUI::DebugLogBRV(QStringLiteral("RuntimeException: ") + text);
  qCritical("Unhandled exception: %s", qPrintable(text));
  if (HandleCrash) {
    try {
      HandleCrash(QStringLiteral("RuntimeException"), error);
    } catch (...) {
      // Nothing may stop the process from ending here.
    }
  }
  std::_Exit(1);
}

// ---------------------------------------------------------------------------------------------
// Start-up documents and the welcome window

void App::Event_DocumentOpened(const QString& file) {
  if (file.isEmpty() || IsQuitPending()) return;
  if (mDispatchedStartupDocuments) {
    OpenFile(file, nullptr);
    return;
  }
  Startup::Module().HaltedDocuments.append(file);
}

void App::Event_DocumentCreated() {
  if (IsQuitPending()) return;
  if (mDispatchedStartupDocuments) {
    if (!HasVisibleWindows() && CorePreferences::GetPrefsBoolValue(QStringLiteral("ShowWelcomeMessage"))) {
      ShowWelcome();
    }
    return;
  }
  Startup::Module().HaltedDocuments.append(QString());
}

void App::DispatchStartupDocuments() {
  if (mDispatchedStartupDocuments || IsQuitPending()) return;
  QList<QString>& queue = Startup::Module().HaltedDocuments;
  bool opened = false;
  while (!queue.isEmpty()) {
    const QString file = queue.takeFirst();
    if (!file.isEmpty() && OpenFile(file, nullptr)) opened = true;
  }
  mDispatchedStartupDocuments = true;
  // A start-up that opened nothing would leave the application without a window, out of the
  // user's reach: the welcome window shows then, whatever the preference says.
  if (!opened && !HasVisibleWindows()) ShowWelcome();
  PreferenceNotices::Release();
  if (auto* recovery = AppServices::TextRecovery()) recovery->Startup();
}

bool App::HasVisibleWindows() const {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->isWindow() && !qobject_cast<QMenu*>(widget) &&
        widget->windowType() != Qt::ToolTip && widget->windowType() != Qt::Popup) {
      return true;
    }
  }
  return false;
}

void App::ShowWelcome() {
  if (IsQuitPending()) return;
  for (QWidget* widget : WindowList()) {
    if (auto* welcome = qobject_cast<wndWelcome*>(widget)) {
      if (welcome->ClosedForSureBRV) continue;
      welcome->Show(QString(), false);
      return;
    }
  }
  auto* welcome = new wndWelcome();
  welcome->Show(QString(), false);
}

void App::DismissWelcome() {
  const QList<QWidget*> windows = WindowList();
  for (qsizetype i = windows.size() - 1; i >= 0; --i) {
    if (auto* welcome = qobject_cast<wndWelcome*>(windows.at(i))) {
      if (!welcome->ClosedForSureBRV) welcome->close();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Opening by kind

void App::Message(const QString& text) {
  if (ShowMessage) ShowMessage(text);
}

bool App::RefuseFolder(const QString& file) {
  const QFileInfo info(QDir::cleanPath(file));
  if (!info.isDir()) return false;
  const QString name = info.fileName().isEmpty() ? QDir::toNativeSeparators(info.absoluteFilePath()) : info.fileName();
  Message(QStringLiteral("A folder cannot be opened.\n\n") + name);
  return true;
}

bool App::RefuseUnreadableName(const QString& file) {
  // A byte that is not UTF-8 reads as U+FFFD, and the text gives other bytes back: unless a file
  // really bears that character, the path names nothing, and every reload and save by it fails.
  if (!file.contains(QChar::ReplacementCharacter) || QFileInfo::exists(file)) return false;
  const QStringList parts = QDir::cleanPath(file).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString name = parts.isEmpty() ? file : parts.last();
  for (const QString& part : parts) {
    if (part.contains(QChar::ReplacementCharacter)) {
      name = part;
      break;
    }
  }
  Message(QStringLiteral("The file’s name cannot be read.\n\n“") + name +
          QStringLiteral("” holds bytes that are not UTF-8. Rename it, then open the file again."));
  return true;
}

bool App::OpenFile(const QString& file, FileReference reference) {
  if (file.isEmpty() || IsQuitPending()) return false;
  if (RefuseFolder(file) || RefuseUnreadableName(file)) return false;
  // A save of the file cut short by a crash is finished before any window reads it.
  FolderItemExtension::SettleSaveLeftovers(file);
  const QString name = QFileInfo(file).fileName();
  const DocumentKind kind = DocumentKinds::KindForFileName(name);
  bool opened = false;
  switch (kind) {
    case DocumentKind::Binary:
    case DocumentKind::PropertyList:
      opened = OpenDataDocument(file, kind == DocumentKind::PropertyList, reference);
      break;
    case DocumentKind::JSON:
    case DocumentKind::XML:
    case DocumentKind::SQLite:
    case DocumentKind::Text: {
      DocumentWindows::Opener opener = DocumentWindows::OpenerFor(kind);
      if (!opener) {
        Message(DocumentWindows::NotAvailableMessage(kind, name));
        return false;
      }
      // These windows show as they start reading: a file that is not there would leave an
      // empty window behind its message. Only the message shows, as for a text file.
      if (kind != DocumentKind::Text && !QFileInfo::exists(file)) {
        Message(QStringLiteral("The file operation could not finish.\n\nThe file is unavailable."));
        return false;
      }
      opened = opener(file, true, reference);
      break;
    }
    case DocumentKind::Unsupported:
      Message(QStringLiteral("Norvalk could not open this file type.\n\n") + name);
      return false;
  }
  if (opened) DismissWelcome();
  return opened;
}

void App::ChooseFile(const QString& title, const FileType* filter) {
  if (IsQuitPending() || !AskOpenFile) return;
  const QString file = AskOpenFile(title, filter);
  if (file.isEmpty()) return;
  if (title.compare(QLatin1String("Open Text File"), Qt::CaseInsensitive) == 0) {
    if (RefuseFolder(file) || RefuseUnreadableName(file)) return;
    FolderItemExtension::SettleSaveLeftovers(file);
    DocumentWindows::Opener opener = DocumentWindows::OpenerFor(DocumentKind::Text);
    if (!opener) {
      Message(DocumentWindows::NotAvailableMessage(DocumentKind::Text, QFileInfo(file).fileName()));
      return;
    }
    if (opener(file, true, nullptr)) DismissWelcome();
    return;
  }
  OpenFile(file, nullptr);
}

void App::ChooseDataFile(bool propertyList) {
  if (IsQuitPending() || !AskOpenFile) return;
  const QString file = propertyList ? AskOpenFile(QStringLiteral("Open Property List"), CoreFileTypes::PlistFile())
                                    : AskOpenFile(QStringLiteral("Open in Hex Editor"), nullptr);
  if (file.isEmpty()) return;
  FolderItemExtension::SettleSaveLeftovers(file);
  if (OpenDataDocument(file, propertyList, nullptr)) DismissWelcome();
}

bool App::OpenDataDocument(const QString& file, bool propertyList, FileReference reference) {
  if (file.isEmpty() || IsQuitPending()) return false;
  if (RefuseFolder(file) || RefuseUnreadableName(file)) return false;
  const QString path = NativePath(file);
  for (QWidget* widget : WindowList()) {
    auto* editor = dynamic_cast<DataEditorDocument*>(widget);
    if (!editor || editor->IsPropertyList() != propertyList) continue;
    if (!FolderItemExtension::SameFile(editor->SourcePath(), path)) continue;
    if (auto* window = qobject_cast<WindowBRV*>(widget)) window->Show(QString(), false);
    else widget->show();
    return true;
  }
  DocumentWindows::DataEditorFactory factory = DocumentWindows::DataEditor();
  if (!factory) {
    Message(DocumentWindows::NotAvailableMessage(propertyList ? DocumentKind::PropertyList : DocumentKind::Binary,
                                                 QFileInfo(file).fileName()));
    return false;
  }
  QWidget* widget = factory(propertyList);
  auto* editor = dynamic_cast<DataEditorDocument*>(widget);
  if (!editor) {
    // The factory makes no window of a mode whose editor is not part of this build.
    if (!widget)
      Message(DocumentWindows::NotAvailableMessage(propertyList ? DocumentKind::PropertyList : DocumentKind::Binary,
                                                   QFileInfo(file).fileName()));
    return false;
  }
  // The window shows itself once its file has loaded: a refused file leaves only its message.
  if (editor->LoadFile(file, reference)) return true;
  widget->close();
  return false;
}

// ---------------------------------------------------------------------------------------------
// New documents

void App::CallCreator(DocumentKind kind, const QString& extension) {
  if (IsQuitPending()) return;
  DocumentWindows::Creator creator = DocumentWindows::CreatorFor(kind);
  if (!creator) {
    Message(DocumentWindows::NotAvailableMessage(kind, QString()));
    return;
  }
  if (creator(extension)) DismissWelcome();
}

void App::CreateJSONDocument() { CallCreator(DocumentKind::JSON, QStringLiteral("json")); }
void App::CreateXMLDocument() { CallCreator(DocumentKind::XML, QStringLiteral("xml")); }
void App::CreateTextDocument(const QString& extension) { CallCreator(DocumentKind::Text, extension); }

void App::CreateDataDocument(bool propertyList) {
  if (IsQuitPending()) return;
  DocumentWindows::DataEditorFactory factory = DocumentWindows::DataEditor();
  if (!factory) {
    Message(DocumentWindows::NotAvailableMessage(propertyList ? DocumentKind::PropertyList : DocumentKind::Binary,
                                                 QString()));
    return;
  }
  QWidget* widget = factory(propertyList);
  if (!widget) {
    Message(DocumentWindows::NotAvailableMessage(propertyList ? DocumentKind::PropertyList : DocumentKind::Binary,
                                                 QString()));
    return;
  }
  if (auto* window = qobject_cast<WindowBRV*>(widget)) window->Show(QString(), false);
  else widget->show();
  DismissWelcome();
}

void App::CreateSQLiteDatabase() {
  if (IsQuitPending() || !AskNewDatabaseLocation) return;
  const QString destination = AskNewDatabaseLocation();
  if (destination.isEmpty() || IsQuitPending()) return;
  QString message;
  if (!CreateEmptySQLiteDatabase(destination, message)) {
    Message(message);
    return;
  }
  OpenFile(destination, nullptr);
}

bool App::CreateEmptySQLiteDatabase(const QString& destination, QString& message) {
  return NewSQLiteDatabase::Create(destination, message);
}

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
  MenuBarAccess::SetStateRefresh([self = QPointer<App>(this)] {
    if (self) self->ScheduleMenuRefresh();
  });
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
