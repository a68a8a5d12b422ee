/*
 * Checks the window placement arithmetic on made-up displays, so no real screen is needed. Display
 * and Window build the inputs, and the tests hand them to the WindowGeometry functions and compare
 * numbers. The two Fix functions change the dimensions they are given, so a test reads its results
 * back from the same variable. In inputs and results, -1 stands for a value that is not set or a
 * display that was not found.
 */
#include <gtest/gtest.h>

#include "windows/WindowGeometry.h"

using namespace WindowGeometry;

namespace {

// setTop keeps the bottom edge, so the height shrinks: 25 on a 900-point display leaves 875. The
// default of -1 leaves the whole display available.
DisplayArea Display(int left, int top, int width, int height, int availableTop = -1) {
  const QRect whole(left, top, width, height);
  QRect available = whole;
  if (availableTop >= 0) available.setTop(availableTop);
  return {whole, available};
}

WindowFacts Window(qint64 width, qint64 frameHeight = 28) {
  WindowFacts facts;
  facts.width = width;
  facts.frameHeight = frameHeight;
  return facts;
}

}  // namespace

// Empty text gives -1, the unset value, while text that holds no number gives 0. Fractions are cut
// toward zero, and reading stops at the first character that does not fit a number.
TEST(WindowGeometry, ParsesSavedFrameFields) {
  const struct {
    const char* text;
    qint64 expected;
  } cases[] = {
      {"", -1}, {"abc", 0}, {"612.9", 612}, {"-12.9", -12}, {"  40", 40}, {"+7", 7}, {"1e2", 100}, {"12px", 12},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseFrameField(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(WindowGeometry, DropsTopsAndLeftsOutOfReach) {
  const QList<DisplayArea> one = {Display(0, 0, 1440, 900, 25)};
  const struct {
    qint64 top, left;
    qint64 wantTop, wantLeft;
    bool centred;
  } cases[] = {
      {0, 100, -1, 100, false},     // under the title-bar clearance
      {100, -5, 100, -5, false},    // most of an 800-wide window stays on screen
      {100, -790, 100, -1, false},  // fewer than 20 points left on screen
      {200, 300, 200, 300, false},
      {-1, -1, -1, -1, false},
      {2000, 300, -1, -1, true},  // below every display
      {200, 1430, -1, -1, true},  // its title bar only grazes the right edge
  };
  for (const auto& c : cases) {
    WindowDimensionsBRV dims{c.top, c.left, 800, 600};
    // True comes back where the place was thrown out as a whole. Dropping a single coordinate
    // gives false, and so does a place that came in unset.
    const bool centred = FixTopLeftBRV(dims, one, Window(800), 0);
    EXPECT_EQ(dims.top, c.wantTop) << c.top << "," << c.left;
    EXPECT_EQ(dims.left, c.wantLeft) << c.top << "," << c.left;
    EXPECT_EQ(centred, c.centred) << c.top << "," << c.left;
    EXPECT_EQ(dims.width, 800);
  }
}

TEST(WindowGeometry, RejectsPlacesWhereNoDisplayIs) {
  // A tall display beside a short one: the sums say 1800 points high, but below the short one
  // there is nothing at all.
  const QList<DisplayArea> sideBySide = {Display(0, 0, 1440, 900), Display(1440, 0, 1440, 900)};
  // A top of 1000 is within the summed heights of 1800 but under both displays, which end at 900.
  WindowDimensionsBRV below{1000, 200, 800, 600};
  EXPECT_TRUE(FixTopLeftBRV(below, sideBySide, Window(800), 0));
  EXPECT_EQ(below.top, -1);
  EXPECT_EQ(below.left, -1);

  WindowDimensionsBRV onSecond{300, 1600, 800, 600};
  EXPECT_FALSE(FixTopLeftBRV(onSecond, sideBySide, Window(800), 0));
  EXPECT_EQ(onSecond.top, 300);
  EXPECT_EQ(onSecond.left, 1600);
}

TEST(WindowGeometry, FitsSizesToDisplaysAndLimits) {
  const QList<DisplayArea> two = {Display(0, 0, 1440, 900), Display(1440, 0, 1000, 800)};
  WindowFacts facts = Window(800, 28);
  facts.minimumWidth = 200;
  facts.maximumWidth = 5000;
  facts.minimumHeight = 100;
  facts.maximumHeight = 5000;

  WindowDimensionsBRV huge{-1, -1, 9000, 9000};
  FixWidthHeightBRV(huge, two, facts, 25);
  EXPECT_EQ(huge.width, 2440);
  // 900 + 800 less the 28-point frame, the 25 passed in and 1 more gives 1646.
  EXPECT_EQ(huge.height, 1700 - 28 - 25 - 1);

  WindowDimensionsBRV tiny{-1, -1, 10, 10};
  FixWidthHeightBRV(tiny, two, facts, 0);
  EXPECT_EQ(tiny.width, 200);
  EXPECT_EQ(tiny.height, 100);

  facts.minimumWidth = 600;
  facts.maximumWidth = 500;  // crossing limits: the maximum wins
  WindowDimensionsBRV crossed{-1, -1, 550, -1};
  FixWidthHeightBRV(crossed, two, facts, 0);
  EXPECT_EQ(crossed.width, 500);
  // An unset height stays unset; the minimum of 100 does not fill it in.
  EXPECT_EQ(crossed.height, -1);
}

TEST(WindowGeometry, CentresAThirdOfTheWayDown) {
  DisplayArea main = Display(0, 0, 1440, 900);
  main.available = QRect(0, 25, 1440, 875);
  // x is half of 1440 - 800. For y, 875 - 500 - 28 leaves 347; a third of that, 115, plus 25 and
  // 28 gives 168.
  EXPECT_EQ(CenteredTopLeft(main, 800, 500, 28, 25), QPoint(320, 168));
  EXPECT_EQ(CenteredTopLeft(main, 801, 500, 28, 25).x(), 319);
  // A window too tall for a third: held just under the usable top.
  EXPECT_EQ(CenteredTopLeft(main, 800, 2000, 28, 0).y(), 25 + 28);
}

TEST(WindowGeometry, ChoosesTheDisplayHoldingMostOfAWindow) {
  const QList<DisplayArea> two = {Display(0, 0, 1000, 800), Display(1000, 0, 1000, 800)};
  EXPECT_EQ(ScreenIndex(QRect(1100, 100, 400, 300), two), 1);
  EXPECT_EQ(ScreenIndex(QRect(880, 100, 400, 300), two), 1);  // 70 % on display 1
  EXPECT_EQ(ScreenIndex(QRect(5000, 5000, 400, 300), two), -1);
  // A window of zero width covers no area, yet it is still given a display.
  EXPECT_EQ(ScreenIndex(QRect(100, 100, 0, 300), two), 0);
  EXPECT_EQ(ScreenIndex(QRect(100, 100, 400, 300), {}), -1);
}

TEST(WindowGeometry, FindsTheDisplayOfTheTopLeftCorner) {
  const QList<DisplayArea> two = {Display(0, 0, 1000, 800), Display(1000, 0, 1000, 800)};
  EXPECT_EQ(ScreenOfTopLeft(QPoint(1000, 10), two), 1);  // the right edge belongs to the next one
  EXPECT_EQ(ScreenOfTopLeft(QPoint(990, 10), two), 0);
  EXPECT_EQ(ScreenOfTopLeft(QPoint(10, -5), two), -1);
}
