// The quit path through real JSON windows: the application asks each edited window, front to
// back, and only App::RequestQuit ends the loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPlainTextEdit>
#include <QTest>

#include "app/App.h"
#include "controls/SegmentedButtonBRV.h"
#include "controls/table/DesktopTableBRV.h"
#include "core/Dictionary.h"
#include "core/DocumentRegistry.h"
#include "core/RuntimeException.h"
#include "files/ui/FolderItemExtensionUI.h"

#include <QFileDialog>
#include "prefs/CorePreferences.h"
#include "windows/MenuBarAccess.h"

#include <QAction>
#include <QClipboard>
#include "app/JSONViewerShell.h"
#include "json/ui/wndJSONViewer.h"
#include "common/TestEnvironment.h"

namespace {

// The two texts differ only by the "drop" member and the comma before it; indentation and the last
// newline are alike. Comparing a file byte for byte with them therefore tells whether a save took
// place and whether it left the rest of the document alone.
const QByteArray kOriginal = "{\n  \"keep\": 1,\n  \"drop\": 2\n}\n";
const QByteArray kEdited = "{\n  \"keep\": 1\n}\n";

// A file that cannot be opened reads as empty. Both expected texts are non-empty, so a missing or
// unreadable file fails a comparison instead of passing it.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Looks at the listed rows only, top to bottom, and compares the name column (column 0). The first
// match wins when a name repeats, and a child under a closed row is not found. A result of -1
// means no such row.
int RowNamed(DesktopTableBRV* table, const QString& name) {
  for (int row = 0; row < table->RowCount(); ++row)
    if (table->CellTextAt(row, 0) == name) return row;
  return -1;
}

// Loading, selecting, editing and saving finish through the event loop, so the wait has to run it
// rather than sleep. It gives false when the window is still busy after ten seconds.
bool WaitIdle(wndJSONViewer* window) { return QTest::qWaitFor([&] { return !window->IsBusy(); }, 10000); }

// Holds a complete App for each test, with the end of the event loop replaced by a recorder, so a
// quit can be observed without ending the test process. The recorded lists belong to the fixture
// and grow until a test clears them.
class JSONQuit : public ::testing::Test {
 protected:
  void SetUp() override {
    CorePreferences::ResetForTesting();
    CorePreferences::Load();
    app = std::make_unique<App>();
    app->InstallMenus();
    JSONViewerShell::Install();
    // What the loop would see when it ends: the bytes on disk at that moment.
    app->ExitEventLoop = [this](int code) {
      exits.append(code);
      // Adds one entry for each path noted so far, in the order the files were made. With one file
      // and one exit the list has exactly one element, so comparing it with a one-element list
      // also catches a loop that was ended twice.
      for (const QString& path : paths) bytesAtExit.append(ReadAll(path));
    };
    app->AskStopTasks = [this] {
      // The answer is always 0; what matters is the count, which shows whether a quit took a
      // running save for a task the user should be asked about.
      ++stopQuestions;
      return 0;
    };
  }
  // Closes the windows while the application still exists, then drops the application. Some tests
  // also call it by hand, between cases, so it has to work with any number of windows left open.
  void TearDown() override {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* window = qobject_cast<wndJSONViewer*>(widget)) {
        // A test's own answer may refer to its local variables, which are gone by the time the
        // framework calls this. Putting in a plain Don't Save avoids using them and lets an edited
        // window close without a save.
        window->CloseSaveQuestion = [](const QString&) { return -1; };
        // The work is stopped and awaited before the close, because closing a busy window may
        // raise a question or be refused.
        window->RequestStop();
        WaitIdle(window);
        window->CloseBRV();
      }
    }
    QTest::qWait(20);
    app.reset();
    // These hooks are static and outlive the application object, so they are cleared to keep the
    // next open from calling into one that is gone.
    CommandOpenJSONFile::SetQuitPendingQuery(nullptr);
    CommandOpenJSONFile::SetRememberFile(nullptr);
  }

  // Opens the file and waits for its window to be idle; null when it does not open.
  wndJSONViewer* Open(const QString& path) {
    if (!CommandOpenJSONFile::OpenJSONFile(path, false, nullptr)) return nullptr;
    // The open gives back only success or failure, so the window is looked up by its source path.
    // The match is on the exact string, so the path must be spelled as it was passed to the open.
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* w = qobject_cast<wndJSONViewer*>(widget); w && w->SourceFile() == path) return WaitIdle(w) ? w : nullptr;
    return nullptr;
  }

  // Opens a new file and removes its "drop" member, so the window holds an unsaved edit.
  wndJSONViewer* OpenEdited(const QString& name) {
    // A scratch folder is requested for each file, which keeps files of the same name in different
    // cases apart.
    const QString path = QDir(TestEnvironment::NewScratchFolder()).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(kOriginal);
    file.close();
    // Noted before the open, so the exit recorder reads this file whatever happens to its window
    // later.
    paths.append(path);
    wndJSONViewer* window = Open(path);
    if (!window) return nullptr;
    window->RemovalQuestion = [] { return true; };
    // The edit works on the selected row. Selecting also prepares that row's value, so the window
    // must be idle again before the edit begins.
    window->Rows().SelectRow(RowNamed(window->lstJSON(), QStringLiteral("drop")));
    WaitIdle(window);
    window->BeginTreeEdit(ContentWork::TreeEditAction::Remove);
    WaitIdle(window);
    // The modified mark is the proof that the removal went through. The window then holds what
    // kEdited spells while the disk still holds kOriginal; callers assert on the null returned
    // otherwise.
    return window->isWindowModified() ? window : nullptr;
  }

  std::unique_ptr<App> app;
  QStringList paths;
  QList<int> exits;
  QList<QByteArray> bytesAtExit;
  int stopQuestions = 0;
};

}  // namespace

