/*
 * Tests the pair of 1x and 2x bitmaps and the drawing functions that work on single pictures. The
 * parameterised suites run a table of sizes through the pair constructor and the scaler, comparing
 * result sizes, object identity and the colour of the centre pixel; other tests draw with known
 * colours and read back the inked area. Object identity matters here because it shows whether a
 * call keeps or copies the picture it was given.
 */
#include <gtest/gtest.h>

#include "common/CaseName.h"
#include "core/NilObjectException.h"
#include "graphics/ExtensionGraphics.h"
#include "graphics/Graphics.h"
#include "graphics/PictureBRV.h"
#include "TestPictures.h"

using TestPictures::Shown;
using TestPictures::Solid;

// One given bitmap, the side it is passed on, and the sizes both sides must then have.
struct ConstructorCase {
  QSize given;
  bool givenIs2x;
  QSize expect1x;
  QSize expect2x;
};

class PairConstructor : public ::testing::TestWithParam<ConstructorCase> {};

TEST_P(PairConstructor, FillsTheMissingBitmapByScaling) {
  const ConstructorCase c = GetParam();
  PicturePtr given = Solid(c.given.width(), c.given.height(), Qt::red);
  // A resolution other than 72 is set first, so the checks below prove that the constructor resets
  // it.
  given->SetResolution(144);
  PictureBRV pair = c.givenIs2x ? PictureBRV(nullptr, given) : PictureBRV(given, nullptr);
  ASSERT_TRUE(pair.Pic && pair.Pic2x);
  EXPECT_EQ(QSize(pair.Pic->Width(), pair.Pic->Height()), c.expect1x);
  EXPECT_EQ(QSize(pair.Pic2x->Width(), pair.Pic2x->Height()), c.expect2x);
  EXPECT_EQ(c.givenIs2x ? pair.Pic2x : pair.Pic, given);
  for (const PicturePtr& p : {pair.Pic, pair.Pic2x}) {
    EXPECT_EQ(p->HorizontalResolution(), 72);
    EXPECT_EQ(p->VerticalResolution(), 72);
  }
  // The made bitmap shows the same image.
  PicturePtr made = c.givenIs2x ? pair.Pic : pair.Pic2x;
  EXPECT_EQ(Shown(made, made->Width() / 2, made->Height() / 2), QColor(Qt::red));
}

// A given 1x is doubled, 7x3 to 14x6. A given 2x is halved with the width cut down and the height
// following the proportion: 33x32 gives a width of 16 and a height of 16 * 32 / 33 = 15.5, cut to
// 15. No side falls below one pixel, so 1x1 stays 1x1.
INSTANTIATE_TEST_SUITE_P(Sizes, PairConstructor,
                         ::testing::Values(ConstructorCase{{16, 16}, false, {16, 16}, {32, 32}},
                                           ConstructorCase{{33, 32}, true, {16, 15}, {33, 32}},
                                           ConstructorCase{{64, 64}, true, {32, 32}, {64, 64}},
                                           ConstructorCase{{65, 64}, true, {32, 31}, {65, 64}},
                                           ConstructorCase{{1, 1}, true, {1, 1}, {1, 1}},
                                           ConstructorCase{{7, 3}, false, {7, 3}, {14, 6}}),
                         [](const auto& info) {
                           const ConstructorCase& c = info.param;
                           return CaseName::Of(info, QStringLiteral("%1x%2_%3").arg(c.given.width()).arg(c.given.height())
                                                      .arg(c.givenIs2x ? "2x" : "1x"));
                         });

// A default pair and one built from two nulls are alike: construction succeeds and the first use
// raises.
TEST(PictureBRV, EmptyPairRaisesOnEveryAccessor) {
  PictureBRV none;
  PictureBRV alsoNone(nullptr, nullptr);
  EXPECT_FALSE(alsoNone.Pic || alsoNone.Pic2x);
  EXPECT_THROW(none.WidthBRV(), NilObjectException);
  EXPECT_THROW(alsoNone.HeightBRV(), NilObjectException);
  EXPECT_THROW(none.FontSizeBRV(12), NilObjectException);
  EXPECT_THROW(none.FillRectangleBRV(0, 0, 1, 1), NilObjectException);
  EXPECT_THROW(none.TextWidthBRV(QStringLiteral("a")), NilObjectException);
}

TEST(PictureBRV, KeepsBothGivenPicturesWithoutSizeCheck) {
  PicturePtr a = Solid(10, 10, Qt::red);
  PicturePtr b = Solid(13, 7, Qt::blue);
  // The constructor writes 72 into the caller's own pictures, whatever they held before.
  a->SetResolution(96);
  b->SetResolution(144);
  PictureBRV pair(a, b);
  EXPECT_EQ(pair.Pic, a);
  EXPECT_EQ(pair.Pic2x, b);
  EXPECT_EQ(b->HorizontalResolution(), 72);
  EXPECT_EQ(a->VerticalResolution(), 72);
  EXPECT_EQ(pair.WidthBRV(), 10);
}

