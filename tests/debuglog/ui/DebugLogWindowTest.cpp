/*
 * Exercises the debug log window from the moment a line is logged until it is listed, saved,
 * copied or cleared. Lines enter through CoreBasicUI::DebugLogBRV and are checked in two places:
 * the log held by GlobalMethods, and the list widget, which a running window fills later from a
 * timer. The log, the timer and the DebugLogServices hooks are shared by the whole process, so the
 * fixture resets them around each test. A hook or message capture has to be in place before the
 * action that uses it, because saving and message boxes run inside that call.
 */
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include "common/TestEnvironment.h"
#include "controls/toolbar/CrossToolbarBRV.h"
#include "files/FolderItemExtension.h"
#include "files/ui/FolderItemExtensionUI.h"
#include "prefs/CoreBasicUI.h"
#include "prefs/DebugLog.h"
#include "prefs/TimerUpdateDebugLog.h"
#include "common/AccessibleEvents.h"
#include "common/AccessibleWalk.h"
#include "debuglog/ui/DebugLogServices.h"
#include "debuglog/ui/DebugLogShow.h"
#include "debuglog/ui/wndDebugLog.h"
#include "windows/AppWindows.h"
#include "windows/ccMsgBox.h"
#include "windows/wndMsgBoxModal.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

namespace {

// Reads from the top down, so expected values are written newest line first.
QStringList Rows(const wndDebugLog* window) {
  QStringList rows;
  for (int i = 0; i < window->lstLog->count(); ++i) rows << window->lstLog->item(i)->text();
  return rows;
}

// Searches the application's windows instead of remembering one, so a second log window opened by
// mistake is counted too. The result is a separate list, which lets TearDown delete windows while
// walking it.
QList<wndDebugLog*> OpenWindows() {
  QList<wndDebugLog*> found;
  for (QWidget* w : AppWindows::Ordered()) {
    if (auto* window = qobject_cast<wndDebugLog*>(w)) found << window;
  }
  return found;
}

// Dismisses the next modal message box and hands back its text.
void CaptureNextMessage(QString* text) {
  // The zero timer fires only when an event loop runs, here the modal loop of the box itself.
  // Queue it before the call that opens the box: that call blocks until the box is dismissed. The
  // string behind the pointer must still exist by then.
  QTimer::singleShot(0, [text] {
    auto* box = qobject_cast<wndMsgBoxModal*>(QApplication::activeModalWidget());
    // A failed assertion leaves only this lambda; the test goes on with its text unchanged.
    ASSERT_NE(box, nullptr);
    *text = box->ctnMsgBox->lblHeader->text();
    // The description follows after a blank line only when there is one, so a box with just a
    // header compares equal to that header.
    QString description = box->ctnMsgBox->lblDescription->text();
    if (!description.isEmpty()) *text += QStringLiteral("\n\n") + description;
    // The click closes the box, and the blocked call can then return to the test.
    box->ctnMsgBox->btnDismiss->click();
  });
}

struct DebugLogWindowTest : ::testing::Test {
  // Takes the place of the stored setting. The hooks set in SetUp reach it through the fixture, so
  // a test can preset it before opening the window and read it after a click.
  bool storedDebugMode = false;

  void SetUp() override {
    // Comes first because the next line already calls a method on the timer.
    CoreBasicUI::CreateDebugLogTimer();
    // Lines waiting for the list and lines in the log are kept apart, so both are emptied;
    // otherwise a line from an earlier test could turn up in this one's list.
    CoreBasicUI::tmrUpdateDebugLog()->ClearNewLines();
    GlobalMethods::ClearDebugLog();
    // Assigning an empty value drops hooks left by other tests before the two defaults go in.
    DebugLogServices::Installed() = {};
    DebugLogServices::Installed().getShowDebugMenu = [this] { return storedDebugMode; };
    DebugLogServices::Installed().setShowDebugMenu = [this](bool value) { storedDebugMode = value; };
  }
  void TearDown() override {
    // Windows go before the hooks, so no window outlives the services this test gave it.
    for (wndDebugLog* window : OpenWindows()) delete window;
    DebugLogServices::Installed() = {};
  }