// Runs the whole quit once for each answer. For "save" the trace is: the question returns 1, a
// worker writes kEdited, the quit goes on and the recorder notes exit code 0 with kEdited already
// on disk. For "dont-save" the recorder finds kOriginal, and for "cancel" it is never called.
TEST_F(JSONQuit, AnEditedWindowRegistersAndEachAnswerIsHonoured) {
  struct Case {
    const char* name;
    int answer;  // 1 Save, -1 Don't Save, 0 Cancel
    bool quits;
    QByteArray bytesAtExit;
  };
  const Case cases[] = {{"cancel", 0, false, {}}, {"dont-save", -1, true, kOriginal}, {"save", 1, true, kEdited}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once, so the first pass discards that application and
    // each case starts with its own. The lists are cleared by hand because they survive TearDown;
    // a path left over would add a second entry to bytesAtExit.
    TearDown();
    paths.clear();
    exits.clear();
    bytesAtExit.clear();
    SetUp();
    // A closed window may be deleted while the test still looks at it. The QPointer turns null
    // then, where a plain pointer would dangle.
    QPointer<wndJSONViewer> window = OpenEdited(QString::fromLatin1(c.name) + QStringLiteral(".json"));
    ASSERT_TRUE(window);
    EXPECT_TRUE(DocumentRegistry::Contains(window.data()));
    int asked = 0;
    window->CloseSaveQuestion = [&](const QString& name) {
      ++asked;
      EXPECT_EQ(name, QString::fromLatin1(c.name) + QStringLiteral(".json"));
      return c.answer;
    };
    app->RequestQuit();
    // A save runs on a worker: the quit resumes once it has written the file.
    (void)QTest::qWaitFor([&] { return !exits.isEmpty(); }, c.quits ? 10000 : 200);
    // Exactly one question is allowed: a quit that resumes after the save must not ask about the
    // same window again.
    EXPECT_EQ(asked, 1);
    if (!c.quits) {
      EXPECT_TRUE(exits.isEmpty());
      ASSERT_TRUE(window);
      EXPECT_TRUE(window->isVisible());
      EXPECT_TRUE(window->isWindowModified()) << "the edit stays";
      EXPECT_TRUE(DocumentRegistry::Contains(window.data()));
      // A cancel has to clear the pending quit too, otherwise the application would still count as
      // quitting although its window stayed.
      EXPECT_FALSE(app->IsQuitPending());
      EXPECT_EQ(ReadAll(paths.first()), kOriginal);
      continue;
    }
    ASSERT_EQ(exits, QList<int>{0});
    EXPECT_EQ(bytesAtExit, QList<QByteArray>{c.bytesAtExit}) << "the file is final before the loop ends";
    // Either state means closed: the object may already be deleted, or be hidden and still waiting
    // for its deletion.
    EXPECT_TRUE(window.isNull() || !window->isVisible());
    EXPECT_TRUE(DocumentRegistry::Snapshot().isEmpty());
  }
}

