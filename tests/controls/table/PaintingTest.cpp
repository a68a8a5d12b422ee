// Painting order, separators, pane borders, row pictures and the source-list look.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cmath>

#include "TableTestSupport.h"
#include "controls/table/TableCellMetadata.h"

namespace {

using namespace TableCellMetadata;

// One flat colour lets a test find the picture's area by its ink and tell by the colour which of
// two pictures was drawn.
PicturePtr Filled(int w, int h, QColor colour) {
  PicturePtr p = Picture::Create(w, h);
  p->Pixels().fill(colour);
  return p;
}

// A cell's drawing context over a transparent bitmap.
struct Cell {
  // The painter draws straight into image and g draws through the painter, so what a test paints
  // on g can be read back from image pixel by pixel.
  Cell(int w, int h) : image(w, h, QImage::Format_ARGB32_Premultiplied) {
    // A new QImage has undefined pixels; without this fill Inked would read leftovers as ink.
    image.fill(Qt::transparent);
    painter.begin(&image);
    g = std::make_unique<Graphics>(&painter, w, h);
  }
  // Ends the painter before the picture is handed out, so call it once the painting under test is
  // over; the pixels stay readable through Inked afterwards.
  QImage Done() {
    painter.end();
    return image;
  }
  // Even the faintest antialiased edge counts as ink, so false means that the pixel is still fully
  // transparent.
  bool Inked(int x, int y) { return qAlpha(image.pixel(x, y)) > 0; }
  // Members are destroyed in reverse order: g goes before the painter it was given, and the
  // painter before the image it paints on.
  QImage image;
  QPainter painter;
  std::unique_ptr<Graphics> g;
};

TEST(PaneBorderTest, FillsTheBottomRowAndRightColumn) {
  Cell cell(20, 20);
  // Starting half a pixel in, the 10 by 10 pane must still end on whole pixels: its lines lie in
  // row 9 and column 9, and (10, 9) stays clear.
  DesktopTableBRV::DrawPaneBorder(cell.g.get(), 0.5, 0.5, 10, 10, true, true);
  // Had this pane been drawn, its bottom line would lie at y = 12 + 5 - 1 = 16, the row of the
  // last pixel checked.
  DesktopTableBRV::DrawPaneBorder(cell.g.get(), 12, 12, 0.9, 5, true, true);  // too narrow: nothing
  DesktopTableBRV::DrawPaneBorder(nullptr, 0, 0, 10, 10, true, true);
  const QImage img = cell.Done();
  for (int x = 0; x <= 9; ++x) EXPECT_GT(qAlpha(img.pixel(x, 9)), 0) << x;
  for (int y = 0; y <= 9; ++y) EXPECT_GT(qAlpha(img.pixel(9, y)), 0) << y;
  EXPECT_EQ(qAlpha(img.pixel(5, 5)), 0);
  EXPECT_EQ(qAlpha(img.pixel(10, 9)), 0);
  EXPECT_EQ(qAlpha(img.pixel(12, 16)), 0);
}

class PaintingTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so tags, handlers and colours set in one test
  // do not reach the next. The tests count on three rows, 0 to 2, and use 3 and above as rows that
  // do not exist.
  void SetUp() override {
    t.SetColumnCount(3);
    t.AddRows({"one", "two", "three"});
  }
  TestTable t;
};

TEST_F(PaintingTest, SeparatorRowDrawsOneLineInsetAtBothEnds) {
  t.MarkSeparator(1);
  for (int column : {0, 1, 2}) {
    Cell cell(100, 20);
    EXPECT_TRUE(t.Event_PaintCellText(*cell.g, 1, column, 4, 14));
    cell.Done();
    // Each cell draws its own piece of the line. The pieces run up to the inner cell edges so that
    // they join, and only the outer ends of the row are inset: x = 3 is clear in column 0 alone, x
    // = 96 in column 2 alone.
    EXPECT_EQ(cell.Inked(3, 10), column != 0) << column;
    EXPECT_TRUE(cell.Inked(50, 10));
    EXPECT_EQ(cell.Inked(96, 10), column != 2) << column;
    EXPECT_FALSE(cell.Inked(50, 4));
  }
  // The marker in other letter case still counts; inside a Dictionary it does not.
  t.SetCellTagAt(0, 1, QStringLiteral("brevant.table.separator"));
  Cell lower(100, 20);
  EXPECT_TRUE(t.Event_PaintCellText(*lower.g, 0, 1, 4, 14));
  t.SetCellTagAt(0, 1, Dictionary{{"x", DesktopTableBRV::kSeparatorMarker}}.ToVariant());
  Cell inDictionary(100, 20);
  EXPECT_FALSE(t.Event_PaintCellText(*inDictionary.g, 0, 1, 4, 14));
}

