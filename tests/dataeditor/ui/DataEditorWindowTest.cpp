// The data-editor window under a real shell: new documents, opening, the edited mark, the close
// and quit answers, the toolbar's one command at a time, the busy state, the same file twice.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <sys/stat.h>
#include <thread>

#include "app/App.h"
#include "windows/CoreFileTypes.h"
#include "app/DocumentWindows.h"
#include "app/Startup.h"
#include "common/DataEditorSeamForTests.h"
#include "common/TestEnvironment.h"
#include "common/WindowFitCheck.h"
#include "controls/StatusLabel.h"
#include "controls/table/DesktopTableBRV.h"
#include "dataeditor/DataEditorPropertyList.h"
#include "dataeditor/ui/ctnHexEditorBRV.h"
#include "app/DataEditorShell.h"
#include "dataeditor/ui/wndDataEditor.h"
#include "HexTestSupport.h"
#include "files/ui/FolderItemExtensionUI.h"
#include "prefs/CorePreferences.h"
#include "windows/MenuBarAccess.h"

#include <QAction>

namespace {

// gtest's fatal assertions need a void function, and a failure here returns from this helper but
// not from the test that called it. The QFile destructor closes the file, so the bytes have left
// Qt's buffer when the helper returns.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// The marker keeps a file that cannot be opened apart from an empty one: the first gives
// "<missing>", the second an empty array.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The windows the shell holds: shown, or still loading their file unseen.
QList<wndDataEditor*> Editors() {
  QList<wndDataEditor*> found;
  // A closed window can stay among the top-level widgets until its object is deleted, so
  // ClosedForSureBRV filters it out. The result is a separate list, which lets a caller close
  // windows while walking it.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* editor = qobject_cast<wndDataEditor*>(widget); editor && !editor->ClosedForSureBRV)
      found.append(editor);
  return found;
}

// The window may close (and be deleted) while it is waited on.
void WaitIdle(QPointer<wndDataEditor> window) {
  QElapsedTimer clock;
  clock.start();
  while (window && window->IsBusy() && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // One more round delivers what the finished job left in the queue, such as a close that follows
  // a save.
  QCoreApplication::processEvents();
}

// Runs a real App with its dialogs replaced by recorders: messages, asked and exits collect what
// the user would have seen, while answer and destination are what the user replies.
class DataEditorWindowTest : public ::testing::Test {
 protected:
  // Preferences, open windows and startup state are static and outlive a test, so they are reset
  // before the App that uses them is built.
  void SetUp() override {
    CorePreferences::ResetForTesting();
    CorePreferences::Load();
    CoreFileTypes::_Initialize();
    DocumentWindows::Reset();
    DataEditorPropertyList::Reset();
    Startup::ResetForTesting();
    app = std::make_unique<App>();
    app->InstallMenus();
    app->ShowMessage = [this](const QString& text) { messages.append(text); };
    // The exit is recorded instead of carried out, so the test process goes on and a test can
    // check both the code and how often a quit got through.
    app->ExitEventLoop = [this](int code) { exits.append(code); };
    app->AskStopTasks = [] { return 1; };
    DataEditorShell::Install();
    folder = TestEnvironment::NewScratchFolder("window");
  }
  // Windows go first and the App after them, because the windows' callbacks point into this
  // fixture and the shell.
  void TearDown() override {
    // Several tests install a hook that captures a local variable by reference. It must be gone
    // before another worker could call it.
    DataEditorTestSeam::SetAfterStamp({});
    for (wndDataEditor* w : Editors()) {
      // -1 drops the edits, so a test that leaves a changed document behind does not stop at the
      // question.
      w->CloseSaveQuestion = [](const QString&) { return -1; };
      // A close asked while a job runs is put off, so the window has to be idle before close() can
      // take effect.
      WaitIdle(w);
      w->close();
    }
    // processEvents does not deliver deferred deletes posted at this level, so they are sent by
    // hand while the App still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.reset();
    DocumentWindows::Reset();
  }
  // Opens through the shell and waits for the load.
  wndDataEditor* OpenThroughShell(const QString& file) {
    if (!app->OpenFile(file, nullptr)) return nullptr;
    for (wndDataEditor* w : Editors())
      if (w->SourcePath() == file) {
        // The callbacks are set after OpenFile has returned but before events run again, so the
        // outcome of the load already meets the recorders.
        Seams(w);
        WaitIdle(w);
        return w;
      }
    return nullptr;
  }
  // Replaces what would otherwise wait for a user or make a sound. The lambdas read answer and
  // destination when they are called, so a test can change the reply between two steps without
  // calling this again.
  void Seams(wndDataEditor* w) {
    w->MessageShower = [this](const QString& text) { messages.append(text); };
    w->CloseSaveQuestion = [this](const QString& title) {
      asked.append(title);
      return answer;
    };
    w->SaveDestinationChooser = [this](const QString&) { return destination; };
    w->cnHex()->Beeper = [] {};
  }
  // Calls the grid's key handler directly, so neither focus nor an active window is needed. Tests
  // about focus send real key events instead.
  static void Type(wndDataEditor* w, const QString& key) { w->cnHex()->lstHex_KeyDown(KeyFor(key)); }
  // A file opened through the shell with one key typed over its byte at offset.
  wndDataEditor* OpenEdited(const QString& name, const QByteArray& bytes, qint64 offset, const QString& key) {
    const QString file = folder + "/" + name;
    WriteFile(file, bytes);
    wndDataEditor* w = OpenThroughShell(file);
    if (!w) return nullptr;
    w->cnHex()->SelectOffset(offset, false);
    Type(w, key);
    return w;
  }

  std::unique_ptr<App> app;
  QString folder;
  QStringList messages;
  QStringList asked;
  QList<int> exits;
  // The reply to the save question: 0 cancels and keeps the window, 1 saves and then closes, -1
  // closes and drops the edits.
  int answer = 0;
  // The path the save dialog hands back; an empty one counts as a cancelled dialog.
  QString destination;
};

// Passing false creates a hex document, passing true a property list. An empty document without
// edits has nothing to lose, so RequestClose agrees at once.
TEST_F(DataEditorWindowTest, ANewHexDocumentIsUntitledEmptyAndClosesWithoutAQuestion) {
  app->CreateDataDocument(false);
  ASSERT_EQ(Editors().size(), 1);
  wndDataEditor* w = Editors().first();
  Seams(w);
  EXPECT_EQ(w->DocumentTitle(), "Untitled.bin");
  EXPECT_EQ(w->cnHex()->ByteCount(), 0);
  EXPECT_FALSE(w->isWindowModified());
  EXPECT_FALSE(w->HasChanges());
  EXPECT_TRUE(w->RequestClose());
  EXPECT_TRUE(asked.isEmpty());
}

// Both ways in, creating and opening, end in one message each and no window. OpenFile returns
// false here because the kind itself is refused, unlike a file whose load fails later.
TEST_F(DataEditorWindowTest, PropertyListsStayNotAvailableUntilTheirEditorIsInstalled) {
  app->CreateDataDocument(true);
  EXPECT_TRUE(Editors().isEmpty());
  ASSERT_EQ(messages.size(), 1);
  const QString plist = folder + "/a.plist";
  WriteFile(plist, "<plist/>");
  EXPECT_FALSE(app->OpenFile(plist, nullptr));
  EXPECT_EQ(messages.size(), 2);
  EXPECT_EQ(messages.at(1), DocumentWindows::NotAvailableMessage(DocumentKind::PropertyList, "a.plist"));
}

TEST_F(DataEditorWindowTest, OpeningShowsTheBytesAndTheSameFileTwiceKeepsOneWindow) {
  const QString file = folder + "/a.bin";
  WriteFile(file, "Hi!");
  wndDataEditor* w = OpenThroughShell(file);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->DocumentTitle(), "a.bin");
  EXPECT_EQ(w->cnHex()->Data(), "Hi!");
  EXPECT_EQ(w->File(), file);
  EXPECT_FALSE(w->isWindowModified());
  EXPECT_TRUE(w->isVisible()) << "a loaded file shows its window";
  // The second open also returns true although no window is added: the shell has dealt with the
  // file by using the one that has it.
  EXPECT_TRUE(app->OpenFile(file, nullptr));
  EXPECT_EQ(Editors().size(), 1);
}

TEST_F(DataEditorWindowTest, AFailedOpenSaysWhyAndClosesTheWindow) {
  const QString file = folder + "/big.bin";
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // resize sets the length without writing 100 MB of content; one byte over the limit is the
    // smallest size that must be refused.
    ASSERT_TRUE(f.resize(FileBytesIO::kByteLimit + 1));
  }
  // The open itself succeeds, since the size is judged by the load, which runs afterwards and
  // reports by message.
  ASSERT_TRUE(app->OpenFile(file, nullptr));
  ASSERT_EQ(Editors().size(), 1);
  // The window closes itself after the message, so a plain pointer could dangle by the time it is
  // looked at again.
  QPointer<wndDataEditor> w = Editors().first();
  Seams(w);
  EXPECT_FALSE(w->isVisible()) << "no empty window while the file loads";
  // Starts as true so that the later check also fails if the message handler never runs.
  bool shownBehindMessage = true;
  // Replaces the recorder from Seams to note, at the very moment the message appears, whether the
  // window is visible. Afterwards the window is gone and it would be too late to ask.
  w->MessageShower = [&](const QString& text) {
    messages.append(text);
    shownBehindMessage = w && w->isVisible();
  };
  WaitIdle(w);
  EXPECT_TRUE(Editors().isEmpty());
  EXPECT_EQ(messages, QStringList{"Could not open big.bin.\n\nThe editor can open files up to 100 MB."});
  EXPECT_FALSE(shownBehindMessage) << "only the message shows, no Untitled window behind it";