// In "cancel-front" the first answer is 0, so back.json is never asked about and both windows
// stay. In "cancel-back" the front window answers -1 and closes before the back one cancels; the
// quit is dropped, but the window already closed does not come back.
TEST_F(JSONQuit, TwoWindowsAreAskedFrontToBackAndTheFirstCancelStops) {
  struct Case {
    const char* name;
    int frontAnswer, backAnswer;
    QStringList asked;
    bool frontCloses;
  };
  const Case cases[] = {{"cancel-front", 0, -1, {"front.json"}, false},
                        {"cancel-back", -1, 0, {"front.json", "back.json"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    paths.clear();
    exits.clear();
    SetUp();
    QPointer<wndJSONViewer> back = OpenEdited(QStringLiteral("back.json"));
    QPointer<wndJSONViewer> front = OpenEdited(QStringLiteral("front.json"));
    ASSERT_TRUE(back && front);
    // Activating a window moves it to the front of the order the quit walks.
    back->activateWindow();
    // Activation is reported by the window system later, so each step is awaited. Without the
    // waits both requests could settle in either order and the expected order of questions would
    // be a matter of chance.
    ASSERT_TRUE(QTest::qWaitForWindowActive(back));
    front->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(front));
    // Checks the precondition of the test, that the quit will start with the front window. The
    // cast gives the address of the window's ClosableDocument part, which is what the registry
    // lists.
    ASSERT_EQ(DocumentRegistry::Snapshot().first(), static_cast<ClosableDocument*>(front.data()));
    QStringList asked;
    front->CloseSaveQuestion = [&](const QString& name) {
      asked << name;
      return c.frontAnswer;
    };
    back->CloseSaveQuestion = [&](const QString& name) {
      asked << name;
      return c.backAnswer;
    };
    EXPECT_FALSE(app->RequestQuit());
    // Leaves time for an exit that comes late, so the empty list below means no quit and not just
    // no quit yet.
    QTest::qWait(50);
    EXPECT_EQ(asked, c.asked);
    EXPECT_TRUE(exits.isEmpty());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isVisible());
    EXPECT_TRUE(back->isWindowModified());
    EXPECT_EQ(front.isNull() || !front->isVisible(), c.frontCloses);
  }
}

TEST_F(JSONQuit, AQuitDuringARunningSaveWaitsForItAndAsksNothing) {
  QPointer<wndJSONViewer> window = OpenEdited(QStringLiteral("saving.json"));
  ASSERT_TRUE(window);
  int asked = 0;
  // The answer would be Cancel, so a question asked by mistake would show twice: in the count and
  // in an exit that never comes.
  window->CloseSaveQuestion = [&](const QString&) {
    ++asked;
    return 0;
  };
  // The command starts the save and returns. No events are run between here and the quit request,
  // so the window cannot take the result in between and the request surely meets a running save.
  ASSERT_TRUE(window->HandleMenuCommand(QStringLiteral("FileSave")));
  ASSERT_TRUE(window->IsSaving()) << "the save result is taken by the window's timer, so it is still running";
  EXPECT_FALSE(app->RequestQuit()) << "the window refuses while its save runs";
  EXPECT_TRUE(window->isVisible());
  // Nobody asks to quit a second time: the refused request stays pending and goes on by itself
  // when the save has ended.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !exits.isEmpty(); }, 10000));
  EXPECT_EQ(exits, QList<int>{0});
  EXPECT_EQ(bytesAtExit, QList<QByteArray>{kEdited});
  EXPECT_EQ(asked, 0) << "the saved document has nothing left to ask about";
  EXPECT_EQ(stopQuestions, 0) << "a save is not a task to stop";
}

