/*
 * Runs each transform of a 1x/2x pair and compares the result with its source, mostly pixel by
 * pixel. Mirroring and inverting are tried on three kinds of source, because transparency can come
 * from alpha, from a mask or be absent, and it has to be carried along in each case. Other tests
 * cover dimming, box sizes, the independence of copies and pairs that lack a bitmap.
 */
#include <gtest/gtest.h>

#include <functional>

#include "TestPictures.h"
#include "core/NilObjectException.h"
#include "graphics/Graphics.h"
#include "graphics/PictureBRV.h"

using TestPictures::Gradient;
using TestPictures::HalfMask;
using TestPictures::Shown;

namespace {

PictureBRV AlphaPair() { return PictureBRV(Gradient(6, 3, true), Gradient(12, 6, true)); }

// Each bitmap gets a mask of its own size; the mask hides the right half.
PictureBRV MaskedPair() {
  PicturePtr a = Gradient(6, 3, false);
  PicturePtr b = Gradient(12, 6, false);
  a->ApplyMask(HalfMask(6, 3));
  b->ApplyMask(HalfMask(12, 6));
  return PictureBRV(a, b);
}

PictureBRV OpaquePair() { return PictureBRV(Gradient(6, 3, false), Gradient(12, 6, false)); }

}  // namespace

TEST(PairTransforms, BothDisabledFormsGiveEqualQuarterOpacity) {
  PicturePtr white = Picture::CreateOpaque(4, 4);
  PictureBRV pair(white, nullptr);
  PicturePtr clear = Picture::Create(8, 8);
  // Replaces the made 2x with a transparent picture, so one pair covers an opaque and a clear
  // source.
  pair.Pic2x = clear;
  PictureBRVPtr made = pair.MakeDisabledBRV();
  PictureBRVPtr created = pair.CreateDisabledBRV();
  EXPECT_EQ(made->Pic->ToImage(), created->Pic->ToImage());
  EXPECT_EQ(made->Pic2x->ToImage(), created->Pic2x->ToImage());
  const QColor dimmed = Shown(made->Pic, 2, 2);
  EXPECT_EQ(dimmed.rgb(), QColor(Qt::white).rgb());
  EXPECT_NEAR(dimmed.alpha(), 64, 1);
  EXPECT_EQ(Shown(made->Pic2x, 3, 3).alpha(), 0);
  EXPECT_NE(made->Pic, pair.Pic);
}

TEST(PairTransforms, MirrorMovesColourAndTransparencyTogether) {
  struct Case {
    const char* name;
    PictureBRV pair;
  };
  for (Case c : {Case{"alpha", AlphaPair()}, Case{"mask", MaskedPair()}, Case{"opaque", OpaquePair()}}) {
    PictureBRVPtr mirrored = c.pair.HMirrorBRV();
    for (const auto& [source, result] : {std::pair{c.pair.Pic, mirrored->Pic}, std::pair{c.pair.Pic2x, mirrored->Pic2x}}) {
      ASSERT_EQ(result->Width(), source->Width()) << c.name;
      ASSERT_EQ(result->Height(), source->Height()) << c.name;
      const int w = source->Width();
      for (int y = 0; y < source->Height(); ++y)
        for (int x = 0; x < w; ++x) {
          // Column x comes from column w - 1 - x: in a 6-wide bitmap 0 comes from 5 and 2 from 3.
          const QColor want = Shown(source, w - 1 - x, y);
          const QColor got = Shown(result, x, y);
          ASSERT_EQ(got.alpha(), want.alpha()) << c.name << " " << x << "," << y;
          if (want.alpha() > 0) {
            ASSERT_EQ(got.rgb(), want.rgb()) << c.name << " " << x << "," << y;
          }
        }
    }
    PictureBRVPtr back = mirrored->HMirrorBRV();
    // QImage compares formats as well as pixels, so both sides are converted to one format first.
    EXPECT_EQ(back->Pic2x->ToImage().convertToFormat(QImage::Format_ARGB32),
              c.pair.Pic2x->ToImage().convertToFormat(QImage::Format_ARGB32))
        << c.name;
  }
}

