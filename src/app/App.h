#pragma once

#include <QHash>
#include <QObject>
#include <QDeadlineTimer>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "app/AppServices.h"
#include "app/DocumentWindows.h"
#include "app/RecentFilesList.h"
#include "controls/toolbar/AppToolbar.h"
#include "windows/AppShell.h"

class Dictionary;
class MenuBarMain;
class QAction;
class QMenu;
#include "app/wndLifecycle.h"
struct FileType;

// The application object: launch, quit, menus, opening by kind, new documents, recent files and
// the welcome window. Qt's application object stays the framework's; this one sits beside it,
// one per process, reached through App::Instance(); the windows reach it as their AppShell.
// Main thread only.
class App : public QObject, public AppShell {
  Q_OBJECT
 public:
  App();
  ~App() override;
  static App* Instance();

  RecentFilesList RecentFiles;
  bool QuitWithoutSaving = false;
  bool QuitsWithoutSaving() const override { return QuitWithoutSaving; }

  QString BundleIdentifier() const;

  // ---- toolbar (served by the toolbar area) ----
  CrossToolbarItemPtr ToolbarCommand(const QString& identifier, const QString& caption, const QString& symbolName,
                                     ToolbarButtonStyle style, bool enabled) {
    return mToolbar.ToolbarCommand(identifier, caption, symbolName, style, enabled);
  }
  bool PlaceToolbarSearchField(CrossToolbarBRV* toolbar, QLineEdit* searchField) {
    return mToolbar.PlaceToolbarSearchField(toolbar, searchField);
  }
  void ConfigureToolbarAppearance(CrossToolbarBRV* toolbar) { mToolbar.ConfigureToolbarAppearance(toolbar); }
  PictureBRVPtr ToolbarGlyph(const QString& name, int size) { return mToolbar.ToolbarGlyph(name, size); }
  static PicturePtr DrawToolbarGlyph(const QString& name, int size) { return AppToolbar::DrawToolbarGlyph(name, size); }

  // ---- launch ----
  void Event_Opening();
  void AppInitFailed(const QString& message);
  void EventLoadedPrefs();
  void Event_AppearanceChanged();
  // The reopen request (a launch without files while the application runs).
  bool Event_AppleEventReceived(const QString& eventClass, const QString& eventID);
  // The last-chance handler: reports the exception and ends the process with code 1.
  [[noreturn]] void Event_UnhandledException(const std::exception& error);
  void UnhandledException(const std::exception& error) override { Event_UnhandledException(error); }
  // A file dropped on a document window opens as one dropped on the welcome window.
  bool AcceptsDroppedFile(const QString& file) override;
  // The crash reporter's last-chance handler (context, exception); it writes the crash file.
  std::function<void(const QString& context, const std::exception& error)> HandleCrash;

  // ---- quit ----
  bool IsQuitPending() const override { return mQuitAfterTasks || mClosing; }
  bool AuthorizeToolAction() const override { return !IsQuitPending(); }
  bool HasActiveTasks();
  // Active work the user started: a busy document window (not its own save) or a service's
  // user request. Housekeeping alone is not.
  bool HasUserTasks();
  // How long a quit waits for the services' own housekeeping before it goes on regardless.
  int HousekeepingWaitMilliseconds = 2000;
  // How often the window check looks again while a document has not shown itself yet.
  static constexpr int kPendingDocumentCheckMilliseconds = 100;
  void AdvancePendingQuit();
  void SetRecoveryTimer(bool on) override;
  // The lifecycle window's 5 s tick.
  void RecoveryTick() {
    if (auto* recovery = AppServices::TextRecovery()) recovery->Tick();
  }
  // True cancels the quit.
  bool Event_CancelClosing();
  void Event_Closing();
  // The one quit path (Quit command, SIGTERM/SIGINT, the session manager): false when the quit
  // was cancelled or waits for tasks or for open message boxes to take their answer.
  bool RequestQuit() override;
  // The same, asked from the event loop after the current event: AppShell::RequestQuitSoon.
  // A quit asked from outside the program (a quit signal): the same, and also while a quit is
  // running and waits in one of its own boxes, which then take their non-destructive answer
  // before the quit runs again.
  void RequestQuitFromOutside();
  bool QuitInProgress() const { return mQuitInProgress; }
  bool WaitingForTasks() const { return mQuitAfterTasks; }
  bool IsClosing() const { return mClosing; }
  wndLifecycle* Lifecycle() const { return mLifecycle; }
  // How the quit question is asked (tests answer it): 1 is "Stop and Quit".
  std::function<int()> AskStopTasks;
  // How the process ends once the quit has gone through (tests record it).
  std::function<void(int code)> ExitEventLoop;

