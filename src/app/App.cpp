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
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QMenu>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdlib>

#include "app/CoreFileTypes.h"
#include "app/DesktopMenuItemBRV.h"
#include "app/MenuBarMain.h"
#include "app/MenuItem_Recent.h"
#include "app/NewSQLiteDatabase.h"
#include "app/Startup.h"
#include "app/wndLifecycle.h"
#include "app/wndWelcome.h"
#include "controls/TextAreaUndo.h"
#include "controls/TextFieldUndo.h"
#include "core/DocumentRegistry.h"
#include "core/HomeFolderAccess.h"
#include "core/ClosableDocument.h"
#include "core/OpenQuestions.h"
#include "core/QuitCleanup.h"
#include "core/RuntimeException.h"
#include "files/FolderItemExtension.h"
#include "files/SmartFolderItemBRV.h"
#include "files/ui/FolderItemExtensionUI.h"
#include "graphics/NativeImage.h"
#include "graphics/PictureBRV.h"
#include "prefs/ApplicationIdentity.h"
#include "prefs/CoreBasicUI.h"
#include "prefs/CorePreferences.h"
#include "debuglog/ui/DebugLogShow.h"
#include "windows/AppWindows.h"
#include "windows/EditMenuTarget.h"
#include "windows/ApplicationActivation.h"
#include "windows/MenuBarAccess.h"
#include "windows/MenuItem_Window.h"
#include "windows/MessageBoxes.h"
#include "windows/WindowBRV.h"
#include "windows/WindowMenu.h"

namespace {

App* gInstance = nullptr;

const QString kRecentFiles = QStringLiteral("RecentFiles");

// The canonical form of a path: two files that differ only by letter case stay two files.
QString NativePath(const QString& file) {
  const QFileInfo info(file);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

QList<QWidget*> WindowList() { return AppWindows::Ordered(); }

void EnableItem(const char* name) {
  if (QAction* item = MenuBarAccess::FindItem(QString::fromUtf8(name))) MenuBarAccess::Enable(item);
}

}  // namespace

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
  // Empty work folders that an earlier run left beside recent documents go now.
  for (const Dictionary& entry : RecentFiles.Entries()) {
    const QString folder = QFileInfo(entry.Value(QStringLiteral("path")).toString()).absolutePath();
    if (QFileInfo(folder).isDir()) FolderItemExtension::RemoveEmptySaveWorkFolders(folder);
  }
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
}

void App::Event_AppearanceChanged() {
  for (QWidget* widget : WindowList()) {
    if (auto* window = qobject_cast<WindowBRV*>(widget)) window->AppearanceChanged();
  }
}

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
// Quit

namespace {

QList<BackgroundService*> Services() {
  QList<BackgroundService*> services;
  for (BackgroundService* service : {AppServices::TextRecovery(), AppServices::FileMetadata()}) {
    if (service) services.append(service);
  }
  return services;
}

}  // namespace

bool App::HasActiveTasks() {
  for (BackgroundService* service : Services()) {
    if (service->IsBusy()) return true;
  }
  return HasUserTasks();
}

bool App::HasUserTasks() {
  for (BackgroundService* service : Services()) {
    if (service->IsBusy() && service->HasUserWork()) return true;
  }
  for (QWidget* widget : WindowList()) {
    if (auto* document = dynamic_cast<BusyDocument*>(widget)) {
      // A running save is not offered for stopping: the window's close waits for it.
      if (document->IsBusy() && !document->IsSaving()) return true;
    }
  }
  return false;
}

bool App::Event_CancelClosing() {
  if (!QuitWithoutSaving) CorePreferences::Save();
  if (mClosing) return false;
  if (mQuitAfterTasks) return true;
  const bool userTasks = HasUserTasks();
  // The services' own housekeeping (a recovery snapshot or removal, the metadata queue) is no
  // question for the user: it is stopped and waited for briefly, and the quit goes on.
  if (!userTasks && (mHousekeepingWaitOver || !HasActiveTasks())) return false;
  if (userTasks && AskStopTasks() != 1) return true;
  mQuitAfterTasks = true;
  mHousekeepingDeadline.setRemainingTime(HousekeepingWaitMilliseconds);
  for (BackgroundService* service : Services()) service->RequestStop();
  for (QWidget* widget : WindowList()) {
    auto* document = dynamic_cast<BusyDocument*>(widget);
    if (document && !document->IsSaving()) document->RequestStop();
  }
  if (mLifecycle) mLifecycle->ScheduleQuit();
  return true;
}

