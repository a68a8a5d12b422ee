// In-place editing: the order of the editing events, the editor's text, Escape, focus loss,
// rows removed under an open editor, and check boxes toggled by click and Space.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "TableTestSupport.h"

namespace {

class CellEditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.SetColumnCount(3);
    t.AddRow({"plain", "text", ""});
    t.AddRow({"second", "more", ""});
    t.SetColumnTypeAt(1, TableCellType::TextField);
    t.SetCellTypeAt(0, 2, TableCellType::CheckBox);
    t.Events.CellFocusReceived = [this](int r, int c) { log << QStringLiteral("received %1,%2").arg(r).arg(c); };
    t.Events.CellFocusLost = [this](int r, int c) { log << QStringLiteral("lost %1,%2").arg(r).arg(c); };
    t.Events.CellAction = [this](int r, int c) { log << QStringLiteral("action %1,%2").arg(r).arg(c); };
    t.Events.DoublePressed = [this](int r, int c) { log << QStringLiteral("double %1,%2").arg(r).arg(c); };
    t.show();
    QApplication::setActiveWindow(&t);
    t.setFocus();
    QApplication::processEvents();
  }
  QLineEdit* Editor() const { return t.findChild<QLineEdit*>(); }
  QPoint CellCentre(int row, int column) const { return t.visualRect(t.RowModel()->index(row, column)).center(); }
  // Return in a line editor commits from a queued call.
  void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }

  TestTable t;
  QStringList log;
};

TEST_F(CellEditingTest, ReturnCommitsTheTypedTextThenRaisesFocusLostAndAction) {
  t.EditCellAt(0, 1);
  ASSERT_TRUE(t.IsEditingCell());
  EXPECT_EQ(t.EditingRow(), 0);
  EXPECT_EQ(t.EditingColumn(), 1);
  EXPECT_EQ(t.CellEditorText(), "text");
  EXPECT_EQ(log, QStringList{"received 0,1"});

  // The owner sees the editor's text while the cell still holds the old one.
  QLineEdit* editor = Editor();
  ASSERT_NE(editor, nullptr);
  editor->clear();
  QTest::keyClicks(editor, "new");
  EXPECT_EQ(t.CellEditorText(), "new");
  EXPECT_EQ(t.CellTextAt(0, 1), "text");

  QTest::keyClick(editor, Qt::Key_Return);
  Settle();
  EXPECT_FALSE(t.IsEditingCell());
  EXPECT_EQ(t.EditingRow(), -1);
  EXPECT_EQ(t.CellEditorText(), "");
  EXPECT_EQ(t.CellTextAt(0, 1), "new");
  EXPECT_EQ(log, (QStringList{"received 0,1", "lost 0,1", "action 0,1"}));
}

// A line edit keeps 32,767 characters of a paste unless told otherwise; a cell holds any value.
TEST_F(CellEditingTest, APastedValueOfAnyLengthIsKeptWhole) {
  const QString value(100000, QLatin1Char('v'));
  t.EditCellAt(0, 1);
  QLineEdit* editor = Editor();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  editor->insert(value);  // what a paste does
  EXPECT_EQ(t.CellEditorText().size(), value.size());
  QTest::keyClick(editor, Qt::Key_Return);
  Settle();
  EXPECT_EQ(t.CellTextAt(0, 1).size(), value.size());
}

TEST_F(CellEditingTest, EscapeKeepsTheCellAndRaisesNoAction) {
  t.EditCellAt(1, 1);
  QLineEdit* editor = Editor();
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "zzz");
  QTest::keyClick(editor, Qt::Key_Escape);
  Settle();
  EXPECT_FALSE(t.IsEditingCell());
  EXPECT_EQ(t.CellTextAt(1, 1), "more");
  EXPECT_EQ(log, (QStringList{"received 1,1", "lost 1,1"}));
}

TEST_F(CellEditingTest, FocusMovingAwayCommits) {
  QLineEdit other;
  other.show();
  t.EditCellAt(0, 1);
  t.SetCellEditorText("typed");
  QApplication::setActiveWindow(&other);
  other.setFocus();
  Settle();
  EXPECT_FALSE(t.IsEditingCell());
  EXPECT_EQ(t.CellTextAt(0, 1), "typed");
  EXPECT_EQ(log, (QStringList{"received 0,1", "lost 0,1", "action 0,1"}));
}

TEST_F(CellEditingTest, EndCellEditCommitsOrDiscardsAsAsked) {
  struct Case {
    bool commit;
    QString cell;
    QStringList events;
  };
  for (const Case& c : {Case{true, "x", {"received 0,0", "lost 0,0", "action 0,0"}},
                        Case{false, "plain", {"received 0,0", "lost 0,0"}}}) {
    SCOPED_TRACE(c.commit);
    log.clear();
    t.SetCellTextAt(0, 0, "plain");
    // Any cell opens on request, a plain one included.
    t.EditCellAt(0, 0);
    t.SetCellEditorText("x");
    t.EndCellEdit(c.commit);
    EXPECT_FALSE(t.IsEditingCell());
    EXPECT_EQ(t.CellTextAt(0, 0), c.cell);
    EXPECT_EQ(log, c.events);
  }
  // Without an open editor nothing happens.
  log.clear();
  t.EndCellEdit(true);
  EXPECT_TRUE(log.isEmpty());
}

