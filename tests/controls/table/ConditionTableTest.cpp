// Condition tables: role columns, popup cells that mirror the owner's choice menu, and the guards
// that drop picks from rebuilt rows, reused cells and closed cells.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "controls/table/ConditionPopupCellBRV.h"
#include "controls/table/ConditionTableBRV.h"
#include "core/Dictionary.h"
#include "prefs/CorePreferences.h"

namespace {

// One menu entry as a test spells it, in the order text, checked, enabled, visible. The defaults
// make {"String"} an unchecked choice that can be picked, while {"Number", false, false} is
// unchecked and disabled.
struct Choice {
  const char* text;
  bool checked = false;
  bool enabled = true;
  bool visible = true;
};

// The caller owns the menu and the menu owns its actions, so dropping the menu destroys every
// QAction in it. Each action is made checkable before its check is set, because only a checkable
// action can be checked. A separator is written as an ordinary action with the text "-", and the
// cell is expected to turn it into a separator row.
std::unique_ptr<QMenu> MakeMenu(std::initializer_list<Choice> choices) {
  auto menu = std::make_unique<QMenu>();
  for (const Choice& c : choices) {
    QAction* a = menu->addAction(QString::fromUtf8(c.text));
    a->setCheckable(true);
    a->setChecked(c.checked);
    a->setEnabled(c.enabled);
    a->setVisible(c.visible);
  }
  return menu;
}

// Lists the popup's rows with separators as "---", so a position in the result is also the popup's
// index. QComboBox marks a separator by the accessible description "separator", which tells it
// from a choice whatever its text is.
QStringList Rows(const QComboBox* popup) {
  QStringList rows;
  for (int i = 0; i < popup->count(); ++i) {
    const bool separator = popup->itemData(i, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
    rows << (separator ? QStringLiteral("---") : popup->itemText(i));
  }
  return rows;
}

// Whether one choice can be picked is kept on the model's item, not on the combo box. The index
// must be a row of the model; a popup with another kind of model reads as disabled.
bool RowEnabled(const QComboBox* popup, int index) {
  auto* model = qobject_cast<QStandardItemModel*>(popup->model());
  return model && model->item(index)->isEnabled();
}

// A two-row table whose owner is the test: it hands out one menu per row index and logs each pick
// it is told about. Menus are looked up when the table asks, so a test can replace or erase
// menus[row] and the next request sees the change.
class ConditionTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CorePreferences::Load();
    table.resize(500, 300);
    table.ConfigureColumns("Condition.Test", {"key", "type", "value"}, {"Key", "Type", "Value"},
                           {"42%", "128", "*"}, std::nullopt);
    table.AddRow({"name", "String", "Ann"});
    table.AddRow({"age", "Number", ""});
    table.SetRowTagAt(0, "entry-0");
    table.SetRowTagAt(1, "entry-1");
    // The table gets a bare pointer and the map keeps ownership. Asking count() first keeps a
    // request for a row without a menu from adding an empty entry to the map.
    table.ConditionEvents.PopupMenuForCell = [this](int row, const QString&) {
      ++menuRequests;
      return menus.count(row) ? menus[row].get() : nullptr;
    };
    // The action's text is copied at once, so a logged pick stays readable after its menu is
    // destroyed.
    table.ConditionEvents.PopupMenuSelected = [this](int row, const QString& id, QAction* item, const QVariant& tag) {
      picks.push_back({row, id, item ? item->text() : QString(), tag.toString()});
    };
    // Row 0 has "String" checked and "Number" disabled; row 1 has "Number" checked, so index 0
    // there is a real change of value.
    menus[0] = MakeMenu({{"String", true}, {"-"}, {"Number", false, false}});
    menus[1] = MakeMenu({{"String"}, {"Number", true}});
  }

  // The order counts: the presentation turns the "type" column into container cells, showing the
  // table opens them, and UpdateContainers places them without waiting for a paint. The result is
  // null when the cell holds no popup cell, so callers assert on it before use.
  ConditionPopupCellBRV* ShowAndTakeCell(int row) {
    table.ConfigureConditionPresentation("type", "unused-operator", "value", true);
    table.show();
    table.UpdateContainers();
    return qobject_cast<ConditionPopupCellBRV*>(table.ContainerForCellAt(row, table.ColumnForIdentifier("type")));
  }