TEST_F(PaintingTest, OwnersPaintHandlerSeesTheTextMovedPastThePictureAndWins) {
  t.SetRowPictureBRV(0, std::make_shared<PictureBRV>(Filled(16, 16, Qt::red), nullptr), 0);
  t.MarkSeparator(2);
  // Stays -1 if the handler is never called, which no real text position here could be mistaken
  // for.
  int seenX = -1;
  t.Events.PaintCellText = [&](Graphics&, int, int, int x, int) {
    seenX = x;
    return true;
  };
  Cell cell(100, 24);
  EXPECT_TRUE(t.Event_PaintCellText(*cell.g, 0, 0, 4, 16));
  cell.Done();
  // With size 0 the picture gets a square of 16 pixels, followed by 6 of space, so a text that
  // would start at 4 is moved to 26.
  EXPECT_EQ(seenX, 4 + 22);
  EXPECT_TRUE(cell.Inked(4 + 8, 12));  // the picture is painted before the handler runs
  Cell separator(100, 20);
  EXPECT_TRUE(t.Event_PaintCellText(*separator.g, 2, 1, 4, 14));
  separator.Done();
  EXPECT_FALSE(separator.Inked(50, 10));  // the handler took it: no line
  // The handler answers true to whatever it is asked, so false here shows that its answer does not
  // count for row 3, one past the last.
  EXPECT_FALSE(t.Event_PaintCellText(*separator.g, 3, 0, 4, 14));
}

TEST_F(PaintingTest, PicturesAreFittedIntoTheirSquareAndCentredVertically) {
  // Row and bitmap get the same height, so the sums below hold whichever of the two the centring
  // goes by.
  t.SetRowHeightAt(0, 24);
  t.SetRowPictureBRV(0, std::make_shared<PictureBRV>(Filled(100, 50, Qt::blue), nullptr), 16);
  Cell cell(200, 24);
  int x = 10;
  EXPECT_TRUE(t.PaintRowPicture(*cell.g, 0, 0, x));
  cell.Done();
  EXPECT_EQ(x, 10 + 22);
  // 100 by 50 keeps its proportions in the square of 16 and becomes 16 by 8. Centred in 24 pixels
  // it starts at (24 - 8) / 2 = 8, so it covers x 10 to 25 and y 8 to 15. These two points are its
  // opposite corners; the three after them lie just outside.
  EXPECT_TRUE(cell.Inked(10, 8));
  EXPECT_TRUE(cell.Inked(25, 15));
  EXPECT_FALSE(cell.Inked(18, 7));   // above the 16 x 8 picture
  EXPECT_FALSE(cell.Inked(18, 16));  // below it
  EXPECT_FALSE(cell.Inked(26, 12));  // right of it
}

TEST_F(PaintingTest, PictureWithoutBitmapsStillMovesTheText) {
  t.SetRowPictureBRV(0, std::make_shared<PictureBRV>(), 0);
  Cell cell(100, 24);
  int x = 4;
  // The result and x tell different things: false says that nothing was drawn, while x still moves
  // by 22, so the caption lines up with those of rows whose picture can be drawn.
  EXPECT_FALSE(t.PaintRowPicture(*cell.g, 0, 0, x));
  EXPECT_EQ(x, 26);
  int unchanged = 4;
  EXPECT_FALSE(t.PaintRowPicture(*cell.g, 1, 0, unchanged));  // nothing stored, no handler
  EXPECT_EQ(unchanged, 4);
}

