/*
 * Carries the application from launch to its first windows: it installs default handlers for
 * messages and file dialogs, fills in start-up services that are still empty, and decides which
 * window the user gets. Files and new-document requests that arrive early wait in
 * Startup::Module().HaltedDocuments. DispatchStartupDocuments drains that queue once and sets
 * mDispatchedStartupDocuments; from then on the same events act at once. Opening a received file
 * and showing the welcome window are both refused while a quit is pending.
 */
#include "app/App.h"

#include "core/Dictionary.h"
#include "platform/WebServiceSite.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <QWidget>


#include "app/AppEditMenu.h"
#include "app/AppInternal.h"
#include "windows/CoreFileTypes.h"
#include "app/MenuItem_Recent.h"
#include "app/NewSQLiteDatabase.h"
#include "app/Startup.h"
#include "app/wndLifecycle.h"
#include "app/wndWelcome.h"
#include "core/ClosableDocument.h"
#include "core/QuitCleanup.h"
#include "core/RuntimeException.h"
#include "files/FolderItemExtension.h"
#include "files/FolderItemExtensionSaveLeftovers.h"
#include "files/ui/FolderItemExtensionUI.h"
#include "prefs/ApplicationIdentity.h"
#include "prefs/CoreBasicUI.h"
#include "prefs/CorePreferences.h"
#include "windows/AppWindows.h"
#include "windows/DesktopHelpers.h"
#include "windows/PreferenceNotices.h"
#include "windows/MenuBarAccess.h"
#include "windows/MessageBoxes.h"
#include "windows/WindowMenu.h"

namespace {

// The App constructed last, or null. The destructor clears it only if it still points to the
// object being destroyed.
App* gInstance = nullptr;

}  // namespace

namespace AppInternal {

// Links are resolved only for a file that exists, because Qt returns an empty canonical path
// otherwise; a missing file gets its absolute path instead. Two routes to one existing file, one
// of them through a link, thus give the same text.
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
  AppShell::Install(this);
  ExitEventLoop = [](int code) { QCoreApplication::exit(code); };
  ShowMessage = [](const QString& message) { CoreBasicUI::MsgBoxBRV(message, false, true, false, nullptr); };
  AskStopTasks = [] {
    return CoreBasicUI::MsgDialogBRV(2, QStringLiteral("Stop the active tasks and quit?"),
                                     QStringLiteral("Completed work will be kept."), true,
                                     QStringLiteral("Stop and Quit"), true, QStringLiteral("Cancel"), false, QString());
  };
  // Without a filter the dialog receives a null pointer, not an empty list. The list lives on this
  // call's stack, so its address is good only until the call returns.
  AskOpenFile = [](const QString& title, const FileType* filter) {
    QList<DialogFileType> types;
    if (filter) types.append(filter->ToDialogType());
    return FolderItemExtension::GetOpenFileBRV(title, QString(), OpenDialogFolder(), filter ? &types : nullptr);
  };
  AskNewDatabaseLocation = [] {
    QList<DialogFileType> types;
    if (const FileType* type = CoreFileTypes::SQLiteDatabase()) types.append(type->ToDialogType());
    return NewSQLiteDatabase::AskLocation(types);
  };
  // Goes through gInstance instead of capturing this, so a call made when no App exists does
  // nothing.
  ApplicationIdentity::SetRecentFilesLoader([] {
    if (gInstance) gInstance->LoadRecentFiles();
  });
  _ApplicationAddMenuHandlers();
}

App::~App() {
  if (gInstance == this) gInstance = nullptr;
  if (AppShell::Current() == this) AppShell::Install(nullptr);
  ApplicationIdentity::SetRecentFilesLoader({});
}

App* App::Instance() { return gInstance; }

// Only the first visible document window in the list counts: the break ends the search even when
// its folder is unusable. With /a/b/c.xml in that window the answer is /a/b; if /a/b no longer
// exists, the default save folder is used and later windows are not asked.
QString App::OpenDialogFolder() {
  for (QWidget* window : AppWindows::Ordered()) {
    if (!window->isVisible() || !dynamic_cast<ClosableDocument*>(window)) continue;
    // A new document has no folder yet: it starts where its Save As would.
    const QString file = window->windowFilePath();
    const QString folder = file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    break;
  }
  return FolderItemExtension::DefaultSaveFolder();
}

bool App::AcceptsDroppedFile(const QString& file) { return wndWelcome::AcceptsDroppedFile(file); }

QString App::BundleIdentifier() const { return ApplicationIdentity::BundleIdentifier(); }

QString App::SupportSite() {
  return WebServiceSite::Resolve(CorePreferences::GetPrefsStrValue(QString::fromLatin1(WebServiceSite::kPreferenceKey)));
}

// ---------------------------------------------------------------------------------------------
// Launch