  struct Pick {
    int row;
    QString id;
    QString text;
    QString tag;
  };
  // Members are destroyed in reverse order, so the menus go before the table while its cells may
  // still mirror them.
  ConditionTableBRV table;
  std::map<int, std::unique_ptr<QMenu>> menus;
  std::vector<Pick> picks;
  int menuRequests = 0;
};

TEST_F(ConditionTableTest, PresentationNamesTheRoleColumnsOrIsRefused) {
  // None of these identifiers is a column of the table, so the call is refused as a whole and the
  // field role keeps "field" instead of taking "a".
  table.ConfigureConditionPresentation("a", "A", "b", true);
  EXPECT_EQ(table.FieldColumnIdentifier(), "field");
  EXPECT_FALSE(table.UsesNativePopups());
  // An empty operator identifier is refused even though the other two columns exist. The next call
  // shows that a non-empty one is accepted without a column of that name.
  table.ConfigureConditionPresentation("type", "", "value", true);
  EXPECT_FALSE(table.UsesNativePopups());
  table.ConfigureConditionPresentation("type", "unused-operator", "value", true);
  EXPECT_TRUE(table.UsesNativePopups());
  EXPECT_EQ(table.DefaultRowHeight(), 28);
  // Of the three columns, the field column alone becomes a container; key and value stay normal
  // text cells.
  EXPECT_EQ(table.ColumnTypeAt(table.ColumnForIdentifier("type")), TableCellType::Container);
  EXPECT_EQ(table.ColumnTypeAt(table.ColumnForIdentifier("value")), TableCellType::Normal);
  EXPECT_EQ(table.ColumnTypeAt(table.ColumnForIdentifier("key")), TableCellType::Normal);
}

TEST_F(ConditionTableTest, WithoutNativePopupsContainersAreTheOwnersAndNoMenuIsHandedOut) {
  QWidget own;
  int asked = 0;
  // No presentation is configured here, so the container request goes to the owner's callback. The
  // event is called directly on a table that isn't shown, which is why exactly one request can be
  // expected.
  table.ConditionEvents.ContainerAt = [&](int, int) {
    ++asked;
    return &own;
  };
  EXPECT_EQ(table.Event_ContainerAt(0, table.ColumnForIdentifier("type")), &own);
  EXPECT_EQ(asked, 1);
  // Row 0 does have a menu in the fixture; it is held back because native popups are off.
  EXPECT_EQ(table.MenuForPopupCell(0, "type"), nullptr);
}

TEST_F(ConditionTableTest, CellMirrorsTheMenuSeparatorsDisabledChoicesAndTheCheckedOne) {
  ConditionPopupCellBRV* cell = ShowAndTakeCell(0);
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(cell->PopupOpened());
  EXPECT_EQ(Rows(cell->popValue()), (QStringList{"String", "---", "Number"}));
  EXPECT_EQ(cell->popValue()->currentIndex(), 0);
  // "Number" is at index 2 because the separator takes an index of its own. The popup as a whole
  // stays enabled, since "String" can still be picked.
  EXPECT_FALSE(RowEnabled(cell->popValue(), 2));
  EXPECT_TRUE(cell->popValue()->isEnabled());
  EXPECT_EQ(cell->OriginalRowTag().toString(), "entry-0");
  EXPECT_TRUE(picks.empty());  // building the rows commits nothing
}

// One menu and what the cell must make of it. The caption is the table cell's own text, which
// shows up as an extra last row when no visible choice is checked; selected is a popup index, and
// enabled is about the whole popup. nilMenu passes a null menu, not an empty one.
struct MirrorCase {
  const char* name;
  std::vector<Choice> choices;
  bool nilMenu;
  QString caption;
  QStringList rows;
  int selected;
  bool enabled;
};