TEST_F(PaintingTest, RequestedRowPicturesRecordTheirInsetButAreNotKept) {
  int asked = 0;
  t.Events.RowPictureRequested = [&](int) {
    ++asked;
    return std::make_shared<PictureBRV>(Filled(8, 8, Qt::green), nullptr);
  };
  Cell cell(100, 24);
  int x = 4;
  EXPECT_TRUE(t.PaintRowPicture(*cell.g, 1, 0, x));
  EXPECT_EQ(x, 26);
  // Only the space taken is written to the cell's tag. The picture stays with the owner, so the
  // second paint has to ask again and the count reaches 2; a handler should expect a call at each
  // paint.
  const Dictionary meta = t.CellTagAt(1, 0).value<Dictionary>();
  EXPECT_EQ(meta.Value(DesktopTableBRV::kPictureInsetKey).toInt(), 22);
  EXPECT_FALSE(meta.HasKey(DesktopTableBRV::kRowPictureKey));
  x = 4;
  t.PaintRowPicture(*cell.g, 1, 0, x);
  EXPECT_EQ(asked, 2);
}

TEST_F(PaintingTest, LegacyPictureIsRewrittenInFullAtItsFirstPaint) {
  t.SetCellTagAt(0, 0, Dictionary{{"picture", FromPictureBRV(std::make_shared<PictureBRV>(Filled(4, 4, Qt::red), nullptr))}}
                           .ToVariant());
  // RowArtworkInset reports what is stored and does not convert the old entry itself, so it gives
  // 0 until PaintRowPicture has rewritten the tag with the inset of 22.
  EXPECT_EQ(t.RowArtworkInset(0, 0), 0);
  Cell cell(100, 24);
  int x = 0;
  t.PaintRowPicture(*cell.g, 0, 0, x);
  EXPECT_EQ(t.RowArtworkInset(0, 0), 22);
  EXPECT_EQ(x, 22);
}

TEST_F(PaintingTest, CellPictureColumnsAskTheOwnerAndMoveTheText) {
  // The picture column is found by its tag, so the name registered in the next line has to match
  // this one.
  t.SetColumnTagAt(1, QStringLiteral("thumb"));
  t.SetCellPictureColumnBRV("thumb", 20);
  PictureBRVPtr supplied;
  // Captured by reference, so the one handler answers null at first and a picture once supplied is
  // set. Null leaves x alone, unlike a picture object without bitmaps, which still takes its
  // space.
  t.Events.CellPictureRequested = [&](int, int) { return supplied; };
  Cell cell(100, 24);
  int x = 4;
  EXPECT_FALSE(t.PaintRowPicture(*cell.g, 0, 1, x));
  EXPECT_EQ(x, 4);
  supplied = std::make_shared<PictureBRV>(Filled(4, 4, Qt::red), nullptr);
  EXPECT_TRUE(t.PaintRowPicture(*cell.g, 0, 1, x));
  // The column's size of 20 decides, not the 4 pixel bitmap: 4 + 20 + 6 = 30.
  EXPECT_EQ(x, 30);
}

TEST_F(PaintingTest, TemplatePicturesAreTintedByRowState) {
  // A template gives only its shape. The black must not show up in the result, where the text
  // colour of the row's state takes its place.
  PicturePtr shape = Filled(16, 16, Qt::black);
  t.SetTemplateRowImage(0, shape, 16);
  t.SetSelectedRowIndex(0);
  // The row stays selected in both calls and only the focus changes. (8, 12) is the middle of the
  // 16 pixel picture in the 24 pixel cell, and a QColor made from a pixel value drops its alpha,
  // so just the colour is compared.
  auto tintAt = [&](bool focused) {
    t.focused = focused;
    Cell cell(40, 24);
    int x = 0;
    t.PaintRowPicture(*cell.g, 0, 0, x);
    return QColor(cell.Done().pixel(8, 12)).rgb();
  };
  EXPECT_EQ(tintAt(true), t.SelectedTextColor().rgb());
  EXPECT_EQ(tintAt(false), t.UnemphasizedSelectedTextColor().rgb());
}

