// Type-to-select with a clock driven by the test, disclosure keys and Quick Look on Space.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "TableTestSupport.h"

namespace {

// Keys reach Event_KeyDown as strings, and an arrow is a one-character string holding its key
// code.
const QString kLeft{QChar(DesktopTableBRV::kKeyLeft)};
const QString kRight{QChar(DesktopTableBRV::kKeyRight)};

// Four rows where "Banana" (1) and "berry" (2) share a first letter in different case, so typing
// "b" has two matches. The clock is t.now in microseconds, and it moves only when a test moves it.
class TypeSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.SetColumnCount(1);
    t.AddRows({"apple", "Banana", "berry", "cherry"});
  }
  // A key a quarter of a second after the last one.
  bool Type(const QString& key) {
    t.now += 250'000;
    return t.Event_KeyDown(key);
  }
  // Gives an empty string when nothing is selected, which no row in these tests has as its text.
  QString Selected() const { return t.SelectedRowIndex() < 0 ? QString() : t.CellTextAt(t.SelectedRowIndex(), 0); }

  TestTable t;
};

TEST_F(TypeSelectTest, SameLetterAgainCyclesThroughTheMatches) {
  t.SetSelectedRowIndex(0);
  // From "apple" the first "b" finds row 1. A repeat searches from the row after the selection,
  // giving row 2, and the third wraps past "cherry" and "apple" back to row 1. The prefix stays
  // "b" and doesn't grow to "bbb".
  EXPECT_TRUE(Type("b"));
  EXPECT_EQ(Selected(), "Banana");
  EXPECT_TRUE(Type("b"));
  EXPECT_EQ(Selected(), "berry");
  EXPECT_TRUE(Type("b"));
  EXPECT_EQ(Selected(), "Banana");
  EXPECT_EQ(t.TypeSelectPrefix(), "b");
}

TEST_F(TypeSelectTest, LongerPrefixStartsAtTheSelectedRow) {
  EXPECT_TRUE(Type("b"));
  EXPECT_EQ(Selected(), "Banana");
  // A longer prefix is tried on the selected row first: "Banana" fails "be", so the search moves
  // on to "berry". With "ber" the selected row still matches and is kept, and the capital "R"
  // shows that case is ignored.
  EXPECT_TRUE(Type("e"));
  EXPECT_EQ(Selected(), "berry");
  EXPECT_EQ(t.TypeSelectPrefix(), "be");
  EXPECT_TRUE(Type("R"));  // still matches berry: it stays
  EXPECT_EQ(Selected(), "berry");
}

TEST_F(TypeSelectTest, PauseOfMoreThanASecondStartsAFreshSearchAfterTheSelection) {
  t.SetSelectedRowIndex(2);  // berry
  Type("c");
  EXPECT_EQ(Selected(), "cherry");
  t.SetSelectedRowIndex(2);
  // One microsecond over the limit. The key is sent directly, since Type would add another quarter
  // of a second. The fresh "b" starts after "berry" and wraps around to "Banana"; had it started
  // at the selection, it would have stayed on "berry".
  t.now += 1'000'001;
  EXPECT_TRUE(t.Event_KeyDown("b"));
  EXPECT_EQ(Selected(), "Banana");
  EXPECT_EQ(t.TypeSelectPrefix(), "b");
  // A clock that runs backwards also starts afresh.
  t.now -= 5'000'000;
  EXPECT_TRUE(t.Event_KeyDown("c"));
  EXPECT_EQ(t.TypeSelectPrefix(), "c");
}

TEST_F(TypeSelectTest, NoMatchForTheLongerPrefixSearchesTheKeyAlone) {
  Type("b");
  EXPECT_EQ(Selected(), "Banana");
  EXPECT_TRUE(Type("c"));  // no "bc": "c" alone from the row after the selection
  EXPECT_EQ(Selected(), "cherry");
  EXPECT_EQ(t.TypeSelectPrefix(), "c");
  EXPECT_TRUE(Type("x"));  // nothing at all: the key is still used
  EXPECT_EQ(Selected(), "cherry");
}

