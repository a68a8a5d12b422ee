// The table as a screen reader meets it: a tree whose rows carry their level and their
// expandable and expanded states, the changes made by keys as events for the cell that has
// them, and focus told only for a table that has the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QLineEdit>
#include <QTest>

#include "TableTestSupport.h"
#include "common/AccessibleEvents.h"

namespace {

// A tree of key and value: a branch "root" with two leaves, then a leaf of its own.
class TreeTable : public ::testing::Test {
 protected:
  void SetUp() override {
    table.SetColumnCount(2);
    table.SetColumnHeaderAt(0, QStringLiteral("Key"));
    table.SetColumnHeaderAt(1, QStringLiteral("Value"));
    table.AllowExpandableRows = true;
    table.Events.RowExpanded = [this](int) {
      table.AddRow({QStringLiteral("first"), QStringLiteral("1")});
      table.AddRow({QStringLiteral("second"), QStringLiteral("2")});
    };
    table.AddExpandableRow({QStringLiteral("root"), QStringLiteral("{2}")});
    table.AddRow({QStringLiteral("alone"), QStringLiteral("true")});
    table.setAccessibleName(QStringLiteral("Nodes"));
    table.show();
    table.activateWindow();
    QApplication::setActiveWindow(&table);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &table; }, 5000));
    table.setFocus();
    table.SetSelectedRowIndex(0);
  }

  QAccessibleInterface* Cell(int row, int column) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&table);
    return node && node->tableInterface() ? node->tableInterface()->cellAt(row, column) : nullptr;
  }

  AccessibleEvents events;
  TestTable table;
};

}  // namespace

TEST_F(TreeTable, ReadsAsATreeOfRowsWithLevelsAndStates) {
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&table);
  ASSERT_TRUE(node);
  EXPECT_EQ(node->role(), QAccessible::Tree);
  EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Nodes"));
  table.SetRowExpandedAt(0, true);
  const struct {
    int row;
    const char* name;
    const char* level;
    bool expandable;
    bool expanded;
  } rows[] = {{0, "root, {2}", "level 1, expanded, 2 items", true, true},
              {1, "first, 1", "level 2", false, false},
              {2, "second, 2", "level 2", false, false},
              {3, "alone, true", "level 1", false, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    QAccessibleInterface* item = Cell(r.row, 0);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->role(), QAccessible::TreeItem);
    EXPECT_EQ(item->text(QAccessible::Name), QString::fromUtf8(r.name)) << "the row is heard by its name and value";
    EXPECT_EQ(item->text(QAccessible::Description), QString::fromUtf8(r.level));
    EXPECT_EQ(bool(item->state().expandable), r.expandable);
    EXPECT_EQ(bool(item->state().expanded), r.expanded);
    EXPECT_EQ(bool(item->state().collapsed), r.expandable && !r.expanded);
    // The child index the view's events carry finds the same cell.
    EXPECT_EQ(node->child(node->indexOfChild(item)), item);
    EXPECT_EQ(Cell(r.row, 1)->text(QAccessible::Name), QString::fromUtf8(r.name).section(QStringLiteral(", "), 1));
  }
  EXPECT_TRUE(Cell(0, 0)->state().focused);
  EXPECT_FALSE(Cell(1, 0)->state().focused);
  table.SetRowExpandedAt(0, false);
  EXPECT_EQ(Cell(0, 0)->text(QAccessible::Description), QStringLiteral("level 1, collapsed"));
  // A flat table stays a table of cells.
  table.AllowExpandableRows = false;
  EXPECT_EQ(node->role(), QAccessible::Table);
  EXPECT_EQ(Cell(0, 0)->role(), QAccessible::Cell);
  EXPECT_EQ(Cell(0, 0)->text(QAccessible::Name), QStringLiteral("root"));
}