TEST_F(PaintingTest, DarkListModeKeepsTheFirstSavedColours) {
  t.AlternatingRowColor = QColor(Qt::yellow);
  t.SetDarkListMode(true);
  // Switching on twice must not save the dark colours over the yellow; otherwise switching off
  // would bring back 49, 49, 52.
  t.SetDarkListMode(true);
  EXPECT_EQ(*t.AlternatingRowColor, QColor(49, 49, 52));
  EXPECT_EQ(*t.GridColor, QColor(66, 66, 70));
  t.SetDarkListMode(false);
  EXPECT_EQ(*t.AlternatingRowColor, QColor(Qt::yellow));
  // No grid colour was set before, so giving it back means having no value again, not some default
  // colour.
  EXPECT_FALSE(t.GridColor.has_value());

  t.SetDarkListMode(true);
  Cell odd(10, 10);
  EXPECT_TRUE(t.Event_PaintCellBackground(*odd.g, 1, 0));
  EXPECT_EQ(QColor(odd.Done().pixel(5, 5)).rgb(), QColor(49, 49, 52).rgb());
  Cell pastTheRows(10, 10);
  // Row 10 does not exist, yet its background is painted, so the stripes run on below the last
  // row. The parity of the index alone picks the colour: 1 takes the alternating one, 10 the
  // list's.
  EXPECT_TRUE(t.Event_PaintCellBackground(*pastTheRows.g, 10, 0));
  EXPECT_EQ(QColor(pastTheRows.Done().pixel(5, 5)).rgb(), QColor(38, 38, 40).rgb());  // even rows: the list colour
}

TEST_F(PaintingTest, MutedTextAndBadgesTakeTheCellText) {
  t.SetCellMutedBRV(0, 1, true);
  Cell muted(100, 20);
  EXPECT_TRUE(t.PaintRowAdornments(*muted.g, 0, 1, 4, 14));
  t.SetCellTypeAt(0, 1, TableCellType::CheckBox);
  // The cell is still muted, but as a check box it is left to the ordinary painting: false means
  // that nothing was taken over here.
  EXPECT_FALSE(t.PaintRowAdornments(*muted.g, 0, 1, 4, 14));
  t.SetCellBadgeBRV(1, 1, "12");
  Cell badge(200, 20);
  EXPECT_TRUE(t.PaintRowAdornments(*badge.g, 1, 1, 4, 14));
  badge.Done();
  EXPECT_TRUE(badge.Inked(180, 10));  // the badge sits at the right end
}

// ---- Source-list mode ----------------------------------------------------------------------------

TEST(SourceListTest, SwitchingOnAndOffRestoresTheFirstAppearance) {
  TestTable t;
  t.SetColumnCount(2);
  t.SetColumnWidths("120,*");
  t.SetDefaultRowHeight(22);
  t.SetHasBorder(true);
  t.AddRows({"a", "b"});
  t.SetSourceListMode(true, true, false);
  // The mode is on already, so this call only changes the options. The appearance saved by the
  // first call has to survive it, or switching off would restore the source list's own look.
  t.SetSourceListMode(true, false, false);
  EXPECT_FALSE(t.HasColumnHeader());
  EXPECT_FALSE(t.HasAlternatingRowColors());
  // The second argument picks the row size: with false, rows are 28 high and captions start at 36;
  // with true, as in the next test, ordinary rows get 40 and 52. Rows that were there before are
  // changed along with the default.
  EXPECT_EQ(t.DefaultRowHeight(), 28);
  EXPECT_EQ(t.RowHeightAt(0), 28);
  EXPECT_EQ(t.CellAlignmentOffsetAt(0, 0), 36);
  t.SetSourceListMode(false, true, true);
  EXPECT_TRUE(t.HasColumnHeader());
  EXPECT_TRUE(t.HasBorder());
  EXPECT_TRUE(t.HasAlternatingRowColors());
  EXPECT_EQ(t.DefaultRowHeight(), 22);
  EXPECT_EQ(t.ColumnWidths(), "120,*");
  EXPECT_EQ(t.RowHeightAt(1), 22);
  EXPECT_EQ(t.CellAlignmentOffsetAt(1, 0), 0);
  // Once given back, the saved appearance is dropped, so it cannot be applied a second time.
  EXPECT_FALSE(t.SourceListPreviousAppearance().has_value());
}