TEST_F(TypeSelectTest, SpacesCountOnlyInsideAPrefix) {
  t.AddRows({"New Jersey", "New York"});
  // A leading space is refused and leaves the prefix empty, so the key stays free for others.
  EXPECT_FALSE(Type(" "));
  EXPECT_EQ(t.TypeSelectPrefix(), QString());
  // Both added rows match up to "new " and only the "y" tells them apart. If the space were
  // dropped, the prefix would be "newy" and match neither.
  for (const char* key : {"n", "e", "w", " ", "y"}) EXPECT_TRUE(Type(key));
  EXPECT_EQ(Selected(), "New York");
}

TEST_F(TypeSelectTest, ControlAndNavigationKeysEmptyThePrefixAndGoOn) {
  Type("b");
  for (ushort code : {ushort(DesktopTableBRV::kKeyUp), ushort(DesktopTableBRV::kKeyDown), ushort(13), ushort(9),
                      ushort(27), ushort(127), ushort(0xF72C)}) {
    // The prefix is filled again before every code, so each key has to empty it by itself.
    Type("b");
    EXPECT_FALSE(Type(QString(QChar(code)))) << code;
    EXPECT_EQ(t.TypeSelectPrefix(), QString()) << code;
  }
}

TEST_F(TypeSelectTest, CommandControlOptionRefuseTheKeyShiftDoesNot) {
  for (Qt::KeyboardModifier m : {Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier}) {
    t.modifiers = m;
    EXPECT_FALSE(Type("c"));
  }
  // None of the three refused keys may have moved the selection, or the Shift case below would
  // prove nothing.
  EXPECT_EQ(t.SelectedRowIndex(), -1);
  t.modifiers = Qt::ShiftModifier;
  EXPECT_TRUE(Type("C"));
  EXPECT_EQ(Selected(), "cherry");
}

TEST_F(TypeSelectTest, SeparatorAndSectionHeaderRowsAreNeverSelected) {
  t.RemoveAllRows();
  t.AddRows({"alpha", "beta heading", "beta sep", "beta"});
  // Rows 1 and 2 also begin with "b" and come before row 3, so the search has to pass over a
  // heading and a separator to reach it.
  t.SetSectionHeaderAt(1, true);
  t.MarkSeparator(2);
  EXPECT_TRUE(Type("b"));
  EXPECT_EQ(t.SelectedRowIndex(), 3);
}

TEST_F(TypeSelectTest, HiddenOrStaleColumnSearchesColumnZero) {
  t.RemoveAllRows();
  t.SetColumnCount(2);
  t.AddRow({"zulu", "alpha"});
  t.AddRow({"alpha", "zulu"});
  // Pressing a header makes its column the one that is searched, so "z" finds "zulu" in column 1
  // of row 1.
  t.Event_ColumnHeaderPressed(1);
  EXPECT_EQ(t.TypeSelectColumn(), 1);
  Type("z");
  EXPECT_EQ(t.SelectedRowIndex(), 1);
  // With column 1 hidden the search falls back to column 0, where "zulu" is in row 0. The chosen
  // column is still reported as 1 afterwards, so the fallback is made for the search and doesn't
  // replace the choice.
  t.SetColumnVisibleAt(1, false);
  t.now += 2'000'000;
  Type("z");
  EXPECT_EQ(t.SelectedRowIndex(), 0);
  t.Event_ColumnHeaderPressed(7);  // not a column: nothing changes
  EXPECT_EQ(t.TypeSelectColumn(), 1);
}