// The user chose Save, so losing the edit by quitting after a failed save would go against the
// answer. The quit must be given up, with the window, its edit and the foreign file contents all
// left as they are.
TEST_F(JSONQuit, AFailedSaveDropsTheQuitAndKeepsTheEdit) {
  QPointer<wndJSONViewer> window = OpenEdited(QStringLiteral("locked.json"));
  ASSERT_TRUE(window);
  QStringList messages;
  window->MessageShower = [&](const QString& text) { messages << text; };
  window->CloseSaveQuestion = [](const QString&) { return 1; };
  // Another program changed the file since it was opened: the in-place save refuses.
  const QByteArray outside = "[\"changed elsewhere\"]\n";
  {
    // The block closes the file before the quit begins, so the new contents are on disk when the
    // save compares them.
    QFile file(paths.first());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(outside);
  }
  // False means not yet here, as the save is still to run; its failure arrives later as a message,
  // which is what the next wait looks for.
  EXPECT_FALSE(app->RequestQuit());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 10000));
  QTest::qWait(50);
  EXPECT_TRUE(exits.isEmpty());
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isWindowModified());
  EXPECT_EQ(ReadAll(paths.first()), outside);
}

TEST_F(JSONQuit, QuitWithoutSavingClosesEditedWindowsWithoutAQuestion) {
  QPointer<wndJSONViewer> window = OpenEdited(QStringLiteral("forced.json"));
  ASSERT_TRUE(window);
  int asked = 0;
  // Counts a question and answers Cancel, so a question would also stop the quit.
  window->CloseSaveQuestion = [&](const QString&) { return ++asked, 0; };
  app->QuitWithoutSaving = true;
  // Nothing has to be saved or asked, so the request succeeds at once; the exit is checked right
  // after it without running the event loop.
  EXPECT_TRUE(app->RequestQuit());
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(exits, QList<int>{0});
  EXPECT_EQ(bytesAtExit, QList<QByteArray>{kOriginal});
}

// No quit is requested here. The application has to notice by itself that its last window has
// closed, and it must not do so while the document is still open.
TEST_F(JSONQuit, ClosingTheLastWindowQuitsThroughTheApplication) {
  app->DispatchStartupDocuments();  // nothing opened: the welcome window shows
  QPointer<wndJSONViewer> window = OpenEdited(QStringLiteral("last.json"));
  ASSERT_TRUE(window);
  // The widgets come as a list of their own, so closing some of them during the walk does not
  // disturb it. This closes the welcome window and any other visible one except the document.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget != window && widget->isWindow() && widget->isVisible()) widget->close();
  QTest::qWait(20);
  EXPECT_TRUE(exits.isEmpty()) << "a document window is still open";
  window->CloseSaveQuestion = [](const QString&) { return -1; };
  window->CloseBRV();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !exits.isEmpty(); }, 2000));
  EXPECT_EQ(exits, QList<int>{0});
  EXPECT_EQ(bytesAtExit, QList<QByteArray>{kOriginal});
}