TEST(SourceListTest, RowsHeadingsAndLayout) {
  TestTable t;
  t.SetColumnCount(1);
  t.SetSourceListMode(true, true, false);
  EXPECT_EQ(t.ColumnWidths(), "*");
  t.AddSourceListHeading("Places");
  t.AddSourceListRow("Home", false, 7, nullptr);
  // Passing true makes this row a heading, just as AddSourceListHeading does for row 0.
  t.AddSourceListRow("Section", true, 8, nullptr);
  EXPECT_TRUE(t.IsSourceListHeading(0));
  EXPECT_FALSE(t.IsSourceListHeading(1));
  EXPECT_TRUE(t.IsSourceListHeading(2));
  EXPECT_FALSE(t.IsSourceListHeading(3));
  // Headings keep 28 pixels and no offset even in the large layout, where ordinary rows are 40
  // high.
  EXPECT_EQ(t.RowHeightAt(0), 28);
  EXPECT_EQ(t.CellAlignmentOffsetAt(0, 0), 0);
  EXPECT_EQ(t.RowHeightAt(1), 40);
  // The icon starts at the leading edge of 12 and is 32 wide, so it ends at 44 and leaves 8 pixels
  // before the caption at 52.
  EXPECT_EQ(t.CellAlignmentOffsetAt(1, 0), 52);
  EXPECT_EQ(t.RowTagAt(1).toInt(), 7);
  // Without expandable rows the 30 passed in is ignored and the edge is 12. With them the passed
  // position counts, but never below 0: -4 gives 0 and 30 stays 30.
  EXPECT_EQ(t.SourceListLeadingEdge(30), 12);
  t.AllowExpandableRows = true;
  EXPECT_EQ(t.SourceListLeadingEdge(-4), 0);
  EXPECT_EQ(t.SourceListLeadingEdge(30), 30);
  // Row 1 was added as an ordinary row. The tag of its first cell decides, so setting the marker
  // later turns it into a heading.
  t.SetCellTagAt(1, 0, QStringLiteral("brevant.table.scrollingheading"));
  EXPECT_TRUE(t.IsSourceListHeading(1));
}

TEST(SourceListTest, DropTargetAndItsCaption) {
  TestTable t;
  t.SetColumnCount(1);
  t.AddRows({"a", "b"});
  t.SetSourceListDropCaption("ignored");  // no target
  EXPECT_EQ(t.SourceListDropCaption(), QString());
  t.SetDropTarget(1);
  t.SetSourceListDropCaption("Copy");
  t.SetSourceListDropCaption("COPY");  // differs only in case: not taken
  EXPECT_EQ(t.SourceListDropCaption(), "Copy");
  // Naming the same target again keeps its caption, while moving to another row drops it; a
  // caption therefore has to be set after its target.
  t.SetDropTarget(1);
  EXPECT_EQ(t.SourceListDropCaption(), "Copy");
  t.SetDropTarget(0);
  EXPECT_EQ(t.SourceListDropCaption(), QString());
  t.SetSourceListMode(true, true, false);
  // Row 0 was still the target; changing the mode clears it.
  EXPECT_EQ(t.DropTarget(), -1);
}