class PopupMirror : public ConditionTableTest, public ::testing::WithParamInterface<MirrorCase> {};

TEST_P(PopupMirror, RowsSelectionAndEnabledState) {
  const MirrorCase& m = GetParam();
  // Built by hand because the parameters hold a vector, which can't be passed to MakeMenu's
  // initializer_list.
  auto menu = std::make_unique<QMenu>();
  for (const Choice& c : m.choices) {
    QAction* a = menu->addAction(QString::fromUtf8(c.text));
    a->setCheckable(true);
    a->setChecked(c.checked);
    a->setEnabled(c.enabled);
    a->setVisible(c.visible);
  }
  // The caption has to be in the table before the cell is configured, because the placeholder row
  // is made from it.
  table.SetCellTextAt(0, table.ColumnForIdentifier("type"), m.caption);
  ConditionPopupCellBRV* cell = ShowAndTakeCell(0);
  ASSERT_NE(cell, nullptr);
  // The cell is already open, so this replaces the fixture's menu and rebuilds the rows at once.
  // On a closed cell the same call would only prepare them.
  cell->Configure(&table, 0, "type", m.nilMenu ? nullptr : menu.get());
  EXPECT_EQ(Rows(cell->popValue()), m.rows);
  EXPECT_EQ(cell->popValue()->currentIndex(), m.selected);
  EXPECT_EQ(cell->popValue()->isEnabled(), m.enabled);
  // Picking the placeholder commits nothing.
  cell->CommitChoice(cell->popValue()->count() - 1);
  // The last row is also the selected one in the four cases that end in a placeholder. In
  // LastCheckedWins (index 1 of 3 rows) and AllDisabled (index 0 of 2) the last row is a real menu
  // choice, so nothing is claimed about it.
  if (m.selected == cell->popValue()->count() - 1) { EXPECT_TRUE(picks.empty()); }
}

// With "a" and "b" both checked, index 1 wins. In InvisibleSkipped the only checked item is hidden
// and doesn't count, so "cap" is appended at index 2 after "a" and "b". When every choice is
// disabled the checked one still shows, but the popup is disabled. The case names become test
// names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PopupMirror,
    ::testing::Values(
        MirrorCase{"LastCheckedWins", {{"a", true}, {"b", true}, {"c"}}, false, "x", {"a", "b", "c"}, 1, true},
        MirrorCase{"NoCheckAppendsCaption", {{"a"}, {"b"}}, false, "Current", {"a", "b", "Current"}, 2, true},
        MirrorCase{"NoCheckEmptyCaption", {{"a"}}, false, "", {"a", "Choose…"}, 1, true},
        MirrorCase{"NilMenu", {}, true, "", {"Choose…"}, 0, false},
        MirrorCase{"AllDisabled", {{"a", true, false}, {"b", false, false}}, false, "", {"a", "b"}, 0, false},
        MirrorCase{"InvisibleSkipped", {{"a"}, {"-", false, true, false}, {"hidden", true, true, false}, {"b"}},
                   false, "cap", {"a", "b", "cap"}, 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConditionTableTest, PickReachesTheOwnerWithTheCapturedRowTag) {
  ConditionPopupCellBRV* cell = ShowAndTakeCell(1);
  ASSERT_NE(cell, nullptr);
  // The popup stands at index 1, so this is a change and the combo box reports it; setting the
  // index it already has would report nothing.
  cell->popValue()->setCurrentIndex(0);  // the user picks "String"
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].row, 1);
  EXPECT_EQ(picks[0].id, "type");
  EXPECT_EQ(picks[0].text, "String");
  EXPECT_EQ(picks[0].tag, "entry-1");
  // The pick also selects its row, which the test hadn't selected before.
  EXPECT_EQ(table.SelectedRowIndex(), 1);
}