TEST_F(TypeSelectTest, RemovingAllRowsResetsThePrefixButKeepsTheColumn) {
  t.RemoveAllRows();
  t.SetColumnCount(2);
  t.AddRow({"a", "beta"});
  t.Event_ColumnHeaderPressed(1);
  Type("b");
  EXPECT_EQ(t.TypeSelectPrefix(), "b");
  t.RemoveAllRows();
  EXPECT_EQ(t.TypeSelectPrefix(), QString());
  EXPECT_EQ(t.TypeSelectColumn(), 1);
  // The two rows tell the columns apart: "b" matches row 0 in column 1 but row 1 in column 0, so
  // selecting row 0 shows that the column survived the removal.
  t.AddRow({"x", "bz"});
  t.AddRow({"bz", "y"});
  Type("b");
  EXPECT_EQ(t.SelectedRowIndex(), 0);
}

TEST_F(TypeSelectTest, FocusLossAndOwnersKeyHandlerComeFirst) {
  Type("b");
  t.Event_FocusLost();
  EXPECT_EQ(t.TypeSelectPrefix(), QString());
  // The owner's handler runs before type-to-select, so taking "c" keeps "cherry" from being
  // selected while the key still counts as used.
  t.Events.KeyDown = [](const QString& key) { return key == "c"; };
  EXPECT_TRUE(Type("c"));
  EXPECT_EQ(Selected(), "Banana");  // the owner took it
  // The owner doesn't take "a", and "apple" would match it, but a disabled table uses no keys.
  t.setEnabled(false);
  EXPECT_FALSE(Type("a"));
}

// ---- Disclosure keys ------------------------------------------------------------------------------

class DisclosureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.SetColumnCount(1);
    t.AllowExpandableRows = true;
    t.AddExpandableRow({"folder"});
    t.AddExpandableRow({"empty folder"});
    t.AddRow({"file"});
    // The children are added from inside the callback, while the row is being expanded, which
    // places them below it one level deeper instead of at the end of the table. The row is known
    // by its text, since the indexes of later rows shift as children come in. "empty folder" gets
    // none.
    t.Events.RowExpanded = [this](int row) {
      if (t.CellTextAt(row, 0) == "folder") {
        t.AddRow({"child one"});
        t.AddRow({"child two"});
      }
    };
  }
  TestTable t;
};

TEST_F(DisclosureTest, RightExpandsThenSelectsTheFirstChild) {
  t.SetSelectedRowIndex(0);
  EXPECT_TRUE(t.Event_KeyDown(kRight));
  EXPECT_TRUE(t.RowExpandedAt(0));
  // Three rows plus two children; they take rows 1 and 2 and push "empty folder" to row 3. The
  // first press leaves the selection on the folder, and only the second moves it.
  EXPECT_EQ(t.RowCount(), 5);
  EXPECT_EQ(t.SelectedRowIndex(), 0);
  EXPECT_TRUE(t.Event_KeyDown(kRight));
  EXPECT_EQ(t.SelectedRowIndex(), 1);
  EXPECT_EQ(t.RowDepthAt(1), 1);
}

TEST_F(DisclosureTest, RightOnAnExpandedRowWithoutChildrenIsUsedButChangesNothing) {
  t.SetSelectedRowIndex(1);
  EXPECT_TRUE(t.Event_KeyDown(kRight));
  // The row is expanded by now, but the next row, "file", is on its own level and no child. The
  // key is still reported as used, so nothing else acts on it.
  EXPECT_TRUE(t.Event_KeyDown(kRight));
  EXPECT_EQ(t.SelectedRowIndex(), 1);
  t.SetSelectedRowIndex(2);  // not expandable
  EXPECT_FALSE(t.HandleDisclosureKey(kRight));
}

TEST_F(DisclosureTest, LeftSelectsTheParentThenCollapsesIt) {
  t.SetSelectedRowIndex(0);
  t.Event_KeyDown(kRight);
  t.SetSelectedRowIndex(2);  // child two
  // After expanding, the rows are folder, child one, child two, empty folder, file. Left goes from
  // row 2 straight to the parent in row 0, not to the sibling above.
  EXPECT_TRUE(t.Event_KeyDown(kLeft));
  EXPECT_EQ(t.SelectedRowIndex(), 0);
  EXPECT_TRUE(t.Event_KeyDown(kLeft));
  EXPECT_FALSE(t.RowExpandedAt(0));
  // Collapsing removes the two child rows, which takes the count from 5 back to 3.
  EXPECT_EQ(t.RowCount(), 3);
  EXPECT_FALSE(t.HandleDisclosureKey(kLeft));  // top level and collapsed
}