TEST(PairTransforms, InvertKeepsTransparency) {
  for (PictureBRV pair : {AlphaPair(), MaskedPair(), OpaquePair()}) {
    PictureBRVPtr inverted = pair.InvertBRV();
    for (const auto& [source, result] : {std::pair{pair.Pic, inverted->Pic}, std::pair{pair.Pic2x, inverted->Pic2x}}) {
      for (int y = 0; y < source->Height(); ++y)
        for (int x = 0; x < source->Width(); ++x) {
          const QColor s = Shown(source, x, y);
          const QColor r = Shown(result, x, y);
          ASSERT_EQ(r.alpha(), s.alpha());
          if (s.alpha() == 0) continue;
          ASSERT_EQ(r.red(), 255 - s.red());
          ASSERT_EQ(r.green(), 255 - s.green());
          ASSERT_EQ(r.blue(), 255 - s.blue());
        }
    }
  }
  PicturePtr black = Picture::Create(2, 2);
  black->Pixels().fill(QColor(0, 0, 0, 255));
  // A half-transparent pixel shows that the plain colour is inverted and the alpha kept: 255 - 200
  // = 55, 255 - 100 = 155, 255 - 0 = 255, alpha 128.
  black->Pixels().setPixel(1, 1, qRgba(200, 100, 0, 128));
  PictureBRVPtr inverted = PictureBRV(black, nullptr).InvertBRV();
  EXPECT_EQ(Shown(inverted->Pic, 0, 0), QColor(Qt::white));
  EXPECT_EQ(Shown(inverted->Pic, 1, 1), QColor(55, 155, 255, 128));
}

TEST(PairTransforms, ScaleWorksOnEachBitmapInItsOwnBox) {
  PicturePtr a = TestPictures::Solid(32, 32, Qt::red);
  PicturePtr b = TestPictures::Solid(64, 64, Qt::red);
  PictureBRV pair(a, b);
  // The 2x bitmap is fitted into a box of twice the size, so 16x16 means 32x32 for it.
  PictureBRVPtr smaller = pair.ScaleBRV(16, 16);
  EXPECT_EQ(QSize(smaller->Pic->Width(), smaller->Pic2x->Width()), QSize(16, 32));
  // Without enlarge a roomy box hands back the very same pictures, shared with the source pair.
  PictureBRVPtr same = pair.ScaleBRV(64, 64);
  EXPECT_EQ(same->Pic, a);
  EXPECT_EQ(same->Pic2x, b);
  PictureBRVPtr larger = pair.ScaleBRV(64, 64, true);
  EXPECT_EQ(QSize(larger->Pic->Width(), larger->Pic2x->Width()), QSize(64, 128));

  PictureBRV wide(TestPictures::Solid(100, 50, Qt::red), TestPictures::Solid(200, 100, Qt::red));
  // Each bitmap is scaled from its own source: 100x50 becomes 33 by 16.5, cut to 16, while 200x100
  // becomes 66x33. The 2x height is therefore not twice the 1x height.
  PictureBRVPtr odd = wide.ScaleBRV(33, 33);
  EXPECT_EQ(QSize(odd->Pic->Width(), odd->Pic->Height()), QSize(33, 16));
  EXPECT_EQ(QSize(odd->Pic2x->Width(), odd->Pic2x->Height()), QSize(66, 33));
}

TEST(PairTransforms, CloneIsIndependent) {
  PictureBRV pair = AlphaPair();
  const QImage before = pair.Pic2x->ToImage();
  PictureBRVPtr copy = pair.CloneBRV();
  EXPECT_EQ(copy->Pic2x->ToImage(), before);
  copy->ForeColorBRV(Qt::green);
  // Covers the whole copy, 12x6 pixels in the 2x bitmap, so its last pixel (11,5) must turn green.
  copy->FillRectangleBRV(0, 0, 6, 3);
  EXPECT_EQ(pair.Pic2x->ToImage(), before);
  EXPECT_EQ(Shown(copy->Pic2x, 11, 5), QColor(Qt::green));

  PictureBRV masked = MaskedPair();
  PictureBRVPtr maskedCopy = masked.CloneBRV();
  EXPECT_EQ(Shown(maskedCopy->Pic2x, 11, 0).alpha(), 0);
  EXPECT_EQ(Shown(maskedCopy->Pic2x, 0, 0).alpha(), 255);
}

TEST(PairTransforms, EveryTransformOfAnEmptyPairRaises) {
  // A new transform has to be added to this list to be covered.
  const std::vector<std::function<void(PictureBRV&)>> transforms{
      [](PictureBRV& p) { p.CreateDisabledBRV(); }, [](PictureBRV& p) { p.HMirrorBRV(); },
      [](PictureBRV& p) { p.ScaleBRV(4, 4); },      [](PictureBRV& p) { p.InvertBRV(); },
      [](PictureBRV& p) { p.MakeDisabledBRV(); },   [](PictureBRV& p) { p.CloneBRV(); },
  };
  for (const auto& transform : transforms) {
    PictureBRV empty;
    EXPECT_THROW(transform(empty), NilObjectException);
    // The constructor fills in a missing 2x, so a half-empty pair has to be made by clearing the
    // field afterwards.
    PictureBRV half(TestPictures::Solid(2, 2, Qt::red), nullptr);
    half.Pic2x = nullptr;
    EXPECT_THROW(transform(half), NilObjectException);
  }
}