TEST_F(ConditionTableTest, PickFromTheOpenListReachesTheOwnerAndTheArrowStaysInTheColumn) {
  ConditionPopupCellBRV* cell = ShowAndTakeCell(1);
  ASSERT_NE(cell, nullptr);
  QComboBox* popup = cell->popValue();
  // Keyboard focus belongs to the active window, so the focus can return to the popup only once
  // the table's window is active.
  table.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&table));
  // The list gives the focus back to the popup as it closes, before it reports the pick.
  QTest::mouseClick(popup, Qt::LeftButton, {}, popup->rect().center());
  QAbstractItemView* list = popup->view();
  ASSERT_TRUE(list->isVisible());
  // Making the row current only highlights it in the list; the Return key then makes the pick.
  list->setCurrentIndex(list->model()->index(0, 0));
  QTest::keyClick(list, Qt::Key_Return);
  // Exactly one: the focus change on closing must neither lose the pick nor report it twice.
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].text, "String");
  EXPECT_EQ(picks[0].tag, "entry-1");

  // The cell takes its column's width (128 here, the designed cell is 180): the popup and its
  // arrow stay inside.
  const QRect column = table.visualRect(table.RowModel()->index(1, table.ColumnForIdentifier("type")));
  EXPECT_EQ(cell->geometry(), column);
  EXPECT_TRUE(cell->rect().contains(popup->geometry())) << popup->geometry().width();
  QStyleOptionComboBox option;
  option.initFrom(popup);
  const QRect arrow = popup->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, popup);
  ASSERT_FALSE(arrow.isEmpty());
  // The style gives the arrow in the popup's coordinates, so it is moved by the popup's position
  // before it is compared with the cell.
  EXPECT_TRUE(cell->rect().contains(arrow.translated(popup->pos())));
}

TEST_F(ConditionTableTest, WheelOverAClosedPopupScrollsTheTableAndChangesNoValue) {
  // With the two rows of the fixture this makes 60 rows of 28, or 1680 in height, in a table 300
  // high, so there is something to scroll.
  for (int row = 2; row < 60; ++row) {
    table.AddRow({QStringLiteral("key %1").arg(row), "Number", ""});
    // "Number" sits between two other choices, so a wheel step in either direction would change
    // the value if the popup took it.
    menus[row] = MakeMenu({{"String"}, {"Number", true}, {"Date"}});
  }
  ASSERT_NE(ShowAndTakeCell(1), nullptr);
  ASSERT_GT(table.verticalScrollBar()->maximum(), 0);
  struct Notch {
    const char* name;
    int angle;
    bool focused;
  };
  QComboBox* popup = nullptr;
  // The downward notch comes first because the table starts at the top, where an upward one
  // couldn't move it.
  for (const Notch& notch : {Notch{"down", -120, false}, Notch{"up", 120, false}, Notch{"down, focused", -120, true}}) {
    SCOPED_TRACE(notch.name);
    // A popup cell in the middle of the shown rows.
    table.UpdateContainers();
    // Each notch scrolls the table and may put cells to other rows, so the cell is looked up
    // afresh every time.
    const int row = table.rowAt(table.viewport()->height() / 2);
    auto* cell = qobject_cast<ConditionPopupCellBRV*>(table.ContainerForCellAt(row, table.ColumnForIdentifier("type")));
    ASSERT_NE(cell, nullptr);
    popup = cell->popValue();
    ASSERT_EQ(popup->currentText(), "Number");
    if (notch.focused) popup->setFocus();
    const int before = table.verticalScrollBar()->value();
    const QPoint at = popup->rect().center();
    QWheelEvent wheel(at, popup->mapToGlobal(at), QPoint(), QPoint(0, notch.angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(popup, &wheel);
    EXPECT_EQ(popup->currentText(), "Number");
    EXPECT_TRUE(picks.empty());
    if (notch.angle < 0) EXPECT_GT(table.verticalScrollBar()->value(), before);
    else EXPECT_LT(table.verticalScrollBar()->value(), before);
  }
  // The keys on the focused popup still choose.
  QTest::keyClick(popup, Qt::Key_Up);
  // Up goes from "Number" at index 1 to "String" at index 0. This being the first pick also shows
  // that the notches before it committed nothing.
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].text, "String");
}