// The Edit menu in a JSON window: Copy and Select All belong to the focused tree, and nothing
// that does not act there is enabled. Copy of one row is its value, whole; of several rows their
// cells.
TEST_F(JSONQuit, CopyAndSelectAllFromTheTreeThroughTheMenuShortcuts) {
  wndJSONViewer* window = Open(QStringLiteral(NORVALK_FIXTURES "/json/small.json"));
  ASSERT_TRUE(window);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  DesktopTableBRV* tree = window->lstJSON();
  tree->setFocus();
  // Copy and Select All go to the focused widget, so the keys below mean nothing until the tree
  // has the focus.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == tree; }, 1000));
  const int tags = RowNamed(tree, QStringLiteral("tags"));
  ASSERT_GE(tags, 0);
  window->Rows().SelectRow(tags);
  ASSERT_TRUE(WaitIdle(window));

  // The items' enabled state is worked out on a refresh, so it is refreshed after focus and
  // selection are in place and before the items are looked at.
  app->RefreshMenuBar();
  EXPECT_FALSE(MenuBarAccess::FindItem(QStringLiteral("EditUndo"))->isEnabled()) << "the window has no undo";
  EXPECT_FALSE(MenuBarAccess::FindItem(QStringLiteral("EditPaste"))->isEnabled());
  EXPECT_TRUE(MenuBarAccess::FindItem(QStringLiteral("EditCopy"))->isEnabled());

  // A known text goes on the clipboard first, so a copy that does nothing cannot pass on what an
  // earlier copy left there.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("[\n  \"a\",\n  \"b\"\n]"));

  QTest::keyClick(tree, Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(tree->SelectedRowCount(), tree->RowCount());
  QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
  // Each selected row gives one line with its cells parted by tabs. A container's cell holds a
  // short mark such as "[array]" instead of its text, so the line count equals the row count.
  const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), tree->RowCount());
  EXPECT_EQ(lines.first(), QStringLiteral("#root\tDictionary\t3 entries\t{dictionary}"));
  EXPECT_TRUE(lines.contains(QStringLiteral("tags\tArray\t2 items\t[array]")));
}

// A value longer than its row shows goes on the clipboard whole, by the key and by the menu
// item alike: the row's cells hold only its size and a cut preview.
TEST_F(JSONQuit, CopyOfALongValueIsTheWholeValueByKeyAndMenu) {
  const QString text(5003, QLatin1Char('x'));
  // Thirty digits exceed both a 64-bit integer and the precision of a double, so the copy can
  // match only if it comes from the number's text and not from a converted value.
  const QString digits = QStringLiteral("123456789012345678901234567890");
  const QString path = QDir(TestEnvironment::NewScratchFolder()).filePath(QStringLiteral("long.json"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{\"long\": \"" + text.toUtf8() + "\", \"huge\": " + digits.toUtf8() + "}");
  file.close();
  wndJSONViewer* window = Open(path);
  ASSERT_TRUE(window);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  DesktopTableBRV* tree = window->lstJSON();
  tree->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == tree; }, 1000));
  const struct {
    const char* row;
    QString value;
    bool menu;
  } cases[] = {{"long", text, false}, {"huge", digits, false}, {"long", text, true}};
  for (const auto& c : cases) {
    window->Rows().SelectRow(RowNamed(tree, QString::fromUtf8(c.row)));
    ASSERT_TRUE(WaitIdle(window));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    if (c.menu) {
      // The menu item is refreshed after the selection has settled, since a disabled action would
      // ignore the trigger.
      app->RefreshMenuBar();
      QAction* copy = MenuBarAccess::FindItem(QStringLiteral("EditCopy"));
      ASSERT_TRUE(copy && copy->isEnabled());
      copy->trigger();
    } else {
      QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
    }
    ASSERT_TRUE(WaitIdle(window));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c.value) << c.row << " menu " << c.menu;
  }
}