void App::AdvancePendingQuit() {
  // A re-issued quit may still be running (a window's save question has a loop of its own);
  // its outcome decides, not this tick.
  if (mClosing || mQuitInProgress) return;
  if (mQuitAfterTasks) {
    if (HasUserTasks()) return;
    if (HasActiveTasks() && !mHousekeepingDeadline.hasExpired()) return;
    mQuitAfterTasks = false;
    // Housekeeping still running past the wait is shut down with the rest at closing.
    mHousekeepingWaitOver = true;
    RequestQuit();
    mHousekeepingWaitOver = false;
    return;
  }
  if (mLifecycle) mLifecycle->StopQuitTimer();
  if (auto* recovery = AppServices::TextRecovery()) recovery->Startup();
}

void App::SetRecoveryTimer(bool on) {
  if (mClosing || !mLifecycle) return;
  mLifecycle->SetRecoveryTimer(on);
}

bool App::CloseDocumentsForQuit() {
  for (ClosableDocument* document : DocumentRegistry::Snapshot()) {
    if (!DocumentRegistry::Contains(document)) continue;
    if (!document->RequestClose()) return false;
  }
  return true;
}

void App::Event_Closing() {
  mClosing = true;
  for (BackgroundService* service : Services()) service->Shutdown();
  // Every document has agreed; what is left (welcome, lifecycle and other windows) goes now.
  // The lifecycle window's closing stops its timers.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMenu*>(widget)) continue;
    if (widget->isWindow() && (widget->isVisible() || qobject_cast<WindowBRV*>(widget))) widget->close();
  }
  // Only now is the shutdown clean: the preferences, the clean-shutdown mark and the lock.
  GlobalMethods::PerformAlmostQuit();
}

void App::QuitIfNoWindowLeft() {
  mWindowCheckQueued = false;
  // Before the start-up dispatch a window may still come; during a quit the quit decides.
  if (!mDispatchedStartupDocuments || IsQuitPending() || mQuitInProgress) return;
  if (HasVisibleWindows()) return;
  // Nothing here shows an application without windows: the last window's close quits.
  RequestQuit();
}

void App::NoteWindowHidden() {
  if (mWindowCheckQueued || mClosing) return;
  mWindowCheckQueued = true;
  QTimer::singleShot(0, this, [this] { QuitIfNoWindowLeft(); });
}

void App::RequestQuitSoon() {
  QTimer::singleShot(0, qApp, [] {
    if (App* app = Instance()) app->RequestQuit();
  });
}

bool App::RequestQuit() {
  if (mQuitInProgress || mClosing) return false;
  if (OpenQuestions::Count() > 0) {
    // A message box or a question is no task to stop: it takes its non-destructive answer, and
    // the quit goes on once its loop has returned and its window has acted on that answer.
    OpenQuestions::AnswerAll();
    if (!mQuitAfterQuestions) {
      mQuitAfterQuestions = true;
      OpenQuestions::WhenNoneOpen([] {
        if (App* app = Instance()) {
          app->mQuitAfterQuestions = false;
          app->RequestQuit();
        }
      });
    }
    return false;
  }
  mQuitInProgress = true;
  bool quitting = false;
  try {
    if (!Event_CancelClosing() && CloseDocumentsForQuit()) {
      Event_Closing();
      quitting = true;
    }
  } catch (const RuntimeException& error) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("The quit clean-up failed: ") + error.Message());
    quitting = true;
  }
  mQuitInProgress = false;
  if (quitting) ExitEventLoop(0);
  return quitting;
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