TEST(SourceListTest, CountColumnIsHiddenAndGivenBack) {
  TestTable t;
  t.SetColumnCount(3);
  t.SetSourceListMode(true, true, false);
  t.SetSourceListBoxCount(1, true);
  EXPECT_FALSE(t.ColumnVisibleAt(1));
  // Only one column counts at a time: choosing column 2 shows column 1 again before hiding the new
  // one.
  t.SetSourceListBoxCount(2, true);
  EXPECT_TRUE(t.ColumnVisibleAt(1));
  EXPECT_FALSE(t.ColumnVisibleAt(2));
  t.SetSourceListBoxCount(0, true);  // column 0 can never count
  // Index 3 is one past the last column. A refused choice leaves the earlier one standing, so
  // column 2 goes on counting.
  t.SetSourceListBoxCount(3, true);
  EXPECT_EQ(t.BoxCountColumn(), 2);
  t.AddSourceListRow("Inbox", false, QVariant(), nullptr);
  EXPECT_EQ(t.CellTooltipAt(0, 0), "Inbox");
  t.SetSourceListRowCount(0, "12");
  // The count is kept as the plain text of the hidden column, where it can be read like any other
  // cell.
  EXPECT_EQ(t.CellTextAt(0, 2), "12");
  t.SetSourceListMode(false, true, true);
  EXPECT_TRUE(t.ColumnVisibleAt(2));
  // 0 stands for no count column, which is why column 0 itself cannot be chosen.
  EXPECT_EQ(t.BoxCountColumn(), 0);
}

TEST(SourceListTest, OrdinaryRowPaintsIconAndCaption) {
  TestTable t;
  t.SetColumnCount(1);
  t.SetSourceListMode(true, true, false);
  PictureBRVPtr fromEvent = std::make_shared<PictureBRV>(Filled(32, 32, Qt::red), nullptr);
  t.Events.SourceListIcon = [&](int, int size, const QColor&) {
    EXPECT_EQ(size, 32);
    return fromEvent;
  };
  // The row has a blue icon of its own, so a red pixel can only come from the handler.
  t.AddSourceListRow("Documents", false, QVariant(), std::make_shared<PictureBRV>(Filled(32, 32, Qt::blue), nullptr));
  Cell cell(200, 40);
  EXPECT_TRUE(t.Event_PaintCellText(*cell.g, 0, 0, 52 + 4, 26));
  const QImage img = cell.Done();
  // Leading edge 12 plus half of the 32 pixel icon, at half the row height of 40: the middle of
  // the icon.
  EXPECT_EQ(QColor(img.pixel(12 + 16, 20)).rgb(), QColor(Qt::red).rgb());  // the event's icon wins
}

}  // namespace

namespace {

TEST(TwoLineRowTest, TitleAloneIsCentredAndLineBreaksBecomeBlanks) {
  TestTable t;
  t.SetColumnCount(1);
  t.AddRow({"x"});
  t.ApplyTwoLineRowStyleBRV();
  EXPECT_EQ(t.DefaultRowHeight(), 44);
  Cell alone(200, 44);
  // A subtitle of nothing but blanks counts as none, so the title is centred instead of leaving
  // room for a second line.
  t.DrawTwoLineCellBRV(*alone.g, 0, "Title\nwords", "   ", 4, 196);
  const QImage one = alone.Done();
  Cell both(200, 44);
  t.DrawTwoLineCellBRV(*both.g, 0, "Title\nwords", "Subtitle", 4, 196);
  const QImage two = both.Done();
  // Gives the first and last pixel rows that hold ink, or -1 for both if nothing was painted; the
  // check of the missing row at the end relies on that -1.
  auto inkRows = [](const QImage& img) {
    int top = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qAlpha(img.pixel(x, y)) > 0) {
          if (top < 0) top = y;
          bottom = y;
        }
    return std::make_pair(top, bottom);
  };
  const auto [oneTop, oneBottom] = inkRows(one);
  ASSERT_GE(oneTop, 0);
  // The middle of 44 is 22. The 4 pixels of slack are for the font, as letters do not fill their
  // line evenly above and below.
  EXPECT_NEAR((oneTop + oneBottom) / 2.0, 22, 4);  // one line, in the middle
  const auto [twoTop, twoBottom] = inkRows(two);
  EXPECT_LT(twoTop, oneTop);  // the block of two lines starts higher and ends lower
  EXPECT_GT(twoBottom, oneBottom);
  Cell outside(200, 44);
  // The table has one row, so row 1 does not exist and nothing may be painted for it.
  t.DrawTwoLineCellBRV(*outside.g, 1, "T", "S", 4, 196);
  const auto [none, ignored] = inkRows(outside.Done());
  EXPECT_EQ(none, -1);
}