TEST_F(DisclosureTest, TwoSelectedRowsOrShiftLeaveTheArrowsToTheFramework) {
  t.SetRowSelectedAt(0, true);
  t.SetRowSelectedAt(1, true);
  EXPECT_FALSE(t.HandleDisclosureKey(kRight));
  // Back to a single selected row that could be expanded, so each refusal below has one cause:
  // first the Shift key, then the switched-off option.
  t.SetSelectedRowIndex(0);
  t.modifiers = Qt::ShiftModifier;
  EXPECT_FALSE(t.HandleDisclosureKey(kRight));
  t.modifiers = Qt::NoModifier;
  t.AllowExpandableRows = false;
  EXPECT_FALSE(t.HandleDisclosureKey(kRight));
}

TEST(QuickLookTest, SpaceAsksTheOwnerAndFallsThroughWhenRefused) {
  TestTable t;
  t.SetColumnCount(1);
  t.AddRows({"one", "two"});
  int asked = 0;
  bool answer = true;
  // The answer is captured by reference, so the test can change the owner's mind between keys.
  t.Events.QuickLookRequested = [&] {
    ++asked;
    return answer;
  };
  EXPECT_FALSE(t.HandleQuickLookKey(" "));  // QuickLookOnSpace off
  t.QuickLookOnSpace = true;
  EXPECT_FALSE(t.HandleQuickLookKey(" "));  // nothing selected
  t.SetSelectedRowIndex(0);
  EXPECT_TRUE(t.Event_KeyDown(" "));
  // Still one after three tries: with the option off or nothing selected, the owner isn't asked at
  // all.
  EXPECT_EQ(asked, 1);
  answer = false;
  int ownerSaw = 0;
  t.Events.KeyDown = [&](const QString&) {
    ++ownerSaw;
    return false;
  };
  EXPECT_FALSE(t.Event_KeyDown(" "));  // on to the owner, then type-to-select refuses a leading space
  EXPECT_EQ(asked, 2);
  // Quick Look comes before the owner's key handler, which sees the space only after the request
  // was refused.
  EXPECT_EQ(ownerSaw, 1);
  t.modifiers = Qt::ShiftModifier;
  // With Shift held the key isn't offered to Quick Look, so the count stays at 2.
  EXPECT_FALSE(t.HandleQuickLookKey(" "));
  EXPECT_EQ(asked, 2);
}

}  // namespace

#include <QTest>

