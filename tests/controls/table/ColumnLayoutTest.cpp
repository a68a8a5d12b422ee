// Column identifiers, set-up from identifiers, saved layouts and default minimum widths.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QSignalSpy>

#include "TableTestSupport.h"
#include "common/CaseName.h"
#include "prefs/DebugLog.h"

namespace {

// Sets tables up from identifiers, headers and widths, then checks which layout is applied, saved,
// restored or refused. ConfigureColumns looks for a layout stored under a key, takes it if it is
// valid and otherwise keeps the given one. Moving or resizing a header section stands for the
// user's action and writes the layout back. The tests share the preferences store, so each uses
// its own key. The last group follows the minimum widths, where the leading column gets a larger
// default than the others.
const QStringList kIds{"key", "type", "value"};
const QStringList kHeaders{"Key", "Type", "Value"};
const QStringList kWidths{"42%", "128", "*"};

class ColumnLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { CorePreferences::Load(); }

  // A fresh layout key per test keeps stored layouts apart.
  QString Key() const {
    return QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // Uses the test's own key, so a second table configured in the same test picks up what the first
  // one saved.
  void Configure(TestTable& t, const std::optional<Dictionary>& minimums = std::nullopt) {
    t.ConfigureColumns(Key(), kIds, kHeaders, kWidths, minimums);
  }
  // Lists the identifiers by current position from left to right, so a moved column shows up in
  // the result.
  static QStringList Order(const TestTable& t) {
    QStringList ids;
    for (int c = 0; c < t.ColumnCount(); ++c) ids << t.ColumnIdentifierAt(c);
    return ids;
  }
};

TEST_F(ColumnLayoutTest, IdentifierLookupsIgnoreCaseAndOutOfRangeGivesNothing) {
  TestTable t;
  t.SetColumnCount(3);
  t.SetColumnTagAt(0, QStringLiteral("key"));
  t.SetColumnTagAt(1, QStringLiteral("KEY"));
  t.SetColumnTagAt(2, 42);  // not a String: no identifier
  EXPECT_EQ(t.ColumnIdentifierAt(-1), QString());
  EXPECT_EQ(t.ColumnIdentifierAt(3), QString());
  EXPECT_EQ(t.ColumnIdentifierAt(2), QString());
  EXPECT_EQ(t.ColumnForIdentifier("Key"), 0);  // the leftmost of two matches
  EXPECT_EQ(t.ColumnForIdentifier(""), 2);     // the first column without identifier
  EXPECT_EQ(t.ColumnForIdentifier("nope"), -1);
  // All three columns now have an identifier, so a search for the empty one finds nothing.
  t.SetColumnTagAt(2, QStringLiteral("v"));
  EXPECT_EQ(t.ColumnForIdentifier(""), -1);

  t.AddRow({"a", "b", "c"});
  EXPECT_EQ(t.CellTextForIdentifier(0, "V"), "c");
  EXPECT_EQ(t.CellTextForIdentifier(1, "v"), QString());
  t.SetCellTextForIdentifier(1, "v", "x");  // row = row count: nothing
  EXPECT_EQ(t.RowCount(), 1);
}

TEST_F(ColumnLayoutTest, WritingACellByIdentifierSkipsUnchangedText) {
  TestTable t;
  Configure(t);
  t.AddRow({"a", "b", "c"});
  // Counts the model's change signals, which tells a skipped write from one that stores the same
  // text again.
  QSignalSpy changes(t.RowModel(), &QAbstractItemModel::dataChanged);
  t.SetCellTextForIdentifier(0, "VALUE", "c");
  EXPECT_EQ(changes.count(), 0);
  t.SetCellTextForIdentifier(0, "value", "C");  // a change of letter case is a change
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(t.CellTextAt(0, 2), "C");
}

TEST_F(ColumnLayoutTest, DoubleClickTogglesExpandableRowsAndOtherwiseRaisesTheEvent) {
  TestTable t;
  t.SetColumnCount(1);
  t.AllowExpandableRows = true;
  t.AddExpandableRow({"folder"});
  t.AddRow({"leaf"});
  // The child is added while the row expands, as an owner would load it. It lands below the folder
  // at depth 1, and collapsing removes it, so the count returns to 2.
  t.Events.RowExpanded = [&](int) { t.AddRow({"child"}); };
  std::vector<std::pair<int, int>> pressed;
  t.Events.DoublePressed = [&](int r, int c) { pressed.emplace_back(r, c); };
  t.Event_DoublePressed(0, 0);
  EXPECT_TRUE(t.RowExpandedAt(0));
  EXPECT_EQ(t.CellTextAt(1, 0), "child");
  EXPECT_EQ(t.RowDepthAt(1), 1);
  t.Event_DoublePressed(0, 0);
  EXPECT_FALSE(t.RowExpandedAt(0));
  EXPECT_EQ(t.RowCount(), 2);
  // Row 1 is the leaf, which cannot expand, so the event is raised. Rows 2 and -1 raise nothing,
  // which leaves one entry in the list.
  t.Event_DoublePressed(1, 0);
  t.Event_DoublePressed(2, 0);  // outside the rows
  t.Event_DoublePressed(-1, 0);
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_EQ(pressed[0], std::make_pair(1, 0));
}

TEST_F(ColumnLayoutTest, ClosingTheWindowCancelsAPendingResortThenRaisesClosingOnce) {
  QWidget window;
  // Created on the heap because the window becomes its parent and deletes its children when it
  // goes out of scope.
  auto* t = new TestTable;
  t->setParent(&window);
  t->SetColumnCount(1);
  t->AddRows({"b", "a"});
  int closings = 0;
  // Starts as true so that the test fails unless the handler really runs and sees the flag already
  // cleared.
  bool queuedAtClosing = true;
  t->Events.Closing = [&] {
    ++closings;
    queuedAtClosing = t->ExpansionSortQueued();
  };
  window.show();
  t->SetSortingColumn(0);
  t->SortAfterExpansionBRV();
  ASSERT_TRUE(t->ExpansionSortQueued());
  window.close();
  window.close();
  EXPECT_EQ(closings, 1);
  EXPECT_FALSE(queuedAtClosing);
  // Gives a re-sort that was still queued its chance to run. The rows must stay in the order "b",
  // "a".
  QCoreApplication::processEvents();
  EXPECT_EQ(t->CellTextAt(0, 0), "b");  // the re-sort never ran
}

TEST_F(ColumnLayoutTest, NewTableDefaults) {
  TestTable t;
  EXPECT_FALSE(t.QuickLookOnSpace);
  // Other tests here rely on this value without setting it, for instance those that expect 100 for
  // the leading column.
  EXPECT_EQ(t.DefaultFirstColumnMinimumWidthBRV, 100);
  EXPECT_EQ(t.TypeSelectColumn(), -1);
  EXPECT_TRUE(t.SourceListLargeIcons());
  EXPECT_EQ(t.DropTarget(), -1);
  EXPECT_TRUE(t.HasAlternatingRowColors());
  EXPECT_FALSE(t.AlternatingRowColor.has_value());
}

TEST_F(ColumnLayoutTest, FirstUseKeepsTheGivenLayoutAndStoresNothing) {
  TestTable t;
  Configure(t);
  EXPECT_EQ(Order(t), kIds);
  EXPECT_EQ(t.ColumnWidths(), "42%,128,*");
  EXPECT_EQ(t.ColumnHeaderAt(1), "Type");
  // No minimums are given, so the leading column gets the default of 100 and the others 40.
  EXPECT_EQ(t.ColumnMinWidthActual(0), 100);
  EXPECT_EQ(t.ColumnMinWidthActual(1), 40);
  EXPECT_EQ(t.ColumnMinWidthActual(2), 40);
  EXPECT_EQ(t.DefaultRowHeight(), 24);
  EXPECT_FALSE(t.ColumnLayoutRestored());
  EXPECT_FALSE(t.UserAdjustedColumns());
  // Setting up is not a change by the user, so nothing is written yet.
  EXPECT_TRUE(StoredLayout(Key()).IsEmpty());
  EXPECT_EQ(t.ColumnPreferenceKey(), "TableColumnsV1:" + Key());
}

TEST_F(ColumnLayoutTest, UserReorderIsSavedAndRestoredWithMatchingHeaders) {
  {
    TestTable t;
    Configure(t);
    t.horizontalHeader()->moveSection(2, 0);  // as the user drags "value" to the front
    EXPECT_EQ(Order(t), (QStringList{"value", "key", "type"}));
    EXPECT_EQ(t.ColumnHeaderAt(0), "Value");
    EXPECT_TRUE(t.UserAdjustedColumns());
    const Dictionary stored = StoredLayout(Key());
    EXPECT_EQ(stored.Keys(), (QStringList{"version", "order", "widths"}));
    EXPECT_EQ(stored.Value("version").toString(), "1");
    // The order is joined with tabs and the widths with commas, both from left to right.
    EXPECT_EQ(stored.Value("order").toString(), "value\tkey\ttype");
    EXPECT_EQ(stored.Value("widths").toString().split(',').size(), 3);
  }
  TestTable again;
  // Passes the original order again. The stored order wins, and each header moves with its
  // identifier instead of staying at its position.
  Configure(again);
  EXPECT_TRUE(again.ColumnLayoutRestored());
  EXPECT_EQ(Order(again), (QStringList{"value", "key", "type"}));
  EXPECT_EQ(again.ColumnHeaderAt(0), "Value");
  EXPECT_EQ(again.ColumnHeaderAt(1), "Key");
  EXPECT_EQ(again.ColumnHeaderAt(2), "Type");
  EXPECT_EQ(again.PreferredColumnWidths().size(), 3u);
}

struct BadLayout {
  const char* name;
  QVariant version;
  QVariant order;
  QVariant widths;
};

class StoredLayoutRejected : public ColumnLayoutTest, public ::testing::WithParamInterface<BadLayout> {};

TEST_P(StoredLayoutRejected, FallsBackToTheGivenLayoutAndLeavesTheStoredValue) {
  const BadLayout& bad = GetParam();
  Dictionary stored;
  // An invalid variant leaves the entry out altogether, which is how the missing order is
  // produced.
  if (bad.version.isValid()) stored.SetValue("version", bad.version);
  if (bad.order.isValid()) stored.SetValue("order", bad.order);
  if (bad.widths.isValid()) stored.SetValue("widths", bad.widths);
  const QString key = QStringLiteral("Rejected.") + bad.name;
  StoreLayout(key, stored);
  TestTable t;
  t.ConfigureColumns(key, kIds, kHeaders, kWidths, std::nullopt);
  EXPECT_FALSE(t.ColumnLayoutRestored());
  EXPECT_EQ(Order(t), kIds);
  EXPECT_EQ(t.ColumnWidths(), "42%,128,*");
  // A refused layout is neither corrected nor overwritten in the store.
  EXPECT_EQ(StoredLayout(key), stored);
}

// Differs from kIds on purpose, so accepting one of these layouts would show in the column order.
const QString kOrder = QStringLiteral("type\tkey\tvalue");

// Widths must be whole numbers above zero without blanks, and 70000 is too large. The order must
// name each column once, ignoring case, so "KEY" and "key" count as a repeat. MissingIdentifier
// has as many widths as names, so the count that fails is the one against the three columns.
// Version and widths must be strings: the number 1 is refused where "1" is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredLayoutRejected,
    ::testing::Values(BadLayout{"WidthZero", "1", kOrder, "100,0,100"},
                      BadLayout{"WidthTooLarge", "1", kOrder, "100,70000,100"},
                      BadLayout{"WidthNegative", "1", kOrder, "100,-5,100"},
                      BadLayout{"WidthFraction", "1", kOrder, "100,12.5,100"},
                      BadLayout{"WidthLeadingSpace", "1", kOrder, "100, 50,100"},
                      BadLayout{"WidthEmptyPart", "1", kOrder, "100,,100"},
                      BadLayout{"TooFewWidths", "1", kOrder, "100,100"},
                      BadLayout{"UnknownIdentifier", "1", "type\tkey\tother", "100,100,100"},
                      BadLayout{"RepeatedIdentifier", "1", "type\tKEY\tkey", "100,100,100"},
                      BadLayout{"MissingIdentifier", "1", "type\tkey", "100,100"},
                      BadLayout{"OtherVersion", "2", kOrder, "100,100,100"},
                      BadLayout{"NumberVersion", 1, kOrder, "100,100,100"},
                      BadLayout{"NumberWidths", "1", "key", 100},
                      BadLayout{"MissingOrder", "1", QVariant(), "100,100,100"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ColumnLayoutTest, RestoredWidthsAreRaisedToTheColumnMinimum) {
  // The stored 20 is below the 40 of the second column and is raised to it. 150 and 300 already
  // exceed their minimums and stay.
  StoreLayout(Key(), Dictionary{{"version", "1"}, {"order", "key\ttype\tvalue"}, {"widths", "150,20,300"}});
  TestTable t;
  Configure(t);
  ASSERT_TRUE(t.ColumnLayoutRestored());
  EXPECT_EQ(t.PreferredColumnWidths(), (std::vector<int>{150, 40, 300}));
  EXPECT_EQ(t.ColumnWidths(), "150,40,300");
}

TEST_F(ColumnLayoutTest, RefusedArgumentsKeepThePreviousColumns) {
  TestTable t;
  Configure(t);
  // "a" and "A" are the same identifier when case is ignored, so the whole call is refused.
  t.ConfigureColumns(Key(), {"a", "A"}, {"1", "2"}, {"*", "*"}, std::nullopt);
  EXPECT_EQ(Order(t), kIds);
  // Two identifiers with one header do not match in number.
  t.ConfigureColumns(Key(), {"a", "b"}, {"1"}, {"*", "*"}, std::nullopt);
  EXPECT_EQ(Order(t), kIds);
  // An identifier with a tab could not be told apart from two in the tab-separated stored order.
  t.ConfigureColumns(Key(), {"a", "b\tc"}, {"1", "2"}, {"*", "*"}, std::nullopt);
  EXPECT_EQ(Order(t), kIds);
}

TEST_F(ColumnLayoutTest, SingleColumnFillsTheTable) {
  TestTable t;
  t.ConfigureColumns(Key(), {"only"}, {"Only"}, {"120"}, std::nullopt);
  // A lone column drops its given 120 and becomes a star column, which takes the whole available
  // width.
  EXPECT_EQ(t.ColumnWidths(), "*");
  EXPECT_EQ(t.ColumnWidthActual(0), t.AvailableColumnWidth());
}

TEST_F(ColumnLayoutTest, HiddenPercentColumnSavesTheLargerOf40AndItsMinimum) {
  for (int minimum : {25, 60}) {
    // Each pass needs a key of its own, or the second table would restore the layout saved by the
    // first.
    const QString key = Key() + QString::number(minimum);
    TestTable t;
    t.ConfigureColumns(key, {"a", "b", "c"}, {"A", "B", "C"}, {"100", "30%", "*"}, Dictionary{{"b", minimum}});
    t.SetColumnVisibleAt(1, false);
    t.SaveColumnLayout();
    // The hidden column has no visible width to save for its 30%. With a minimum of 25 the result
    // is 40, and with 60 it is 60.
    EXPECT_EQ(StoredLayout(key).Value("widths").toString().split(',').at(1), QString::number(std::max(40, minimum)))
        << minimum;
  }
}

TEST_F(ColumnLayoutTest, UserResizeIsRecordedAndSaved) {
  TestTable t;
  Configure(t);
  t.horizontalHeader()->resizeSection(1, 250);
  EXPECT_TRUE(t.UserAdjustedColumns());
  // Resizing one column records a preferred width for all three, not just for the one that
  // changed.
  ASSERT_EQ(t.PreferredColumnWidths().size(), 3u);
  EXPECT_EQ(t.PreferredColumnWidths()[1], 250);
  EXPECT_EQ(StoredLayout(Key()).Value("widths").toString().split(',').at(1), "250");
}

TEST_F(ColumnLayoutTest, UserCannotDragAColumnBelowItsMinimum) {
  TestTable t;
  Configure(t);
  t.horizontalHeader()->resizeSection(1, 10);
  // The drag to 10 is stopped at 40, and the table and its header have to agree on that width.
  EXPECT_EQ(t.ColumnWidthActual(1), 40);
  EXPECT_EQ(t.horizontalHeader()->sectionSize(1), 40);
}

TEST_F(ColumnLayoutTest, ProgrammaticWidthChangesAreNotTheUsers) {
  TestTable t;
  Configure(t);
  t.resize(700, 300);  // star and percent columns change width
  // Neither the resized table nor an expression set by code may mark the columns as adjusted or
  // store a layout.
  t.SetColumnWidthExpression(1, "90");
  EXPECT_FALSE(t.UserAdjustedColumns());
  EXPECT_TRUE(StoredLayout(Key()).IsEmpty());
}

TEST_F(ColumnLayoutTest, ColumnWithoutIdentifierPreventsSaving) {
  TestTable t;
  Configure(t);
  // An invalid tag takes the identifier away. The order could then not name each column, so saving
  // writes nothing.
  t.SetColumnTagAt(1, QVariant());
  t.SaveColumnLayout();
  EXPECT_TRUE(StoredLayout(Key()).IsEmpty());
}

// ---- Minimum widths ------------------------------------------------------------------------------

TEST_F(ColumnLayoutTest, ForeignMinimumSurvivesConfigureAndLeading) {
  TestTable t;
  t.SetColumnCount(3);
  t.SetColumnTagAt(1, QStringLiteral("type"));
  // Set before Configure, so it counts as the owner's minimum and belongs to "type" rather than to
  // position 1. It replaces both the usual 40 and, once the column leads, the default of 100.
  t.SetColumnMinWidthActual(1, 60);  // as designed
  Configure(t);
  EXPECT_EQ(t.ColumnMinWidthActual(1), 60);
  t.horizontalHeader()->moveSection(1, 0);
  EXPECT_EQ(t.ColumnIdentifierAt(0), "type");
  EXPECT_EQ(t.ColumnMinWidthActual(0), 60);
  // The class's own minimum does not survive a second set-up as foreign.
  Configure(t);
  // "key" had 100 as the leading column of the first set-up. The move put "type" in front, so
  // "key" is now an ordinary column and returns to 40.
  EXPECT_EQ(t.ColumnMinWidthActual(t.ColumnForIdentifier("key")), 40);
  EXPECT_EQ(t.ColumnMinWidthActual(t.ColumnForIdentifier("type")), 60);
}

TEST_F(ColumnLayoutTest, LeadingMinimumFollowsTheLeadingColumn) {
  TestTable t;
  Configure(t);
  // "type" has just the ordinary minimum of 40 here, so moving it to the front raises it to 100.
  t.horizontalHeader()->moveSection(1, 0);
  EXPECT_EQ(t.ColumnIdentifierAt(0), "type");
  EXPECT_EQ(t.ColumnMinWidthActual(0), 100);
  EXPECT_EQ(t.ColumnMinWidthActual(1), 100);  // the former leader keeps its minimum
}

struct LeadingCase {
  bool resizable;
  const char* width;
  // Zero means that no maximum is set.
  int maximum;
  int expected;
};

class LeadingMinimum : public ::testing::TestWithParam<LeadingCase> {};

TEST_P(LeadingMinimum, IsCappedByFixedWidthAndMaximum) {
  const LeadingCase& c = GetParam();
  TestTable t;
  t.SetColumnCount(2);
  t.SetColumnUserResizable(0, c.resizable);
  t.SetColumnWidthExpression(0, c.width);
  if (c.maximum > 0) t.SetColumnMaxWidthActual(0, c.maximum);
  // Called directly, without ConfigureColumns, so the result depends on this column's settings
  // alone.
  t.EnsureLeadingColumnMinimumBRV();
  EXPECT_EQ(t.ColumnMinWidthActual(0), c.expected);
}

// A fixed column of 30 points caps the minimum at 30, but a fixed 30% does not and gets 100. A
// resizable column ignores its current 30. A maximum of 35 caps the minimum even for a star
// column.
INSTANTIATE_TEST_SUITE_P(Cases, LeadingMinimum,
                         ::testing::Values(LeadingCase{false, "30", 0, 30}, LeadingCase{false, "30%", 0, 100},
                                           LeadingCase{true, "30", 0, 100}, LeadingCase{true, "*", 35, 35}),
                         [](const auto& info) {
                           // The width texts contain "%" and "*", which gtest does not accept in
                           // names, so the result goes through CaseName::Of.
                           const LeadingCase& c = info.param;
                           return CaseName::Of(info, std::string(c.resizable ? "resizable_" : "fixed_") + c.width +
                                                     (c.maximum > 0 ? "_max" + std::to_string(c.maximum) : ""));
                         });

TEST_F(ColumnLayoutTest, HiddenColumnsAreSkippedAndAllHiddenChangesNothing) {
  TestTable t;
  t.SetColumnCount(2);
  t.SetColumnVisibleAt(0, false);
  t.EnsureLeadingColumnMinimumBRV();
  // Column 0 is hidden, so column 1 counts as the leading one and gets the 100, while the hidden
  // column's minimum stays unset.
  EXPECT_EQ(t.ColumnMinWidthActual(1), 100);
  EXPECT_EQ(t.ColumnMinWidthExpression(0), QString());
  t.SetColumnVisibleAt(1, false);
  // Clears the 100 from the step before, otherwise the last check could not tell whether the call
  // had set a minimum.
  t.SetColumnMinWidthExpression(1, QString());
  t.EnsureLeadingColumnMinimumBRV();
  EXPECT_EQ(t.ColumnMinWidthExpression(1), QString());
}

TEST_F(ColumnLayoutTest, OpeningAppliesTheConfiguredLeadingMinimumAfterTheOwner) {
  TestTable t;
  t.SetColumnCount(2);
  t.DefaultFirstColumnMinimumWidthBRV = 150;
  bool openedFirst = false;
  // The minimum is still empty while the owner's handler runs, which proves the order: handler
  // first, then the leading minimum. A default changed before opening, here 150, is the one
  // applied.
  t.Events.Opening = [&] { openedFirst = t.ColumnMinWidthExpression(0).isEmpty(); };
  t.Event_Opening();
  EXPECT_TRUE(openedFirst);
  EXPECT_EQ(t.ColumnMinWidthActual(0), 150);
}

}  // namespace