TEST(RenderTest, ShownTablesPaintEveryFeatureWithoutFault) {
  TestTable t;
  t.resize(400, 300);
  t.SetColumnCount(3);
  t.AllowExpandableRows = true;
  t.AddExpandableRow({"folder", "2", "x"});
  t.AddRow({"file", "1", "y"});
  t.SetCellTypeAt(1, 1, TableCellType::CheckBox);
  t.SetCellBadgeBRV(1, 2, "new");
  t.SetRowPictureBRV(0, std::make_shared<PictureBRV>(Filled(16, 16, Qt::red), nullptr), 0);
  t.MarkSeparator(1);
  t.show();
  // grab paints the widget with its children into a pixmap at once, so each call runs the whole
  // paint path. The checks ask only for a picture, not for pixels; the three looks are laid over
  // one another on the same table.
  const QImage shot = t.grab().toImage();
  EXPECT_FALSE(shot.isNull());
  t.SetDarkListMode(true);
  EXPECT_FALSE(t.grab().toImage().isNull());
  t.SetSourceListMode(true, false, false);
  t.AddSourceListHeading("Heading");
  EXPECT_FALSE(t.grab().toImage().isNull());
}

}  // namespace

TEST(ColumnAlignmentTest, RightAlignedTextEndsAtTheCellsRightEdge) {
  // Where the ink of a short text lies in a wide cell, by the column's alignment.
  DesktopTableBRV table;
  table.SetColumnCount(1);
  table.SetHasColumnHeader(false);
  table.resize(300, 60);
  table.AddRow({QStringLiteral("MMMM")});
  table.show();
  // The grab and visualRect both use viewport coordinates, so at a device pixel ratio of 1 the
  // cell's rectangle indexes the image directly. Ink is whatever differs from the pixel just
  // inside the cell's top left corner, which has to be free of text.
  const auto inkColumns = [&] {
    const QImage image = table.viewport()->grab().toImage();
    const QRect cell = table.visualRect(table.model()->index(0, 0));
    const QColor background = image.pixelColor(cell.left() + 1, cell.top() + 1);
    int first = -1, last = -1;
    for (int x = cell.left(); x <= cell.right(); ++x)
      for (int y = cell.top(); y <= cell.bottom(); ++y)
        if (image.pixelColor(x, y) != background) {
          if (first < 0) first = x;
          last = x;
          break;
        }
    // Turns the two ink positions into the free space left at either side of the cell.
    return std::pair<int, int>(first - cell.left(), cell.right() - last);
  };
  const auto [leftGap, rightGapLeftAligned] = inkColumns();
  // The limits of 20 and 100 lie far apart in a cell about 300 wide, so the width of the letters
  // in the font at hand does not matter.
  EXPECT_LT(leftGap, 20);
  EXPECT_GT(rightGapLeftAligned, 100);
  table.SetColumnAlignmentAt(0, Qt::AlignRight);
  EXPECT_EQ(table.ColumnAlignmentAt(0), Qt::AlignRight);
  const auto [leftGapRight, rightGap] = inkColumns();
  EXPECT_GT(leftGapRight, 100);
  EXPECT_LT(rightGap, 20);
}