// Right and Left open and close a row: the reader is told its expanded state changed, on the
// row's own item, and, since the platform's bridge drops that state change, the row is told
// again as the focus, its new state and its rows in its description; Down moves the focus,
// told once for the new row.
TEST_F(TreeTable, KeysThatOpenOrCloseARowAreTold) {
  const struct {
    Qt::Key key;
    QStringList told;
    const char* description;
  } steps[] = {
      {Qt::Key_Right,
       {"StateChanged TreeItem \"root, {2}\" expanded=1", "DescriptionChanged TreeItem \"root, {2}\"",
        "Focus TreeItem \"root, {2}\""},
       "level 1, expanded, 2 items"},
      {Qt::Key_Left,
       {"StateChanged TreeItem \"root, {2}\" expanded=0", "DescriptionChanged TreeItem \"root, {2}\"",
        "Focus TreeItem \"root, {2}\""},
       "level 1, collapsed"},
      {Qt::Key_Down, {"Focus TreeItem \"alone, true\""}, "level 1"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.key);
    events.Clear();
    QTest::keyClick(&table, step.key);
    EXPECT_EQ(events.lines, step.told);
    QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(&table)->focusChild();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->text(QAccessible::Description), QString::fromUtf8(step.description));
  }
  // A row opened while the keys are elsewhere is no focus: only its state is told.
  table.SetSelectedRowIndex(0);
  events.Clear();
  table.SetRowExpandedAt(1, false);
  table.SetRowExpandableAt(1, true);
  table.SetRowExpandedAt(1, true);
  EXPECT_EQ(events.Of(QAccessible::Focus), QStringList());
}

// Coming into the table, the reader ends on the row the keys are on: it is told after the
// framework's own event for the table, and the table itself does not count as focused.
TEST_F(TreeTable, TheFocusComingInIsToldForTheCurrentRow) {
  table.clearFocus();
  QCoreApplication::processEvents();
  ASSERT_FALSE(table.hasFocus());
  events.Clear();
  table.setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  EXPECT_EQ(events.Of(QAccessible::Focus), QStringList{"Focus TreeItem \"root, {2}\""});
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(&table)->state().focused);
  EXPECT_TRUE(Cell(0, 0)->state().focused);
}

// A table refilled while the keys were away (a record shown afresh) has no current cell; the
// framework makes its first one current as the focus comes in, and that row is told once.
TEST_F(TreeTable, AFirstCellMadeCurrentAsTheFocusComesInIsToldOnce) {
  table.clearFocus();
  QCoreApplication::processEvents();
  table.RemoveAllRows();
  table.AddExpandableRow({QStringLiteral("root"), QStringLiteral("{2}")});
  table.AddRow({QStringLiteral("alone"), QStringLiteral("true")});
  ASSERT_FALSE(table.currentIndex().isValid());
  events.Clear();
  table.setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  ASSERT_TRUE(table.currentIndex().isValid());
  EXPECT_EQ(events.Of(QAccessible::Focus), QStringList{"Focus TreeItem \"root, {2}\""});
}