  // A FIFO is refused the same way, and a load that takes long shows its window after a moment.
  const QString fifo = folder + "/pipe.bin";
  // Opening a pipe for reading normally blocks until someone opens it for writing. Nobody does
  // here, so a plain open would hang the load.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  messages.clear();
  ASSERT_TRUE(app->OpenFile(fifo, nullptr));
  w = Editors().first();
  Seams(w);
  shownBehindMessage = true;
  w->MessageShower = [&](const QString& text) {
    messages.append(text);
    shownBehindMessage = w && w->isVisible();
  };
  WaitIdle(w);
  EXPECT_EQ(messages.size(), 1);
  EXPECT_FALSE(shownBehindMessage);
  EXPECT_TRUE(Editors().isEmpty());
}

// Undoing the one edit must bring the document back to unmodified, not merely add another change.
// The second half covers input that has not reached the bytes yet.
TEST_F(DataEditorWindowTest, TheEditedMarkFollowsEditsPendingBytesAndUndo) {
  const QString file = folder + "/a.bin";
  wndDataEditor* w = OpenEdited("a.bin", "ab", 0, "x");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isWindowModified());
  w->HandleMenuCommand("EditUndo");
  EXPECT_FALSE(w->isWindowModified());
  EXPECT_FALSE(w->HasChanges());
  // A digit typed into a cell and not committed counts as a change.
  w->cnHex()->SelectOffset(0, false);
  Type(w, QString(QChar(13)));
  // Character 13 is Return, which opens the cell's editor. One hex digit is half a byte, so the
  // data is still "ab", yet closing now would lose what was typed.
  w->cnHex()->lstHex()->SetCellEditorText("4");
  EXPECT_TRUE(w->HasChanges());
  answer = 0;
  EXPECT_FALSE(w->RequestClose());
  // One entry shows that the undone edit asked nothing and the pending digit asked once.
  EXPECT_EQ(asked, QStringList{"a.bin"});
}