namespace {

// Real key events through the view: typed letters select, arrows keep moving the selection and
// Qt's own keyboard search never runs.
TEST(KeyEventTest, TypedKeysReachTypeToSelectAndArrowsTheView) {
  TestTable t;
  t.SetColumnCount(1);
  t.AddRows({"apple", "Banana", "berry", "cherry"});
  t.KeyboardState = nullptr;  // the events' own modifiers count
  t.show();
  t.setFocus();
  QTest::keyClick(&t, Qt::Key_C);
  EXPECT_EQ(t.SelectedRowIndex(), 3);
  // The view itself moves the selection from row 3 to row 2, but the arrow still passes through
  // the key handling, which empties the prefix "c".
  QTest::keyClick(&t, Qt::Key_Up);
  EXPECT_EQ(t.SelectedRowIndex(), 2);
  EXPECT_EQ(t.TypeSelectPrefix(), QString());
  t.now += 2'000'000;
  QTest::keyClick(&t, Qt::Key_B, Qt::ControlModifier);  // a command key: not typed
  EXPECT_EQ(t.SelectedRowIndex(), 2);
  QTest::keyClick(&t, Qt::Key_A, Qt::ShiftModifier);
  EXPECT_EQ(t.SelectedRowIndex(), 0);
}

// While a key event is handled the owner reads the event's own modifiers, whatever the keyboard
// says; a key handled while the owner handles another (as in a nested event loop) has its own and
// gives the outer key's back; after the event the keyboard's state counts again.
TEST(KeyEventTest, TheOwnerReadsTheModifiersOfTheKeyBeingHandled) {
  TestTable t;
  t.SetColumnCount(1);
  t.AddRows({"apple", "Banana"});
  t.modifiers = Qt::MetaModifier;  // the keyboard, as the table would query it
  t.show();
  t.setFocus();
  struct Seen {
    QString key;
    Qt::KeyboardModifiers modifiers;
  };
  std::vector<Seen> seen;
  // Runs once, in the middle of the next key the handler gets. The exchange empties it before the
  // call, so the nested key doesn't start another one.
  std::function<void()> inner;
  t.Events.KeyDown = [&](const QString& key) {
    seen.push_back({key, t.KeyModifiers()});
    if (auto nested = std::exchange(inner, nullptr)) {
      nested();
      // A second entry for the outer key, taken after the nested one has finished, to show that
      // its own modifiers are back.
      seen.push_back({key, t.KeyModifiers()});
    }
    return true;
  };
  // Each set of modifiers differs from the keyboard's Meta. The last has none, which must be read
  // as none and not as a reason to ask the keyboard.
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    ushort code;
  } keys[] = {
      {Qt::Key_Right, Qt::ShiftModifier, DesktopTableBRV::kKeyRight},
      {Qt::Key_Down, Qt::AltModifier, DesktopTableBRV::kKeyDown},
      {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, DesktopTableBRV::kKeyLeft},
      {Qt::Key_Right, Qt::NoModifier, DesktopTableBRV::kKeyRight},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.code);
    seen.clear();
    QTest::keyClick(&t, k.key, k.modifiers);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].key, QString(QChar(k.code)));
    EXPECT_EQ(seen[0].modifiers, k.modifiers);
    EXPECT_EQ(t.KeyModifiers(), Qt::MetaModifier);
  }

  seen.clear();
  inner = [&] { QTest::keyClick(&t, Qt::Key_Down, Qt::AltModifier); };
  QTest::keyClick(&t, Qt::Key_Right, Qt::ShiftModifier);
  // The entries are Shift+Right before the nested key, Alt+Down inside it, and Shift+Right again
  // after it.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].key, QString(QChar(DesktopTableBRV::kKeyDown)));
  EXPECT_EQ(seen[1].modifiers, Qt::AltModifier);
  EXPECT_EQ(seen[2].key, QString(QChar(DesktopTableBRV::kKeyRight)));
  EXPECT_EQ(seen[2].modifiers, Qt::ShiftModifier);
  EXPECT_EQ(t.KeyModifiers(), Qt::MetaModifier);

  // An owner that throws out of its handler leaves the keyboard's state in place all the same.
  t.Events.KeyDown = [](const QString&) -> bool { throw std::runtime_error("owner failed"); };
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
  // The handler is called directly because Qt doesn't support exceptions passing through its event
  // dispatch. The event carries Shift, so modifiers left behind would show up as a difference from
  // Meta.
  EXPECT_THROW(t.keyPressEvent(&press), std::runtime_error);
  EXPECT_EQ(t.KeyModifiers(), Qt::MetaModifier);
}