// The +, Edit and − buttons answer a click at every size the window allows, and the tree shows
// its Value column whole.
TEST_F(JSONQuit, TheTreeButtonsTakeClicksAtEverySize) {
  wndJSONViewer* window = Open(QStringLiteral(NORVALK_FIXTURES "/json/small.json"));
  ASSERT_TRUE(window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  DesktopTableBRV* tree = window->lstJSON();
  window->Rows().SelectRow(RowNamed(tree, QStringLiteral("name")));
  ASSERT_TRUE(WaitIdle(window));
  SegmentedButtonBRV* buttons = window->TreeActions();
  ASSERT_EQ(buttons->SegmentCount(), 3);
  QStringList pressed;
  QObject::connect(buttons, &SegmentedButtonBRV::AddPressed, [&] { pressed << QStringLiteral("add"); });
  QObject::connect(buttons, &SegmentedButtonBRV::EditPressed, [&] { pressed << QStringLiteral("edit"); });
  QObject::connect(buttons, &SegmentedButtonBRV::RemovePressed, [&] { pressed << QStringLiteral("remove"); });
  // The answers to what the buttons start: nothing is changed.
  window->ChildKindChooser = [](bool) { return std::optional<QString>(); };
  window->FieldsPrompt = [](const QString&, const QString&, const QString&, const QString&, const QString&,
                            const QString&, const QString&) { return std::optional<PromptFields>(); };
  window->RemovalQuestion = [] { return false; };

  // Every column, Value too, ends inside the tree at the size the window opens with.
  const int valueRight = tree->columnViewportPosition(3) + tree->columnWidth(3);
  EXPECT_LE(valueRight, tree->viewport()->width());

  const QSize initial = window->size();
  // Goes from the opening size to the smallest and to a large one, then back, so a layout that
  // does not recover from a resize is caught as well.
  for (const QSize size : {initial, window->minimumSize(), QSize(1200, 700), initial}) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
    window->resize(size);
    QTest::qWait(30);
    ASSERT_GE(buttons->width(), buttons->sizeHint().width()) << "the buttons keep their whole width";
    pressed.clear();
    QWidget* area = window->centralWidget();
    for (int segment = 0; segment < 3; ++segment) {
      // The middle of each third of the control: at a width of 90 the three points lie at 15, 45
      // and 75.
      const QPoint local(buttons->width() * (2 * segment + 1) / 6, buttons->height() / 2);
      const QPoint inArea = buttons->mapTo(area, local);
      QWidget* hit = area->childAt(inArea);
      // A simulated click is delivered to the widget it is given, even one hidden behind another.
      // Asking the area which child lies at the point shows what a real click would reach.
      ASSERT_EQ(hit, buttons) << "segment " << segment << " is covered by "
                              << (hit ? qPrintable(hit->objectName()) : "nothing");
      QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, local);
    }
    EXPECT_EQ(pressed, (QStringList{"add", "edit", "remove"}));
  }
}

// An exception in a table or button event stops at the window: the loop goes on, and a failed
// tree edit says why.
TEST_F(JSONQuit, ExceptionsFromTableAndButtonEventsStayInTheWindow) {
  wndJSONViewer* window = Open(QStringLiteral(NORVALK_FIXTURES "/json/small.json"));
  ASSERT_TRUE(window);
  DesktopTableBRV* tree = window->lstJSON();
  QStringList messages;
  window->MessageShower = [&](const QString& text) { messages << text; };

  // The window's own handler is kept, because the edit further down needs a selection that is
  // handled normally.
  const auto selection = window->Rows().SelectionChanged;
  window->Rows().SelectionChanged = [] { throw RuntimeException(QStringLiteral("selection failed")); };
  EXPECT_NO_THROW(tree->SetSelectedRowIndex(RowNamed(tree, QStringLiteral("name"))));
  // The second failure is a plain standard exception, raised through a key event, so both kinds of
  // exception and both ways into the table are covered.
  window->Rows().SelectionChanged = [] { throw std::runtime_error("plain failure"); };
  EXPECT_NO_THROW(QTest::keyClick(tree, Qt::Key_Down));
  window->Rows().SelectionChanged = selection;
  window->Rows().SelectRow(RowNamed(tree, QStringLiteral("name")));
  ASSERT_TRUE(WaitIdle(window));

  window->FieldsPrompt = [](const QString&, const QString&, const QString&, const QString&, const QString&,
                            const QString&, const QString&) -> std::optional<PromptFields> {
    throw RuntimeException(QStringLiteral("The prompt could not open."));
  };
  EXPECT_NO_THROW(window->TreeActions()->PressEdit());
  // The single entry also shows that the two failed selections sent no message of their own
  // through this callback.
  EXPECT_EQ(messages, QStringList{QStringLiteral("The tree could not be changed.\n\nThe prompt could not open.")});
  EXPECT_FALSE(window->IsBusy()) << "the prompt's busy mark is cleared";
}