TEST_F(CellEditingTest, DoubleClickOpensTextFieldCellsOnly) {
  QTest::mouseDClick(t.viewport(), Qt::LeftButton, {}, CellCentre(0, 0));
  EXPECT_FALSE(t.IsEditingCell());
  EXPECT_EQ(log, QStringList{"double 0,0"});

  log.clear();
  QTest::mouseDClick(t.viewport(), Qt::LeftButton, {}, CellCentre(1, 1));
  EXPECT_TRUE(t.IsEditingCell());
  EXPECT_EQ(t.EditingRow(), 1);
  EXPECT_EQ(log, (QStringList{"double 1,1", "received 1,1"}));
}

TEST_F(CellEditingTest, RemovingTheEditedRowEndsTheEditWithoutAction) {
  t.EditCellAt(1, 1);
  t.SetCellEditorText("lost");
  t.RemoveRowAt(1);
  EXPECT_FALSE(t.IsEditingCell());
  EXPECT_EQ(log, (QStringList{"received 1,1", "lost 1,1"}));
  log.clear();
  t.EditCellAt(0, 1);
  t.RemoveAllRows();
  EXPECT_FALSE(t.IsEditingCell());
  EXPECT_EQ(log, (QStringList{"received 0,1", "lost 0,1"}));
}

TEST_F(CellEditingTest, CheckBoxesToggleByClickAndSpaceAndRaiseAction) {
  QTest::mouseClick(t.viewport(), Qt::LeftButton, {}, CellCentre(0, 2));
  EXPECT_TRUE(t.CellCheckBoxValueAt(0, 2));
  EXPECT_EQ(log, QStringList{"action 0,2"});

  log.clear();
  t.SetSelectedRowIndex(0);
  EXPECT_TRUE(t.Event_KeyDown(" "));
  EXPECT_FALSE(t.CellCheckBoxValueAt(0, 2));
  EXPECT_EQ(log, QStringList{"action 0,2"});

  // A row without a check box leaves Space alone, and a click on a plain cell toggles nothing.
  log.clear();
  t.SetSelectedRowIndex(1);
  EXPECT_FALSE(t.Event_KeyDown(" "));
  QTest::mouseClick(t.viewport(), Qt::LeftButton, {}, CellCentre(0, 0));
  EXPECT_FALSE(t.CellCheckBoxValueAt(0, 2));
  EXPECT_TRUE(log.isEmpty());
}

TEST_F(CellEditingTest, DisabledTableOpensNoEditorAndTogglesNothing) {
  t.setEnabled(false);
  t.EditCellAt(0, 1);
  EXPECT_FALSE(t.IsEditingCell());
  t.SetSelectedRowIndex(0);
  t.Event_KeyDown(" ");
  EXPECT_FALSE(t.CellCheckBoxValueAt(0, 2));
  EXPECT_TRUE(log.isEmpty());
}

}  // namespace

// A check-box cell is a checkable node for a screen reader, named by its column where it has
// no caption, and its state follows the table's toggles; other cells are not checkable.
TEST_F(CellEditingTest, CheckBoxCellsAreCheckableNodesThatFollowTheToggles) {
  t.SetColumnHeaderAt(2, QStringLiteral("Keep"));
  QAccessibleTableInterface* cells = QAccessible::queryAccessibleInterface(&t)->tableInterface();
  ASSERT_NE(cells, nullptr);
  QAccessibleInterface* box = cells->cellAt(0, 2);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->state().checkable);
  EXPECT_FALSE(box->state().checked);
  EXPECT_EQ(box->text(QAccessible::Name), "Keep plain") << "a box without a caption: its column, then its row";
  EXPECT_EQ(box->role(), QAccessible::CheckBox);
  QTest::mouseClick(t.viewport(), Qt::LeftButton, {}, CellCentre(0, 2));
  EXPECT_TRUE(t.CellCheckBoxValueAt(0, 2));
  EXPECT_TRUE(box->state().checked);
  EXPECT_EQ(log, QStringList{"action 0,2"}) << "one click toggles once";
  EXPECT_FALSE(cells->cellAt(1, 2)->state().checkable);
  EXPECT_FALSE(cells->cellAt(0, 0)->state().checkable);
  EXPECT_EQ(cells->cellAt(0, 0)->text(QAccessible::Name), "plain");
  t.SetCellTextAt(0, 2, QStringLiteral("Backup"));
  EXPECT_EQ(box->text(QAccessible::Name), "Backup");
}
