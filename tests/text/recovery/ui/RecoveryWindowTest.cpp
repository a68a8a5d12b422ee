// The recovery window: slices, ticks, buttons and Restore.

#include "RecoveryServiceSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "common/AccessibleEvents.h"
#include "controls/table/DesktopTableBRV.h"
#include "prefs/CoreBasicUI.h"
#include "text/recovery/ui/wndTextRecovery.h"

using namespace RecoveryServiceTest;

namespace {

QString IDOf(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')).toUpper(); }

QList<Dictionary> Entries(int count) {
  QList<Dictionary> list;
  for (int i = 0; i < count; ++i) list.append(Entry(IDOf(i + 1), QStringLiteral("Doc %1").arg(i + 1000)));
  return list;
}

struct WindowFixture : ::testing::Test {
  Harness h;
  wndTextRecovery* window = nullptr;

  void SetUp() override {
    // A clock that stands still: every slice gets its whole row budget.
    CoreBasicUI::SetWindowActionClock([] { return 0.0; });
  }
  void TearDown() override {
    if (window) {
      window->close();
      delete window;
    }
    CoreBasicUI::SetWindowActionClock(nullptr);
  }
  void Open(const QList<Dictionary>& records) {
    h.MakeReady(records);
    window = new wndTextRecovery(*h.Service);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    h.Service->SetWindow(window);
    window->show();
  }
  // Runs slices until the list is complete; the table's row count after each.
  QList<int> Slices() {
    QList<int> counts;
    for (int i = 0; i < 50 && window->IsRendering(); ++i) {
      window->RenderRows(window->tmrRenderRows());
      counts.append(window->lstRecords()->RowCount());
    }
    return counts;
  }
  void Tick(int row, bool on) {
    window->lstRecords()->SetCellCheckBoxValueAt(row, 0, on);
    window->lstRecords()->Events.CellAction(row, 0);
  }
  void Rescan(const QList<Dictionary>& records, qint64 issues = 0) {
    h.Service->QueueScan();
    h.Finish(Scanned(records, issues));
  }
};

}  // namespace

TEST_F(WindowFixture, RowsArriveInSlicesOf64) {
  Open(Entries(200));
  EXPECT_TRUE(window->IsRendering());
  EXPECT_FALSE(window->btnRestore()->isEnabled());
  EXPECT_EQ(window->lblStatus()->text(), QStringLiteral("Loading recovered documents\u2026"));
  EXPECT_EQ(Slices(), QList<int>({64, 128, 192, 200}));
  EXPECT_FALSE(window->tmrRenderRows()->isActive());
  EXPECT_EQ(window->lblStatus()->text(), QStringLiteral("200 unsaved documents"));
  EXPECT_EQ(window->lstRecords()->CellTypeAt(0, 0), TableCellType::CheckBox);
  EXPECT_EQ(window->lstRecords()->CellTextAt(0, 1), QStringLiteral("Doc 1000"));
}

TEST_F(WindowFixture, ARebuildRemovesFromTheEndWithinTheSameBudget) {
  Open(Entries(100));
  Slices();
  QList<Dictionary> next;
  for (int i = 0; i < 100; ++i) next.append(Entry(IDOf(i + 500), QStringLiteral("New %1").arg(i + 1000)));
  Rescan(next);
  EXPECT_TRUE(window->IsRendering());
  EXPECT_EQ(Slices(), QList<int>({36, 28, 92, 100}));
  EXPECT_EQ(window->lstRecords()->CellTextAt(99, 1), QStringLiteral("New 1099"));
}

// A reader meets a named list whose rows' ticks are check boxes named by their documents;
// Space on a row ticks it, and the new state is told.
TEST_F(WindowFixture, TheTicksAreNamedCheckBoxesAndSpaceIsTold) {
  Open(Entries(2));
  Slices();
  DesktopTableBRV* table = window->lstRecords();
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(table);
  ASSERT_TRUE(list && list->tableInterface());
  EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Unsaved documents"));
  QAccessibleInterface* tick = list->tableInterface()->cellAt(1, 0);
  ASSERT_TRUE(tick);
  EXPECT_EQ(tick->role(), QAccessible::CheckBox);
  EXPECT_EQ(tick->text(QAccessible::Name), QStringLiteral("Select Doc 1001"));
  EXPECT_TRUE(tick->state().checkable);
  EXPECT_FALSE(tick->state().checked);
  window->activateWindow();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 5000));
  table->setFocus();
  table->SetSelectedRowIndex(1);
  AccessibleEvents events;
  QTest::keyClick(table, Qt::Key_Space);
  EXPECT_TRUE(tick->state().checked);
  EXPECT_EQ(window->CheckedRecords().size(), 1);
  EXPECT_EQ(events.Of(QAccessible::StateChanged), QStringList{"StateChanged CheckBox \"Select Doc 1001\" checked=1"});
}