// Selecting the second of two members of one name shows that member and its children.
TEST_F(JSONQuit, TheSecondOfTwoMembersOfOneNameShowsItself) {
  const QString path = QDir(TestEnvironment::NewScratchFolder()).filePath(QStringLiteral("dup.json"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{\"a\": \"first\", \"a\": {\"inner\": \"second\"}}");
  file.close();
  wndJSONViewer* window = Open(path);
  ASSERT_TRUE(window);
  DesktopTableBRV* tree = window->lstJSON();
  // The rows are the root, the text member and the object member. Both members have the same path,
  // so only their position among equal names can tell them apart.
  ASSERT_EQ(tree->RowCount(), 3);
  ASSERT_EQ(tree->CellTextAt(2, 0), QStringLiteral("a"));
  window->Rows().SelectRow(2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->txtContent()->toPlainText().contains(QStringLiteral("inner")); }, 5000))
      << window->txtContent()->toPlainText().toStdString();
  // Opening row 2 has to list the object's child below it. Had the first member been looked up
  // instead, there would be no child to add.
  tree->SetRowExpandedAt(2, true);
  ASSERT_TRUE(WaitIdle(window));
  ASSERT_EQ(tree->RowCount(), 4);
  EXPECT_EQ(tree->CellTextAt(3, 0), QStringLiteral("inner"));
  window->Rows().SelectRow(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->txtContent()->toPlainText() == QStringLiteral("first"); }, 5000))
      << window->txtContent()->toPlainText().toStdString();
}

// The window asks "Replace …?" itself after the dialog, so the dialog must not ask first; it
// starts in the document's own folder.
TEST_F(JSONQuit, TheSaveDialogLeavesTheReplaceQuestionToTheWindow) {
  wndJSONViewer* window = Open(QStringLiteral(NORVALK_FIXTURES "/json/small.json"));
  ASSERT_TRUE(window);
  bool asked = false, confirms = true;
  QString proposed;
  FolderItemExtension::SetDialogRunner([&](QFileDialog& dialog) {
    asked = true;
    confirms = !dialog.testOption(QFileDialog::DontConfirmOverwrite);
    proposed = dialog.directory().absolutePath();
    // Rejected acts as a dialog that was cancelled, so no destination comes back and nothing is
    // written.
    return int(QDialog::Rejected);
  });
  EXPECT_FALSE(window->AskSaveDestination(QStringLiteral("Save JSON Document"), QStringLiteral("small.json")).has_value());
  // The runner is shared by the process and refers to this test's variables, so it is taken out
  // before they go.
  FolderItemExtension::SetDialogRunner({});
  EXPECT_TRUE(asked);
  EXPECT_FALSE(confirms);
  EXPECT_EQ(proposed, QStringLiteral(NORVALK_FIXTURES "/json"));
}

// No remember hook is put in by the test, so the files pass through the one the application itself
// connects. The name at the head of the list is followed through an open, a second open and a
// save.
TEST_F(JSONQuit, WithNoStandInTheWindowsPutTheirFilesAtTheHeadOfTheApplicationsRecentFiles) {
  const auto head = [this] {
    return app->RecentFiles.IsEmpty() ? QString() : app->RecentFiles.Entries().first().Value(QStringLiteral("name")).toString();
  };
  QPointer<wndJSONViewer> first = OpenEdited(QStringLiteral("first.json"));
  ASSERT_TRUE(first);
  EXPECT_EQ(head(), QStringLiteral("first.json")) << "an open is remembered";
  const QString second = QDir(TestEnvironment::NewScratchFolder()).filePath(QStringLiteral("second.json"));
  QFile file(second);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(kOriginal);
  file.close();
  ASSERT_TRUE(Open(second));
  EXPECT_EQ(head(), QStringLiteral("second.json"));
  // The save in place ends as an open does: its file heads the list again.
  ASSERT_TRUE(first->HandleMenuCommand(QStringLiteral("FileSave")));
  ASSERT_TRUE(WaitIdle(first));
  EXPECT_FALSE(first->isWindowModified());
  EXPECT_EQ(ReadAll(paths.first()), kEdited);
  EXPECT_EQ(head(), QStringLiteral("first.json"));
  // Saving the first file moves its entry back to the head; a third entry would mean the same file
  // was listed twice.
  EXPECT_EQ(app->RecentFiles.Entries().size(), 2);
}