TEST_F(DataEditorWindowTest, CloseAnswersCancelKeepsDontSaveDropsSaveWritesThenCloses) {
  const QString file = folder + "/a.bin";
  wndDataEditor* w = OpenEdited("a.bin", "ab", 0, "x");
  ASSERT_NE(w, nullptr);

  answer = 0;
  // A cancelled close must leave the window usable and its edits in place, because the next step
  // saves them.
  EXPECT_FALSE(w->CloseBRV(false));
  EXPECT_EQ(Editors().size(), 1);
  EXPECT_TRUE(w->HasChanges());

  answer = 1;
  EXPECT_FALSE(w->CloseBRV(false));  // stays while its save runs
  WaitIdle(w);
  QCoreApplication::processEvents();
  // The save ran on its own and the window then closed without a second request: "x" over "ab" at
  // offset 0 gives "xb".
  EXPECT_EQ(ReadFile(file), "xb");
  EXPECT_TRUE(Editors().isEmpty());

  // The file gets new content, so the last check can tell "cd" left alone from "cy" written by
  // mistake.
  WriteFile(file, "cd");
  // The first window is closed by now, so the shell opens the path in another one and w must not
  // be used any more.
  wndDataEditor* again = OpenThroughShell(file);
  ASSERT_NE(again, nullptr);
  again->cnHex()->SelectOffset(1, false);
  Type(again, "y");
  answer = -1;
  EXPECT_TRUE(again->CloseBRV(false));
  EXPECT_EQ(ReadFile(file), "cd");
}