TEST_F(ConditionTableTest, PicksFromRebuiltRowsOrClosedCellsAreDropped) {
  ConditionPopupCellBRV* cell = ShowAndTakeCell(1);
  ASSERT_NE(cell, nullptr);
  const qint64 before = cell->Revision();
  // The row's data ties it to the revision it was built under, so a copy taken before the refresh
  // belongs to the old one.
  const QVariant staleTag = cell->popValue()->itemData(0);
  cell->RefreshChoices();  // rebuilt under a new revision
  EXPECT_EQ(cell->Revision(), before + 1);
  // Stands in for a pick begun before the rebuild. The menu and its action are unchanged, so the
  // old revision is what gives the row away.
  cell->popValue()->setItemData(0, staleTag);
  cell->CommitChoice(0);
  EXPECT_TRUE(picks.empty());
  // Row 1 still has its current data, so the pick below isn't stopped by a stale revision. Closing
  // also unbinds the cell from its table, after which keys are refused too.
  cell->Event_Closing();
  cell->CommitChoice(1);
  EXPECT_TRUE(picks.empty());
  EXPECT_EQ(cell->Owner(), nullptr);
  EXPECT_FALSE(cell->popValue_KeyDown("a"));
}

TEST_F(ConditionTableTest, MenuDeletedByItsOwnerLeavesNothingToCommit) {
  ConditionPopupCellBRV* cell = ShowAndTakeCell(1);
  ASSERT_NE(cell, nullptr);
  menus.erase(1);  // the owner drops the menu the cell mirrors
  // The popup still lists "String", but the action behind it was destroyed with the menu.
  cell->CommitChoice(0);
  EXPECT_TRUE(picks.empty());
  cell->RefreshChoices();  // asks again: no menu now, so only the caption, disabled
  EXPECT_EQ(Rows(cell->popValue()), (QStringList{"Number"}));
  EXPECT_FALSE(cell->popValue()->isEnabled());
}

TEST_F(ConditionTableTest, CellThatNoLongerShowsTheTableCellCommitsNothing) {
  ConditionPopupCellBRV* cell = ShowAndTakeCell(1);
  ASSERT_NE(cell, nullptr);
  table.RemoveRowAt(1);
  table.UpdateContainers();
  // The test's map isn't shifted when the table loses a row, so this action is still alive; what
  // no longer holds is the cell's place in the table.
  QAction* number = menus[1]->actions().at(1);
  table.CommitPopupChoice(cell, "type", number, QVariant());
  EXPECT_TRUE(picks.empty());
  table.setEnabled(false);
  ConditionPopupCellBRV* first = qobject_cast<ConditionPopupCellBRV*>(
      table.ContainerForCellAt(0, table.ColumnForIdentifier("type")));
  ASSERT_NE(first, nullptr);
  table.CommitPopupChoice(first, "type", number, QVariant());
  EXPECT_TRUE(picks.empty());
}

TEST_F(ConditionTableTest, ConfigureBeforeOpeningBuildsNothingAndBadRowsChangeNothing) {
  // This cell is made outside the table and not shown yet, so Configure stores the binding without
  // building rows.
  ConditionPopupCellBRV cell;
  cell.Configure(&table, 0, "type", menus[0].get());
  EXPECT_EQ(cell.popValue()->count(), 0);
  // The table has rows 0 and 1, so 5 and -1 are both out of range. A refused call must leave the
  // earlier binding whole, which showing the cell then proves by listing row 0's choices.
  cell.Configure(&table, 5, "type", menus[1].get());  // refused: the first menu stays prepared
  cell.Configure(&table, -1, "type", menus[1].get());
  cell.show();
  EXPECT_EQ(Rows(cell.popValue()), (QStringList{"String", "---", "Number"}));
}