// A tree window's rows come from its worker a moment after the row opens: the reader hears the
// opened row once, when they are in, with their count; rows that do not come in time leave it
// told without one.
TEST_F(TreeTable, ARowWhoseRowsComeLaterIsToldOnceWithTheirCount) {
  const struct {
    const char* how;
    int rows;
    const char* description;
  } cases[] = {{"the rows come", 2, "level 1, expanded, 2 items"}, {"no rows come", 0, "level 1, expanded"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    table.SetRowExpandedAt(0, false);
    table.Events.RowExpanded = [this, rows = c.rows](int row) {
      QTimer::singleShot(100, &table, [this, row, rows] {
        for (int k = 0; k < rows; ++k) table.AddRowAt(row + 1 + k, {QStringLiteral("child"), QString::number(k)}, 1);
      });
    };
    table.SetSelectedRowIndex(0);
    QCoreApplication::processEvents();
    events.Clear();
    QTest::keyClick(&table, Qt::Key_Right);
    ASSERT_TRUE(table.RowExpandedAt(0));
    EXPECT_EQ(events.lines, QStringList{"StateChanged TreeItem \"root, {2}\" expanded=1"}) << "nothing more until the rows come";
    QTest::qWait(800);
    EXPECT_EQ(events.lines, (QStringList{"StateChanged TreeItem \"root, {2}\" expanded=1",
                                         "DescriptionChanged TreeItem \"root, {2}\"", "Focus TreeItem \"root, {2}\""}));
    EXPECT_EQ(Cell(0, 0)->text(QAccessible::Description), QString::fromUtf8(c.description));
  }
}

// A long branch comes in slices of 64 rows a tick, the count known from the start: the opened row
// is told once, with all its rows counted, and the object told as the focus is the row's still
// once the last slice is in (the view tells the bridge of every row inserted, as here).
TEST_F(TreeTable, ARowWhoseRowsComeInSlicesIsToldWithTheirWholeCountOnALiveObject) {
  QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&table);
  ASSERT_TRUE(tree && tree->tableInterface());
  for (int children : {3, 64, 65, 1000}) {
    SCOPED_TRACE(children);
    table.SetRowExpandedAt(0, false);
    QAccessibleTableModelChangeEvent reset(&table, QAccessibleTableModelChangeEvent::ModelReset);
    tree->tableInterface()->modelChange(&reset);
    int added = 0;
    table.Events.RowExpanded = [&, children](int row) {
      table.SetRowArrivingChildCountAt(row, children);
      auto* slices = new QTimer(&table);
      slices->setInterval(10);
      QObject::connect(slices, &QTimer::timeout, &table, [&, slices, row, children] {
        for (int k = 0; k < 64 && added < children; ++k, ++added) {
          const int at = row + 1 + added;
          table.AddRowAt(at, {QStringLiteral("item"), QString::number(added)}, 1);
          QAccessibleTableModelChangeEvent change(&table, QAccessibleTableModelChangeEvent::RowsInserted);
          change.setFirstRow(at);
          change.setLastRow(at);
          tree->tableInterface()->modelChange(&change);
        }
        if (added < children) return;
        table.SetRowArrivingChildCountAt(row, -1);
        slices->deleteLater();
      });
      slices->start();
    };
    table.SetSelectedRowIndex(0);
    QCoreApplication::processEvents();
    QAccessible::Id told = 0;
    QString toldDescription;
    AccessibleNotify::SetObserver([&](QAccessibleEvent& event) {
      if (event.type() != QAccessible::Focus || event.child() < 0) return;
      QAccessibleInterface* cell = event.accessibleInterface();
      told = cell ? QAccessible::uniqueId(cell) : 0;
      toldDescription = cell ? cell->text(QAccessible::Description) : QString();
    });
    QTest::keyClick(&table, Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return added == children; }, 20000));
    QTest::qWait(20);
    AccessibleNotify::SetObserver({});
    const QString whole = QStringLiteral("level 1, expanded, %1 items").arg(children);
    EXPECT_EQ(toldDescription, whole);
    QAccessibleInterface* cell = told ? QAccessible::accessibleInterface(told) : nullptr;
    ASSERT_TRUE(cell) << "the object told as the focus is gone";
    ASSERT_TRUE(cell->isValid());
    EXPECT_EQ(cell->tableCellInterface()->rowIndex(), 0);
    EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("root, {2}"));
    EXPECT_EQ(cell->text(QAccessible::Description), whole);
    EXPECT_TRUE(cell->state().focused);
  }
}

// The framework tells of every control that takes the keys; for the table a reader would hear
// the table and then its row. Whether the keys come by Tab or back from a box that closed, one
// focus event is told: the row's, or the table's while it has no rows.
TEST(TreeTableFocus, TheKeysComingInAreToldOnceWhereTheyAre) {
  QWidget window;
  auto* field = new QLineEdit(&window);
  auto* table = new TestTable;
  table->setParent(&window);
  table->setGeometry(0, 30, 300, 200);
  table->SetColumnCount(2);
  table->AllowExpandableRows = true;
  table->AddExpandableRow({QStringLiteral("root"), QStringLiteral("{2}")});
  table->AddRow({QStringLiteral("alone"), QStringLiteral("true")});
  table->setAccessibleName(QStringLiteral("Nodes"));
  QWidget::setTabOrder(field, table);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  field->setFocus();
  table->SetSelectedRowIndex(1);
  QStringList heard;
  const auto comeIn = [&](const char* how) {
    SCOPED_TRACE(how);
    heard.clear();
    field->setFocus();
    QCoreApplication::processEvents();
    AccessibleEvents told(AccessibleEvents::Framework);
    if (std::string(how) == "a box closed") {
      QDialog box(&window);
      box.setModal(true);
      table->setFocus();
      QCoreApplication::processEvents();
      told.Clear();
      QTimer::singleShot(0, &box, [&box] { QTest::keyClick(&box, Qt::Key_Escape); });
      box.exec();
      // As the desktop does once the box has gone.
      window.activateWindow();
      ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }, 5000));
    } else {
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
      QTest::keyClick(field, Qt::Key_Tab);
    }
    ASSERT_TRUE(table->hasFocus());
    QCoreApplication::processEvents();
    heard = told.Of(QAccessible::Focus);
  };
  comeIn("Tab");
  EXPECT_EQ(heard, QStringList{"Focus TreeItem \"alone, true\""});
  comeIn("a box closed");
  EXPECT_EQ(heard, QStringList{"Focus TreeItem \"alone, true\""});
  table->RemoveAllRows();
  comeIn("Tab");
  EXPECT_EQ(heard, QStringList{"Focus Tree \"Nodes\""});
}