TEST(PictureBRV, TextAndFillWrappersDrawBothBitmapsAtTheirDensity) {
  // With no 2x given the constructor makes one of 80x40, so each setter and drawing call below
  // must reach both bitmaps.
  PictureBRV pair(Picture::Create(40, 20), nullptr);
  pair.FontSizeBRV(11);
  EXPECT_EQ(pair.FontSizeBRV(), 11);
  EXPECT_FLOAT_EQ(pair.Pic->GraphicsContext().FontSize, 11.0f);
  // Sizes are given in 1x units; the 2x bitmap gets double, 22 for 11, while the getter still
  // answers 11.
  EXPECT_FLOAT_EQ(pair.Pic2x->GraphicsContext().FontSize, 22.0f);
  pair.TextFontBRV(QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(pair.Pic2x->GraphicsContext().FontName, QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(pair.TextFontBRV(), QStringLiteral("DejaVu Sans"));

  pair.ForeColorBRV(QColor(0, 128, 0));
  EXPECT_EQ(pair.ForeColorBRV(), QColor(0, 128, 0));
  pair.FillRectangleBRV(2, 3, 10, 5);
  EXPECT_EQ(TestPictures::OpaqueBounds(pair.Pic->ToImage()), QRect(2, 3, 10, 5));
  EXPECT_EQ(TestPictures::OpaqueBounds(pair.Pic2x->ToImage()), QRect(4, 6, 20, 10));
  EXPECT_EQ(Shown(pair.Pic2x, 4, 6), QColor(0, 128, 0));

  PictureBRV text(Picture::Create(60, 30), nullptr);
  text.FontSizeBRV(12);
  text.ForeColorBRV(Qt::black);
  text.DrawTextBRV(QStringLiteral("Hg"), 4, 20, 0, false);
  const QRect ink1 = TestPictures::OpaqueBounds(text.Pic->ToImage());
  const QRect ink2 = TestPictures::OpaqueBounds(text.Pic2x->ToImage());
  ASSERT_FALSE(ink1.isEmpty());
  ASSERT_FALSE(ink2.isEmpty());
  // Glyphs are rasterised separately at each size, so their edges may miss the exact double by a
  // pixel or so.
  EXPECT_NEAR(ink2.left(), 2 * ink1.left(), 2);
  EXPECT_NEAR(ink2.width(), 2 * ink1.width(), 3);
  EXPECT_GT(text.TextWidthBRV(QStringLiteral("Hg")), 0);
  EXPECT_GT(text.TextHeightBRV(), text.FontAscentBRV() - 1);
  EXPECT_GT(text.StringHeightBRV(QStringLiteral("one two three four five six"), 30), text.TextHeightBRV());
}

// Scales above 1 take the 2x bitmap, the rest the 1x one, and either is drawn at the 1x size:
// 16x16 at (5,6). The colours tell them apart.
TEST(ExtensionGraphicsDrawPicture, TakesTheBitmapThatFitsTheScale) {
  auto pair = std::make_shared<PictureBRV>(Solid(16, 16, Qt::red), Solid(32, 32, Qt::blue));
  for (int scale : {0, 1, 2, 3}) {
    PicturePtr canvas = Picture::Create(40, 40);
    ExtensionGraphics::DrawPictureBRV(canvas->GraphicsContext(), pair, 5, 6, scale);
    EXPECT_EQ(TestPictures::OpaqueBounds(canvas->ToImage()), QRect(5, 6, 16, 16))
        << "scale " << scale;
    EXPECT_EQ(Shown(canvas, 8, 8), scale > 1 ? QColor(Qt::blue) : QColor(Qt::red)) << "scale " << scale;
  }
  PicturePtr canvas = Picture::Create(10, 10);
  // An absent pair draws nothing, whereas a pair lacking the bitmap the scale asks for raises.
  ExtensionGraphics::DrawPictureBRV(canvas->GraphicsContext(), nullptr, 0, 0, 2);
  EXPECT_TRUE(TestPictures::OpaqueBounds(canvas->ToImage()).isEmpty());
  auto half = std::make_shared<PictureBRV>();
  half->Pic = Solid(4, 4, Qt::red);
  EXPECT_THROW(ExtensionGraphics::DrawPictureBRV(canvas->GraphicsContext(), half, 0, 0, 2), NilObjectException);
}

struct ScaleCase {
  QSize box;
  bool enlarge;
  bool exact;
  QSize expect;
  // True where the scaler hands back the source itself instead of a new picture, so that drawing
  // into the result would change the source.
  bool sameObject;
};

class ScalePicture : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScalePicture, FitsTheBoxKeepingProportions) {
  const ScaleCase c = GetParam();
  PicturePtr source = Solid(100, 50, Qt::red);
  PicturePtr scaled = ExtensionGraphics::ScaleBRV(source, c.box.width(), c.box.height(), c.enlarge, false, c.exact);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(QSize(scaled->Width(), scaled->Height()), c.expect);
  EXPECT_EQ(scaled == source, c.sameObject);
  EXPECT_EQ(Shown(scaled, scaled->Width() / 2, scaled->Height() / 2), QColor(Qt::red));
}

// The source is 100x50. A 40x40 box scales by 0.4 to 40x20; a 3x100 box gives 3 by 1.5, cut to 1.
// In 1x1 the height of 0.5 is raised to 1. A 200x200 box returns the source unless enlarge asks
// for 200x100, yet a box of exactly 100x50 gives a new picture. With exact, the result has the
// box's own size, even 200x200 without enlarge.
INSTANTIATE_TEST_SUITE_P(Boxes, ScalePicture,
                         ::testing::Values(ScaleCase{{40, 40}, false, false, {40, 20}, false},
                                           ScaleCase{{200, 200}, false, false, {100, 50}, true},
                                           ScaleCase{{200, 200}, true, false, {200, 100}, false},
                                           ScaleCase{{100, 50}, false, false, {100, 50}, false},
                                           ScaleCase{{1, 1}, false, false, {1, 1}, false},
                                           ScaleCase{{3, 100}, false, false, {3, 1}, false},
                                           ScaleCase{{40, 40}, false, true, {40, 40}, false},
                                           ScaleCase{{200, 200}, false, true, {200, 200}, false}),
                         [](const auto& info) {
                           const ScaleCase& c = info.param;
                           return CaseName::Of(info, QStringLiteral("%1x%2").arg(c.box.width()).arg(c.box.height()) +
                                                     (c.enlarge ? QStringLiteral("_enlarge") : QString()) +
                                                     (c.exact ? QStringLiteral("_exact") : QString()));
                         });

// Unlike cloning and dimming, which raise, scaling passes an absent source through.
TEST(ExtensionGraphicsScale, AbsentSourceGivesAbsent) {
  EXPECT_EQ(ExtensionGraphics::ScaleBRV(nullptr, 10, 10, true, false, false), nullptr);
}

TEST(ExtensionGraphicsClone, CopiesTransparencyFromAlphaOrMask) {
  PicturePtr masked = TestPictures::Gradient(8, 4, false);
  masked->ApplyMask(TestPictures::HalfMask(8, 4));
  masked->SetResolution(144);
  PicturePtr copy = ExtensionGraphics::CloneBRV(masked);
  // Cloning also resets the resolution of the source, not just of the copy.
  EXPECT_EQ(masked->HorizontalResolution(), 72);
  EXPECT_EQ(copy->HorizontalResolution(), 72);
  EXPECT_NE(copy, masked);
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(Shown(copy, x, 1).alpha(), x < 4 ? 255 : 0) << x;
    // Colour is compared just where the mask lets it show; hidden pixels are held to their alpha
    // alone.
    if (x < 4) {
      EXPECT_EQ(Shown(copy, x, 1).rgb(), Shown(masked, x, 1).rgb());
    }
  }

  PicturePtr alpha = TestPictures::Gradient(8, 4, true);
  PicturePtr alphaCopy = ExtensionGraphics::CloneBRV(alpha);
  EXPECT_EQ(alphaCopy->Pixels(), alpha->Pixels());

  PicturePtr plain = TestPictures::Gradient(3, 3, false);
  EXPECT_EQ(Shown(ExtensionGraphics::CloneBRV(plain), 2, 2).alpha(), 255);
  EXPECT_THROW(ExtensionGraphics::CloneBRV(nullptr), NilObjectException);
}

TEST(ExtensionGraphicsMakeDisabled, QuartersOpacityAndLeavesTheSource) {
  PicturePtr red = Picture::CreateOpaque(6, 6);
  red->Pixels().fill(Qt::red);
  red->SetResolution(96);
  PicturePtr dimmed = ExtensionGraphics::MakeDisabledBRV(red);
  const QColor pixel = Shown(dimmed, 3, 3);
  // A quarter of 255 is 63.75, hence 64 with one step of rounding allowed.
  EXPECT_NEAR(pixel.alpha(), 64, 1);
  EXPECT_EQ(pixel.red(), 255);
  EXPECT_EQ(pixel.green(), 0);
  // Dimming carries the source's resolution over, where cloning sets 72.
  EXPECT_EQ(dimmed->HorizontalResolution(), 96);
  EXPECT_EQ(Shown(red, 3, 3), QColor(Qt::red));

  PicturePtr clear = Picture::Create(4, 4);
  EXPECT_EQ(Shown(ExtensionGraphics::MakeDisabledBRV(clear), 1, 1).alpha(), 0);
  EXPECT_THROW(ExtensionGraphics::MakeDisabledBRV(nullptr), NilObjectException);
}