void App::Event_Opening() {
  // Qt would otherwise end the event loop when the last window closes; the application is meant to
  // go on without windows.
  QApplication::setQuitOnLastWindowClosed(false);
  auto options = std::make_shared<StartupOptionsBRV>();
  options->CheckInventory = true;
  options->HasOnlineHelp = true;
  options->UpdateCheckingAllowed = true;
  options->WebNoticeCheckingAllowed = true;

  StartupServices& services = Startup::Services();
  // Each service is filled in only if empty, so one set earlier is kept. All of them are in place
  // before LoadEssentials and StandardInitialize run.
  if (!services.showMessage) {
    services.showMessage = [this](const QString& message) { Message(message); };
  }
  if (!services.configureHelpMenu) {
    services.configureHelpMenu = [](bool hasOnlineHelp) {
      for (const char* name : {"HelpAbout", "HelpHelp", "HelpSubscribe"}) {
        if (QAction* item = MenuBarAccess::FindItem(QString::fromUtf8(name))) {
          // Once the placeholder is replaced, a second run finds nothing to replace and leaves the
          // title as it is.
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

  // StandardInitialize runs only after LoadEssentials succeeds. If either fails, the empty text
  // means no message is shown from here, and everything below, Finalize included, is skipped.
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
  // itself that was cut short is finished from its kept copy, the user told. It runs beside the
  // windows, with the set-aside folder once for the whole sweep.
  QStringList swept;
  // Several recent documents can share a folder, which is listed once: /a/x.xml, /a/y.xml and
  // /b/z.xml give /a and /b. Folders that no longer exist are left out.
  for (const Dictionary& entry : RecentFiles.Entries()) {
    const QString folder = QFileInfo(entry.Value(QStringLiteral("path")).toString()).absolutePath();
    if (swept.contains(folder) || !QFileInfo(folder).isDir()) continue;
    swept.append(folder);
  }
  FolderItemExtension::SettleSaveLeftoversAside(swept, [this](const QStringList& messages) {
    for (const QString& message : messages) Message(message);
  });
  ApplyMainMenuGlyphs();
  Startup::Finalize();
}

void App::AppInitFailed(const QString& message) {
  if (!message.isEmpty()) {
    qWarning("%s", qPrintable(message));
    Message(message);
  }
  // Set before ForceQuit, so the flag already holds when the quit begins.
  QuitWithoutSaving = true;
  GlobalMethods::ForceQuit();
}

void App::EventLoadedPrefs() {
  // Deletion waits for the event loop, so an earlier object is not destroyed while one of its own
  // methods may still be running.
  if (mLifecycle) mLifecycle->deleteLater();
  mLifecycle = new wndLifecycle();
  mLifecycle->ScheduleStartup();
  // The main thread has nothing else to do until the timer dispatches the documents.
  QTimer::singleShot(0, this, [] { AppServices::RunLaunchWaitSteps(); });
}

void App::Event_AppearanceChanged() { CoreBasicUI::AppearanceChanged(); }

// Answers true only for the reopen event, even when a window is already visible and nothing needs
// doing; false means the event was not handled here.
bool App::Event_AppleEventReceived(const QString& eventClass, const QString& eventID) {
  if (eventClass != QLatin1String("aevt") || eventID != QLatin1String("rapp")) return false;
  if (!HasVisibleWindows()) Event_DocumentCreated();
  return true;
}

void App::Event_UnhandledException(const std::exception& error) {
  // The cast gives null for other exception types, whose text then comes from what().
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
  // Ends the process at once, without running destructors of static objects or exit handlers.
  std::_Exit(1);
}

// ---------------------------------------------------------------------------------------------
// Start-up documents and the welcome window

void App::Event_DocumentOpened(const QString& file) {
  // An empty path must not reach the queue from here, because an empty entry there stands for a
  // new-document request.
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
  // The dispatcher takes this empty entry out without opening anything, so a queue holding nothing
  // else leads to the welcome window if no window is visible.
  Startup::Module().HaltedDocuments.append(QString());
}

void App::DispatchStartupDocuments() {
  if (mDispatchedStartupDocuments || IsQuitPending()) return;
  // A reference, not a copy: a file queued while OpenFile runs is still picked up by this loop,
  // since the flag that ends queueing is set only after it. A queue of an empty entry and /a.xml
  // skips the first and opens the second.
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

// Menus, tool tips and popups are top-level widgets too, but do not count as windows the user can
// work in. Qt reports a minimised window as visible, so it does count.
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
      // A window closed for good can still be in the list; it is passed over, and a new one is
      // made if no other is found.
      if (welcome->ClosedForSureBRV) continue;
      welcome->Show(QString(), false);
      return;
    }
  }
  auto* welcome = new wndWelcome();
  welcome->Show(QString(), false);
}

void App::DismissWelcome() {
  // Works on a list taken once, so closing a window does not shift the indexes still to be
  // visited.
  const QList<QWidget*> windows = WindowList();
  for (qsizetype i = windows.size() - 1; i >= 0; --i) {
    if (auto* welcome = qobject_cast<wndWelcome*>(windows.at(i))) {
      if (!welcome->ClosedForSureBRV) welcome->close();
    }
  }
}