// A current row set while the focus is elsewhere (a search, a button) is no focus event: the
// reader would announce a row the keys are not on.
TEST_F(TreeTable, ARowChosenWhileTheFocusIsElsewhereIsNotAnnouncedAsTheFocus) {
  QLineEdit field;
  field.show();
  field.activateWindow();
  QApplication::setActiveWindow(&field);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &field; }, 5000));
  field.setFocus();
  events.Clear();
  table.SetSelectedRowIndex(1);
  EXPECT_EQ(events.Of(QAccessible::Focus), QStringList());
}

// A check box cell is a check box; Space toggles it and the reader hears its new state, and a
// changed value of the focused row is told as its new name.
TEST_F(TreeTable, ChangesMadeByKeysOnTheFocusedRowAreTold) {
  table.SetCellTypeAt(1, 1, TableCellType::CheckBox);
  table.SetSelectedRowIndex(1);
  QAccessibleInterface* box = Cell(1, 1);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->role(), QAccessible::CheckBox);
  EXPECT_TRUE(box->state().checkable);
  EXPECT_FALSE(box->state().checked);
  events.Clear();
  QTest::keyClick(&table, Qt::Key_Space);
  EXPECT_TRUE(table.CellCheckBoxValueAt(1, 1));
  EXPECT_EQ(events.Of(QAccessible::StateChanged), QStringList{"StateChanged CheckBox \"true\" checked=1"});
  events.Clear();
  table.SetCellTextAt(1, 1, QStringLiteral("false"));
  table.SetCellTextAt(0, 1, QStringLiteral("{3}"));  // not the focused row: not news
  EXPECT_EQ(events.Of(QAccessible::NameChanged),
            (QStringList{"NameChanged CheckBox \"false\"", "NameChanged TreeItem \"alone, false\""}));
}

// A check box without a caption (a property list's Boolean) is heard in its row by its value,
// and Space on the row tells the change on the row's item, where the reader is, not on the box.
// With the keys on the box itself the box's own state is told.
TEST_F(TreeTable, ABoxWithoutACaptionIsHeardInItsRowAndToldWhereTheReaderIs) {
  table.SetCellTextAt(1, 1, QString());
  table.SetCellTypeAt(1, 1, TableCellType::CheckBox);
  table.SetSelectedRowIndex(1);
  table.setCurrentIndex(table.RowModel()->index(1, 0));
  ASSERT_TRUE(Cell(1, 0)->state().focused);
  EXPECT_EQ(Cell(1, 0)->text(QAccessible::Name), QStringLiteral("alone, false"));
  events.Clear();
  QTest::keyClick(&table, Qt::Key_Space);
  ASSERT_TRUE(table.CellCheckBoxValueAt(1, 1));
  EXPECT_EQ(events.lines, QStringList{"NameChanged TreeItem \"alone, true\""});
  table.setCurrentIndex(table.RowModel()->index(1, 1));
  events.Clear();
  QTest::keyClick(&table, Qt::Key_Space);
  EXPECT_EQ(events.Of(QAccessible::StateChanged), QStringList{"StateChanged CheckBox \"Value alone\" checked=0"});
  EXPECT_EQ(events.Of(QAccessible::NameChanged), QStringList());
}

// A form's rows are fields: each cell is heard with its whole row, and its editor by the field.
TEST(FormTable, EachCellIsHeardWithItsFieldAndItsEditorIsNamedAfterIt) {
  TestTable table;
  table.SetColumnCount(3);
  table.SetColumnHeaderAt(2, QStringLiteral("Value"));
  table.SetColumnTypeAt(2, TableCellType::TextField);
  table.EditsOnKeys = true;
  table.RowsAreFields = true;
  table.AddRow({QStringLiteral("age"), QStringLiteral("Integer"), QStringLiteral("40")});
  table.AddRow({QStringLiteral("name"), QStringLiteral("Text"), QString()});
  table.show();
  table.activateWindow();
  QApplication::setActiveWindow(&table);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &table; }, 5000));
  table.setFocus();
  table.SetSelectedRowIndex(0);
  table.setCurrentIndex(table.RowModel()->index(0, 2));
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&table);
  ASSERT_TRUE(node && node->tableInterface());
  EXPECT_EQ(node->tableInterface()->cellAt(0, 2)->text(QAccessible::Name), QStringLiteral("age, Integer, 40"));
  EXPECT_EQ(node->tableInterface()->cellAt(1, 2)->text(QAccessible::Name), QStringLiteral("name, Text"));
  EXPECT_EQ(node->focusChild(), node->tableInterface()->cellAt(0, 2));
  QTest::keyClick(&table, Qt::Key_F2);
  ASSERT_TRUE(table.IsEditingCell());
  EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("age"));
}

