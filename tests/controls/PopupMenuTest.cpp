/*
 * Fills popup menus with tagged rows, then reads back the current index, captions, icons and
 * secondary row views those rows produce. Each test builds its own popups or row views, so no
 * state passes between tests. The later tests construct the row view directly, to check its
 * measurements and painting without a menu around it.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "controls/PopupMenuBRV.h"

namespace {

// One selection attempt: tags[i] becomes the tag of row i, and expected is the resulting row
// index, with -1 for no selection.
struct Selection {
  const char* name;
  QVariantList tags;
  QVariant value;
  bool byTag;
  QVariant fallback;
  // True looks the fallback up as a tag, so "b" among "a", "b" gives row 1 and "z" gives -1. False
  // takes it as a row index, where -2 leaves nothing selected.
  bool useFallback;
  int expected;
};

}  // namespace

TEST(PopupMenu, SelectionByTagOrTextWithFallback) {
  const Selection cases[] = {
      {"numbers match a numeric text", {QVariant(), 1, 2, 3}, "2", true, QVariant(), true, 2},
      {"null tags are skipped first", {QVariant(), "a"}, QVariant(), true, QVariant(), false, 0},
      {"fallback by tag", {"a", "b"}, "x", true, "b", true, 1},
      {"fallback finds nothing", {"a", "b"}, "x", true, "z", true, -1},
      {"fallback -2 clears", {"a", "b"}, "x", true, -2, false, -1},
      {"fallback index", {"a", "b"}, "x", true, 0, false, 0},
      {"tags ignore case", {"LF", "CRLF"}, "crlf", true, QVariant(), false, 1},
      // Zero must not select a row tagged with a word that merely reads as zero.
      {"number against word", {"abc", 0}, 0, true, QVariant(), true, 1},
      {"number against word only", {"abc"}, 0, true, QVariant(), true, -1},
      {"numeric spellings", {"1.50", "2"}, 1.5, true, QVariant(), true, 0},
  };
  for (const Selection& c : cases) {
    PopupMenuBRV popup;
    for (int i = 0; i < c.tags.size(); ++i) popup.AddRowWithTagBRV(QStringLiteral("Row %1").arg(i), c.tags[i]);
    // Drops any selection made while rows were added, so an expected 0 has to come from the call
    // below.
    popup.setCurrentIndex(-1);
    popup.SetPopupSelectionBRV(c.value, c.byTag, c.fallback, c.useFallback);
    EXPECT_EQ(popup.currentIndex(), c.expected) << c.name;
  }

  PopupMenuBRV popup;
  popup.AddRowWithTagBRV("Unix (LF)", "\n");
  popup.AddRowWithTagBRV("Windows (CRLF)", "\r\n");
  // The tags here are line endings, so only a caption match that ignores case can find row 1.
  popup.SetPopupSelectionBRV("WINDOWS (crlf)", false, QVariant(), false);
  EXPECT_EQ(popup.currentIndex(), 1);
}

TEST(PopupMenu, RowsKeepAmpersandsAndSecondaryViews) {
  PopupMenuBRV popup;
  popup.resize(150, 24);
  // A subtitle of spaces yields no view and no tooltip, yet a null entry keeps CustomViews in step
  // with the row indexes.
  popup.AddRowWithTagBRV("Salt & Pepper", 1, nullptr, "   ");
  popup.AddRowWithTagBRV("Plain", 2, nullptr, "  detail  ");
  EXPECT_EQ(popup.itemText(0), "Salt & Pepper");
  ASSERT_EQ(popup.CustomViews().size(), 2u);
  EXPECT_EQ(popup.CustomViews()[0], nullptr);
  EXPECT_TRUE(popup.itemData(0, Qt::ToolTipRole).isNull());
  ASSERT_NE(popup.CustomViews()[1], nullptr);
  EXPECT_EQ(popup.CustomViews()[1]->SubTitleText, "detail");
  EXPECT_EQ(popup.itemData(1, Qt::ToolTipRole).toString(), "detail");
  // The view is at least 320 wide: a 150 wide popup gives 320, a 400 wide one gives 400.
  EXPECT_EQ(popup.CustomViews()[1]->Width, 320);

  popup.resize(400, 24);
  popup.AddRowWithTagBRV("Wide", 3, nullptr, "more");
  EXPECT_EQ(popup.CustomViews()[2]->Width, 400);

  // The views must go with the rows, or the next row's view would not land at index 0.
  popup.RemoveAllRows();
  EXPECT_TRUE(popup.CustomViews().empty());
  popup.AddRowWithTagBRV("First", 1, nullptr, "note");
  ASSERT_EQ(popup.CustomViews().size(), 1u);
  EXPECT_NE(popup.CustomViews()[0], nullptr);
}

TEST(PopupMenu, IconsAreEighteenPointsFromTheBitmapForTheScreen) {
  // The two sizes differ in colour, so one pixel tells which bitmap was chosen.
  QImage one(18, 18, QImage::Format_ARGB32), two(36, 36, QImage::Format_ARGB32);
  one.fill(Qt::red);
  two.fill(Qt::blue);
  auto pair = std::make_shared<PictureBRV>(Picture::FromImage(one), Picture::FromImage(two));
  PopupMenuBRV popup;
  popup.AddRowWithTagBRV("With icon", 1, pair);
  const NativeImagePtr image = popup.RowImage(0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Size(), QSizeF(18, 18));
  // Offscreen screens are 1x: the 1x bitmap.
  EXPECT_EQ(image->Bitmap().pixelColor(0, 0), QColor(Qt::red));
  popup.PopMenuIconBRV(0, nullptr);
  EXPECT_EQ(popup.RowImage(0), nullptr);
  popup.PopMenuIconBRV(5, image);  // no such row: nothing
}

TEST(PopupMenu, CommitSelectsOnceAndIgnoresBadIndexesAndNesting) {
  PopupMenuBRV popup;
  for (int i = 0; i < 3; ++i) popup.AddRowWithTagBRV(QStringLiteral("Row %1").arg(i), i);
  popup.setCurrentIndex(0);
  QList<int> changes;
  // Were the nested commit accepted, changes would gain a 2 and the current index would end at 2.
  QObject::connect(&popup, &PopupMenuBRV::SelectionChanged, [&](int index) {
    changes << index;
    popup.BRV_CommitSelection(2);  // nested: ignored
  });
  // With three rows the last index is 2, so 3 is just past the end.
  popup.BRV_CommitSelection(3);
  popup.BRV_CommitSelection(-1);
  EXPECT_TRUE(changes.isEmpty());
  popup.BRV_CommitSelection(1);
  EXPECT_EQ(changes, QList<int>({1}));
  EXPECT_EQ(popup.currentIndex(), 1);
}

TEST(PopupRowView, GeometryFollowsFontsAndIcon) {
  QFont font;
  font.setPointSizeF(13);
  EXPECT_EQ(BRVPopupMenuItemView::SmallFont(font).pointSizeF(), 11);
  font.setPointSizeF(11);
  // Two points less would be 9, but the result stays at 10.
  EXPECT_EQ(BRVPopupMenuItemView::SmallFont(font).pointSizeF(), 10);

  auto icon = std::make_shared<NativeImage>(QImage(18, 18, QImage::Format_ARGB32), QSizeF(18, 18), "", true);
  const BRVPopupMenuItemView plain("Title", "Sub", nullptr, 0, 100);
  const BRVPopupMenuItemView withIcon("Title", "Sub", icon, 0, 100);
  const BRVPopupMenuItemView wide("Title", "Sub", icon, 0, 400);
  EXPECT_EQ(plain.RowSize(font).width(), 260);
  EXPECT_EQ(plain.TextLeft(), 30);
  // An icon moves the text and widens the minimum by 24: 30 becomes 54, 260 becomes 284. A larger
  // requested width, such as 400, wins.
  EXPECT_EQ(withIcon.RowSize(font).width(), 284);
  EXPECT_EQ(withIcon.TextLeft(), 54);
  EXPECT_EQ(wide.RowSize(font).width(), 400);
  EXPECT_EQ(plain.RowSize(font).height(), 4 + BRVPopupMenuItemView::LineHeight(font) + 1 +
                                              BRVPopupMenuItemView::LineHeight(BRVPopupMenuItemView::SmallFont(font)) + 4);
}

TEST(PopupRowView, ADisabledRowIsNeverHighlighted) {
  const BRVPopupMenuItemView view("Title", "Sub", nullptr, 0, 260);
  QPalette palette;
  palette.setColor(QPalette::Active, QPalette::Highlight, QColor(10, 20, 200));
  const QFont font;
  const QSize size = view.RowSize(font);
  for (const bool enabled : {true, false}) {
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, which could otherwise distort the colour
    // comparison.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view.Paint(painter, QRect(QPoint(0, 0), size), font, palette, enabled, true, true);
    painter.end();
    // Samples near the top right corner, where the highlight must show for the enabled row only.
    EXPECT_EQ(image.pixelColor(size.width() - 2, 1) == QColor(10, 20, 200), enabled);
  }
}