  // ---- documents ----
  void Event_DocumentOpened(const QString& file);
  void Event_DocumentCreated();
  void DispatchStartupDocuments();
  bool HasVisibleWindows() const;
  void ShowWelcome();
  void DismissWelcome();
  bool StartupDocumentsDispatched() const { return mDispatchedStartupDocuments; }

  bool OpenFile(const QString& file, FileReference reference) override;
  void ChooseFile(const QString& title, const FileType* filter);
  void ChooseDataFile(bool propertyList) override;
  bool OpenDataDocument(const QString& file, bool propertyList, FileReference reference);
  void CreateJSONDocument();
  void CreateXMLDocument();
  void CreateTextDocument(const QString& extension);
  void CreateDataDocument(bool propertyList);
  void CreateSQLiteDatabase();
  // The body of the new-database command once the location is known; the message is empty
  // on success. The destination is never replaced.
  static bool CreateEmptySQLiteDatabase(const QString& destination, QString& message);
  // Where the open dialogs start: the folder of the document in front, else the folder last
  // used, Documents or HOME, never the folder the program was started from.
  static QString OpenDialogFolder();
  // How the shell asks for files (tests answer): empty when cancelled.
  std::function<QString(const QString& title, const FileType* filter)> AskOpenFile;
  std::function<QString()> AskNewDatabaseLocation;
  // How the shell shows a one-button message (tests record it).
  std::function<void(const QString& message)> ShowMessage;

  // ---- recent files ----
  void RememberFile(const QString& file, FileReference reference, const QString& editor) override;
  void ClearRecentFiles();
  bool OpenRecentEntry(const Dictionary& entry);
  void SaveRecentFiles();
  void LoadRecentFiles();
  void RebuildRecentMenu();

  // ---- menus ----
  // Runs the refresh: every self-disabling entry switches off, then App, the front window and
  // the focused control switch on what applies, then the glyphs.
  void RefreshMenuBar();
  // The window that menu commands and their keys act on: the one whose key or menu bar is in
  // use, else the active window, else the document window last active (a box that has just
  // closed may leave no window active while its owner still takes the keys).
  QWidget* CommandWindow() const;
  // A refresh once the current event is over; many requests make one.
  void ScheduleMenuRefresh();
  // A refresh soon, once the menus are installed.
  void MenuStateChanged() override {
    if (mMenusInstalled) ScheduleMenuRefresh();
  }
  void Event_MenuBarSelected();
  // A chosen entry goes to the focused control, then its window, then App.
  bool DispatchMenuCommand(QAction* item);
  bool HandleMenuCommand(const QString& name) override;
  using MenuHandler = std::function<bool()>;
  void AddMenuHandler(const QString& name, MenuHandler handler);
  void _ApplicationAddMenuHandlers();
  // The maker's web site (https, host, optional port; no trailing slash): the build's default or
  // the preference "WebServiceSite" when that holds an https://host[:port] address. Every web
  // request, page and link check of the program uses it.
  static QString SupportSite();