// Right on a leaf moves to its next cell, as in every tree window; told alone it would say less
// than its row ("true"), so its description says whose it is.
TEST_F(TreeTable, ACellReachedAloneSaysWhoseItIs) {
  table.SetSelectedRowIndex(1);
  events.Clear();
  QTest::keyClick(&table, Qt::Key_Right);
  ASSERT_EQ(table.currentIndex().column(), 1);
  EXPECT_EQ(events.Of(QAccessible::Focus), QStringList{"Focus TreeItem \"true\""});
  QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(&table)->focusChild();
  ASSERT_TRUE(focused);
  EXPECT_EQ(focused->text(QAccessible::Description), QStringLiteral("Value of alone"));
  table.SetCellTooltipAt(1, 1, QStringLiteral("A Boolean"));
  EXPECT_EQ(focused->text(QAccessible::Description), QStringLiteral("Value of alone, A Boolean"));
}

// In a tree the keys keep their column: Home and End go to the first and last row in it, and Left
// from a cell reached alone goes back a cell, not to the row's parent.
TEST_F(TreeTable, HomeEndAndLeftKeepTheKeysInTheirRowOrColumn) {
  table.SetRowExpandedAt(0, true);
  ASSERT_EQ(table.RowCount(), 4);  // root, first, second, alone
  const struct {
    int row, column;
    Qt::Key key;
    int toRow, toColumn;
  } steps[] = {{1, 1, Qt::Key_Left, 1, 0}, {1, 0, Qt::Key_Left, 0, 0}, {1, 0, Qt::Key_End, 3, 0},
               {3, 0, Qt::Key_Home, 0, 0}, {2, 1, Qt::Key_End, 3, 1}, {2, 1, Qt::Key_Home, 0, 1}};
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << step.row << "," << step.column << " key " << step.key);
    table.SetSelectedRowIndex(step.row);
    table.setCurrentIndex(table.RowModel()->index(step.row, step.column));
    QTest::keyClick(&table, step.key);
    EXPECT_EQ(table.currentIndex().row(), step.toRow);
    EXPECT_EQ(table.currentIndex().column(), step.toColumn);
  }
}

// A tree's cell editor is named after its column and its row, since every row has the column;
// the row's own item is edited as its column.
TEST_F(TreeTable, ACellEditorIsNamedAfterItsColumnAndItsRow) {
  table.SetColumnTypeAt(0, TableCellType::TextField);
  table.SetColumnTypeAt(1, TableCellType::TextField);
  const struct {
    int column;
    const char* name;
  } cases[] = {{1, "Value of alone"}, {0, "Key"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    table.SetSelectedRowIndex(1);
    table.setCurrentIndex(table.RowModel()->index(1, c.column));
    table.QAbstractItemView::edit(table.RowModel()->index(1, c.column));
    ASSERT_TRUE(table.IsEditingCell());
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QString::fromUtf8(c.name));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_FALSE(table.IsEditingCell());
  }
}

// The keys' place is seen: a selected row is in the active colour only while its table has the
// focus, and a focused table with nothing selected frames its current cell.
TEST_F(TreeTable, TheSelectionShowsWhetherTheTableHasTheFocus) {
  table.resize(300, 120);
  table.SetSelectedRowIndex(1);
  auto shown = [this](int row) {
    const QImage image = table.viewport()->grab().toImage();
    const QRect cell = table.visualRect(table.RowModel()->index(row, 1));
    return QColor(image.pixel(cell.center().x(), cell.top() + 2));
  };
  table.focused = true;
  const QColor focused = shown(1);
  table.focused = false;
  const QColor unfocused = shown(1);
  EXPECT_EQ(focused, table.SelectedContentBackgroundColor());
  EXPECT_NE(unfocused, focused) << "a table without the focus shows its selection unemphasized";
  EXPECT_NE(unfocused, shown(0)) << "yet still shows it";
  // No selection: the focused table's current cell has a frame.
  table.SetSelectedRowIndex(-1);
  table.setCurrentIndex(table.RowModel()->index(1, 0));
  table.selectionModel()->clearSelection();
  table.focused = true;
  table.setFocus();
  const QImage framed = table.viewport()->grab().toImage();
  table.clearFocus();
  table.focused = false;
  const QImage plain = table.viewport()->grab().toImage();
  EXPECT_NE(framed, plain);
}