  // Opens the window through the program's own call and checks that exactly one exists. It returns
  // null when none opened, since an EXPECT does not stop the test; callers therefore assert on the
  // result before using it.
  wndDebugLog* Show() {
    CoreBasicUI::DebugLogShow();
    const QList<wndDebugLog*> open = OpenWindows();
    EXPECT_EQ(open.size(), 1);
    return open.isEmpty() ? nullptr : open.first();
  }
};

}  // namespace

// Five lines about 10 ms apart must reach the list as one batch, because the wait counts from the
// last line and not from the first.
TEST_F(DebugLogWindowTest, NewLinesArriveTogetherAfterTheRunGoesQuiet) {
  wndDebugLog* window = Show();
  ASSERT_NE(window, nullptr);
  for (int i = 1; i <= 5; ++i) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("line %1").arg(i));
    QTest::qWait(10);
  }
  EXPECT_EQ(window->lstLog->count(), 0);  // still within 100 ms of the last line
  // Polls for up to two seconds, so a slow machine delays the test but does not fail it.
  QTRY_COMPARE_WITH_TIMEOUT(window->lstLog->count(), 5, 2000);
  EXPECT_EQ(Rows(window), (QStringList{"line 5", "line 4", "line 3", "line 2", "line 1"}));
}

TEST_F(DebugLogWindowTest, LinesLoggedWhileClosedShowOnceFromTheLog) {
  CoreBasicUI::DebugLogBRV("before");
  QTest::qWait(150);  // the tick drops them: no window is open
  CoreBasicUI::DebugLogBRV("just before");
  wndDebugLog* window = Show();
  ASSERT_NE(window, nullptr);
  // Gives the timer time to add "just before" again. The window already loaded that line from the
  // log, so a third row here would mean it was shown twice.
  QTest::qWait(150);
  EXPECT_EQ(Rows(window), (QStringList{"just before", "before"}));

  // Asking again brings the same window forward without reloading it.
  window->lstLog->addItem("marker");
  CoreBasicUI::DebugLogShow();
  EXPECT_EQ(OpenWindows().size(), 1);
  // Two log lines and the marker make 3. A reload would have removed the marker and left 2.
  EXPECT_EQ(window->lstLog->count(), 3);
  EXPECT_EQ(window->AnimationStyle(), 4);
  EXPECT_EQ(window->windowTitle(), "Debug Log");
  EXPECT_FALSE(window->IncludeInWindowMenu == false);
}

// Opening shows the entire log, and the cut to a thousand rows comes with the next update. After
// "newest" at row 0, row k holds the number 5000 - k, so row 999 holds 4001.
TEST_F(DebugLogWindowTest, FillsWholeThenKeepsTheNewestThousand) {
  for (int i = 0; i < 5000; ++i) CoreBasicUI::DebugLogBRV(QString::number(i));
  wndDebugLog* window = Show();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->lstLog->count(), 5000);
  EXPECT_EQ(window->lstLog->item(0)->text(), "4999");
  CoreBasicUI::DebugLogBRV("newest");
  QTRY_COMPARE_WITH_TIMEOUT(window->lstLog->count(), 1000, 2000);
  EXPECT_EQ(window->lstLog->item(0)->text(), "newest");
  EXPECT_EQ(window->lstLog->item(999)->text(), "4001");
}