namespace {

// WCAG 2.2's relative luminance and contrast ratio of two drawn colours.
double Luminance(const QColor& colour) {
  // Channel values are not proportional to light, so each is made linear before it is weighted.
  // The weights add up to 1, which puts black at 0 and white at 1.
  const auto channel = [](double value) {
    value /= 255.0;
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}
// The lighter colour goes on top, so the order of the arguments does not matter and the result is
// at least 1. Black against white gives (1 + 0.05) / (0 + 0.05) = 21.
double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// Whatever the table holds, a keyboard user sees that it has the focus: a frame in the accent
// colour where no selected row shows it, the selected row's own colour where one does. Each is
// read from the drawn pixels against what is drawn beside it.
TEST(FocusFrameTest, AFocusedTableShowsItsFocusByAFrameOrItsSelectionAtThreeToOne) {
  struct Case {
    const char* name;
    int rows;
    int current;   // -1: none
    int selected;  // -1: none
    bool frame;
  };
  const Case cases[] = {
      {"an empty table", 0, -1, -1, true},
      {"rows, none current", 3, -1, -1, true},
      {"a current cell, no selection", 3, 1, -1, true},
      {"a selected row", 3, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.resize(420, 360);
    // A second widget that can take the focus, placed below the table, so that the table can also
    // be drawn without it.
    auto* other = new QLineEdit(&window);
    other->setGeometry(0, 320, 200, 24);
    auto* table = new DesktopTableBRV(&window);
    table->setGeometry(0, 0, 400, 300);
    table->SetColumnCount(2);
    for (int r = 0; r < c.rows; ++r) table->AddRow({QStringLiteral("row %1").arg(r), QStringLiteral("x")});
    window.show();
    window.activateWindow();
    // A widget has the focus only while its window is active, so this wait has to come before the
    // focus is moved.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    if (c.current >= 0) table->setCurrentIndex(table->model()->index(c.current, 0));
    // setCurrentIndex can select the cell as well, so the selection is cleared after it; that
    // leaves a current cell with nothing selected. The selected row is set last, or it would be
    // cleared too.
    table->selectionModel()->clearSelection();
    if (c.selected >= 0) table->SetSelectedRowIndex(c.selected);
    const QColor accent = table->palette().color(QPalette::Active, QPalette::Highlight);
    QWidget* viewport = table->viewport();
    // Below the rows, at the left edge and a little inside it.
    const QPoint edge(0, viewport->height() - 10);
    const QPoint inside(12, viewport->height() - 10);
    const QImage unfocused = viewport->grab().toImage();
    // Without this reading, a frame that is drawn all the time would pass the checks below.
    EXPECT_NE(unfocused.pixelColor(edge), accent) << "no frame without the focus";

    table->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(table->hasFocus());
    QCoreApplication::processEvents();
    const QImage focused = viewport->grab().toImage();
    if (c.frame) {
      // One point on each side: left, top, right and bottom.
      for (const QPoint& at : {edge, QPoint(viewport->width() / 2, 0), QPoint(viewport->width() - 1, 10),
                               QPoint(viewport->width() / 2, viewport->height() - 1)})
        EXPECT_EQ(focused.pixelColor(at), accent) << at.x() << "," << at.y();
      EXPECT_GE(Contrast(focused.pixelColor(edge), focused.pixelColor(inside)), 3.0);
    } else {
      EXPECT_NE(focused.pixelColor(edge), accent);
      const QRect row = table->visualRect(table->model()->index(c.selected, 1));
      // Needs a row after the selected one: with three rows and row 1 selected, that is row 2.
      const QRect below = table->visualRect(table->model()->index(c.selected + 1, 1));
      // Read just above the row's lower edge, so that the text does not lie under the point.
      const QColor fill = focused.pixelColor(row.center().x(), row.bottom() - 1);
      EXPECT_EQ(fill, accent);
      EXPECT_GE(Contrast(fill, focused.pixelColor(below.center().x(), below.bottom() - 1)), 3.0);
      EXPECT_GE(Contrast(fill, focused.pixelColor(inside)), 3.0);
    }
    // The frame goes with the focus, and with a selection made under it.
    other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_NE(viewport->grab().toImage().pixelColor(edge), accent);
    // An empty table has no row to select, and the case without a frame has its selection already.
    // Here the focus stays, and the selection alone must take the frame away.
    if (c.rows > 0 && c.frame) {
      table->setFocus(Qt::TabFocusReason);
      table->SetSelectedRowIndex(0);
      QCoreApplication::processEvents();
      EXPECT_NE(viewport->grab().toImage().pixelColor(edge), accent);
    }
  }
}