TEST_F(ConditionTableTest, KeysGoToTheOwnerOnlyThroughTheBoundCell) {
  ConditionPopupCellBRV* cell = ShowAndTakeCell(0);
  ASSERT_NE(cell, nullptr);
  QString seen;
  // The handler's answer becomes the result of popValue_KeyDown, and without a handler the key
  // counts as unused. "0x" below is the row number 0 followed by the key "x".
  table.ConditionEvents.PopupCellKeyDown = [&](int row, const QString&, const QString& key) {
    seen = QString::number(row) + key;
    return true;
  };
  EXPECT_TRUE(cell->popValue_KeyDown("x"));
  EXPECT_EQ(seen, "0x");
  table.ConditionEvents.PopupCellKeyDown = nullptr;
  EXPECT_FALSE(cell->popValue_KeyDown("y"));
}

TEST_F(ConditionTableTest, RefreshPopupRowRebindsTheShownCell) {
  ConditionPopupCellBRV* cell = ShowAndTakeCell(1);
  ASSERT_NE(cell, nullptr);
  // The assignment destroys the menu that the cell is mirroring, so the refresh must fetch the new
  // one. It works on the same cell object, which picks up the new row tag as well.
  menus[1] = MakeMenu({{"Date", true}});
  table.SetRowTagAt(1, "entry-1b");
  table.RefreshPopupRow(1);
  EXPECT_EQ(Rows(cell->popValue()), (QStringList{"Date"}));
  EXPECT_EQ(cell->OriginalRowTag().toString(), "entry-1b");
}

TEST_F(ConditionTableTest, CellsOutOfViewGoBackToThePoolAndServeOtherRows) {
  ConditionPopupCellBRV* cell = ShowAndTakeCell(0);
  ASSERT_NE(cell, nullptr);
  table.RemoveAllRows();
  table.UpdateContainers();
  EXPECT_EQ(table.RowForContainer(cell), -1);
  table.AddRow({"k", "Number", "v"});
  table.UpdateContainers();
  // The same pointer as before shows that the cell was taken from the pool and not built anew.
  EXPECT_EQ(table.ContainerForCellAt(0, table.ColumnForIdentifier("type")), cell);
}

TEST_F(ConditionTableTest, ValuePlaceholderOnlyForEmptyValueCells) {
  table.ConditionEvents.ValuePlaceholder = [](int row) { return row == 1 ? QStringLiteral("No value") : QString(); };
  PicturePtr canvas = Picture::Create(200, 24);
  Graphics& g = canvas->GraphicsContext();
  const int value = table.ColumnForIdentifier("value");
  // The placeholder stands in for missing text: row 0 holds "Ann", row 1 is empty. An owner that
  // answers with an empty string gets nothing painted either.
  EXPECT_FALSE(table.PaintRowAdornments(g, 0, value, 4, 16));  // has text
  EXPECT_TRUE(table.PaintRowAdornments(g, 1, value, 4, 16));
  table.ConditionEvents.ValuePlaceholder = [](int) { return QString(); };
  EXPECT_FALSE(table.PaintRowAdornments(g, 1, value, 4, 16));
  EXPECT_FALSE(table.PaintRowAdornments(g, 7, value, 4, 16));
}

}  // namespace

// A screen reader reads a popup cell by the choice it shows, and the popup by its column's name.
TEST_F(ConditionTableTest, APopupCellIsReadByItsChoiceAndThePopupByItsColumn) {
  ConditionPopupCellBRV* cell = ShowAndTakeCell(1);
  ASSERT_NE(cell, nullptr);
  const int type = table.ColumnForIdentifier("type");
  // The name is the column's title "Type", not its identifier "type".
  EXPECT_EQ(cell->popValue()->accessibleName(), "Type");
  QAccessibleInterface* tableNode = QAccessible::queryAccessibleInterface(&table);
  QAccessibleTableInterface* cells = tableNode->tableInterface();
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(cells->cellAt(1, type)->text(QAccessible::Name), "Number");
  cell->popValue()->setCurrentIndex(0);
  // The owner here only logs the pick and doesn't write "String" into the table, so the name must
  // come from the popup's shown choice.
  EXPECT_EQ(cells->cellAt(1, type)->text(QAccessible::Name), "String");
  // A plain cell keeps its own text.
  EXPECT_EQ(cells->cellAt(1, table.ColumnForIdentifier("key"))->text(QAccessible::Name), "age");
}