TEST_F(DebugLogWindowTest, SavesTheWholeLogNewestFirst) {
  for (int i = 0; i < 10001; ++i) CoreBasicUI::DebugLogBRV(QStringLiteral("L%1").arg(i));
  const QString folder = TestEnvironment::NewScratchFolder("save");
  const QString file = QDir(folder).filePath("Debug Log for Norvalk.txt");
  QString askedTitle, askedName;
  // Replaces the save dialog: it records what the window proposes and answers with a scratch path.
  // The references stay valid because the hook is replaced further down, before this test ends.
  DebugLogServices::Installed().chooseSaveFile = [&](const QString& title, const QString& name) {
    askedTitle = title;
    askedName = name;
    return file;
  };
  wndDebugLog* window = Show();
  ASSERT_NE(window, nullptr);
  // The command is written in capitals here and in mixed case below; both spellings must run the
  // export.
  window->ToolbarAction("BTNEXPORT");
  EXPECT_EQ(askedTitle, "Save Debug Log");
  EXPECT_EQ(askedName, "Debug Log for Norvalk.txt");
  QFile saved(file);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray bytes = saved.readAll();
  // With no newline at the end, splitting gives exactly 10001 pieces; a closing newline would add
  // an empty one.
  EXPECT_FALSE(bytes.endsWith('\n'));
  // These three bytes are the UTF-8 byte-order mark, which must not precede the first line.
  EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
  const QList<QByteArray> lines = bytes.split('\n');
  ASSERT_EQ(lines.size(), 10001);
  EXPECT_EQ(lines.first(), "L10000");
  EXPECT_EQ(lines.last(), "L0");

  // A cancelled dialog writes nothing.
  DebugLogServices::Installed().chooseSaveFile = [](const QString&, const QString&) { return QString(); };
  // The first export left this file behind. Unless it is removed, the check below would find it
  // even though the cancelled save wrote nothing.
  QFile::remove(file);
  window->ToolbarAction("btnExport");
  EXPECT_FALSE(QFile::exists(file));
}

TEST_F(DebugLogWindowTest, TheDefaultSaveDialogIsTheFilesAreasOwn) {
  CoreBasicUI::DebugLogBRV("only line");
  const QString file = QDir(TestEnvironment::NewScratchFolder("dialog")).filePath("chosen.txt");
  QString title, proposed;
  // No chooseSaveFile hook is set in this test, so the export goes to the files area's dialog. The
  // runner acts as the user: it notes the title and the proposed name before it selects another
  // file, then accepts.
  FolderItemExtension::SetDialogRunner([&](QFileDialog& dialog) {
    title = dialog.windowTitle();
    proposed = dialog.selectedFiles().value(0);
    dialog.selectFile(file);
    return int(QDialog::Accepted);
  });
  wndDebugLog* window = Show();
  ASSERT_NE(window, nullptr);
  window->ToolbarAction("btnExport");
  // The runner is shared by the process and refers to locals of this test, so it is taken out as
  // soon as the export returns.
  FolderItemExtension::SetDialogRunner({});
  EXPECT_EQ(title, "Save Debug Log");
  EXPECT_EQ(QFileInfo(proposed).fileName(), "Debug Log for Norvalk.txt");
  QFile saved(file);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), "only line");
}

TEST_F(DebugLogWindowTest, AFailedSaveTellsTheUserAndKeepsTheLog) {
  CoreBasicUI::DebugLogBRV("keep me");
  // The parent folders do not exist, so the file cannot be created and the save has to fail.
  const QString missing = QDir(TestEnvironment::NewScratchFolder("gone")).filePath("no/such/folder/log.txt");
  DebugLogServices::Installed().chooseSaveFile = [&](const QString&, const QString&) { return missing; };
  wndDebugLog* window = Show();
  ASSERT_NE(window, nullptr);
  // The safe save tells the user itself, through the files area's message presenter.
  QStringList messages;
  FolderItemExtension::SetMessagePresenter([&messages](const QString& text) { messages << text; });
  window->ToolbarAction("btnExport");
  // Removed before the checks, since it writes to a local list and a failed ASSERT leaves the test
  // at once.
  FolderItemExtension::SetMessagePresenter({});
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages.first().startsWith("The file could not be saved.\n" + missing))
      << messages.first().toStdString();
  EXPECT_EQ(GlobalMethods::DebugLog(), QStringList{"keep me"});
}

