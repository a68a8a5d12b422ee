/*
 * Drives one App object through quitting, launch, file opening, the welcome window, the menu bar
 * and recent files, with the surroundings replaced by fakes. The Shell fixture swaps the App's
 * message, exit and question hooks for recorders, so a test reads the outcome from `messages`,
 * `exits` and `questions` instead of seeing dialogs or ending the process. Openers, creators and
 * the data editor factory are registered in DocumentWindows, process-wide state that the fixture
 * resets before and after each test. Quit tests mostly call RequestQuit first and then
 * AdvancePendingQuit by hand in place of a timer tick. Tests of deferred work run the event loop
 * for a bounded time and then check what arrived.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QDropEvent>
#include <QFileDialog>
#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "app/App.h"
#include "app/AppServices.h"
#include "windows/CoreFileTypes.h"
#include "windows/DesktopMenuItemBRV.h"
#include "app/DocumentWindows.h"
#include "app/MenuBarMain.h"
#include "app/Startup.h"
#include "app/wndLifecycle.h"
#include "app/wndWelcome.h"
#include "core/Dictionary.h"
#include "files/FolderItemExtension.h"
#include "files/ui/FolderItemExtensionUI.h"
#include "core/ClosableDocument.h"
#include "core/DocumentRegistry.h"
#include "core/QuitCleanup.h"
#include "prefs/CorePreferences.h"
#include "prefs/DebugLog.h"
#include "windows/MenuBarAccess.h"
#include "windows/MessageBoxes.h"
#include "windows/WindowBRV.h"
#include "windows/wndPrompt.h"
#include "../common/TestEnvironment.h"
#include "../common/SaveSeamForTests.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <functional>
#include <initializer_list>

namespace {

// A document window with background work, as the quit sequence sees it.
class FakeDocument : public QWidget, public BusyDocument {
 public:
  // The test sets this by hand; RequestStop does not clear it, so a test decides when the work
  // ends after the stop was asked for.
  bool busy = false;
  int stops = 0;
  bool IsBusy() override { return busy; }
  void RequestStop() override { ++stops; }
};

// Serves as both the text recovery and the file metadata service. It only counts calls, so a test
// can tell a polite stop (`stops`) from the final end (`shutdowns`) and from a start or resume
// (`startups`).
class FakeRecovery : public BackgroundService {
 public:
  bool busy = false;
  bool userWork = false;  // a restore or discard the user chose, rather than housekeeping
  int stops = 0, shutdowns = 0, startups = 0;
  bool IsBusy() override { return busy; }
  bool HasUserWork() override { return userWork; }
  void RequestStop() override { ++stops; }
  void Shutdown() override { ++shutdowns; }
  void Startup() override { ++startups; }
};

// A document without a window. It is known to the quit only through DocumentRegistry, and tests
// register it themselves.
class FakeClosable : public ClosableDocument {
 public:
  // Gives the answer to a close: true lets it go on, false refuses. When empty, the close is
  // accepted.
  std::function<bool()> onClose;
  bool RequestClose() override {
    // Unregistering comes before the callback, so a callback that refuses has to register the
    // document again, or the registry would forget a document that is still open.
    DocumentRegistry::Unregister(this);
    return onClose ? onClose() : true;
  }
};

// A shown document window with a file, as the open dialogs see it.
class DocumentWindow : public WindowBRV, public ClosableDocument {
 public:
  // The tests hold these windows on the stack, so a close must not make Qt delete them as well.
  DocumentWindow() { setAttribute(Qt::WA_DeleteOnClose, false); }
  bool RequestClose() override { return close(); }
};

// Closes every top-level window that is not a menu, then runs the deletions the closes left
// pending. Without the second step, windows that delete themselves on close would still be found
// by the next look at topLevelWidgets.
void CloseAllWindows() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // Menus are top-level widgets too, but they belong to the menu bar and are left alone.
    if (!qobject_cast<QMenu*>(widget) && widget->isWindow()) widget->close();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Counts only visible welcome windows: one that has closed but still waits for its deletion is no
// longer there for the user.
QList<wndWelcome*> WelcomeWindows() {
  QList<wndWelcome*> found;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* welcome = qobject_cast<wndWelcome*>(widget)) {
      if (welcome->isVisible()) found.append(welcome);
    }
  }
  return found;
}

}  // namespace

class Shell : public ::testing::Test {
 protected:
  // The shared stores are reset and loaded before the App is built, so it starts from default
  // state and not from what an earlier test left behind. The hooks go in after the menus, before
  // any test body can trigger a message or an exit.
  void SetUp() override {
    CorePreferences::ResetForTesting();
    CorePreferences::Load();
    CoreFileTypes::_Initialize();
    DocumentWindows::Reset();
    Startup::ResetForTesting();
    app = std::make_unique<App>();
    app->InstallMenus();
    app->ShowMessage = [this](const QString& text) { messages.append(text); };
    // Records the exit code instead of ending the event loop, so the test goes on after a
    // completed quit. An empty `exits` means that no quit has ended the program.
    app->ExitEventLoop = [this](int code) { exits.append(code); };
    app->AskStopTasks = [this] {
      ++questions;
      return answer;
    };
    // The services are members of the fixture and are handed over by address, which is why
    // TearDown takes them back before the fixture goes away.
    AppServices::SetTextRecovery(&recovery);
    AppServices::SetFileMetadata(&metadata);
  }
  // The services are detached first, and the windows close while the App still exists, since
  // closing a window can call back into it. The openers go last.
  void TearDown() override {
    AppServices::SetTextRecovery(nullptr);
    AppServices::SetFileMetadata(nullptr);
    CloseAllWindows();
    app.reset();
    DocumentWindows::Reset();
  }

  // Every kind's window stands in by a name in `opened`, and data editors by a count.
  static void RecordOpens(QStringList& opened, int& editors) {
    for (DocumentKind kind : {DocumentKind::JSON, DocumentKind::XML, DocumentKind::SQLite, DocumentKind::Text}) {
      // The lambda captures the caller's list by reference, so `opened` has to outlive every open
      // made in the test.
      DocumentWindows::SetOpener(kind, [&opened](const QString& file, bool, FileReference) {
        opened.append(QFileInfo(file).fileName());
        return true;
      });
    }
    DocumentWindows::SetDataEditorFactory([&editors](bool) -> QWidget* {
      ++editors;
      // No window is returned, so the tests that use this helper expect the count to stay 0.
      return nullptr;
    });
  }

  std::unique_ptr<App> app;
  FakeRecovery recovery;
  FakeRecovery metadata;
  QStringList messages;
  QList<int> exits;
  int questions = 0;
  // What the stop question returns: 1 stands for stopping the tasks and quitting, 0 for
  // cancelling. Tests set 0 before the quit to cancel it.
  int answer = 1;
};

// ---- quitting ------------------------------------------------------------------------------

TEST_F(Shell, IdleQuitAsksNothingAndEndsWithCodeZero) {
  EXPECT_TRUE(app->RequestQuit());
  EXPECT_EQ(questions, 0);
  EXPECT_EQ(exits, QList<int>{0});
  EXPECT_TRUE(app->IsQuitPending()) << "closing refuses new work to the end";
  // The idle path ends the services within the same call, with no timer tick needed.
  EXPECT_EQ(recovery.shutdowns, 1);
}

TEST_F(Shell, CancelLeavesTheWorkRunning) {
  FakeDocument document;
  document.busy = true;
  answer = 0;
  EXPECT_FALSE(app->RequestQuit());
  EXPECT_EQ(questions, 1);
  // A cancel has to leave no trace: no stop was requested, no quit is pending and no exit took
  // place, so the work carries on as if nothing had been asked.
  EXPECT_EQ(document.stops, 0);
  EXPECT_FALSE(app->IsQuitPending());
  EXPECT_TRUE(exits.isEmpty());
}

TEST_F(Shell, StopAndQuitWaitsForTheTasksThenQuits) {
  app->EventLoadedPrefs();
  FakeDocument document;
  document.busy = true;
  // False here means "not yet", not "refused": the quit stays pending, as WaitingForTasks shows
  // below, and the ticks finish it.
  EXPECT_FALSE(app->RequestQuit());
  EXPECT_EQ(questions, 1);
  // The fake document was neither registered nor shown, so its mere existence has to be enough for
  // the quit to find it and ask it to stop.
  EXPECT_EQ(document.stops, 1);
  EXPECT_EQ(recovery.stops, 1);
  EXPECT_TRUE(app->WaitingForTasks());
  EXPECT_TRUE(app->Lifecycle()->tmrQuit->isActive());

  // New work is refused while waiting.
  DocumentWindows::SetOpener(DocumentKind::JSON, [](const QString&, bool, FileReference) { return true; });
  EXPECT_FALSE(app->OpenFile(QStringLiteral("/tmp/a.json"), nullptr));
  // Remembering a file is a silent no-op during the wait, so the recent list must still be empty
  // afterwards.
  app->RememberFile(QStringLiteral("/tmp/a.json"), nullptr, QString());
  EXPECT_TRUE(app->RecentFiles.IsEmpty());

  // A further quit request is cancelled silently.
  EXPECT_FALSE(app->RequestQuit());
  EXPECT_EQ(questions, 1);

  // Stands in for a tick of the quit timer. While the document is busy a tick changes nothing; the
  // first tick after it falls idle completes the quit with code 0.
  app->AdvancePendingQuit();
  EXPECT_TRUE(exits.isEmpty()) << "still busy";
  document.busy = false;
  app->AdvancePendingQuit();
  EXPECT_EQ(exits, QList<int>{0});
  EXPECT_TRUE(app->IsClosing());
}

TEST_F(Shell, ARefusingWindowCancelsTheQuitAndTheNextTickResumes) {
  app->EventLoadedPrefs();
  FakeClosable keeper;
  // Refusing means registering again, because FakeClosable leaves the registry before it calls
  // this.
  keeper.onClose = [&keeper] {
    DocumentRegistry::Register(&keeper);
    return false;
  };
  DocumentRegistry::Register(&keeper);
  // The timer is set going before the request, so that it is still active when the window refuses
  // and the next tick has something to clean up.
  app->Lifecycle()->ScheduleQuit();
  EXPECT_FALSE(app->RequestQuit());
  EXPECT_TRUE(exits.isEmpty());
  EXPECT_FALSE(app->IsQuitPending());
  // The tick finds no quit pending any more, so it stops the timer and starts the services again
  // instead of trying another quit.
  app->AdvancePendingQuit();
  EXPECT_FALSE(app->Lifecycle()->tmrQuit->isActive());
  EXPECT_EQ(recovery.startups, 1) << "text recovery resumes after the cancelled quit";
  // The refusal put the stack object back in the registry, so it has to leave before it is
  // destroyed, or the registry would keep a dangling pointer.
  DocumentRegistry::Unregister(&keeper);
}

TEST_F(Shell, ATickDuringTheReissuedQuitsSaveQuestionIsNotACancel) {
  app->EventLoadedPrefs();
  FakeDocument document;
  document.busy = true;
  // The first request only leaves a quit pending. It is the later tick, with the document idle,
  // that issues the quit again and reaches the window's question.
  ASSERT_FALSE(app->RequestQuit());
  document.busy = false;
  FakeClosable asking;
  // The window's own save question runs an event loop, in which the quit timer ticks.
  asking.onClose = [this] {
    // A re-entrant tick: the outer AdvancePendingQuit is still closing windows when this one runs.
    // Were it taken for a cancelled quit, it would call Startup on the services, which the last
    // check rules out.
    app->AdvancePendingQuit();
    return true;
  };
  DocumentRegistry::Register(&asking);
  app->AdvancePendingQuit();
  EXPECT_EQ(exits, QList<int>{0});
  EXPECT_EQ(recovery.startups, 0) << "the nested tick must not read the running quit as cancelled";
}

TEST_F(Shell, WindowsOfOtherClassesNeitherAskNorDelay) {
  QWidget other;
  other.show();
  // A plain QWidget is shown but has neither the busy nor the closable interface, so the quit
  // completes in one call although a window is open.
  EXPECT_TRUE(app->RequestQuit());
  EXPECT_EQ(questions, 0);
}

// A quit (the Quit command, SIGTERM) while only a message box or a question is up: the box is
// no task. It takes its non-destructive answer, its caller goes on, and the quit asks only
// about unsaved documents.
struct OpenBox {
  const char* name;
  // Runs the box modally and returns only once it is answered, so the quit has to arrive from a
  // timer inside the box's own event loop.
  std::function<int()> show;  // the box's answer as its caller sees it
  // The value `show` must return when the quit, and not the user, ends the box.
  int nonDestructive;
};

class ShellOpenBox : public Shell, public ::testing::WithParamInterface<OpenBox> {};

TEST_P(ShellOpenBox, AQuitAnswersTheBoxAndAsksOnlyAboutUnsavedDocuments) {
  FakeDocument document;  // a window that counts its own box as busy, as the windows do
  FakeClosable unsaved;
  // Kept apart from `questions`: this counts the document's own save question, which must come
  // once, while the question about stopping tasks must not come at all.
  int saveQuestions = 0;
  unsaved.onClose = [&saveQuestions] {
    ++saveQuestions;
    return true;
  };
  DocumentRegistry::Register(&unsaved);
  // Starts as true so that false afterwards proves two things: the timer did fire inside the box,
  // and the request returned without finishing the quit.
  bool quitReturned = true;
  QTimer::singleShot(50, [&] { quitReturned = app->RequestQuit(); });
  // Should the quit leave the box up, the test still ends (and fails below).
  QTimer::singleShot(3000, [] {
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  // Busy exactly while the box is up, so a quit that counted the box as a task would raise the
  // stop question and fail the check below.
  document.busy = true;
  const int answered = GetParam().show();
  document.busy = false;
  EXPECT_FALSE(quitReturned) << "the quit waits for the box's caller";
  EXPECT_EQ(answered, GetParam().nonDestructive);
  EXPECT_TRUE(exits.isEmpty()) << "nothing ends inside the box's caller";
  // Polls for up to about one second (100 rounds of 10 ms), running the event loop so that the
  // pending quit can finish now that the box's caller has returned.
  for (int i = 0; i < 100 && exits.isEmpty(); ++i) QTest::qWait(10);
  EXPECT_EQ(questions, 0) << "no \"Stop the active tasks and quit?\"";
  EXPECT_EQ(saveQuestions, 1);
  EXPECT_EQ(exits, QList<int>{0});
  DocumentRegistry::Unregister(&unsaved);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, ShellOpenBox,
    ::testing::Values(
        OpenBox{"Notice",
                [] {
                  // A notice gives no answer, so the 0 returned below is fixed. For this case the
                  // test shows that the box closes and the quit follows.
                  CoreBasicUI::MsgBoxBRV(QStringLiteral("The file could not be read."), false, true, false, nullptr);
                  return 0;
                },
                0},
        OpenBox{"Question",
                [] {
                  // Cancel sits beside two answers that would act, and 0 has to come back when the
                  // quit ends the box, so neither encoding is taken.
                  return CoreBasicUI::MsgDialogBRV(0, QStringLiteral("Choose this file's text encoding."), QString(),
                                                   true, QStringLiteral("Windows (Latin 1)"), true,
                                                   QStringLiteral("Cancel"), true, QStringLiteral("Mac Roman"));
                }, 0},
        OpenBox{"SaveQuestion",
                [] {
                  // Here both a save and a discard would act on the user's document, so the quit
                  // must end the question with 0 and choose neither.
                  return CoreBasicUI::MsgDialogBRV(2, QStringLiteral("Do you want to save changes?"), QString(), true,
                                                   QStringLiteral("Save"), true, QStringLiteral("Cancel"), true,
                                                   QStringLiteral("Don't Save"));
                }, 0},
        OpenBox{"Prompt",
                [] {
                  const auto answer = wndPrompt::Ask(nullptr, QStringLiteral("Go to Line"), QStringLiteral("Line number:"),
                                                     QStringLiteral("1"));
                  // Reduces the prompt's result to whether it was accepted. The field is prefilled
                  // with "1", so an accepting close would give 1 and fail the comparison with 0.
                  return answer.first ? 1 : 0;
                }, 0}),
    [](const ::testing::TestParamInfo<OpenBox>& info) { return std::string(info.param.name); });

// The services' own short work (a recovery snapshot or removal, the metadata queue) asks
// nothing: it is stopped, waited for briefly, and the quit goes on.
class ShellService : public Shell, public ::testing::WithParamInterface<bool> {
 protected:
  // The parameter picks the service: true for the file metadata, false for the text recovery,
  // matching the suffixes given to the test names below.
  FakeRecovery& Service() { return GetParam() ? metadata : recovery; }
};

TEST_P(ShellService, HousekeepingIsWaitedForWithoutAQuestion) {
  app->EventLoadedPrefs();
  Service().busy = true;
  // False without a question: the quit is pending because a service is busy, but `userWork` is
  // false, so the user is not troubled with it.
  EXPECT_FALSE(app->RequestQuit());
  EXPECT_EQ(questions, 0);
  EXPECT_EQ(Service().stops, 1);
  EXPECT_TRUE(app->WaitingForTasks());
  EXPECT_TRUE(app->Lifecycle()->tmrQuit->isActive());
  // With the default limit the wait has not run out yet, so a busy service still holds the quit
  // back on this tick.
  app->AdvancePendingQuit();
  EXPECT_TRUE(exits.isEmpty()) << "the work gets its moment";
  Service().busy = false;
  app->AdvancePendingQuit();
  EXPECT_EQ(exits, QList<int>{0});
  EXPECT_EQ(Service().shutdowns, 1);
  EXPECT_EQ(questions, 0);
}

TEST_P(ShellService, WorkTheUserStartedStillAsks) {
  Service().busy = true;
  // This flag alone turns the same busy service from something waited for silently into something
  // the user is asked about.
  Service().userWork = true;
  answer = 0;
  EXPECT_FALSE(app->RequestQuit());
  EXPECT_EQ(questions, 1);
  // Cancelled before anything was told to stop, so the restore or discard goes on.
  EXPECT_EQ(Service().stops, 0);
  EXPECT_FALSE(app->IsQuitPending());
}

// The wait for housekeeping is bounded, also after "Stop and Quit"; the wait for a window's
// work is not.
TEST_P(ShellService, HousekeepingPastTheWaitIsShutDownWithTheRest) {
  // With a limit of 0 the housekeeping wait is already over at the first tick, which lets the test
  // avoid any real waiting.
  app->HousekeepingWaitMilliseconds = 0;
  app->EventLoadedPrefs();
  Service().busy = true;
  FakeDocument document;
  document.busy = true;
  EXPECT_FALSE(app->RequestQuit());
  // The one question comes from the busy document; the service's housekeeping would not have
  // raised it.
  EXPECT_EQ(questions, 1);
  app->AdvancePendingQuit();
  EXPECT_TRUE(exits.isEmpty()) << "a window's work is waited for to its end";
  document.busy = false;
  app->AdvancePendingQuit();
  // The service is still busy here. Its wait is over and the window's work has ended, so the quit
  // goes on and shuts the service down along with the rest.
  EXPECT_EQ(exits, QList<int>{0});
  EXPECT_EQ(Service().shutdowns, 1);
  EXPECT_EQ(questions, 1);
}

TEST_P(ShellService, HousekeepingAlonePastTheWaitQuitsWithoutAQuestion) {
  app->HousekeepingWaitMilliseconds = 0;
  app->EventLoadedPrefs();
  Service().busy = true;
  EXPECT_FALSE(app->RequestQuit());
  // No window is busy, so the first tick already completes the quit although the service never
  // reported an end.
  app->AdvancePendingQuit();
  EXPECT_EQ(exits, QList<int>{0});
  EXPECT_EQ(Service().shutdowns, 1);
  EXPECT_EQ(questions, 0);
}

INSTANTIATE_TEST_SUITE_P(Services, ShellService, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "FileMetadata" : "TextRecovery";
                         });

// ---- start-up dispatch and the welcome window ------------------------------------------------

TEST_F(Shell, QueuedDocumentsOpenInOrderAndNoWelcome) {
  const QString folder = TestEnvironment::NewScratchFolder(QStringLiteral("queued"));
  for (const char* name : {"one.json", "two.JSON", "three.json"}) {
    // The files have to exist, because a missing JSON file is refused before its opener is asked.
    // The temporary QFile closes at the end of the statement and leaves an empty file.
    QFile(folder + QLatin1Char('/') + QLatin1String(name)).open(QIODevice::WriteOnly);
  }
  QStringList opened;
  DocumentWindows::SetOpener(DocumentKind::JSON, [&opened](const QString& file, bool reload, FileReference) {
    // Holds for documents handed over by the launch, both the queued ones and the one that arrives
    // after the dispatch.
    EXPECT_TRUE(reload);
    opened.append(QFileInfo(file).fileName());
    return true;
  });
  app->Event_DocumentOpened(folder + QStringLiteral("/one.json"));
  // An empty path is dropped without a message or an opened window: two names come out of the
  // three calls made before the dispatch.
  app->Event_DocumentOpened(QString());
  app->Event_DocumentOpened(folder + QStringLiteral("/two.JSON"));
  EXPECT_TRUE(opened.isEmpty()) << "nothing opens before the dispatch";
  app->DispatchStartupDocuments();
  // The second name shows that the extension is matched without regard to case, and that the
  // file's own spelling is kept.
  EXPECT_EQ(opened, (QStringList{"one.json", "two.JSON"}));
  EXPECT_TRUE(WelcomeWindows().isEmpty());
  // The services' start belongs to the dispatch: it happens once, after the queue was worked off.
  EXPECT_EQ(recovery.startups, 1);
  app->Event_DocumentOpened(folder + QStringLiteral("/three.json"));
  EXPECT_EQ(opened.size(), 3) << "after the dispatch documents open at once";
}

TEST_F(Shell, AStartUpThatOpenedNothingShowsTheWelcomeWhateverThePreference) {
  // Without it the process would run with no window, out of the user's reach.
  CorePreferences::SetPrefsValue(QStringLiteral("ShowWelcomeMessage"), false, false);
  app->Event_DocumentOpened(QStringLiteral("/d/photo.png"));
  app->DispatchStartupDocuments();
  // The name of the file is given without its folder. The message concerns the type alone, so the
  // path need not name an existing file.
  EXPECT_EQ(messages, QStringList{QStringLiteral("Norvalk could not open this file type.\n\nphoto.png")});
  EXPECT_EQ(WelcomeWindows().size(), 1);
}

// A launch document out of sight while it loads or asks (its encoding question): busy until it
// shows itself or is refused.
class PendingDocument : public QWidget, public BusyDocument, public ClosableDocument {
 public:
  // Busy from the start, as a document that is loading would be. The test clears it just before
  // the document shows or closes.
  bool busy = true;
  bool IsBusy() override { return busy; }
  void RequestStop() override {}
  bool RequestClose() override { return close(); }
};

TEST_F(Shell, ALaunchDocumentOutOfSightNeverEndsTheProgramAndARefusedOneLeavesTheWelcome) {
  // Each round plays a whole launch, so the windows, the recorded values and the App all start
  // over.
  for (bool shows : {true, false}) {
    SCOPED_TRACE(shows ? "the document shows" : "the document is refused");
    CloseAllWindows();
    exits.clear();
    questions = 0;
    // The new App is built before the old one is destroyed by the assignment. Its hooks are bare
    // again, so the exit and question recorders have to be installed anew.
    app = std::make_unique<App>();
    app->InstallMenus();
    app->ExitEventLoop = [this](int code) { exits.append(code); };
    app->AskStopTasks = [this] {
      ++questions;
      return answer;
    };
    // Allocated on the heap because it deletes itself on close. It must not be touched after the
    // close at the end of either branch.
    auto* document = new PendingDocument();
    document->setAttribute(Qt::WA_DeleteOnClose);
    // The opener reports success although nothing is visible yet. This is the state under test: a
    // launch that has a document but no window.
    DocumentWindows::SetOpener(DocumentKind::Text, [](const QString&, bool, FileReference) { return true; });
    app->Event_DocumentOpened(QStringLiteral("/d/l.txt"));
    app->DispatchStartupDocuments();
    // The document's existence holds the welcome window back, even though no window is on the
    // screen.
    EXPECT_TRUE(WelcomeWindows().isEmpty());
    {
      // The document's question comes and goes while the document is still out of sight.
      QWidget question;
      // When this window goes out of scope the program's only visible window disappears, which
      // would count as the last close if the hidden document were not considered.
      question.show();
      QTest::qWait(10);
    }
    // Long enough for several of the App's periodic looks at the pending document, so a wrong quit
    // or welcome would have had its chance to appear.
    QTest::qWait(3 * App::kPendingDocumentCheckMilliseconds);
    EXPECT_EQ(questions, 0) << "no work of the user's runs: nothing to stop";
    EXPECT_TRUE(exits.isEmpty()) << "the program waits for the document";
    EXPECT_TRUE(WelcomeWindows().isEmpty());

    // No event loop runs between this line and the show or close below, so no periodic check sees
    // a document that is idle, hidden and still undecided.
    document->busy = false;
    if (shows) {
      document->show();
      QTest::qWait(3 * App::kPendingDocumentCheckMilliseconds);
      EXPECT_TRUE(WelcomeWindows().isEmpty());
      EXPECT_TRUE(exits.isEmpty());
      document->close();
      // Once the document has been visible, its close is an ordinary close of the last window and
      // ends the program.
      EXPECT_TRUE(QTest::qWaitFor([this] { return !exits.isEmpty(); }, 2000)) << "the last document's close quits";
    } else {
      document->close();
      EXPECT_TRUE(QTest::qWaitFor([] { return WelcomeWindows().size() == 1; }, 2000));
      EXPECT_TRUE(exits.isEmpty()) << "a refused launch document shows what a launch without files shows";
    }
    EXPECT_EQ(questions, 0);
  }
}

TEST_F(Shell, APassingWindowAtLaunchIsFollowedByTheWelcomeWhoseCloseQuits) {
  // The rate prompt shows before the dispatch and is no document.
  auto* prompt = new QWidget();
  prompt->setAttribute(Qt::WA_DeleteOnClose);
  prompt->show();
  app->Event_DocumentCreated();
  app->DispatchStartupDocuments();
  EXPECT_TRUE(WelcomeWindows().isEmpty()) << "the prompt is in front of the user";
  prompt->close();
  ASSERT_TRUE(QTest::qWaitFor([] { return WelcomeWindows().size() == 1; }, 2000));
  // Gives a quit triggered by the prompt's close time to show up. The welcome window has taken the
  // prompt's place, so none may come.
  QTest::qWait(20);
  EXPECT_TRUE(exits.isEmpty());
  WelcomeWindows().first()->close();
  EXPECT_TRUE(QTest::qWaitFor([this] { return exits == QList<int>{0}; }, 2000));
}

// A name whose bytes are not UTF-8 comes to the program as text with U+FFFD in their place,
// which names no file: each way of opening says so instead of reporting a missing file. A
// file that really bears U+FFFD in its name opens.
TEST_F(Shell, ANameThatIsNotUTF8SaysItCannotBeRead) {
  const QString scratch = TestEnvironment::NewScratchFolder(QStringLiteral("names"));
  // Kept as bytes: the raw names are appended to it, and a QString could not carry bytes that are
  // not UTF-8.
  const QByteArray folder = QFile::encodeName(scratch);
  const auto make = [](const QByteArray& path) {
    // Goes through the system call because the name has to reach the file system byte for byte.
    // O_EXCL makes a name that already exists fail instead of being reused.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path.constData();
    // An ASSERT inside this lambda leaves only the lambda, not the test. The failure is still
    // recorded, but the loop below carries on with the next name.
    ASSERT_EQ(::write(fd, "{}", 2), 2);
    ::close(fd);
  };
  ASSERT_EQ(::mkdir((folder + "/dir\xff").constData(), 0700), 0);
  // A hex escape in a literal runs on as long as hex digits follow. Here each is followed by a
  // backslash, an "n", a slash or a dot, so each stands for exactly one byte.
  for (const char* name : {"/bad\xff\xfename.json", "/bad\xffname.xml", "/bad\xffname.sqlite", "/bad\xffname.txt",
                           "/bad\xffname.plist", "/bad\xffname.bin", "/dir\xff/in.json", "/real\xef\xbf\xbd.json"})
    make(folder + name);
  QStringList opened;
  int editors = 0;
  RecordOpens(opened, editors);
  // Builds the whole expected message from the part of the path that is to be named, so a changed
  // word or a different part fails the comparison.
  const auto said = [](const char* name) {
    return QStringLiteral("The file’s name cannot be read.\n\n“") + QString::fromUtf8(name) +
           QStringLiteral("” holds bytes that are not UTF-8. Rename it, then open the file again.");
  };
  const struct {
    // The bytes on disk, from which the decoded path is made. For example, the two bytes ff and fe
    // become two U+FFFD in `shown`, and for a bad folder the folder is named and not the file in
    // it.
    const char* raw;
    const char* shown;  // the part of the path named
  } cases[] = {{"/bad\xff\xfename.json", "bad\uFFFD\uFFFDname.json"}, {"/bad\xffname.xml", "bad\uFFFDname.xml"},
               {"/bad\xffname.sqlite", "bad\uFFFDname.sqlite"},     {"/bad\xffname.txt", "bad\uFFFDname.txt"},
               {"/bad\xffname.plist", "bad\uFFFDname.plist"},       {"/bad\xffname.bin", "bad\uFFFDname.bin"},
               {"/dir\xff/in.json", "dir\uFFFD"}};
  for (const auto& c : cases) {
    // The loss happens here: after decoding, the path no longer encodes back to the bytes on disk,
    // just as with a name that reaches the program as text.
    const QString path = QFile::decodeName(folder + c.raw);
    SCOPED_TRACE(path.toStdString());
    // Confirms that the decoding did replace the bytes; otherwise the case would not test what it
    // is meant to.
    ASSERT_TRUE(path.contains(QChar::ReplacementCharacter));
    messages.clear();
    EXPECT_FALSE(app->OpenFile(path, nullptr));
    EXPECT_EQ(messages, QStringList{said(c.shown)});
  }
  // The open dialogs' paths too.
  const QString chosen = QFile::decodeName(folder + "/bad\xffname.txt");
  // Returns the chosen path at once, so no dialog opens and the four ways of choosing below all
  // get the same bad name.
  app->AskOpenFile = [&chosen](const QString&, const FileType*) { return chosen; };
  for (const auto& choose : std::initializer_list<std::function<void()>>{
           [this] { app->ChooseFile(QStringLiteral("Open Text File"), CoreFileTypes::PlainText()); },
           [this] { app->ChooseFile(QStringLiteral("Open"), nullptr); }, [this] { app->ChooseDataFile(false); },
           [this] { app->ChooseDataFile(true); }}) {
    messages.clear();
    choose();
    EXPECT_EQ(messages, QStringList{said("bad\uFFFDname.txt")});
  }
  // Covers both loops: neither an opener nor the data editor factory was asked for any of the bad
  // names.
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(editors, 0);

  messages.clear();
  // The bytes ef bf bd are the valid UTF-8 form of U+FFFD, so this name survives decoding and
  // encoding unchanged and the file is found. The character alone is therefore no ground for
  // refusing.
  EXPECT_TRUE(app->OpenFile(QFile::decodeName(folder + "/real\xef\xbf\xbd.json"), nullptr));
  EXPECT_EQ(opened, QStringList{QStringLiteral("real\uFFFD.json")});
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Shell, AFolderOrAMissingFileOpensNoWindowAndSaysWhy) {
  const QString scratch = TestEnvironment::NewScratchFolder(QStringLiteral("open"));
  // Two of the folders carry extensions of known kinds, so the refusal has to come from what the
  // path is and not from what its name suggests.
  for (const char* folder : {"plain", "d.json", "d.plist", "chosen"}) {
    ASSERT_TRUE(QDir(scratch).mkdir(QLatin1String(folder)));
  }
  QStringList opened;
  int editors = 0;
  RecordOpens(opened, editors);
  const QString unavailable = QStringLiteral("The file operation could not finish.\n\nThe file is unavailable.");
  struct Case {
    QString path;
    QString message;  // empty: the kind's window is asked, with its own messages
  };
  // The second path ends in a slash, and the message must still name "d.json" and not an empty
  // last part. The missing text file is the exception: its opener is asked, while the other kinds
  // are refused first.
  const QList<Case> cases = {
      {scratch + QStringLiteral("/plain"), QStringLiteral("A folder cannot be opened.\n\nplain")},
      {scratch + QStringLiteral("/d.json/"), QStringLiteral("A folder cannot be opened.\n\nd.json")},
      {scratch + QStringLiteral("/d.plist"), QStringLiteral("A folder cannot be opened.\n\nd.plist")},
      {scratch + QStringLiteral("/gone.json"), unavailable},
      {scratch + QStringLiteral("/gone.xml"), unavailable},
      {scratch + QStringLiteral("/gone.sqlite"), unavailable},
      {scratch + QStringLiteral("/gone.txt"), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    messages.clear();
    opened.clear();
    // Demands false only where a message is expected. For the missing text file the condition
    // holds whatever the open returns, and the check below looks at the opener instead.
    EXPECT_FALSE(app->OpenFile(c.path, nullptr) && !c.message.isEmpty());
    if (c.message.isEmpty()) {
      EXPECT_EQ(opened, QStringList{QFileInfo(c.path).fileName()});
    } else {
      // Joining the list makes a second, unexpected message show up in the comparison, and the
      // standard string gives readable output when it fails.
      EXPECT_EQ(messages.join(QLatin1Char('|')).toStdString(), c.message.toStdString());
      EXPECT_TRUE(opened.isEmpty());
    }
  }
  EXPECT_EQ(editors, 0) << "no data editor is made for a folder";

  // The open dialogs' paths too.
  const QString folder = scratch + QStringLiteral("/chosen");
  app->AskOpenFile = [&folder](const QString&, const FileType*) { return folder; };
  for (const auto& choose : std::initializer_list<std::function<void()>>{
           [this] { app->ChooseFile(QStringLiteral("Open Text File"), CoreFileTypes::PlainText()); },
           [this] { app->ChooseFile(QStringLiteral("Open"), nullptr); }, [this] { app->ChooseDataFile(false); },
           [this] { app->ChooseDataFile(true); }}) {
    messages.clear();
    opened.clear();
    choose();
    EXPECT_EQ(messages.join(QLatin1Char('|')).toStdString(), "A folder cannot be opened.\n\nchosen");
    EXPECT_TRUE(opened.isEmpty());
  }
  EXPECT_EQ(editors, 0);
}

// What a cut save left beside a file is settled before the file's window reads it, on a thread
// of its own: the shell answers meanwhile, and the opens go on in their order once it is done.
TEST_F(Shell, AnOpenSettlesBesideTheWindowsAndOpensOnceItIsDone) {
  const QString folder = TestEnvironment::NewScratchFolder(QStringLiteral("settle-open"));
  const QString file = folder + QStringLiteral("/a.json");
  QFile(file).open(QIODevice::WriteOnly);
  // No process has this number: nothing still saves there, and the settling removes it.
  const QString leftover = folder + QLatin1Char('/') + QString::fromLatin1(FolderItemExtension::kSaveWorkFolderPrefix) +
                           QStringLiteral("2147483000-abc");
  ASSERT_TRUE(QDir().mkdir(leftover));
  QStringList opened;
  QList<bool> leftoverAtOpen;
  DocumentWindows::SetOpener(DocumentKind::JSON, [&](const QString& path, bool, FileReference) {
    opened.append(QFileInfo(path).fileName());
    // Recorded at the moment of the open, not at the end: a window that read the file before the
    // leftover was gone would put a true in this list.
    leftoverAtOpen.append(QFileInfo::exists(leftover));
    EXPECT_EQ(QThread::currentThread(), qApp->thread());
    return true;
  });
  // A handshake between threads: the worker releases `held` to say it has arrived, then waits on
  // `release` until the test lets it go on.
  QSemaphore held, release;
  SaveTestSeam::Set([&](const QString& step) {
    // The main thread has to pass straight through. Blocking it would stop the event loop whose
    // answering the test wants to see. Other steps are not of interest.
    if (step != QLatin1String("work-folders.listed") || QThread::currentThread() == qApp->thread()) return;
    held.release();
    // The timeout keeps a failing test from leaving the worker blocked for good: after ten seconds
    // it goes on by itself.
    release.tryAcquire(1, 10000);
  });
  EXPECT_TRUE(app->OpenFile(file, nullptr)) << "the open goes on";
  EXPECT_TRUE(app->OpenFile(file, nullptr));
  EXPECT_TRUE(opened.isEmpty()) << "no window reads the file while it is settled";
  bool answered = false;
  // A zero timer fires only when the event loop runs, so `answered` shows that the main thread is
  // free while the worker is still held.
  QTimer::singleShot(0, [&] { answered = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return answered && held.available() > 0; }, 10000));
  EXPECT_TRUE(opened.isEmpty());
  // More permits than there are opens, so further passes through this step find one waiting and do
  // not block.
  release.release(16);
  EXPECT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2; }, 10000));
  // The callback refers to the semaphores on this stack, so it has to be removed before they go
  // out of scope.
  SaveTestSeam::Set({});
  // The same file was opened twice and appears twice: the waiting opens are not merged into one.
  EXPECT_EQ(opened, (QStringList{QStringLiteral("a.json"), QStringLiteral("a.json")}));
  EXPECT_EQ(leftoverAtOpen, (QList<bool>{false, false})) << "each open follows the settling";
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

// Words at the edges of a name or a path: a name that ends in a space, and a folder on the way
// that the user may not search, whose files every window would otherwise call missing.
TEST_F(Shell, ATrailingSpaceOrAFolderThatMayNotBeSearchedSaysWhy) {
  QStringList opened;
  int editors = 0;
  RecordOpens(opened, editors);
  const QString scratch = TestEnvironment::NewScratchFolder(QStringLiteral("edges"));
  const QString spaced = QStringLiteral("Rename the file without it, then open it again.");
  const struct {
    const char* name;
    // For "data.json " the name without its space has a known kind, so the message adds how to
    // rename it. "photo.png " would be refused even when trimmed, so the advice would be of no
    // use.
    bool note;  // without its spaces the name would open
  } names[] = {{"data.json ", true}, {"list.plist  ", true}, {"notes ", false}, {"photo.png ", false}};
  for (const auto& c : names) {
    SCOPED_TRACE(c.name);
    const QString path = scratch + QLatin1Char('/') + QLatin1String(c.name);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    messages.clear();
    opened.clear();
    const bool result = app->OpenFile(path, nullptr);
    if (QLatin1String(c.name) == QLatin1String("notes ")) {
      // No extension at all: a text, as any name without one.
      EXPECT_TRUE(result);
      EXPECT_EQ(opened, QStringList{QStringLiteral("notes ")});
      continue;
    }
    EXPECT_FALSE(result);
    QString expected = QStringLiteral("Norvalk could not open this file type.\n\n") + QLatin1String(c.name);
    if (c.note) expected += QStringLiteral("\n\nThe name ends in a space. ") + spaced;
    EXPECT_EQ(messages.join(QLatin1Char('|')).toStdString(), expected.toStdString());
  }

  // Root searches any folder: the refusal is seen as a throw-away user, in a folder of the shared
  // /tmp that user may enter, holding one it may not.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  char shared[] = "/tmp/norvalk-edges-XXXXXX";
  ASSERT_NE(::mkdtemp(shared), nullptr);
  const QString root = QString::fromLocal8Bit(shared);
  // mkdtemp creates the folder with mode 0700. Others must be able to pass through it, so that the
  // refusal comes from the "locked" folder alone.
  ASSERT_EQ(::chmod(shared, 0755), 0);
  ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("locked")));
  const QStringList files = {QStringLiteral("a.json"), QStringLiteral("a.xml"), QStringLiteral("a.sqlite"),
                             QStringLiteral("a.txt"), QStringLiteral("a.plist"), QStringLiteral("a.bin")};
  for (const QString& name : files) {
    QFile file(root + QStringLiteral("/locked/") + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}");
    // The files themselves are readable by all, so "Permission denied" can only be due to the
    // folder they are in.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther |
                        QFileDevice::WriteOwner);
  }
  ASSERT_EQ(::chmod(QFile::encodeName(root + QStringLiteral("/locked")).constData(), 0700), 0);
  const QString refused = QStringLiteral("The file could not be opened. Permission denied.");
  // The user is changed in a child process because dropping root cannot be undone, and the tests
  // that follow in this process still need their rights.
  const pid_t child = ::fork();
  if (child == 0) {
    // The group goes first: once the user is no longer root, setgid would be refused. Exit code 3
    // tells this failure apart from a wrong message, which gives 1.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    // Faults are counted by hand and go back through the exit status, because a failed EXPECT
    // would be recorded only in the child's copy of the test state.
    int faults = 0;
    for (const QString& name : files) {
      messages.clear();
      opened.clear();
      const bool result = app->OpenFile(root + QStringLiteral("/locked/") + name, nullptr);
      if (result || messages != QStringList{refused} || !opened.isEmpty()) {
        ++faults;
        std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(messages.join(QLatin1Char('|'))));
      }
    }
    // The open dialogs' paths too.
    const QString chosen = root + QStringLiteral("/locked/a.txt");
    app->AskOpenFile = [&chosen](const QString&, const FileType*) { return chosen; };
    for (const auto& choose : std::initializer_list<std::function<void()>>{
             [this] { app->ChooseFile(QStringLiteral("Open Text File"), CoreFileTypes::PlainText()); },
             [this] { app->ChooseDataFile(false); }}) {
      messages.clear();
      opened.clear();
      choose();
      if (messages != QStringList{refused} || !opened.isEmpty()) {
        ++faults;
        std::fprintf(stderr, "chosen: %s\n", qPrintable(messages.join(QLatin1Char('|'))));
      }
    }
    ::_exit(faults == 0 && editors == 0 ? 0 : 1);
  }
  int status = 0;
  // Waits for the child and collects its status. A crash in the child fails the WIFEXITED part of
  // the next check, and the status is printed.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  // The owner still opens them.
  messages.clear();
  opened.clear();
  EXPECT_TRUE(app->OpenFile(root + QStringLiteral("/locked/a.json"), nullptr));
  EXPECT_EQ(opened, QStringList{QStringLiteral("a.json")});
  EXPECT_TRUE(messages.isEmpty());
  QDir(root).removeRecursively();
}

// Out of file descriptors, an open (a file handed over by a second launch, say) is refused with a
// message: the window's workers could not start, and the toolkit aborts the process for that.
TEST_F(Shell, AnOpenWithTooFewDescriptorsFreeIsRefusedAndTheProgramGoesOn) {
  const QString scratch = TestEnvironment::NewScratchFolder(QStringLiteral("descriptors"));
  QStringList opened;
  int editors = 0;
  RecordOpens(opened, editors);
  const QStringList names = {QStringLiteral("a.json"), QStringLiteral("a.xml"), QStringLiteral("a.sqlite"),
                             QStringLiteral("a.txt"), QStringLiteral("a.bin")};
  for (const QString& name : names) {
    QFile file(scratch + QLatin1Char('/') + name);
    // All files are created while descriptors are still plentiful; each is closed again as the
    // loop variable goes out of scope.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const qint64 open = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Only the soft limit is lowered. The hard limit stays as it was, so the saved value can be put
  // back without special rights.
  struct rlimit scarce = saved;
  // The limit bounds descriptor numbers, not how many are open. With 20 entries counted it becomes
  // 24, and 23 is the highest number the process can still get.
  scarce.rlim_cur = rlim_t(open + 4);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &scarce), 0);
  QStringList said;
  for (const QString& name : names) {
    messages.clear();
    EXPECT_FALSE(app->OpenFile(scratch + QLatin1Char('/') + name, nullptr)) << name.toStdString();
    // Collected here and compared after the limit is restored, so that comparison runs with
    // descriptors available again.
    said << messages;
  }
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(editors, 0);
  // One identical message per name, five in all, including the one for "a.bin", which would
  // otherwise go to the data editor.
  EXPECT_EQ(said, QStringList(names.size(), QStringLiteral("The file could not be opened. Too many open files. Close a "
                                                           "window, then open the file again.")));
  // With descriptors to spare again, it opens.
  messages.clear();
  EXPECT_TRUE(app->OpenFile(scratch + QStringLiteral("/a.json"), nullptr));
  EXPECT_EQ(opened, QStringList{QStringLiteral("a.json")});
  EXPECT_TRUE(messages.isEmpty());
}

// The open dialogs start in the folder of the document in front; a new document, or none, starts
// them where a save would, never in the folder the program was started from.
TEST_F(Shell, OpenDialogsStartInTheFrontDocumentsFolder) {
  const QString scratch = TestEnvironment::NewScratchFolder(QStringLiteral("start"));
  for (const char* folder : {"back", "front", "last"}) ASSERT_TRUE(QDir(scratch).mkdir(QLatin1String(folder)));
  QStringList started;
  // Takes the place of running the dialog: it notes the starting folder and answers as if the user
  // had cancelled, so nothing is opened.
  FolderItemExtension::SetDialogRunner([&started](QFileDialog& dialog) {
    started << dialog.directory().absolutePath();
    return int(QDialog::Rejected);
  });
  // AskOpenFile is the shell's own here: the dialog it shows is what is seen.
  const auto open = [this, &started] {
    // Clears the list and asks for a file in three ways, so a result always holds three folders
    // and all three have to agree.
    started.clear();
    app->ChooseFile(QStringLiteral("Open"), nullptr);
    app->ChooseFile(QStringLiteral("Open Text File"), CoreFileTypes::PlainText());
    app->ChooseDataFile(false);
    return started;
  };
  const QString working = QDir::currentPath();
  const QString fallback = FolderItemExtension::DefaultSaveFolder();
  // Were the default folder also the working directory, the checks below could not tell the right
  // starting folder from the wrong one.
  ASSERT_NE(fallback, working);
  EXPECT_EQ(open(), QStringList(3, fallback)) << "no document";

  DocumentWindow back, front;
  back.SetWindowFileBRV(scratch + QStringLiteral("/back/b.json"));
  front.SetWindowFileBRV(scratch + QStringLiteral("/front/f.txt"));
  // The order of showing decides which window is in front: `front` comes after `back`, and showing
  // `back` again later reverses that.
  back.Show(QString(), false);
  front.Show(QString(), false);
  EXPECT_EQ(open(), QStringList(3, scratch + QStringLiteral("/front")));
  back.Show(QString(), false);
  EXPECT_EQ(open(), QStringList(3, scratch + QStringLiteral("/back")));
  // In front, but untitled.
  DocumentWindow untitled;
  untitled.Show(QString(), false);
  EXPECT_EQ(open(), QStringList(3, fallback));
  // The runner refers to the local list, so it has to go before the test returns.
  FolderItemExtension::SetDialogRunner({});
}

TEST_F(Shell, WelcomeShowsAtALaunchWithoutWindowsAndOnceFromTheMenu) {
  for (bool show : {true, false}) {
    CloseAllWindows();
    app = std::make_unique<App>();
    app->InstallMenus();
    CorePreferences::SetPrefsValue(QStringLiteral("ShowWelcomeMessage"), show, false);
    app->Event_DocumentCreated();
    app->DispatchStartupDocuments();
    EXPECT_EQ(WelcomeWindows().size(), 1) << "nothing else would show: " << show;
  }
  // The two spellings differ only in case, and both have to be recognised as the same command.
  EXPECT_TRUE(app->HandleMenuCommand(QStringLiteral("windowshowmainwindow")));
  EXPECT_TRUE(app->HandleMenuCommand(QStringLiteral("WindowShowMainWindow")));
  EXPECT_EQ(WelcomeWindows().size(), 1) << "the menu shows it whatever the preference, and only once";
}

TEST_F(Shell, ReopenShowsTheWelcomeOnlyWithNothingVisible) {
  CorePreferences::SetPrefsValue(QStringLiteral("ShowWelcomeMessage"), true, false);
  app->DispatchStartupDocuments();
  CloseAllWindows();
  // An event of another kind is reported as not handled and shows nothing, although no window is
  // visible at this point.
  EXPECT_FALSE(app->Event_AppleEventReceived(QStringLiteral("aevt"), QStringLiteral("odoc")));
  EXPECT_TRUE(WelcomeWindows().isEmpty());
  EXPECT_TRUE(app->Event_AppleEventReceived(QStringLiteral("aevt"), QStringLiteral("rapp")));
  EXPECT_EQ(WelcomeWindows().size(), 1);
  QWidget document;
  document.show();
  // Closes the welcome window shown by the previous event along with the document, so the next
  // check starts without either.
  CloseAllWindows();
  QWidget visible;
  visible.show();
  // The event counts as handled even though nothing has to be shown: a visible window of any class
  // is enough to hold the welcome window back.
  EXPECT_TRUE(app->Event_AppleEventReceived(QStringLiteral("aevt"), QStringLiteral("rapp")));
  EXPECT_TRUE(WelcomeWindows().isEmpty());
}

TEST_F(Shell, OpeningAndCreatingCloseTheWelcome) {
  app->ShowWelcome();
  ASSERT_EQ(WelcomeWindows().size(), 1);
  // A kind without its window yet says so and keeps the welcome window.
  EXPECT_FALSE(app->OpenFile(QStringLiteral("/d/x.xml"), nullptr));
  ASSERT_EQ(messages.size(), 1);
  // No opener was registered for XML, since the fixture resets them. This is noticed before the
  // file is looked for, as the message speaks of the window and not of the path.
  EXPECT_TRUE(messages.first().contains(QStringLiteral("XML document window is not available")));
  EXPECT_EQ(WelcomeWindows().size(), 1);

  QString created;
  DocumentWindows::SetCreator(DocumentKind::Text, [&created](const QString& extension) {
    created = extension;
    return true;
  });
  app->CreateTextDocument(QStringLiteral("txt"));
  EXPECT_EQ(created, QStringLiteral("txt"));
  // Lets the event loop run so that the welcome window can finish closing after the new document
  // was created.
  QTest::qWait(10);
  EXPECT_TRUE(WelcomeWindows().isEmpty());
}

TEST_F(Shell, DroppingSeveralFilesOpensEachOfThem) {
  QStringList opened;
  DocumentWindows::SetOpener(DocumentKind::Text, [&opened](const QString& file, bool, FileReference) {
    opened.append(file);
    return true;
  });
  app->ShowWelcome();
  ASSERT_EQ(WelcomeWindows().size(), 1);
  // The first open closes the window; the rest still open.
  wndWelcome* welcome = WelcomeWindows().first();
  QMimeData data;
  // None of these files need exist: a text opener is asked even for a missing path. The ".sql"
  // name shows that this extension goes to the text kind as well.
  data.setUrls({QUrl::fromLocalFile("/d/a.txt"), QUrl::fromLocalFile("/d/b.sql"), QUrl::fromLocalFile("/d/c.txt")});
  const QPoint at = welcome->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(welcome, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(welcome, &drop);
  EXPECT_TRUE(drop.isAccepted());
  // The opens take place after the drop handler has returned, so the event loop has to run before
  // the list is complete.
  QTest::qWait(20);
  EXPECT_EQ(opened, (QStringList{"/d/a.txt", "/d/b.sql", "/d/c.txt"}));
  EXPECT_TRUE(wndWelcome::AcceptsDroppedFile(QStringLiteral("/d/a.plist")));
  EXPECT_FALSE(wndWelcome::AcceptsDroppedFile(QStringLiteral("/d/a.png")));
  // A folder is turned away even though its name ends in ".json".
  EXPECT_FALSE(wndWelcome::AcceptsDroppedFile(TestEnvironment::NewScratchFolder(QStringLiteral("drop.json"))));
}

TEST_F(Shell, ADropOnTheWelcomeWindowOpensItsFilesOnceTheDropHasReturned) {
  QStringList opened;
  // Becomes null if the window is deleted, so the check right after the drop can detect that
  // without reading freed memory.
  QPointer<wndWelcome> welcome;
  bool welcomeOpenDuringDrop = true;
  DocumentWindows::SetOpener(DocumentKind::JSON, [&](const QString& file, bool, FileReference) {
    opened.append(file);
    return true;
  });
  app->ShowWelcome();
  ASSERT_EQ(WelcomeWindows().size(), 1);
  welcome = WelcomeWindows().first();
  const QString file = TestEnvironment::NewScratchFolder(QStringLiteral("drop")) + QStringLiteral("/a.json");
  QFile(file).open(QIODevice::WriteOnly);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(file)});
  const QPoint at = welcome->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(welcome, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(welcome, &drop);
  EXPECT_TRUE(drop.isAccepted());
  // The platform is still inside its drop here: the drop target must still stand.
  welcomeOpenDuringDrop = welcome && welcome->isVisible() && !welcome->ClosedForSureBRV;
  EXPECT_TRUE(welcomeOpenDuringDrop);
  // Nothing may open inside the drop, because the first open closes the welcome window, which is
  // the target the drop is still using.
  EXPECT_TRUE(opened.isEmpty());
  QTest::qWait(20);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(opened, QStringList{file});
  EXPECT_TRUE(WelcomeWindows().isEmpty());
}

TEST_F(Shell, TheCheckBoxWritesThePreferenceAtOnce) {
  CorePreferences::SetPrefsValue(QStringLiteral("ShowWelcomeMessage"), true, false);
  app->ShowWelcome();
  // `value(0)` gives a null pointer for an empty list, so a missing window fails the assertion
  // below instead of crashing the test.
  wndWelcome* welcome = WelcomeWindows().value(0);
  ASSERT_NE(welcome, nullptr);
  EXPECT_TRUE(welcome->chkShowWelcomeMessage->isChecked());
  EXPECT_EQ(welcome->windowTitle(), QStringLiteral("Welcome to Norvalk"));
  welcome->chkShowWelcomeMessage->setChecked(false);
  // The window is still open here: the toggle itself writes the preference, not the closing of the
  // window.
  EXPECT_FALSE(CorePreferences::GetPrefsBoolValue(QStringLiteral("ShowWelcomeMessage")));
  welcome->chkShowWelcomeMessage->setChecked(true);
  EXPECT_TRUE(CorePreferences::GetPrefsBoolValue(QStringLiteral("ShowWelcomeMessage")));
}

// ---- the menu bar --------------------------------------------------------------------------

TEST_F(Shell, MenuTableInvariants) {
  MenuBarMain* bar = MenuBarMain::Shared();
  EXPECT_EQ(MenuBarMain::Shared(), bar) << "built once";
  QStringList captions;
  for (QAction* top : bar->actions()) captions.append(top->text());
  EXPECT_EQ(captions, (QStringList{"&File", "&Edit", "&View", "&Window", "&Help"}));

  const QList<QAction*> all = bar->AllEntries();
  QSet<QString> names;
  int entries = 0;
  for (QAction* action : all) {
    // Top-level menus are part of AllEntries too. Their names are reserved for the uniqueness
    // check, but they do not count as entries.
    if (qobject_cast<QMenu*>(action->parent()) == nullptr && bar->actions().contains(action)) {
      names.insert(action->objectName().toLower());
      continue;
    }
    if (action->objectName().isEmpty()) continue;  // open-window and recent entries
    ++entries;
    // Names are compared in lower case because menu commands are matched without regard to case,
    // so two names differing only in case would clash.
    EXPECT_FALSE(names.contains(action->objectName().toLower())) << action->objectName().toStdString();
    names.insert(action->objectName().toLower());
  }
  // Counts the named entries below the top level. Adding or removing a menu entry means changing
  // this number as well.
  EXPECT_EQ(entries, 63);

  struct Shortcut {
    const char* name;
    const char* text;
  };
  for (const Shortcut& s : {Shortcut{"ViewHideShowToolbar", "Cmd+|"}, Shortcut{"HelpHelp", "Cmd+?"},
                            Shortcut{"EditPreferences", "Cmd+,"}, Shortcut{"FileSaveAs", "Cmd+Shift+S"},
                            Shortcut{"FileNewJSON", "Cmd+Option+J"}, Shortcut{"FileOpenText", ""},
                            Shortcut{"WindowZoom", ""}, Shortcut{"HelpAbout", ""}}) {
    auto* item = qobject_cast<DesktopMenuItemBRV*>(MenuBarAccess::FindItem(QString::fromUtf8(s.name)));
    ASSERT_NE(item, nullptr) << s.name;
    EXPECT_EQ(item->Shortcut, QString::fromUtf8(s.text)) << s.name;
    // The stored text and the shortcut given to Qt must agree on being empty: a text that could
    // not be turned into a key sequence would fail here.
    EXPECT_EQ(item->shortcut().isEmpty(), QByteArray(s.text).isEmpty()) << s.name;
  }
  // "Cmd" becomes Qt's Ctrl and "Option" becomes Alt; on macOS, Qt by default shows Ctrl as the
  // Command key.
  EXPECT_EQ(DesktopMenuItemBRV::KeySequenceFromText(QStringLiteral("Cmd+Option+J")), QKeySequence(QStringLiteral("Ctrl+Alt+J")));
  QAction* find = MenuBarAccess::FindItem(QStringLiteral("EditFind"));
  ASSERT_NE(find, nullptr);
  EXPECT_EQ(find->text(), QStringLiteral("Find"));
  EXPECT_EQ(MenuBarAccess::FindItem(QStringLiteral("FileNewSQLite"))->text(), QStringLiteral("New SQLite Database\u2026"));
  EXPECT_TRUE(MenuBarAccess::FindItem(QStringLiteral("UntitledSeparator30"))->isSeparator());
}

TEST_F(Shell, RefreshEnablesWhatAppliesAndRecentFollowsTheList) {
  app->RefreshMenuBar();
  for (const char* on : {"FileNewJSON", "FileNewSQLite", "FileOpen", "FileOpenHex", "EditPreferences",
                         "WindowShowMainWindow", "HelpDebugLog", "HelpAbout"}) {
    EXPECT_TRUE(MenuBarAccess::FindItem(QString::fromUtf8(on))->isEnabled()) << on;
  }
  // Nothing is open and the recent list is empty, so there is nothing to save, search, minimise or
  // reopen.
  for (const char* off : {"FileOpenRecent", "FileSave", "FileSaveAs", "EditFind", "WindowMinimize"}) {
    EXPECT_FALSE(MenuBarAccess::FindItem(QString::fromUtf8(off))->isEnabled()) << off;
  }
  for (const char* off : {"EditUndo", "EditRedo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"}) {
    EXPECT_FALSE(MenuBarAccess::FindItem(QString::fromUtf8(off))->isEnabled()) << off << ": nothing focused acts on it";
  }

  const QString file = TestEnvironment::NewScratchFolder(QStringLiteral("recent")) + QStringLiteral("/a.json");
  QFile(file).open(QIODevice::WriteOnly);
  app->RememberFile(file, nullptr, QString());
  app->RefreshMenuBar();
  EXPECT_TRUE(MenuBarAccess::FindItem(QStringLiteral("FileOpenRecent"))->isEnabled());
  QMenu* recent = MenuBarAccess::FindMenu(QStringLiteral("FileOpenRecent"));
  // One remembered file gives three actions: the file, a separator and "Clear Menu".
  ASSERT_EQ(recent->actions().size(), 3);
  EXPECT_EQ(recent->actions().at(0)->text(), QStringLiteral("a.json"));
  EXPECT_TRUE(recent->actions().at(1)->isSeparator());
  EXPECT_EQ(recent->actions().at(2)->text(), QStringLiteral("Clear Menu"));

  recent->actions().at(2)->trigger();
  // Clearing reaches the stored preference at once, as an empty JSON array and not as an empty
  // string.
  EXPECT_EQ(CorePreferences::GetPrefsStrValue(QStringLiteral("RecentFiles")), QStringLiteral("[]"));
  // The action being triggered belongs to this very menu, so both states are accepted here:
  // already emptied, or still holding its three actions until the pending deletions have run.
  EXPECT_TRUE(recent->actions().isEmpty() || recent->actions().size() == 3);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  app->RefreshMenuBar();
  EXPECT_FALSE(MenuBarAccess::FindItem(QStringLiteral("FileOpenRecent"))->isEnabled());
}

TEST_F(Shell, RecentEntriesReopenByEditorOrSayWhyNot) {
  const QString folder = TestEnvironment::NewScratchFolder(QStringLiteral("reopen"));
  const QString file = folder + QStringLiteral("/data.json");
  QFile(file).open(QIODevice::WriteOnly);
  QStringList opened;
  DocumentWindows::SetOpener(DocumentKind::JSON, [&opened](const QString& path, bool, FileReference) {
    opened.append(path);
    return true;
  });
  app->RememberFile(file, nullptr, QString());
  ASSERT_EQ(app->RecentFiles.Entries().size(), 1);
  EXPECT_TRUE(app->OpenRecentEntry(app->RecentFiles.Entries().first()));
  EXPECT_EQ(opened.size(), 1);

  // A file deleted or moved since, and a path that is now a folder: the message names the file
  // and its folder, without sandbox advice, and the entry leaves the list and the menu.
  const QString gonePath = folder + QStringLiteral("/gone.json");
  QFile(gonePath).open(QIODevice::WriteOnly);
  const QString moved = folder + QStringLiteral("/sub");
  QDir(folder).mkdir(QStringLiteral("sub"));
  app->RememberFile(gonePath, nullptr, QString());
  ASSERT_EQ(app->RecentFiles.Entries().size(), 2);
  // The newest entry comes first, so this is the file remembered last.
  const Dictionary gone = app->RecentFiles.Entries().first();
  // Deleted only after it was remembered, which leaves an entry whose file is gone.
  QFile::remove(gonePath);
  Dictionary folderEntry = gone;
  // This entry was never in the list. It has the shape of a remembered file whose path has since
  // become a folder, and it has to give the same kind of message.
  folderEntry.SetValue(QStringLiteral("path"), moved);
  folderEntry.SetValue(QStringLiteral("name"), QStringLiteral("sub"));
  struct Case {
    Dictionary entry;
    QString name, parent;
  };
  for (const Case& c : {Case{gone, QStringLiteral("gone.json"), folder}, Case{folderEntry, QStringLiteral("sub"), folder}}) {
    messages.clear();
    EXPECT_FALSE(app->OpenRecentEntry(c.entry));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(), QStringLiteral("The file \u201C") + c.name +
                                    QStringLiteral("\u201D could not be found in the folder \u201C") + c.parent +
                                    QStringLiteral("\u201D.\n\nIt may have been moved, renamed or deleted. It was "
                                                   "removed from Open Recent."));
    EXPECT_FALSE(messages.first().contains(QStringLiteral("renew access")));
  }
  // Only the file that still exists is left: a failed reopen removes its own entry and no other.
  ASSERT_EQ(app->RecentFiles.Entries().size(), 1);
  EXPECT_EQ(app->RecentFiles.Entries().first().Value(QStringLiteral("path")).toString(), file);
  QMenu* menu = MenuBarAccess::FindMenu(QStringLiteral("FileOpenRecent"));
  ASSERT_NE(menu, nullptr);
  QStringList names;
  // The menu is read without a refresh in between, so removing the entry must have updated it
  // already.
  for (QAction* item : menu->actions()) names.append(item->text());
  EXPECT_FALSE(names.contains(QStringLiteral("gone.json")));
  EXPECT_TRUE(names.contains(QStringLiteral("data.json")));
}

namespace {

class FakeEditor : public QWidget, public DataEditorDocument {
 public:
  explicit FakeEditor(bool plist) : plist(plist) { setAttribute(Qt::WA_DeleteOnClose); }
  bool plist;
  QString path;
  // Shared by all editors because the factory creates them out of the test's reach. Both statics
  // outlive a test, so the test sets them before use.
  static inline bool loads = true;
  static inline int created = 0;
  bool IsPropertyList() const override { return plist; }
  QString SourcePath() const override { return path; }
  bool LoadFile(const QString& file, FileReference) override {
    if (loads) {
      // Set only on success, so an editor whose load failed reports an empty SourcePath and cannot
      // be taken for the file's window.
      path = file;
      show();  // a data editor shows itself once its file has loaded
    }
    return loads;
  }
};

int VisibleEditors() {
  int count = 0;
  // Uses dynamic_cast because FakeEditor has no Q_OBJECT macro, which qobject_cast would need. The
  // result is added as 0 or 1.
  for (QWidget* widget : QApplication::topLevelWidgets()) count += dynamic_cast<FakeEditor*>(widget) && widget->isVisible();
  return count;
}

}  // namespace

TEST_F(Shell, DataEditorWindowsAreReusedByModeAndPath) {
  DocumentWindows::SetDataEditorFactory([](bool plist) {
    ++FakeEditor::created;
    // Has no parent and deletes itself on close, so the window takes care of its own lifetime.
    return new FakeEditor(plist);
  });
  const QString file = TestEnvironment::NewScratchFolder(QStringLiteral("data")) + QStringLiteral("/a.bin");
  QFile(file).open(QIODevice::WriteOnly);
  FakeEditor::created = 0;
  FakeEditor::loads = true;
  EXPECT_TRUE(app->OpenFile(file, nullptr));
  EXPECT_TRUE(app->OpenFile(file, nullptr));
  EXPECT_EQ(FakeEditor::created, 1) << "the same binary file brings its window forward";
  // The same path as before but in property-list mode, so the first window does not match and a
  // second one is made.
  EXPECT_TRUE(app->OpenDataDocument(file, true, nullptr));
  EXPECT_EQ(FakeEditor::created, 2) << "the property-list mode is part of the identity";

  app->ShowWelcome();
  // From here on a load reports failure, as when a file cannot be read, and the editor never shows
  // itself.
  FakeEditor::loads = false;
  const QString other = file + QStringLiteral(".plist");
  QFile(other).open(QIODevice::WriteOnly);
  EXPECT_FALSE(app->OpenFile(other, nullptr));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(VisibleEditors(), 2) << "a load that does not start leaves no window";
  // The welcome window closes only for an open that succeeded. After a failed one the user would
  // otherwise be left without it.
  EXPECT_EQ(WelcomeWindows().size(), 1);
}

TEST_F(Shell, AStoredListThatIsNotJsonLoadsNothingAndLogsOneLine) {
  // The log outlasts a single test, so it is emptied first to make the count of one line
  // meaningful.
  GlobalMethods::ClearDebugLog();
  CorePreferences::SetPrefsValue(QStringLiteral("RecentFiles"), QStringLiteral("not json"));
  app->LoadRecentFiles();
  EXPECT_TRUE(app->RecentFiles.IsEmpty());
  int lines = 0;
  // Adds 1 for each line containing the text. A value that cannot be parsed must be logged once,
  // not once per attempt to use it.
  for (const QString& line : GlobalMethods::DebugLog()) lines += line.contains(QStringLiteral("Unable to read the recent files list. "));
  EXPECT_EQ(lines, 1);
  // Loading the preferences reads the stored list through the store's loader.
  app->RememberFile(TestEnvironment::HomeFolder(), nullptr, QStringLiteral("hex"));
  CorePreferences::Save();
  // Exists before the preferences are loaded, because the load is what has to fill its list;
  // nothing calls LoadRecentFiles on it.
  App other;
  // Forgets the values held in memory, so the load that follows can only find what Save has
  // stored.
  CorePreferences::ResetForTesting();
  CorePreferences::Load();
  ASSERT_EQ(other.RecentFiles.Entries().size(), 1);
  EXPECT_EQ(other.RecentFiles.Entries().first().Value(QStringLiteral("editor")).toString(), QStringLiteral("hex"));
}

TEST_F(Shell, TheCleanShutdownIsMarkedOnlyOnceTheWindowsHaveClosed) {
  app->ShowWelcome();
  ASSERT_EQ(WelcomeWindows().size(), 1);
  // Stays at -1 if the mark is never called, so the final comparison with 0 also proves that it
  // was.
  int visibleAtMark = -1;
  GlobalMethods::QuitServices services;
  services.markCleanShutdown = [&] {
    // The count starts at 0 only once the mark runs and then grows by one for each visible window
    // that is not a menu.
    visibleAtMark = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->isVisible() && !qobject_cast<QMenu*>(widget)) ++visibleAtMark;
  };
  GlobalMethods::SetQuitServices(services);
  EXPECT_TRUE(app->RequestQuit());
  // The services hold a lambda that refers to this test's locals, so they are replaced before the
  // test returns.
  GlobalMethods::SetQuitServices({});
  EXPECT_EQ(visibleAtMark, 0) << "a crash while a window still closes must not count as a clean end";
}