bool App::OpenFile(const QString& file, FileReference reference) {
  if (file.isEmpty() || IsQuitPending()) return false;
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
  if (OpenDataDocument(file, propertyList, nullptr)) DismissWelcome();
}

bool App::OpenDataDocument(const QString& file, bool propertyList, FileReference reference) {
  if (file.isEmpty() || IsQuitPending()) return false;
  const QString path = NativePath(file);
  for (QWidget* widget : WindowList()) {
    auto* editor = dynamic_cast<DataEditorDocument*>(widget);
    if (!editor || editor->IsPropertyList() != propertyList) continue;
    if (editor->SourcePath().isEmpty() || NativePath(editor->SourcePath()) != path) continue;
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
// Recent files

void App::RememberFile(const QString& file, FileReference reference, const QString& editor) {
  if (file.isEmpty() || IsQuitPending()) return;
  try {
    const QString path = NativePath(file);
    if (!reference) reference = SmartFolderItemBRV::CreateFromFile(path);
    const QString bookmark = reference ? reference->GetXML() : QString();
    RecentFiles.Remember(QFileInfo(path).fileName(), path, bookmark, editor);
    SaveRecentFiles();
    RebuildRecentMenu();
  } catch (const std::exception& error) {
    const auto* runtime = dynamic_cast<const RuntimeException*>(&error);
    CoreBasicUI::DebugLogBRV(QStringLiteral("Unable to record the recent file. ") +
                             (runtime ? runtime->Message() : QString::fromUtf8(error.what())));
  }
}

void App::ClearRecentFiles() {
  RecentFiles.Clear();
  SaveRecentFiles();
  RebuildRecentMenu();
}

void App::SaveRecentFiles() { CorePreferences::SetPrefsValue(kRecentFiles, RecentFiles.ToJSON()); }

void App::LoadRecentFiles() {
  try {
    const QString text = CorePreferences::GetPrefsStrValue(kRecentFiles);
    QString message;
    if (!RecentFiles.LoadJSON(text, message)) {
      CoreBasicUI::DebugLogBRV(QStringLiteral("Unable to read the recent files list. ") + message);
    }
  } catch (const std::exception& error) {
    const auto* runtime = dynamic_cast<const RuntimeException*>(&error);
    CoreBasicUI::DebugLogBRV(QStringLiteral("Unable to read the recent files list. ") +
                             (runtime ? runtime->Message() : QString::fromUtf8(error.what())));
  }
}

bool App::OpenRecentEntry(const Dictionary& entry) {
  if (IsQuitPending()) return false;
  QString file;
  FileReference reference;
  try {
    reference = SmartFolderItemBRV::Create(entry.Value(QStringLiteral("bookmark")).toString());
    const bool sandboxed = GlobalMethods::IsSandboxed();
    if (reference && (!sandboxed || !reference->LocateMacBookmarkData.isEmpty())) file = reference->GetFile();
    if (file.isEmpty() && !sandboxed) file = entry.Value(QStringLiteral("path")).toString();
    const QFileInfo info(file);
    if (file.isEmpty() || !info.exists() || info.isDir()) file.clear();
  } catch (const std::exception& error) {
    const auto* runtime = dynamic_cast<const RuntimeException*>(&error);
    CoreBasicUI::DebugLogBRV(QStringLiteral("Unable to reopen the recent file. ") +
                             (runtime ? runtime->Message() : QString::fromUtf8(error.what())));
    file.clear();
  }
  if (file.isEmpty()) {
    if (GlobalMethods::IsSandboxed()) {
      Message(QStringLiteral("Open this file again from the File menu to renew access.\n\n") +
              entry.Value(QStringLiteral("name")).toString());
      return false;
    }
    // Outside a sandbox the file is simply gone (deleted, moved or renamed): the entry goes.
    const QString path = entry.Value(QStringLiteral("path")).toString();
    QString name = entry.Value(QStringLiteral("name")).toString();
    if (name.isEmpty()) name = QFileInfo(path).fileName();
    QList<Dictionary>& entries = RecentFiles.Entries();
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
      if (entries.at(i).Value(QStringLiteral("path")).toString() == path) entries.removeAt(i);
    }
    SaveRecentFiles();
    RebuildRecentMenu();
    Message(QStringLiteral("The file \u201C") + name + QStringLiteral("\u201D could not be found in the folder \u201C") +
            QDir::toNativeSeparators(QFileInfo(path).absolutePath()) +
            QStringLiteral("\u201D.\n\nIt may have been moved, renamed or deleted. It was removed from Open Recent."));
    return false;
  }
  const QString editor = entry.Value(QStringLiteral("editor")).toString();
  if (editor.compare(QLatin1String("hex"), Qt::CaseInsensitive) == 0 ||
      editor.compare(QLatin1String("plist"), Qt::CaseInsensitive) == 0) {
    const bool opened =
        OpenDataDocument(file, editor.compare(QLatin1String("plist"), Qt::CaseInsensitive) == 0, reference);
    if (opened) DismissWelcome();
    return opened;
  }
  return OpenFile(file, reference);
}

void App::RebuildRecentMenu() {
  QMenu* menu = MenuBarAccess::FindMenu(QStringLiteral("FileOpenRecent"));
  if (!menu) return;
  const QList<QAction*> items = menu->actions();
  for (qsizetype i = items.size() - 1; i >= 0; --i) {
    menu->removeAction(items.at(i));
    items.at(i)->deleteLater();
  }
  for (const Dictionary& entry : RecentFiles.Entries()) {
    auto* item = new MenuItem_Recent(menu);
    item->setText(entry.Value(QStringLiteral("name")).toString());
    item->Tag = entry.ToVariant();
    ConnectEntry(item);
    menu->addAction(item);
  }
  if (!RecentFiles.IsEmpty()) {
    auto* separator = new DesktopMenuItemBRV(menu);
    separator->setSeparator(true);  // without text: the style would draw it on the line
    menu->addAction(separator);
    auto* clear = new MenuItem_Recent(menu);
    clear->setText(QStringLiteral("Clear Menu"));
    clear->Tag = QStringLiteral("clear_recent_menu");
    ConnectEntry(clear);
    menu->addAction(clear);
  }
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

// Who answers the Edit menu's plain commands for the focused widget: the first control up to its
// window that answers them itself (a cell editor answers for itself, not its table), else the
// focused text control. A command neither owns is the window's.
struct EditCommandOwner {
  EditMenuTarget* target = nullptr;
  QWidget* text = nullptr;
};

bool IsTextControl(const QWidget* widget) {
  return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
         qobject_cast<const QPlainTextEdit*>(widget);
}

EditCommandOwner EditOwnerFor(QWidget* focus) {
  EditCommandOwner owner;
  for (QWidget* widget = focus; widget; widget = widget->parentWidget()) {
    if (auto* target = dynamic_cast<EditMenuTarget*>(widget)) {
      if (widget != focus && qobject_cast<QLineEdit*>(focus)) break;  // a cell editor
      owner.target = target;
      return owner;
    }
    if (qobject_cast<TextAreaUndo*>(widget) || qobject_cast<TextFieldUndo*>(widget)) {
      owner.text = widget;
      return owner;
    }
    if (widget->isWindow()) break;
  }
  if (IsTextControl(focus)) owner.text = focus;
  return owner;
}

// The Edit menu's plain items: each is enabled by the control that owns it, or else by the window.
const char* const kPlainEditItems[] = {"EditUndo", "EditRedo", "EditCut", "EditCopy", "EditPaste", "EditClear",
                                       "EditSelectAll"};

bool IsPlainEditItem(const QString& name) {
  for (const char* item : kPlainEditItems)
    if (name.compare(QLatin1String(item), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Whether the focused control owns the command: a text control owns every plain Edit command
// (so that none of them reaches its window while the user types), another control those it names.
bool ControlOwnsCommand(QWidget* focus, const QString& name) {
  const EditCommandOwner owner = EditOwnerFor(focus);
  if (owner.target) return owner.target->OwnsEditCommand(name);
  return owner.text && IsPlainEditItem(name);
}

// The focused control's own handling of an edit command; false when it has none.
bool RouteToControl(QWidget* focus, const QString& name) {
  const auto is = [&](const char* command) { return name.compare(QLatin1String(command), Qt::CaseInsensitive) == 0; };
  const EditCommandOwner owner = EditOwnerFor(focus);
  if (owner.target) return owner.target->OwnsEditCommand(name) && owner.target->HandleEditCommand(name);
  if (auto* area = qobject_cast<TextAreaUndo*>(owner.text)) {
    if (is("EditUndo")) return area->_EditUndo_Action();
    if (is("EditCut")) return area->_EditCut_Action();
    if (is("EditPaste")) return area->_EditPaste_Action();
    if (is("EditClear")) return area->_EditClear_Action();
    if (is("EditSelectAll")) return area->_EditSelectAll_Action();
    if (is("EditFind")) return area->_EditFind_Action();
    if (is("FindNext")) return area->_FindNext_Action();
    if (is("FindPrevious")) return area->_FindPrevious_Action();
    if (is("SpeechStartSpeaking")) return area->_SpeechStartSpeaking_Action();
    if (is("SpeechStopSpeaking")) return area->_SpeechStopSpeaking_Action();
    if (is("EditCopy")) { area->copy(); return true; }
    return IsPlainEditItem(name);
  }
  if (auto* field = qobject_cast<TextFieldUndo*>(owner.text)) {
    if (is("EditUndo")) return field->_EditUndo_Action();
    if (is("EditSelectAll")) return field->_EditSelectAll_Action();
    if (is("SpeechStartSpeaking")) return field->_SpeechStartSpeaking_Action();
    if (is("SpeechStopSpeaking")) return field->_SpeechStopSpeaking_Action();
    if (is("EditCut")) { field->cut(); return true; }
    if (is("EditCopy")) { field->copy(); return true; }
    if (is("EditPaste")) { field->paste(); return true; }
    if (is("EditClear")) { field->del(); return true; }
    return IsPlainEditItem(name);
  }
  // Any other text control takes the standard edit commands through Qt's own slots.
  if (owner.text) {
    const char* slot = is("EditCut") ? "cut" : is("EditCopy") ? "copy" : is("EditPaste") ? "paste"
                     : is("EditSelectAll") ? "selectAll" : is("EditUndo") ? "undo" : is("EditRedo") ? "redo" : nullptr;
    if (slot && owner.text->metaObject()->indexOfMethod(QByteArray(slot).append("()").constData()) >= 0) {
      return QMetaObject::invokeMethod(owner.text, slot);
    }
    return IsPlainEditItem(name);
  }
  return false;
}

// What a standard text control would do now with the command, as the platform's menu shows it.
bool TextCommandActs(QWidget* focus, const QString& name) {
  const auto is = [&](const char* command) { return name == QLatin1String(command); };
  // Only the undoable controls have a Delete of their own.
  const bool undoable = qobject_cast<TextAreaUndo*>(focus) || qobject_cast<TextFieldUndo*>(focus);
  if (is("EditClear") && !undoable) return false;
  bool editable = false, selection = false, undo = false, redo = false, hasText = false, allSelected = false;
  if (auto* line = qobject_cast<QLineEdit*>(focus)) {
    editable = !line->isReadOnly();
    // A password's text is never copied out.
    selection = line->hasSelectedText() && line->echoMode() == QLineEdit::Normal;
    undo = line->isUndoAvailable();
    redo = line->isRedoAvailable();
    hasText = !line->text().isEmpty();
    allSelected = line->selectedText() == line->text();
  } else {
    QTextCursor cursor;
    QTextDocument* document = nullptr;
    if (auto* text = qobject_cast<QTextEdit*>(focus)) {
      cursor = text->textCursor();
      document = text->document();
      editable = !text->isReadOnly();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
      cursor = plain->textCursor();
      document = plain->document();
      editable = !plain->isReadOnly();
    } else {
      return false;
    }
    selection = cursor.hasSelection();
    undo = document->isUndoAvailable();
    redo = document->isRedoAvailable() && !undoable;  // the undoable controls have no redo
    hasText = !document->isEmpty();
    allSelected = cursor.selectionStart() == 0 && cursor.selectionEnd() == document->characterCount() - 1;
  }
  if (is("EditUndo")) return editable && undo;
  if (is("EditRedo")) return editable && redo && !undoable;
  if (is("EditCut") || is("EditClear")) return editable && selection;
  if (is("EditCopy")) return selection;
  if (is("EditPaste")) return editable;
  if (is("EditSelectAll")) return hasText && !allSelected;
  return false;
}

// Before the window's refresh: every plain item off, for the window and the control to enable.
void ResetPlainEditItems() {
  for (const char* name : kPlainEditItems) {
    if (QAction* item = MenuBarAccess::FindItem(QString::fromUtf8(name))) item->setEnabled(false);
  }
}

// After the window's refresh: the items the focused control owns take the control's state; the
// others keep what the window gave them.
void RefreshControl(QWidget* focus) {
  const EditCommandOwner owner = EditOwnerFor(focus);
  if (owner.target) {
    for (const char* name : kPlainEditItems) {
      const QString command = QString::fromUtf8(name);
      QAction* item = MenuBarAccess::FindItem(command);
      if (item && owner.target->OwnsEditCommand(command)) item->setEnabled(owner.target->EditCommandEnabled(command));
    }
    return;
  }
  if (!owner.text) return;
  // A text control: what it would do; the undoable ones then set Undo and Select All themselves.
  for (const char* name : kPlainEditItems) {
    QAction* item = MenuBarAccess::FindItem(QString::fromUtf8(name));
    if (item) item->setEnabled(TextCommandActs(owner.text, QString::fromUtf8(name)));
  }
  TextAreaMenuBar bar;
  bar.EditUndo = MenuBarAccess::FindItem(QStringLiteral("EditUndo"));
  bar.EditSelectAll = MenuBarAccess::FindItem(QStringLiteral("EditSelectAll"));
  bar.EditFind = MenuBarAccess::FindItem(QStringLiteral("EditFind"));
  bar.EditFindSubMenu = MenuBarAccess::FindItem(QStringLiteral("EditFindSubMenu"));
  bar.FindNext = MenuBarAccess::FindItem(QStringLiteral("FindNext"));
  bar.FindPrevious = MenuBarAccess::FindItem(QStringLiteral("FindPrevious"));
  bar.EditSpeech = MenuBarAccess::FindItem(QStringLiteral("EditSpeech"));
  bar.SpeechStartSpeaking = MenuBarAccess::FindItem(QStringLiteral("SpeechStartSpeaking"));
  bar.SpeechStopSpeaking = MenuBarAccess::FindItem(QStringLiteral("SpeechStopSpeaking"));
  if (auto* area = qobject_cast<TextAreaUndo*>(owner.text)) area->Event_MenuBarSelected(bar);
  else if (auto* field = qobject_cast<TextFieldUndo*>(owner.text)) field->Event_MenuBarSelected(bar);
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
    QWidget* focus = QApplication::focusWidget();
    if (ControlOwnsCommand(focus, name) || !IsPlainEditItem(name)) {
      if (RouteToControl(focus, name)) return true;
      if (ControlOwnsCommand(focus, name)) return false;
    }
    if (auto* window = qobject_cast<WindowBRV*>(QApplication::activeWindow())) {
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
    connect(menu, &QMenu::aboutToShow, this, &App::RefreshMenuBar, Qt::UniqueConnection);
  }
  for (QMenu* menu : bar->TopMenus()) {
    connect(menu, &QMenu::aboutToShow, this, &App::RefreshMenuBar, Qt::UniqueConnection);
    for (QMenu* submenu : menu->findChildren<QMenu*>()) {
      connect(submenu, &QMenu::aboutToShow, this, &App::RefreshMenuBar, Qt::UniqueConnection);
    }
  }
  // Window-menu entries appear as windows open; they are wired when the menu changes.
  if (QMenu* windowMenu = MenuBarAccess::FindMenu(QStringLiteral("WindowMenu"))) {
    connect(windowMenu, &QMenu::aboutToShow, this, [this, windowMenu] {
      for (QAction* action : windowMenu->actions()) ConnectEntry(action);
    });
  }
  qApp->installEventFilter(this);
}

void App::RefreshMenuBar() {
  if (mRefreshing) return;
  mRefreshing = true;
  try {
    MenuBarMain* bar = MenuBarMain::Shared();
    for (QAction* action : bar->AllEntries()) {
      if (auto* item = qobject_cast<DesktopMenuItemBRV*>(action)) item->Event_MenuBarSelected();
      else if (auto* entry = qobject_cast<MenuItem_Window*>(action)) {
        if (!entry->RepresentedWindowBRV()) entry->setEnabled(false);
      }
    }
    Event_MenuBarSelected();
    ResetPlainEditItems();
    if (auto* window = qobject_cast<WindowBRV*>(QApplication::activeWindow())) window->Event_MenuBarSelected();
    RefreshControl(QApplication::focusWidget());
    for (QAction* action : bar->AllEntries()) {
      if (auto* entry = qobject_cast<MenuItem_Window*>(action)) {
        ConnectEntry(entry);
        if (entry->RepresentedWindowBRV()) MenuBarAccess::Enable(entry);
      }
    }
  } catch (const std::exception& error) {
    mRefreshing = false;
    Event_UnhandledException(error);
  }
  mRefreshing = false;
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
  switch (event->type()) {
    case QEvent::ShortcutOverride: {
      // Shortcuts fire without a menu opening: the enabling runs first, so a command that does
      // not apply stays off.
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) RefreshMenuBar();
      break;
    }
    case QEvent::Show: {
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

// ---------------------------------------------------------------------------------------------
// Menu glyphs

QString App::StandardMenuGlyphName(const QString& itemName) {
  static const QHash<QString, QString> table = [] {
    QHash<QString, QString> map;
    const auto add = [&map](std::initializer_list<const char*> names, const char* symbol) {
      for (const char* name : names) map.insert(QString::fromUtf8(name).toLower(), QString::fromUtf8(symbol));
    };
    add({"FileNewJSON"}, "curlybraces");
    add({"FileNewXML"}, "chevron.left.forwardslash.chevron.right");
    add({"FileNewSQLite"}, "cylinder");
    add({"FileNewText", "FileOpenText"}, "doc.plaintext");
    add({"FileNewHex", "FileOpenHex"}, "number");
    add({"FileNewPlist"}, "list.bullet.rectangle");
    add({"FileOpenRecent"}, "clock");
    add({"FileSave"}, "square.and.arrow.down");
    add({"FileSaveAs"}, "square.and.arrow.down.on.square");
    add({"WindowRecoverText"}, "clock.arrow.circlepath");
    add({"FileOpen"}, "folder");
    add({"FileClose"}, "xmark");
    add({"FileQuit"}, "power");
    add({"EditUndo"}, "arrow.uturn.backward");
    add({"EditRedo"}, "arrow.uturn.forward");
    add({"EditCut"}, "scissors");
    add({"EditCopy"}, "doc.on.doc");
    add({"EditPaste"}, "doc.on.clipboard");
    add({"EditClear"}, "delete.left");
    add({"EditSelectAll"}, "checkmark.circle");
    add({"EditFindSubMenu", "EditFind"}, "magnifyingglass");
    add({"FindNext"}, "arrow.down");
    add({"FindPrevious"}, "arrow.up");
    add({"EditSpeech", "SpeechStartSpeaking"}, "speaker.wave.2");
    add({"SpeechStopSpeaking"}, "speaker.slash");
    add({"EditPreferences"}, "gearshape");
    add({"ViewHideShowToolbar", "ViewToolbarView"}, "rectangle.topthird.inset.filled");
    add({"ToolbarViewIcons"}, "square.grid.2x2");
    add({"ToolbarViewIconsText"}, "rectangle.grid.1x2");
    add({"ToolbarViewText"}, "textformat");
    add({"ToolbarViewSmall"}, "arrow.down.right.and.arrow.up.left");
    add({"ViewCustomizeToolbar"}, "slider.horizontal.3");
    add({"WindowMinimize"}, "minus");
    add({"WindowZoom"}, "arrow.up.left.and.arrow.down.right");
    add({"WindowShowMainWindow"}, "macwindow");
    add({"WindowBringAlltoFront"}, "macwindow.on.rectangle");
    add({"HelpHelp"}, "questionmark.circle");
    add({"HelpReportaBug"}, "bug");
    add({"HelpSubscribe"}, "person.crop.circle.badge.plus");
    add({"HelpDebugLog"}, "terminal");
    add({"HelpReleaseNotes"}, "doc.text");
    add({"HelpAbout"}, "info.circle");
    add({"HelpBrevant"}, "support");
    add({"HelpCheckForUpdates"}, "arrow.down.circle");
    return map;
  }();
  return table.value(itemName.toLower());
}

namespace {

NativeImagePtr MainMenuTemplate(QAction* item, const QString& symbol) {
  static QHash<QString, NativeImagePtr> cache;
  const QString key = qobject_cast<MenuItem_Window*>(item) ? symbol : item->objectName();
  if (const auto found = cache.constFind(key); found != cache.constEnd()) return found.value();
  NativeImagePtr image;
  // The glyph is drawn when its menu first shows: most menus are never opened in a run, and
  // drawing them all held up the first window. Its bitmaps are square, shown at 16 points.
  if (PictureBRV::HasSharedGlyph(symbol)) {
    image = std::make_shared<NativeImage>(
        [symbol] {
          const PicturePtr glyph = PictureBRV::SharedGlyph(symbol, 32);
          return glyph ? glyph->ToImage() : QImage();
        },
        QSizeF(16, 16), item->text(), true);
  }
  if (!image) image = PictureBRV::NativeSymbol(symbol, item->text(), 16, QString());
  if (image) cache.insert(key, image);
  return image;
}

// The icon made of an image for one palette, kept so a refresh does not tint it again.
QIcon TemplateIcon(const NativeImagePtr& image, const QPalette& palette) {
  static QHash<const NativeImage*, std::pair<qint64, QIcon>> icons;
  const qint64 paletteKey = palette.cacheKey();
  auto found = icons.find(image.get());
  if (found != icons.end() && found->first == paletteKey) return found->second;
  const QIcon icon = image->ToIcon(palette);
  icons.insert(image.get(), {paletteKey, icon});
  return icon;
}

}  // namespace

void App::ApplyMainMenuGlyphs() {
  for (const char* name : {"FileMenu", "EditMenu", "ViewMenu", "WindowMenu", "HelpMenu"}) {
    ApplyMenuBranchGlyphs(MenuBarAccess::FindMenu(QString::fromUtf8(name)));
  }
}

void App::ApplyMenuBranchGlyphs(QMenu* menu) {
  if (!menu) return;
  for (QAction* item : menu->actions()) {
    if (!item || !item->isVisible() || item->isSeparator() || item->text() == QLatin1String("-")) continue;
    const bool windowEntry = qobject_cast<MenuItem_Window*>(item) != nullptr;
    const QString symbol = windowEntry ? QStringLiteral("macwindow") : StandardMenuGlyphName(item->objectName());
    if (!symbol.isEmpty()) {
      try {
        if (NativeImagePtr image = MainMenuTemplate(item, symbol)) {
          const QIcon icon = TemplateIcon(image, menu->palette());
          if (item->icon().cacheKey() != icon.cacheKey()) item->setIcon(icon);
        }
      } catch (const std::exception& error) {
        qWarning("Could not set menu glyph for %s: %s", qPrintable(item->objectName()), error.what());
      }
    }
    if (QMenu* submenu = item->menu()) ApplyMenuBranchGlyphs(submenu);
  }
}