// Clear does not touch the lines still waiting for the timer. "queued" was logged before the
// click, so it vanishes from the log and yet appears in the list on the next update.
TEST_F(DebugLogWindowTest, ClearEmptiesListAndLogButQueuedLinesStillCome) {
  CoreBasicUI::DebugLogBRV("old");
  wndDebugLog* window = Show();
  ASSERT_NE(window, nullptr);
  CoreBasicUI::DebugLogBRV("queued");
  window->ToolbarAction("btnClear");
  EXPECT_EQ(window->lstLog->count(), 0);
  EXPECT_EQ(GlobalMethods::DebugLog().size(), 0);
  QTRY_COMPARE_WITH_TIMEOUT(Rows(window), QStringList{"queued"}, 2000);

  int checks = 0;
  // A check requested by the user adds 1 and any other adds 100, so a total of 1 proves a single
  // call with the right flag.
  DebugLogServices::Installed().crashLogCheck = [&checks](bool user) { checks += user ? 1 : 100; };
  window->ToolbarAction("btnCrashReports");
  EXPECT_EQ(checks, 1);
}

TEST_F(DebugLogWindowTest, DebugModeBoxStoresAndAsksForARestart) {
  storedDebugMode = false;
  wndDebugLog* window = Show();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->chkDebugMode->isChecked());
  QString message;
  // Must be queued before the box is ticked, because setChecked does not return until the message
  // is dismissed.
  CaptureNextMessage(&message);
  window->chkDebugMode->setChecked(true);
  EXPECT_TRUE(storedDebugMode);
  EXPECT_EQ(message, "Restart Norvalk to finish enabling Debug Mode.");
  CaptureNextMessage(&message);
  window->chkDebugMode->setChecked(false);
  EXPECT_FALSE(storedDebugMode);
  EXPECT_EQ(message, "Restart Norvalk to finish disabling Debug Mode.");
  // DebugLogShow would only bring an open window forward, so this one is deleted to make the next
  // call build a new window and read the setting again.
  delete window;

  // Opening with the mode on shows the box ticked and no message.
  storedDebugMode = true;
  wndDebugLog* again = Show();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->chkDebugMode->isChecked());
  // Setting the tick while the window opens must not count as a change by the user, which would
  // ask for a restart.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(DebugLogWindowTest, TypingSelectsTheFirstMatchingRow) {
  // Newest first, the rows read "beta one", "alpha", "beta two", "zeta". "bet" fits rows 0 and 2,
  // and the upper one must win.
  for (const char* line : {"zeta", "beta two", "alpha", "beta one"}) CoreBasicUI::DebugLogBRV(line);
  wndDebugLog* window = Show();
  ASSERT_NE(window, nullptr);
  window->lstLog->setFocus();
  QTest::keyClicks(window->lstLog, "bet");
  ASSERT_NE(window->lstLog->currentItem(), nullptr);
  EXPECT_EQ(window->lstLog->currentItem()->text(), "beta one");

  // Copy and Select All come from the list itself.
  EXPECT_TRUE(window->HandleMenuCommand("EditSelectAll"));
  EXPECT_TRUE(window->HandleMenuCommand("editcopy"));
  // The copy joins the selected rows from top to bottom without a final newline. The two commands
  // above differ in letter case, and both must be recognised.
  EXPECT_EQ(QApplication::clipboard()->text(), "beta one\nalpha\nbeta two\nzeta");
}

TEST_F(DebugLogWindowTest, HasItsToolbarOnceOpen) {
  wndDebugLog* window = Show();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->GetToolbarBRV(), nullptr);
  EXPECT_EQ(window->GetToolbarBRV()->ViewMode(), 1);
  EXPECT_EQ(window->GetToolbarBRV()->ViewSize(), 1);
  QStringList captions;
  for (QAction* action : window->xToolbar->xMacToolbar()->actions()) {
    // Actions without text carry no caption to compare, so they are skipped; those with text must
    // also have an icon.
    if (action->text().isEmpty()) continue;
    captions << action->text();
    EXPECT_FALSE(action->icon().isNull()) << action->objectName().toStdString();
  }
  EXPECT_EQ(captions, (QStringList{"Save As...", "Check for Crash Reports…", "Clear Log"}));
}

// A reader hears what each control is: the list of lines too, which shows no label.
TEST_F(DebugLogWindowTest, EveryControlIsNamedForAReader) {
  wndDebugLog* window = Show();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(AccessibleWalk::UnnamedInteractive(window).join(QLatin1Char('\n')).toStdString(), "");
}