// The same quit is asked twice. The cancelled one must leave the App, the window and the file as
// they were, or the second could not save and exit.
TEST_F(DataEditorWindowTest, QuitWithChangesCancelStopsTheQuitSaveWritesBeforeTheExit) {
  const QString file = folder + "/a.bin";
  wndDataEditor* w = OpenEdited("a.bin", "ab", 0, "q");
  ASSERT_NE(w, nullptr);

  answer = 0;
  EXPECT_FALSE(app->RequestQuit());
  EXPECT_TRUE(exits.isEmpty());
  EXPECT_EQ(Editors().size(), 1);
  EXPECT_EQ(ReadFile(file), "ab");
  EXPECT_TRUE(w->HasChanges());

  answer = 1;
  QByteArray atExit;
  // Reads the file inside the exit callback. Checking it after the loop would also pass if the
  // exit came first and the write a moment later.
  app->ExitEventLoop = [&](int code) {
    exits.append(code);
    atExit = ReadFile(file);
  };
  app->RequestQuit();
  WaitIdle(w);
  // The exit may follow the window becoming idle by a few events, so it gets up to 5 seconds of
  // its own.
  QElapsedTimer clock;
  clock.start();
  while (exits.isEmpty() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Exactly one entry: the cancelled attempt added none and the second quit exits once.
  EXPECT_EQ(exits, QList<int>{0});
  EXPECT_EQ(atExit, "qb");
}

// A zero byte and a high byte are in the file, so a round trip through text would show up as a
// difference.
TEST_F(DataEditorWindowTest, QuitWithoutEditsLeavesTheFileAndAsksNothing) {
  const QString file = folder + "/a.bin";
  WriteFile(file, QByteArray::fromHex("00FF10"));
  const QByteArray before = ReadFile(file);
  wndDataEditor* w = OpenThroughShell(file);
  ASSERT_NE(w, nullptr);
  w->cnHex()->SelectOffset(1, false);  // moving around is no edit
  // With nothing to save the quit goes through within the call: the exit is checked without
  // running events in between.
  EXPECT_TRUE(app->RequestQuit());
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(exits, QList<int>{0});
  EXPECT_EQ(ReadFile(file), before);
}

// With the flag set, the edited window lets itself be closed without the question, and the typed
// "z" is dropped.
TEST_F(DataEditorWindowTest, QuitWithoutSavingAsksNoWindow) {
  const QString file = folder + "/a.bin";
  wndDataEditor* w = OpenEdited("a.bin", "ab", 0, "z");
  ASSERT_NE(w, nullptr);
  app->QuitWithoutSaving = true;
  EXPECT_TRUE(w->CloseBRV(true));
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(ReadFile(file), "ab");
}

// A press only queues its command. Two quick presses therefore give 0 bytes right after the calls
// and 1 byte, not 2, once the queue has run.
TEST_F(DataEditorWindowTest, ToolbarPressesRunOneAtATimeFromTheTimer) {
  app->CreateDataDocument(false);
  wndDataEditor* w = Editors().first();
  Seams(w);
  w->xToolbar_Action("add");
  w->xToolbar_Action("add");  // arrives before the first ran: ignored
  EXPECT_TRUE(w->ToolbarActionPending());
  EXPECT_EQ(w->cnHex()->ByteCount(), 0);  // not run inside the press
  QElapsedTimer clock;
  clock.start();
  while (w->ToolbarActionPending() && clock.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(w->cnHex()->ByteCount(), 1);
  EXPECT_TRUE(w->isWindowModified());
}

// The worker is held in the middle of a save, which makes the busy state last long enough to try
// every other command against it.
TEST_F(DataEditorWindowTest, WhileASaveRunsNothingElseStartsAndACloseWaitsForIt) {
  const QString file = folder + "/a.bin";
  // The window deletes itself after the save that the close waits for, hence the QPointer.
  QPointer<wndDataEditor> w = OpenEdited("a.bin", "ab", 0, "k");
  ASSERT_NE(w, nullptr);
  std::atomic<bool> release{false};
  // The hook runs on the worker and blocks it until release is set by the test thread, so the flag
  // is atomic. It refers to a local variable, so the test has to release the worker and wait for
  // it before returning.
  DataEditorTestSeam::SetAfterStamp([&](const DataEditorRequest&) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  ASSERT_TRUE(w->SaveDocument(false, false, false));
  EXPECT_TRUE(w->IsBusy());
  EXPECT_FALSE(w->cnHex()->isEnabled());
  ASSERT_NE(w->xToolbar(), nullptr);
  {
    EXPECT_FALSE(w->ToolbarItemEnabled("save"));
    EXPECT_FALSE(w->ToolbarItemEnabled("add"));
  }
  // A second job is refused with false rather than queued, so nothing of it runs when the first
  // ends.
  EXPECT_FALSE(w->SaveDocument(false, false, false));
  EXPECT_FALSE(w->LoadFile(file, nullptr));
  EXPECT_FALSE(w->HandleMenuCommand("EditUndo"));
  w->xToolbar_Action("add");
  // A press during a job is dropped, not kept for later; otherwise a byte would be added after the
  // save.
  EXPECT_FALSE(w->ToolbarActionPending());
  // Closing keeps the window while the save runs, without a question, and closes it once the
  // file is written.
  EXPECT_FALSE(w->CloseBRV(false));
  // The running save already carries the edits, so there is nothing left to ask about.
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_TRUE(w->IsBusy());
  release = true;
  WaitIdle(w);
  // The closed window is deleted here, so that the list below is checked after the object has
  // really gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Editors().isEmpty());
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_EQ(ReadFile(file), "kb");
  EXPECT_TRUE(exits.isEmpty()) << "a close is no quit";
}

TEST_F(DataEditorWindowTest, ACloseDuringASaveThatFailsOrIsStoppedKeepsTheWindow) {
  const QString file = folder + "/a.bin";
  // A save that fails says why and keeps the window with its edits.
  wndDataEditor* w = OpenEdited("a.bin", "ab", 0, "k");
  ASSERT_NE(w, nullptr);
  std::atomic<bool> release{false};
  DataEditorTestSeam::SetAfterStamp([&](const DataEditorRequest&) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  ASSERT_TRUE(w->SaveDocument(false, false, false));
  // The file changes while the save is under way. The save has to notice before it replaces
  // anything, which is why "changed outside" is still there at the end.
  WriteFile(file, "changed outside");
  EXPECT_FALSE(w->CloseBRV(false));
  release = true;
  WaitIdle(w);
  // The waiting close is given up when the save fails, since closing would throw away edits that
  // were not written.
  EXPECT_EQ(Editors().size(), 1);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages.at(0).startsWith("Could not save a.bin.")) << messages.at(0).toStdString();
  EXPECT_TRUE(w->HasChanges());
  EXPECT_TRUE(w->cnHex()->isEnabled());
  EXPECT_EQ(ReadFile(file), "changed outside");
  EXPECT_TRUE(w->ToolbarItemEnabled("save"));

  // Stop (the progress sheet's button) ends the save without a word and keeps the window; the
  // close asked before it does not come back by itself.
  const QString other = folder + "/b.bin";
  WriteFile(other, "ab");
  // The second save goes to another path, where no outside change stands in its way and Stop alone
  // decides the outcome.
  destination = other;
  release = false;
  messages.clear();
  ASSERT_TRUE(w->SaveDocument(true, false, false));
  EXPECT_FALSE(w->CloseBRV(false));
  // Stop is requested before the worker is released. In the other order the save could finish
  // first and overwrite b.bin.
  w->RequestStop();
  release = true;
  WaitIdle(w);
  EXPECT_EQ(Editors().size(), 1);
  // A stop was the user's own wish, so it brings no message, unlike the failure above.
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_EQ(ReadFile(other), "ab");
  EXPECT_TRUE(w->HasChanges());
}

// False from RequestQuit means two things in these tests: cancelled by the user, or put off until
// a save is done. Here it is the second, and the exit follows without another request.
TEST_F(DataEditorWindowTest, AQuitDuringASaveLetsItWriteAndThenQuits) {
  const QString file = folder + "/a.bin";
  wndDataEditor* w = OpenEdited("a.bin", "ab", 0, "k");
  ASSERT_NE(w, nullptr);
  std::atomic<bool> release{false};
  DataEditorTestSeam::SetAfterStamp([&](const DataEditorRequest&) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  ASSERT_TRUE(w->SaveDocument(false, false, false));
  QByteArray atExit;
  app->ExitEventLoop = [&](int code) {
    exits.append(code);
    atExit = ReadFile(file);
  };
  EXPECT_FALSE(app->RequestQuit());  // the save is not stopped: the quit waits for it
  EXPECT_TRUE(exits.isEmpty());
  release = true;
  QElapsedTimer clock;
  clock.start();
  while (exits.isEmpty() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(exits, QList<int>{0});
  // "kb" read inside the exit callback shows that the bytes were on disk before the App was told
  // to exit.
  EXPECT_EQ(atExit, "kb");
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_TRUE(messages.isEmpty());
}

// The load is held on its worker, so the window stays in the loading state while the second open
// arrives.
TEST_F(DataEditorWindowTest, ASecondOpenWhileLoadingBringsTheLoadingWindowAndAStoppedOpenClosesIt) {
  const QString file = folder + "/slow.bin";
  WriteFile(file, "slow");
  std::atomic<bool> release{false};
  DataEditorTestSeam::SetAfterStamp([&](const DataEditorRequest&) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  ASSERT_TRUE(app->OpenFile(file, nullptr));
  ASSERT_EQ(Editors().size(), 1);
  QPointer<wndDataEditor> w = Editors().first();
  Seams(w);
  EXPECT_TRUE(w->IsBusy());
  // Waits with events running, because the window is shown by a delayed event and a plain sleep
  // would not let it happen.
  QTest::qWait(800);
  EXPECT_TRUE(w->isVisible()) << "a slow load shows its window and progress after a moment";
  EXPECT_EQ(w->SourcePath(), file);  // the file being opened
  EXPECT_TRUE(app->OpenFile(file, nullptr));
  EXPECT_EQ(Editors().size(), 1);
  // As with a save, the stop comes before the release, so the load cannot complete first.
  w->RequestStop();
  release = true;
  WaitIdle(w);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // A stopped open closes its window because it has no document to show, whereas a stopped save
  // keeps its window.
  EXPECT_TRUE(Editors().isEmpty());
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(DataEditorWindowTest, SaveRefusesAFileChangedOutsideAndSaveAsOntoItWorks) {
  const QString file = folder + "/a.bin";
  wndDataEditor* w = OpenEdited("a.bin", "ab", 0, "m");
  ASSERT_NE(w, nullptr);
  // A missing file counts as changed too: Save must not quietly recreate a file that someone
  // removed.
  QFile::remove(file);
  ASSERT_TRUE(w->SaveDocument(false, false, false));
  WaitIdle(w);
  EXPECT_EQ(messages, QStringList{"Could not save a.bin.\n\nThe file changed on disk. Use Save As to save a separate copy."});
  EXPECT_TRUE(w->HasChanges());
  destination = file;  // the same path, picked in Save As
  // The destination was picked explicitly this time, so the state remembered from opening does not
  // block the write.
  ASSERT_TRUE(w->SaveDocument(true, false, false));
  WaitIdle(w);
  // Still the one message from the refused Save, so Save As added none.
  EXPECT_EQ(messages.size(), 1);
  EXPECT_EQ(ReadFile(file), "mb");
  EXPECT_FALSE(w->HasChanges());
  // The new baseline carries the next Save.
  Type(w, "n");
  ASSERT_TRUE(w->SaveDocument(false, false, false));
  WaitIdle(w);
  // Typing "m" moved the selection on to offset 1, so "n" replaced the "b". Save works again
  // because Save As recorded the file it had just written.
  EXPECT_EQ(ReadFile(file), "mn");
}

TEST_F(DataEditorWindowTest, TheMenuRefreshEnablesSaveAndTheGridsUndoAndRedo) {
  // Turns the four items off, lets the window refresh the menu and returns the ones it turned on.
  // Without the first step an item left on by an earlier call would count as well. The names come
  // back in the order of the list, so results can be compared directly.
  auto refresh = [](wndDataEditor* w) {
    QStringList enabled;
    for (const char* name : {"FileSave", "FileSaveAs", "EditUndo", "EditRedo"}) {
      QAction* item = MenuBarAccess::FindItem(QLatin1String(name));
      if (!item) continue;
      item->setEnabled(false);
    }
    w->Event_MenuBarSelected();
    for (const char* name : {"FileSave", "FileSaveAs", "EditUndo", "EditRedo"})
      if (QAction* item = MenuBarAccess::FindItem(QLatin1String(name)); item && item->isEnabled()) enabled << name;
    return enabled;
  };
  const QString file = folder + "/m.bin";
  WriteFile(file, "mm");
  wndDataEditor* w = OpenThroughShell(file);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(MenuBarAccess::FindItem("FileSave"), nullptr);
  // A file just loaded has no edits and no history, which leaves Save As alone.
  EXPECT_EQ(refresh(w), QStringList{"FileSaveAs"});
  w->cnHex()->SelectOffset(0, false);
  Type(w, "a");
  EXPECT_EQ(refresh(w), (QStringList{"FileSave", "FileSaveAs", "EditUndo"}));
  w->HandleMenuCommand("EditUndo");
  // Undo returns to the bytes on disk, so Save goes off again while Redo comes on.
  EXPECT_EQ(refresh(w), (QStringList{"FileSaveAs", "EditRedo"}));
  // An untitled document can always be saved.
  app->CreateDataDocument(false);
  wndDataEditor* fresh = nullptr;
  for (wndDataEditor* e : Editors())
    if (e->File().isEmpty()) fresh = e;
  ASSERT_NE(fresh, nullptr);
  // Save is on although nothing was typed, since the document has no file yet.
  EXPECT_EQ(refresh(fresh), (QStringList{"FileSave", "FileSaveAs"}));
}

TEST_F(DataEditorWindowTest, TheEditMenuOfTheFocusedGridFollowsItsHistoryAndOffersNoRowsToCopyOrSelect) {
  const QString file = folder + "/focus.bin";
  WriteFile(file, "mm");
  wndDataEditor* w = OpenThroughShell(file);
  ASSERT_NE(w, nullptr);
  // Focus is given only within the active window, so the window is made active before the grid
  // asks for it.
  QApplication::setActiveWindow(w);
  DesktopTableBRV* grid = w->cnHex()->lstHex();
  grid->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == grid; }, 1000));
  // Goes through the App's own menu refresh, so the result depends on which widget has the focus,
  // unlike a direct call to the window.
  const auto enabled = [&] {
    app->RefreshMenuBar();
    QStringList on;
    for (const char* name : {"EditUndo", "EditRedo", "EditCopy", "EditClear", "EditSelectAll"})
      if (MenuBarAccess::FindItem(QLatin1String(name))->isEnabled()) on << name;
    return on;
  };
  const auto choose = [&](const char* name) { return app->DispatchMenuCommand(MenuBarAccess::FindItem(QLatin1String(name))); };
  EXPECT_EQ(enabled(), QStringList{});
  w->cnHex()->SelectOffset(0, false);
  // Real key events reach the grid here, which also proves that it accepts typing while focused.
  QTest::keyClicks(grid, "x");
  ASSERT_EQ(w->cnHex()->Data(), "xm");
  EXPECT_EQ(enabled(), (QStringList{"EditUndo", "EditClear"}));
  ASSERT_TRUE(choose("EditUndo"));
  EXPECT_EQ(w->cnHex()->Data(), "mm");
  EXPECT_FALSE(w->isWindowModified());
  // Delete stays on after the undo because it depends on the current byte, not on the history.
  EXPECT_EQ(enabled(), (QStringList{"EditRedo", "EditClear"}));
  ASSERT_TRUE(choose("EditRedo"));
  EXPECT_EQ(w->cnHex()->Data(), "xm");
  // Edit > Delete takes the current byte, as the Delete key does; at the append position it is off.
  w->cnHex()->SelectOffset(0, false);
  ASSERT_TRUE(choose("EditClear"));
  EXPECT_EQ(w->cnHex()->Data(), "m");
  // One byte is left, so offset 1 lies just behind it and there is nothing to delete.
  w->cnHex()->SelectOffset(1, false);
  EXPECT_FALSE(enabled().contains("EditClear"));
  // A save disables the grid while it runs; the keys go to the grid again afterwards.
  ASSERT_TRUE(w->SaveDocument(false, false, false));
  WaitIdle(w);
  ASSERT_EQ(ReadFile(file), "m");
  // Qt takes the focus from a widget that is disabled, so the window has to hand it back when the
  // save ends.
  EXPECT_EQ(QApplication::focusWidget(), grid);
  w->cnHex()->SelectOffset(0, false);
  QTest::keyClicks(grid, "y");
  EXPECT_EQ(w->cnHex()->Data(), "y");
  // Select All would highlight rows that Delete and typing never act on: the grid offers none.
  choose("EditSelectAll");
  EXPECT_LE(grid->SelectedRowCount(), 1);
}

// QByteArray shares its buffer between copies and allocates a new one when a shared copy is
// written to. An unchanged address after an overwrite therefore shows that nobody else held the
// bytes; constData itself never causes a copy.
TEST_F(DataEditorWindowTest, AfterASaveTheGridOwnsItsBytesAloneSoAnOverwriteCopiesNothing) {
  const QString file = folder + "/own.bin";
  WriteFile(file, "abcdef");
  wndDataEditor* w = OpenThroughShell(file);
  ASSERT_NE(w, nullptr);
  const char* opened = w->cnHex()->Data().constData();
  w->cnHex()->SelectOffset(0, false);
  Type(w, "x");
  EXPECT_EQ(w->cnHex()->Data().constData(), opened);  // the open's bytes were handed over, not kept
  ASSERT_TRUE(w->SaveDocument(false, false, false));
  WaitIdle(w);
  ASSERT_EQ(ReadFile(file), "xbcdef");
  // Neither the request nor the worker's result may still share the buffer: the next overwrite
  // would then copy the whole buffer on the main thread.
  const char* before = w->cnHex()->Data().constData();
  // Offset 1 is a byte not yet touched, so this is a real write into the buffer: "xbcdef" becomes
  // "xycdef".
  w->cnHex()->SelectOffset(1, false);
  Type(w, "y");
  EXPECT_EQ(w->cnHex()->Data().constData(), before);
  EXPECT_EQ(w->cnHex()->Data(), "xycdef");
}

// The save dialog runs its own event loop; a job started from there keeps the window, and the
// save that asked waits for no second job.
TEST_F(DataEditorWindowTest, ASaveAsWhoseDialogSawAnOpenStartStartsNothing) {
  const QString other = folder + "/other.bin";
  WriteFile(other, "xyz");
  QPointer<wndDataEditor> w = OpenEdited("a.bin", "ab", 0, "k");
  ASSERT_NE(w, nullptr);
  const QString chosen = folder + "/chosen.bin";
  // Stands in for a dialog during which an open begins. It still returns a path, so the save has
  // to look again whether the window is busy after the dialog closes.
  w->SaveDestinationChooser = [&](const QString&) {
    EXPECT_TRUE(w->LoadFile(other, nullptr));
    return chosen;
  };
  EXPECT_FALSE(w->SaveDocument(true, false, false));
  EXPECT_TRUE(w->IsBusy());
  WaitIdle(w);
  ASSERT_NE(w, nullptr);
  // Nothing was written to the chosen path, and the window ends up with the bytes of the file
  // opened meanwhile.
  EXPECT_EQ(ReadFile(chosen), "<missing>");
  EXPECT_EQ(w->cnHex()->Data(), "xyz");
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

// Plain Save on a document without a file asks for a place as Save As does, so an empty path
// cancels it and a real one names the document from then on.
TEST_F(DataEditorWindowTest, AnUntitledDocumentSavesWhereTheUserSays) {
  app->CreateDataDocument(false);
  wndDataEditor* w = Editors().first();
  Seams(w);
  Type(w, "A");
  destination.clear();
  EXPECT_FALSE(w->SaveDocument(false, false, false));  // cancelled dialog
  destination = folder + "/new.bin";
  ASSERT_TRUE(w->SaveDocument(false, false, false));
  WaitIdle(w);
  EXPECT_EQ(ReadFile(destination), "A");
  EXPECT_EQ(w->DocumentTitle(), "new.bin");
  EXPECT_FALSE(w->isWindowModified());
}

}  // namespace

// Save As proposes the document's own folder; a new document, the shared default.
TEST_F(DataEditorWindowTest, SaveAsProposesTheDocumentsFolder) {
  QString proposed;
  // Runs in place of the file dialog, notes the folder it would start in and rejects it, so
  // SaveDocument returns false and nothing is written.
  FolderItemExtension::SetDialogRunner([&](QFileDialog& dialog) {
    proposed = dialog.directory().absolutePath();
    return int(QDialog::Rejected);
  });
  wndDataEditor* w = OpenEdited("a.bin", QByteArray("\x01\x02", 2), 0, "F");
  ASSERT_TRUE(w);
  // OpenEdited set a chooser that bypasses the file dialog. Without it the window builds the real
  // dialog, which then reaches the runner.
  w->SaveDestinationChooser = nullptr;
  EXPECT_FALSE(w->SaveDocument(true, false, false));
  EXPECT_EQ(proposed, folder);

  app->CreateDataDocument(false);
  wndDataEditor* fresh = nullptr;
  for (wndDataEditor* e : Editors())
    if (e->SourcePath().isEmpty()) fresh = e;
  ASSERT_TRUE(fresh);
  // Cleared so that the folder from the first dialog cannot pass for the answer of the second.
  proposed.clear();
  EXPECT_FALSE(fresh->SaveDocument(true, false, false));
  // The runner refers to a local variable and is static, so it is removed before the test ends.
  FolderItemExtension::SetDialogRunner({});
  EXPECT_EQ(proposed, FolderItemExtension::DefaultSaveFolder());
}

// At the default size the hex grid's status line and page buttons lie inside the window below
// its toolbar and menu bar, and the status shows its whole text on the last page.
TEST_F(DataEditorWindowTest, TheStatusLineAndPageButtonsShowAtTheDefaultSize) {
  const QString file = folder + "/pages.bin";
  // Three full pages and 5 bytes make a fourth page; the last byte is at 3 * kPageSize + 4, which
  // is the offset selected below.
  WriteFile(file, QByteArray(int(3 * ctnHexEditorBRV::kPageSize + 5), '\x5A'));
  wndDataEditor* w = OpenThroughShell(file);
  ASSERT_NE(w, nullptr);
  w->cnHex()->SelectOffset(3 * ctnHexEditorBRV::kPageSize + 4, false);
  QCoreApplication::processEvents();
  EXPECT_EQ(w->size(), QSize(800, 506));
  EXPECT_TRUE(w->cnHex()->btnPrev()->isVisibleTo(w));
  // An empty result means that no control is cut off; otherwise the text in the failure says what
  // was found.
  EXPECT_EQ(WindowFitCheck::ControlsCutOff(w), "");
  EXPECT_TRUE(WindowFitCheck::ShowsWholeText(w->cnHex()->lblStatus())) << w->cnHex()->lblStatus()->text().toStdString();
}

// The status's note about a character the grid cannot type is longer than the status line at
// the default and the minimum size: it is shortened at its end, never cut at the edge, and its
// tooltip and accessible name hold it whole.
TEST_F(DataEditorWindowTest, TheUntypedCharacterNoteIsShortenedWithTheWholeNoteInItsTooltip) {
  const QString file = folder + "/note.bin";
  WriteFile(file, QByteArray("mm"));
  wndDataEditor* w = OpenThroughShell(file);
  ASSERT_NE(w, nullptr);
  DesktopTableBRV* grid = w->cnHex()->lstHex();
  w->cnHex()->SelectOffset(0, false);
  grid->setFocus();
  // Sends the euro sign as text with no known key. It has no place in the grid, so the bytes stay
  // "mm" and the status explains why.
  QTest::sendKeyEvent(QTest::Click, grid, Qt::Key_unknown, QString(QChar(0x20AC)), Qt::NoModifier);
  EXPECT_EQ(w->cnHex()->Data(), "mm");
  auto* status = qobject_cast<StatusLabel*>(w->cnHex()->lblStatus());
  ASSERT_NE(status, nullptr);
  const QString note = ctnHexEditorBRV::kUntypedCharacterNote.arg(QChar(0x20AC));
  ASSERT_TRUE(status->text().endsWith(note)) << status->text().toStdString();
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(status);
  ASSERT_NE(face, nullptr);
  for (const QSize size : {QSize(800, 506), w->minimumSize()}) {
    SCOPED_TRACE(size.width());
    w->resize(size);
    QCoreApplication::processEvents();
    // The layout may refuse a size; then the checks below would measure something other than
    // intended.
    ASSERT_EQ(w->size(), size);
    EXPECT_EQ(WindowFitCheck::ControlsCutOff(w), "");
    const QFontMetrics metrics(status->font());
    // Guards the test itself: if the note fitted, there would be no shortening and the following
    // checks would prove nothing.
    ASSERT_GT(metrics.horizontalAdvance(status->text()), status->contentsRect().width()) << "the note does not fit";
    const QStringList shown = status->ShownLines();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_LE(metrics.horizontalAdvance(shown.first()), status->contentsRect().width());
    EXPECT_TRUE(shown.first().endsWith(QChar(0x2026))) << shown.first().toStdString();
    // Dropping the final ellipsis must leave the beginning of the full text, so the cut was made
    // at the end and not in the middle.
    EXPECT_TRUE(status->text().startsWith(shown.first().chopped(1)));
    EXPECT_EQ(status->EffectiveToolTip(), status->text());
    EXPECT_EQ(face->text(QAccessible::Name), status->text());
  }
}