  // ---- menu glyphs ----
  void ApplyMainMenuGlyphs();
  void ApplyMenuBranchGlyphs(QMenu* menu);
  static QString StandardMenuGlyphName(const QString& itemName);
  // Builds the shared menu bar, wires its entries and starts watching windows and shortcuts.
  void InstallMenus();

 private:
  AppToolbar mToolbar;

 public:
  // The drawn toolbar glyphs, shared by every window; null until the first glyph is drawn.
  std::unique_ptr<QHash<QString, PictureBRVPtr>>& mToolbarGlyphCache = mToolbar.mToolbarGlyphCache;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ConnectEntry(QAction* action);
  void RunServiceCommand(const QString& name);
  void Message(const QString& text);
  // True, after saying so, when the path names a folder: no window opens a folder.
  bool RefuseFolder(const QString& file);
  // True, after saying so, when the path came from a name whose bytes are not UTF-8: its text
  // no longer names the file, so no window could read or save it by that name.
  bool RefuseUnreadableName(const QString& file);
  // True, after saying so, when a folder on the path may not be searched.
  bool RefuseUnreachable(const QString& file);
  // True, after saying so, when too few file descriptors are free for a window to open.
  bool RefuseWithoutDescriptors();
  // The refusals above, in their order.
  bool Refuse(const QString& file);
  // OpenFile's opening by kind, once what cut saves left for the file is settled.
  bool OpenSettled(const QString& file, FileReference reference);
  bool CloseDocumentsForQuit();
  void NoteWindowHidden();
  void QuitIfNoWindowLeft();
  // A document window that has not shown itself yet and still works (loading, decoding).
  bool HasPendingDocument() const;
  void CallCreator(DocumentKind kind, const QString& extension);

  bool mClosing = false;
  bool mQuitAfterTasks = false;
  bool mDispatchedStartupDocuments = false;
  bool mQuitInProgress = false;
  // A quit that answered the open message boxes and goes on once their loops have returned.
  bool mQuitAfterQuestions = false;
  bool mQuitAskedAgain = false;  // a request from outside came while a quit was running
  bool mRefreshing = false;
  bool mRefreshQueued = false;
  bool mMenusInstalled = false;
  // The window of the key or the menu bar that asked for the running refresh; null for a
  // refresh of its own (a box closed, work ended).
  QPointer<QWidget> mCommandWindow;
  QPointer<QWidget> mLastActiveWindow;
  void MenuAboutToShow();
  void RefreshMenuBarFor(QWidget* window);
  // The enabling of these entries alone, or of every entry when the list is null.
  void RefreshEntries(const QList<QAction*>* only);
  // A key's check before its shortcut fires: the entries whose shortcut the key may name.
  void RefreshForKey(const QKeyEvent& key, QWidget* window, bool keepWindow);
  // The window the last pass over every entry was for: the other entries say what their keys
  // do there until something changes.
  QPointer<QWidget> mRefreshedFor;
  // The entries with a shortcut and its keys, as the last pass over every entry found them.
  struct KeyedEntry {
    QPointer<QAction> entry;
    QList<QKeyCombination> keys;
  };
  QList<KeyedEntry> mKeyedEntries;
  // The key the last check ran for, and the widget it reached: an unanswered key goes on from a
  // widget to its parent, and each step would run the check again.
  const QEvent* mCheckedKey = nullptr;
  QPointer<QWidget> mCheckedAt;
  // Marks the menu entries this object has connected.
  const quint64 mConnectionSerial = NextConnectionSerial();
  static quint64 NextConnectionSerial() {
    static quint64 next = 0;
    return ++next;
  }
  // The quit waits for housekeeping until then; the re-issued quit no longer waits once set.
  QDeadlineTimer mHousekeepingDeadline;
  bool mHousekeepingWaitOver = false;
  bool mWindowCheckQueued = false;
  // Set once a document or the welcome window has shown: only then does the last close quit.
  bool mMainWindowShown = false;
  QPointer<wndLifecycle> mLifecycle;
  QHash<QString, MenuHandler> mHandlers;  // lower-case names
};