TEST(KeyEventTest, HomeAndEndSelectTheFirstAndLastRow) {
  TestTable t;
  t.SetColumnCount(2);
  t.AddRows({"apple", "Banana", "berry", "cherry"});
  t.KeyboardState = nullptr;
  t.show();
  t.setFocus();
  // Starting between the ends makes both keys move the selection. A QTableView on its own takes
  // Home and End along the row, to the first and last column, which is why the table here has two.
  t.SetSelectedRowIndex(1);
  QTest::keyClick(&t, Qt::Key_End);
  EXPECT_EQ(t.SelectedRowIndex(), 3);
  QTest::keyClick(&t, Qt::Key_Home);
  EXPECT_EQ(t.SelectedRowIndex(), 0);
  EXPECT_EQ(t.SelectedRowCount(), 1);
}

TEST(KeyEventTest, ArrowKeysExpandAndCollapseThroughTheView) {
  TestTable t;
  t.SetColumnCount(1);
  t.AllowExpandableRows = true;
  t.AddExpandableRow({"folder"});
  t.Events.RowExpanded = [&](int) { t.AddRow({"child"}); };
  t.KeyboardState = nullptr;
  t.show();
  t.setFocus();
  t.SetSelectedRowIndex(0);
  // The same steps as HandleDisclosureKey takes, but from real key events: expand, go to the child
  // in row 1, go back to the parent, collapse. The row count ends at 1 because the child is
  // removed again.
  QTest::keyClick(&t, Qt::Key_Right);
  EXPECT_TRUE(t.RowExpandedAt(0));
  QTest::keyClick(&t, Qt::Key_Right);
  EXPECT_EQ(t.SelectedRowIndex(), 1);
  QTest::keyClick(&t, Qt::Key_Left);
  EXPECT_EQ(t.SelectedRowIndex(), 0);
  QTest::keyClick(&t, Qt::Key_Left);
  EXPECT_FALSE(t.RowExpandedAt(0));
  EXPECT_EQ(t.RowCount(), 1);
}

}  // namespace

#include <QHeaderView>

namespace {

TEST(MouseEventTest, ClicksChooseTheTypeSelectColumnAndTheTriangleToggles) {
  TestTable t;
  t.SetColumnCount(2);
  // The fixed width of the first column keeps the triangle and the second column well apart for
  // the clicks below.
  t.SetColumnWidths("200,*");
  t.AllowExpandableRows = true;
  t.AddExpandableRow({"folder", "zeta"});
  t.AddRow({"file", "alpha"});
  int children = 0;
  t.Events.RowExpanded = [&](int) {
    ++children;
    t.AddRow({"child", "beta"});
  };
  t.show();
  const QRect second = t.visualRect(t.RowModel()->index(1, 1));
  QTest::mouseClick(t.viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
  EXPECT_EQ(t.TypeSelectColumn(), 1);
  const QRect first = t.visualRect(t.RowModel()->index(0, 0));
  // Eight pixels from the left edge of the cell, halfway down the row, is on the triangle.
  QTest::mouseClick(t.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(first.left() + 8, first.center().y()));
  EXPECT_TRUE(t.RowExpandedAt(0));
  // One click expands once; a press and a release that both toggled would leave the row collapsed.
  EXPECT_EQ(children, 1);
}

TEST(MouseEventTest, HeaderPressSortsUnlessTheOwnerTakesIt) {
  TestTable t;
  t.SetColumnCount(2);
  t.AddRow({"b", "1"});
  t.AddRow({"a", "2"});
  t.show();
  bool take = true;
  t.Events.ColumnHeaderPressed = [&](int) { return take; };
  const int x = t.horizontalHeader()->sectionViewportPosition(0) + 5;
  QTest::mouseClick(t.horizontalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 5));
  // The owner took the press, so the rows keep the order in which they were added.
  EXPECT_EQ(t.CellTextAt(0, 0), "b");
  EXPECT_EQ(t.TypeSelectColumn(), 0);
  take = false;
  QTest::mouseClick(t.horizontalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 5));
  // Refused by the owner, the same press sorts by column 0 in ascending order, which brings "a"
  // from row 1 to row 0.
  EXPECT_EQ(t.CellTextAt(0, 0), "a");
  EXPECT_EQ(t.SortingColumn(), 0);
}

}  // namespace