// The window opens with its list focused on the first row once the rows are in: the first
// Space, sent where the keys go, ticks that row and is told.
TEST_F(WindowFixture, TheListHasTheFirstFocusOnItsFirstRowAndTheFirstSpaceTicks) {
  Open(Entries(2));
  window->activateWindow();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 5000));
  Slices();
  DesktopTableBRV* table = window->lstRecords();
  ASSERT_EQ(QApplication::focusWidget(), table);
  EXPECT_EQ(table->SelectedRowIndex(), 0);
  AccessibleEvents events;
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_TRUE(table->CellCheckBoxValueAt(0, 0));
  EXPECT_EQ(window->CheckedRecords().size(), 1);
  EXPECT_EQ(events.Of(QAccessible::StateChanged), QStringList{"StateChanged CheckBox \"Select Doc 1000\" checked=1"});
  // A list built again keeps the focus.
  table->SetSelectedRowIndex(1);
  Rescan(Entries(3));
  Slices();
  EXPECT_EQ(QApplication::focusWidget(), table);
}

// The list taking the keys once its rows are in is told once, on the row the keys are on: not
// the list, then the row.
TEST_F(WindowFixture, TheListTakingTheFirstFocusIsToldOnceOnItsRow) {
  AccessibleEvents told(AccessibleEvents::Framework);
  Open(Entries(2));
  window->activateWindow();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 5000));
  Slices();
  ASSERT_EQ(QApplication::focusWidget(), window->lstRecords());
  QTest::qWait(50);
  EXPECT_EQ(told.Of(QAccessible::Focus), QStringList{"Focus CheckBox \"Select Doc 1000\""});
}

TEST_F(WindowFixture, TicksButtonsAndStaleSnapshots) {
  Open(Entries(3));
  Slices();
  Tick(0, true);
  EXPECT_TRUE(window->btnRestore()->isEnabled());
  EXPECT_TRUE(window->btnDiscard()->isEnabled());
  Tick(1, true);
  EXPECT_TRUE(window->btnRestore()->isEnabled());
  EXPECT_FALSE(window->btnDiscard()->isEnabled());
  EXPECT_EQ(window->CheckedRecords().size(), 2);

  // The catalog changes: nothing of the old snapshot can be chosen until the rebuild is done.
  Rescan(Entries(2));
  EXPECT_TRUE(window->CheckedRecords().isEmpty());
  EXPECT_FALSE(window->btnRestore()->isEnabled());
  Slices();
  EXPECT_EQ(window->CheckedRecords().size(), 2) << "ticks of rows still listed survive a rebuild";
  Rescan(Entries(1));
  Slices();
  Rescan(Entries(2));
  Slices();
  EXPECT_EQ(window->CheckedRecords().size(), 1) << "a dropped tick came back";

  // Rows kept from before a scan with issues: listed without a check box, never ticked.
  Rescan({Entry(IDOf(9), "Fresh")}, 1);
  Slices();
  int stale = -1;
  for (int row = 0; row < window->lstRecords()->RowCount(); ++row)
    if (!window->lstRecords()->RowTagAt(row).value<Dictionary>().Value("Fresh").toBool()) stale = row;
  ASSERT_GE(stale, 0);
  EXPECT_NE(window->lstRecords()->CellTypeAt(stale, 0), TableCellType::CheckBox);
  Tick(stale, true);
  for (const Dictionary& row : window->CheckedRecords()) EXPECT_TRUE(row.Value("Fresh").toBool());
}

TEST_F(WindowFixture, RestoreTakesTheTickedRowsInOrderAndCloses) {
  Open(Entries(3));
  Slices();
  Tick(2, true);
  Tick(0, true);
  window->btnRestore()->click();
  ASSERT_EQ(window->RestoreSelection.size(), 2);
  EXPECT_EQ(window->RestoreSelection[0].Value("Title").toString(), QStringLiteral("Doc 1000"));
  EXPECT_EQ(window->RestoreSelection[1].Value("Title").toString(), QStringLiteral("Doc 1002"));
  EXPECT_FALSE(window->isVisible());
}

// Neither button is the cancel button: Escape closes the window as its close button does,
// restoring and discarding nothing.
TEST_F(WindowFixture, EscapeClosesChoosingNothing) {
  Open(Entries(2));
  Slices();
  Tick(1, true);
  QTest::keyClick(window->lstRecords(), Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(window->RestoreSelection.isEmpty());
  EXPECT_EQ(h.Service->Rows().size(), 2) << "nothing discarded";
}

TEST_F(WindowFixture, ReturnPressesRestore) {
  Open(Entries(2));
  Slices();
  Tick(1, true);
  QTest::keyClick(window->lstRecords(), Qt::Key_Return);
  ASSERT_EQ(window->RestoreSelection.size(), 1);
  EXPECT_EQ(window->RestoreSelection[0].Value("Title").toString(), QStringLiteral("Doc 1001"));
  EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowFixture, ABrokenRowStopsTheListWithItsMessage) {
  Dictionary broken = Entry(IDOf(1), "Broken");
  broken.Remove("When");
  Open({broken});
  Slices();
  EXPECT_EQ(window->lblStatus()->text(), QStringLiteral("Recovery list unavailable. Close and reopen Recover."));
  EXPECT_FALSE(window->btnRestore()->isEnabled());
}

TEST_F(WindowFixture, AQuitStopsRenderingAndDisablesTheButtons) {
  Open(Entries(100));
  window->RenderRows(window->tmrRenderRows());
  h.Service->RequestStop();
  EXPECT_FALSE(window->IsRendering());
  EXPECT_FALSE(window->btnRestore()->isEnabled());
  EXPECT_FALSE(window->tmrRenderRows()->isActive());
  // Another timer's tick does nothing.
  QTimer other;
  window->RenderRows(&other);
  EXPECT_EQ(window->lstRecords()->RowCount(), 64);
}