// The list of lines taking the keys is told once, on the line they are on; a list without a
// current line, or without lines, as itself.
TEST_F(DebugLogWindowTest, TheListTakingTheKeysIsToldOnceOnItsCurrentLine) {
  CoreBasicUI::DebugLogBRV("first line");
  CoreBasicUI::DebugLogBRV("second line");
  wndDebugLog* window = Show();
  ASSERT_NE(window, nullptr);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QListWidget* list = window->lstLog;
  ASSERT_GE(list->count(), 2);
  // Moves the focus to the check box and handles pending events first, so the recorder, created
  // only afterwards, hears just the move into the list. Without that detour a list that already
  // has the focus would report nothing.
  const auto tabIn = [&] {
    window->chkDebugMode->setFocus();
    QCoreApplication::processEvents();
    AccessibleEvents told(AccessibleEvents::Framework);
    list->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(list->hasFocus());
    return told.Of(QAccessible::Focus);
  };
  list->setCurrentRow(1);
  EXPECT_EQ(tabIn(), QStringList{QStringLiteral("Focus ListItem \"%1\"").arg(list->item(1)->text())});
  // An invalid index leaves the rows in place but makes none current, so the list itself must be
  // announced.
  list->setCurrentIndex(QModelIndex());
  EXPECT_EQ(tabIn(), QStringList{QStringLiteral("Focus List \"Log entries\"")});
  list->clear();
  EXPECT_EQ(tabIn(), QStringList{QStringLiteral("Focus List \"Log entries\"")});
}

// Every toolbar command is there for the keys: Tab reaches each button, the window's own menu
// holds each command, and File's Save As saves the log.
TEST_F(DebugLogWindowTest, EveryCommandIsReachedByKeys) {
  CoreBasicUI::DebugLogBRV("kept line");
  QStringList asked;
  int crashChecks = 0;
  DebugLogServices::Installed().chooseSaveFile = [&](const QString& title, const QString&) {
    asked << title;
    // An empty path means the dialog was cancelled: the title is recorded and nothing is written.
    return QString();
  };
  DebugLogServices::Installed().crashLogCheck = [&](bool userRequested) { crashChecks += userRequested ? 1 : 100; };
  wndDebugLog* window = Show();
  ASSERT_NE(window, nullptr);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));

  QStringList reached;
  // Other stops in the tab order are passed over; only the tool buttons and their order matter.
  for (QWidget* stop : AccessibleWalk::TabChain(window->lstLog))
    if (auto* button = qobject_cast<QToolButton*>(stop)) reached << button->text();
  EXPECT_EQ(reached, (QStringList{"Save As...", "Check for Crash Reports…", "Clear Log"}));

  QMenu* own = nullptr;
  for (QAction* top : window->menuBar()->actions())
    if (top->menu() && top->menu()->objectName() == QLatin1String("LogMenu")) own = top->menu();
  ASSERT_NE(own, nullptr);
  QStringList items;
  for (QAction* item : own->actions()) items << item->text();
  EXPECT_EQ(items, (QStringList{"Save As...", "Check for Crash Reports…", "Clear Log"}));
  // The positions 0, 1 and 2 used from here on rely on the item order compared just above.
  own->actions().at(0)->trigger();
  EXPECT_EQ(asked, QStringList{"Save Debug Log"});
  own->actions().at(1)->trigger();
  EXPECT_EQ(crashChecks, 1);
  ASSERT_EQ(window->lstLog->count(), 1);
  own->actions().at(2)->trigger();
  EXPECT_EQ(window->lstLog->count(), 0);
  EXPECT_TRUE(GlobalMethods::DebugLog().isEmpty());

  // The log is empty by now, but Save As must still ask for a file, giving the second title.
  EXPECT_TRUE(window->HandleMenuCommand("FileSaveAs"));
  EXPECT_EQ(asked, (QStringList{"Save Debug Log", "Save Debug Log"}));
}
