// Width fitting: measuring cells and columns, and sharing the visible width.
#include <gtest/gtest.h>

#include <cmath>

#include "TableTestSupport.h"

namespace {

// Checks how wide cells and columns are measured, and how fitting then shares out the width inside
// the table's border. Tests of real text compare with TextWidth, which measures in the System font
// on a scratch picture. Tests of the sharing use SetUpMeasured, which answers the measuring event
// with fixed numbers so that no font affects the sums, and read the outcome through Widths.
// Preferences are loaded before each test, because a fit can also save the layout.
double TextWidth(const QString& text, bool bold = false) {
  PicturePtr scratch = Picture::Create(1, 1);
  Graphics& g = scratch->GraphicsContext();
  g.FontName = QStringLiteral("System");
  g.Bold = bold;
  return g.TextWidth(text);
}

// Three columns whose measured widths are given: the header is hidden and the measuring event
// answers each column's width less the fixed 16 points.
void SetUpMeasured(TestTable& t, const std::vector<int>& measured) {
  t.SetColumnCount(static_cast<int>(measured.size()));
  // Without a header no title can widen a column, so the numbers from the event decide.
  t.SetHasColumnHeader(false);
  // The leading column's default and each column's own minimum are both 40, which gives all
  // columns the same floor.
  t.DefaultFirstColumnMinimumWidthBRV = 40;
  for (int c = 0; c < t.ColumnCount(); ++c) {
    t.SetColumnMinWidthActual(c, 40);
    t.SetColumnWidthExpression(c, "60");
  }
  // The event is asked about cells, so at least one row is needed. The row has three cells, so
  // callers pass three widths.
  t.AddRow({"", "", ""});
  // The vector is captured by copy because the handler stays on the table after this function's
  // argument is gone.
  t.Events.MeasureCellContentWidth = [measured](Graphics&, int, int column) {
    return measured[static_cast<size_t>(column)] - 16.0;
  };
}

std::vector<int> Widths(const TestTable& t) {
  std::vector<int> w;
  for (int c = 0; c < t.ColumnCount(); ++c) w.push_back(t.ColumnWidthActual(c));
  return w;
}

class ColumnFittingTest : public ::testing::Test {
 protected:
  void SetUp() override { CorePreferences::Load(); }
};

TEST_F(ColumnFittingTest, EmptyTableMeasuresTheHeaderOrTheFloor) {
  TestTable t;
  t.SetColumnCount(1);
  t.SetColumnHeaderAt(0, "Name");
  // The offset counts by its size, so -5 adds 5. The expected width is the title plus 5 and 32,
  // rounded up.
  t.SetColumnAlignmentOffsetAt(0, -5);
  t.SetColumnMinWidthActual(0, 20);
  int floorWidth = 0;
  EXPECT_EQ(t.MeasuredColumnWidth(0, floorWidth), static_cast<int>(std::ceil(TextWidth("Name") + 5 + 32)));
  EXPECT_EQ(floorWidth, 20);
  // With neither header nor rows nothing is left to measure, and the floor of 20 is the answer.
  t.SetHasColumnHeader(false);
  EXPECT_EQ(t.MeasuredColumnWidth(0, floorWidth), 20);
}

TEST_F(ColumnFittingTest, MultiLineCellsNeedTheirWidestLineWhateverTheLineEnd) {
  for (const char* breakText : {"\n", "\r", "\r\n"}) {
    TestTable t;
    t.SetColumnCount(1);
    // Each line end must split the text in two. The result is the wider line plus 16, not the sum
    // of both lines.
    t.AddRow({QStringLiteral("ab") + breakText + QStringLiteral("a much longer second line")});
    PicturePtr scratch = Picture::Create(1, 1);
    Graphics& g = scratch->GraphicsContext();
    EXPECT_DOUBLE_EQ(t.CellContentWidthForSizing(g, 0, 0), g.TextWidth("a much longer second line") + 16)
        << QByteArray(breakText).toHex().constData();
  }
}

TEST_F(ColumnFittingTest, ExtraRoomOfAHierarchicalCheckBoxCell) {
  TestTable t;
  t.SetColumnCount(2);
  t.AllowExpandableRows = true;
  t.AddRowAt(0, {"x", "y"}, 2);
  t.SetCellTypeAt(0, 0, TableCellType::CheckBox);
  // The row is at depth 2, so the indentation adds 2 * 16 = 32 and the whole sum is 22 + 32 + 16 =
  // 70.
  EXPECT_EQ(t.SizingExtraWidth(0, 0), 22 + 2 * 16 + 16);
  // Only column 0 carries the indentation; alignment offsets count by their size.
  t.SetCellAlignmentOffsetAt(0, 1, -3);
  t.SetColumnAlignmentOffsetAt(1, 4);
  // The offsets -3 and 4 give 3 + 4 = 7. Added with their signs they would give 1.
  EXPECT_EQ(t.SizingExtraWidth(0, 1), 7);
}

TEST_F(ColumnFittingTest, BoldCellsAreMeasuredBold) {
  TestTable t;
  t.SetColumnCount(1);
  t.SetHasColumnHeader(false);
  // A minimum of 1 with the header hidden lets neither the floor nor the title hide the measured
  // text width.
  t.SetColumnMinWidthActual(0, 1);
  t.AddRow({"WWWWWWWWWWWWWWWWWWWW"});
  t.SetCellBoldAt(0, 0, true);
  int floorWidth = 0;
  EXPECT_EQ(t.MeasuredColumnWidth(0, floorWidth),
            static_cast<int>(std::ceil(TextWidth("WWWWWWWWWWWWWWWWWWWW", true) + 16)));
}

TEST_F(ColumnFittingTest, MaximumBelowTheFloorGivesTheFloor) {
  TestTable t;
  SetUpMeasured(t, {300, 60, 60});
  t.SetColumnMinWidthActual(0, 80);
  // The maximum of 50 is below the minimum of 80, and the minimum wins. Raised to 120, the maximum
  // cuts the measured 300.
  t.SetColumnMaxWidthActual(0, 50);
  int floorWidth = 0;
  EXPECT_EQ(t.MeasuredColumnWidth(0, floorWidth), 80);
  t.SetColumnMaxWidthActual(0, 120);
  EXPECT_EQ(t.MeasuredColumnWidth(0, floorWidth), 120);
}

TEST_F(ColumnFittingTest, TooWideColumnsGiveWidthFromTheLastOneWhenFittingToTheView) {
  TestTable t;
  t.resize(402, 300);  // 400 inside the border
  SetUpMeasured(t, {200, 150, 150});
  t.AdjustColumnWidths(true, true);
  // The columns want 500 in 400, so the last gives up 100 and ends at 50, still above its floor of
  // 40.
  EXPECT_EQ(Widths(t), (std::vector<int>{200, 150, 50}));
  EXPECT_TRUE(t.HasHorizontalScrollbar());

  SetUpMeasured(t, {200, 150, 150});
  // Has to follow SetUpMeasured, which installs a handler of its own. Of the 300 too many, the
  // last column gives 160 down to its floor of 40 and the middle one 140, from 200 to 60.
  t.Events.MeasureCellContentWidth = [](Graphics&, int, int c) { return (c == 0 ? 300 : 200) - 16.0; };
  t.AdjustColumnWidths(true, true);  // 700 in 400: the last goes to its floor, the middle gives the rest
  EXPECT_EQ(Widths(t), (std::vector<int>{300, 60, 40}));

  TestTable scrolls;
  scrolls.resize(402, 300);
  SetUpMeasured(scrolls, {200, 150, 150});
  // With false as the second argument the columns keep their measured 500 and run past the view.
  scrolls.AdjustColumnWidths(true, false);
  EXPECT_EQ(Widths(scrolls), (std::vector<int>{200, 150, 150}));
}

TEST_F(ColumnFittingTest, SpareRoomGoesToAResizableLeadingColumn) {
  TestTable t;
  t.resize(402, 300);
  SetUpMeasured(t, {100, 100, 100});
  t.AdjustColumnWidths(true, false);
  // The columns need 300 of 400, and the spare 100 goes to the first. In the second table that
  // column is not resizable, so the 100 stays unused.
  EXPECT_EQ(Widths(t), (std::vector<int>{200, 100, 100}));

  TestTable fixed;
  fixed.resize(402, 300);
  SetUpMeasured(fixed, {100, 100, 100});
  fixed.SetColumnUserResizable(0, false);
  fixed.SetColumnWidthExpression(0, "100");
  fixed.AdjustColumnWidths(true, false);
  EXPECT_EQ(Widths(fixed), (std::vector<int>{100, 100, 100}));
}

TEST_F(ColumnFittingTest, ShrinkingOnlyWhenAllowedAndNeverBelowTheFloor) {
  TestTable t;
  // The view is far wider than the columns, so a narrower column can result only from the
  // permission to shrink.
  t.resize(1002, 300);
  SetUpMeasured(t, {100, 100, 100});
  t.SetColumnWidthExpression(1, "300");
  t.AdjustColumnWidths(false, false);
  EXPECT_EQ(t.ColumnWidthActual(1), 300);
  // Comes to 10 after the fixed 16 is added, which is below the floor, so the column stops at 40.
  t.Events.MeasureCellContentWidth = [](Graphics&, int, int) { return 10.0 - 16; };
  t.AdjustColumnWidths(true, false);
  EXPECT_EQ(t.ColumnWidthActual(1), 40);
}

TEST_F(ColumnFittingTest, SingleFittingColumnDoesNotTurnOnTheScrollBar) {
  TestTable t;
  t.SetColumnCount(1);
  // Turned off beforehand so that a fit that switches it on would be noticed.
  t.SetHasHorizontalScrollbar(false);
  t.AddRow({"short"});
  t.AdjustColumnWidths(true, true);
  EXPECT_FALSE(t.HasHorizontalScrollbar());
  EXPECT_EQ(t.ColumnWidthActual(0), t.AvailableColumnWidth());
}

TEST_F(ColumnFittingTest, LegacyScrollerTakesRoomOnlyWhenRowsOverflow) {
  TestTable t;
  t.SetColumnCount(1);
  // A scroller with a width of its own takes room once the 50 rows overflow the height.
  t.scroller = 15;
  const int inside = t.width() - 2;
  EXPECT_EQ(t.AvailableColumnWidth(), inside);
  for (int i = 0; i < 50; ++i) t.AddRow({"row"});
  EXPECT_EQ(t.AvailableColumnWidth(), inside - 15);
  t.scroller = 0;  // overlay scrollers take nothing
  EXPECT_EQ(t.AvailableColumnWidth(), inside);
  t.scroller = 15;
  // Without automatic hiding the 15 points are taken even when the table has no rows.
  t.AllowAutoHideScrollbars = false;
  t.RemoveAllRows();
  EXPECT_EQ(t.AvailableColumnWidth(), inside - 15);
}

TEST_F(ColumnFittingTest, FirstAutomaticFitNeitherSavesNorCountsAsTheUsers) {
  TestTable t;
  t.ConfigureColumns("Fit.First", {"a", "b"}, {"A", "B"}, {"100", "100"}, std::nullopt);
  t.AutoFitColumnsIfUnsaved(false);  // no rows, two columns: nothing to measure
  EXPECT_FALSE(t.InitialAutoFitCompleted());
  t.AddRow({"alpha", "beta"});
  t.AutoFitColumnsIfUnsaved(false);
  EXPECT_TRUE(t.InitialAutoFitCompleted());
  EXPECT_FALSE(t.UserAdjustedColumns());
  EXPECT_FALSE(t.RestoringColumnLayout());
  EXPECT_TRUE(StoredLayout("Fit.First").IsEmpty());

  // A fit asked for directly counts as the user's and is stored, unlike the automatic one above.
  t.AdjustColumnWidths(true, false);
  EXPECT_TRUE(t.UserAdjustedColumns());
  const QStringList saved = StoredLayout("Fit.First").Value("widths").toString().split(',');
  ASSERT_EQ(saved.size(), 2);
  EXPECT_EQ(saved.at(0).toInt(), t.ColumnWidthActual(0));
}

TEST_F(ColumnFittingTest, EmptySingleColumnIsMeasuredByItsHeaderThenFills) {
  TestTable t;
  t.SetColumnCount(1);
  t.SetColumnHeaderAt(0, "Only");
  t.SetColumnWidthExpression(0, "30");
  // One column can be fitted without rows, whereas two columns had to wait for a row. The given 30
  // then grows to the available width.
  t.AutoFitColumnsIfUnsaved(false);
  EXPECT_EQ(t.ColumnWidthActual(0), t.AvailableColumnWidth());
}

TEST_F(ColumnFittingTest, FillRemainingWidensOneColumnToTheRest) {
  TestTable t;
  t.resize(402, 300);
  SetUpMeasured(t, {100, 100, 100});
  t.SetColumnWidthExpression(0, "100");
  t.SetColumnWidthExpression(2, "80");
  // The other columns take 100 and 80 of the 400, which leaves 220. With 390 and 80 nothing
  // remains.
  t.FillRemainingColumnWidthBRV(1);
  EXPECT_EQ(t.ColumnWidthActual(1), 220);
  t.SetColumnWidthExpression(0, "390");
  t.SetHasHorizontalScrollbar(false);
  t.FillRemainingColumnWidthBRV(1);  // nothing left: the floor, and the table scrolls
  EXPECT_EQ(t.ColumnWidthActual(1), 40);
  EXPECT_TRUE(t.HasHorizontalScrollbar());
  t.FillRemainingColumnWidthBRV(3);  // out of range: nothing
  t.FillRemainingColumnWidthBRV(-1);
}

TEST_F(ColumnFittingTest, HugeListsAreMeasuredByABoundedSampleThatKeepsTheEnds) {
  TestTable t;
  t.SetColumnCount(1);
  t.SetHasColumnHeader(false);
  QList<QStringList> rows;
  for (int i = 0; i < 50000; ++i) rows.append({QStringLiteral("r")});
  t.InsertRows(0, rows, 0);
  t.SetCellTextAt(49999, 0, QStringLiteral("the widest text stands in the very last row"));
  int measuredCells = 0;
  // The handler counts the cells looked at. Its 0.0 does not replace the text width, since the
  // result must still reach the long text.
  t.Events.MeasureCellContentWidth = [&](Graphics&, int, int) {
    ++measuredCells;
    return 0.0;
  };
  int floorWidth = 0;
  const int width = t.MeasuredColumnWidth(0, floorWidth);
  // The limit stays far below the 50000 rows, yet the last row must be in the sample because it
  // alone holds the widest text.
  EXPECT_LE(measuredCells, DesktopTableBRV::kMeasureLeadingRows + DesktopTableBRV::kMeasureSampledRows + 300);
  EXPECT_GE(width, static_cast<int>(TextWidth("the widest text stands in the very last row")));
}

}  // namespace
