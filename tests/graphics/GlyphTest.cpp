/*
 * Checks how glyph pictures are produced, tinted and cached, by rendering them and reading their
 * pixels back. Helpers prove the sizes of a result's three representations and the colour of its
 * ink, and the tests compare picture pointers to tell a cache hit from a picture made anew. The
 * caches and the application palette outlive a single test, so counts are compared with what was
 * there before, or the cache is first brought to a known fill.
 */
#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>

#include "TestPictures.h"
#include "graphics/Appearance.h"
#include "graphics/GlyphSet.h"
#include "graphics/PictureBRV.h"
#include "graphics/PictureCaches.h"

namespace {

// Every inked pixel has the tint's colour; answers the number of inked pixels.
int CheckTintedInk(const PicturePtr& bitmap, const QColor& tint) {
  int inked = 0;
  const QImage& pixels = bitmap->Pixels();
  for (int y = 0; y < pixels.height(); ++y)
    for (int x = 0; x < pixels.width(); ++x) {
      const QRgb p = pixels.pixel(x, y);
      if (qAlpha(p) == 0) continue;
      ++inked;
      EXPECT_EQ(qRgb(qRed(p), qGreen(p), qBlue(p)), tint.rgb()) << x << "," << y;
      // Stops at the first wrong pixel, so one bad picture reports one failure. The count is above
      // zero by then, so the caller's EXPECT_GT still passes.
      if (qRgb(qRed(p), qGreen(p), qBlue(p)) != tint.rgb()) return inked;
    }
  return inked;
}

// An ASSERT here leaves this helper alone, not the test that called it, so callers check the
// picture again before they dereference it.
void ExpectThreeScales(const PicturePtr& picture, int size) {
  ASSERT_TRUE(picture);
  ASSERT_TRUE(picture->IsMultiRepresentation());
  EXPECT_EQ(picture->Width(), size);
  EXPECT_EQ(picture->Height(), size);
  ASSERT_EQ(picture->RepresentationCount(), 3);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(picture->Representation(n - 1)->Width(), n * size);
    EXPECT_EQ(picture->Representation(n - 1)->Height(), n * size);
  }
}

// Swaps the application-wide palette for the length of a scope. The destructor puts the saved one
// back even when an ASSERT returns early.
class ScopedPalette {
 public:
  explicit ScopedPalette(const QPalette& palette) : mSaved(QApplication::palette()) { QApplication::setPalette(palette); }
  ~ScopedPalette() { QApplication::setPalette(mSaved); }

 private:
  QPalette mSaved;
};

// The dark test relies on these colours to turn Appearance::IsDarkMode on, and it repeats the
// WindowText value as the tint it expects.
QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
  dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
  return dark;
}

}  // namespace

// Sizes the program asks for: menus, segments, toolbars, the debug log, the bug reporter, the caution canvas.
class EveryGlyph : public ::testing::TestWithParam<QString> {};

TEST_P(EveryGlyph, RendersAtEverySizeAskedInTheTextColour) {
  const QString name = GetParam();
  EXPECT_TRUE(GlyphSet::HasArtwork(name));
  for (int size : {16, 18, 20, 32, 64, 128}) {
    SCOPED_TRACE(size);
    PicturePtr glyph = PictureBRV::SharedGlyph(name, size);
    ExpectThreeScales(glyph, size);
    if (!glyph) continue;
    for (const PicturePtr& rep : glyph->Representations()) EXPECT_GT(CheckTintedInk(rep, Appearance::TextColor()), 0);
    PictureBRVPtr pair = PictureBRV::SharedGlyphPair(name, size);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->Pic->Width(), size);
    EXPECT_EQ(pair->Pic2x->Width(), 2 * size);
  }
  // Symbol names must lead back to the same glyph. Pixels are compared, not pointers, because the
  // cache keeps a separate picture for each name as passed.
  for (const QString& symbol : GlyphSet::SymbolNamesOf(name)) {
    EXPECT_EQ(GlyphSet::GlyphFor(symbol), name);
    PicturePtr bySymbol = PictureBRV::SharedGlyph(symbol, 18);
    ASSERT_TRUE(bySymbol) << symbol.toStdString();
    EXPECT_EQ(bySymbol->Representation(2)->Pixels(), PictureBRV::SharedGlyph(name, 18)->Representation(2)->Pixels());
  }
}

// GoogleTest accepts letters, digits and underscores in a parameter name, so checkbox-off becomes
// checkbox_off.
INSTANTIATE_TEST_SUITE_P(GlyphSet, EveryGlyph, ::testing::ValuesIn(GlyphSet::GlyphNames()),
                         [](const auto& info) { return QString(info.param).replace(QLatin1Char('-'), QLatin1Char('_')).toStdString(); });

TEST(GlyphSet, TableNamesAndImageNames) {
  EXPECT_EQ(GlyphSet::GlyphNames().size(), 35);
  EXPECT_EQ(GlyphSet::ImageNameOf(QStringLiteral("add")), QStringLiteral("brvGlyphAdd"));
  EXPECT_EQ(GlyphSet::ImageNameOf(QStringLiteral("checkbox-off")), QStringLiteral("brvGlyphCheckboxOff"));
  EXPECT_EQ(GlyphSet::ImageNameOf(QStringLiteral("report-received")), QStringLiteral("brvGlyphReportReceived"));
  // The lookup ignores case and takes glyph names as well as symbol names; an unknown name gives
  // an empty result.
  EXPECT_EQ(GlyphSet::GlyphFor(QStringLiteral("PLUS")), QStringLiteral("add"));
  EXPECT_EQ(GlyphSet::GlyphFor(QStringLiteral("Add")), QStringLiteral("add"));
  EXPECT_EQ(GlyphSet::GlyphFor(QStringLiteral("Envelope")), QStringLiteral("support"));
  EXPECT_EQ(GlyphSet::GlyphFor(QStringLiteral("cart")), QString());
}

TEST(SharedGlyph, CachesByTheNameAsPassedAndTheTextColour) {
  PicturePtr plus = PictureBRV::SharedGlyph(QStringLiteral("plus"), 18);
  ExpectThreeScales(plus, 18);
  EXPECT_EQ(PictureBRV::SharedGlyph(QStringLiteral("plus"), 18), plus);
  PicturePtr upper = PictureBRV::SharedGlyph(QStringLiteral("PLUS"), 18);
  PicturePtr add = PictureBRV::SharedGlyph(QStringLiteral("Add"), 18);
  ASSERT_TRUE(upper && add);
  EXPECT_NE(upper, plus);  // kept once per name as passed
  EXPECT_EQ(upper->Representation(1)->Pixels(), plus->Representation(1)->Pixels());
  EXPECT_EQ(add->Representation(0)->Pixels(), plus->Representation(0)->Pixels());

  // A failed lookup must leave no entry behind, so the count is compared after two misses in a
  // row.
  const int before = PictureCaches::SharedGlyphCount();
  EXPECT_EQ(PictureBRV::SharedGlyph(QStringLiteral("cart"), 18), nullptr);
  EXPECT_EQ(PictureBRV::SharedGlyph(QStringLiteral("cart"), 18), nullptr);
  EXPECT_EQ(PictureCaches::SharedGlyphCount(), before);
  EXPECT_EQ(PictureBRV::SharedGlyphPair(QStringLiteral("cart"), 64), nullptr);

  for (int size : {0, -3}) {
    EXPECT_EQ(PictureBRV::SharedGlyph(QStringLiteral("add"), size), nullptr);
    EXPECT_EQ(PictureBRV::SharedGlyphPair(QStringLiteral("add"), size), nullptr);
    EXPECT_EQ(PictureBRV::TintedTemplate(TestPictures::Solid(4, 4, Qt::black), Qt::red, size), nullptr);
  }
}

TEST(SharedGlyph, FollowsASwitchToDarkAppearance) {
  PicturePtr light = PictureBRV::SharedGlyph(QStringLiteral("bug"), 32);
  ASSERT_TRUE(light);
  const QColor lightText = Appearance::TextColor();
  {
    ScopedPalette dark(DarkPalette());
    ASSERT_TRUE(Appearance::IsDarkMode());
    PicturePtr inDark = PictureBRV::SharedGlyph(QStringLiteral("bug"), 32);
    ASSERT_TRUE(inDark);
    EXPECT_NE(inDark, light);
    EXPECT_GT(CheckTintedInk(inDark->Representation(0), QColor(0xee, 0xee, 0xee)), 0);
  }
  EXPECT_EQ(Appearance::TextColor(), lightText);
  EXPECT_EQ(PictureBRV::SharedGlyph(QStringLiteral("bug"), 32), light);  // the old entry stays
}

// The pair object is new on each call while its pictures are the cached ones, so drawing into one
// pair's Pic would show in the other pair as well.
TEST(SharedGlyphPair, IsMadeAnewFromTheCachedGlyph) {
  PictureBRVPtr a = PictureBRV::SharedGlyphPair(QStringLiteral("bug"), 64);
  PictureBRVPtr b = PictureBRV::SharedGlyphPair(QStringLiteral("bug"), 64);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->Pic, b->Pic);
  EXPECT_EQ(QSize(a->Pic->Width(), a->Pic2x->Height()), QSize(64, 128));
}

TEST(TintedTemplate, FitsAndCentresANonSquareTemplate) {
  PicturePtr wide = TestPictures::Solid(40, 20, QColor(10, 200, 30));
  const QColor tint(200, 0, 100);
  PicturePtr tinted = PictureBRV::TintedTemplate(wide, tint, 16);
  ExpectThreeScales(tinted, 16);
  ASSERT_TRUE(tinted);
  // A 40x20 template fits a 16-pixel square at 16/40 = 0.4, giving 16x8 with (16 - 8) / 2 = 4
  // empty rows above. The larger two follow the same sum: 32x16 at row 8 and 48x24 at row 12.
  const QRect expected[] = {QRect(0, 4, 16, 8), QRect(0, 8, 32, 16), QRect(0, 12, 48, 24)};
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(TestPictures::OpaqueBounds(tinted->Representation(n)->Pixels()), expected[n]);
    EXPECT_GT(CheckTintedInk(tinted->Representation(n), tint), 0);
    EXPECT_EQ(QColor::fromRgba(tinted->Representation(n)->Pixels().pixel(8 * (n + 1), 8 * (n + 1))).alpha(), 255);
  }
  EXPECT_EQ(PictureBRV::TintedTemplate(wide, tint, 16), tinted);
  EXPECT_EQ(PictureBRV::TintedTemplate(nullptr, tint, 16), nullptr);
  EXPECT_EQ(PictureBRV::TintedTemplate(Picture::Create(0, 10), tint, 16), nullptr);
}

// The two representations are inked on opposite halves, so the side where the ink lands tells
// which one was used: at 16 pixels it ends near column 7, at 32 it starts near 16, at 48 near 24.
TEST(TintedTemplate, TakesRepresentationsOfAMultiRepresentationTemplate) {
  PicturePtr left = Picture::Create(10, 10);
  PicturePtr right = Picture::Create(20, 20);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 5; ++x) left->Pixels().setPixel(x, y, qRgba(0, 0, 0, 255));
  for (int y = 0; y < 20; ++y)
    for (int x = 10; x < 20; ++x) right->Pixels().setPixel(x, y, qRgba(0, 0, 0, 255));
  PicturePtr multi = Picture::CreateMultiRepresentation(10, 10, {left, right});
  PicturePtr tinted = PictureBRV::TintedTemplate(multi, Qt::red, 16);
  ExpectThreeScales(tinted, 16);
  ASSERT_TRUE(tinted);
  EXPECT_LT(TestPictures::OpaqueBounds(tinted->Representation(0)->Pixels()).right(), 9);  // left half
  EXPECT_GT(TestPictures::OpaqueBounds(tinted->Representation(1)->Pixels()).left(), 14);  // right half
  EXPECT_GT(TestPictures::OpaqueBounds(tinted->Representation(2)->Pixels()).left(), 22);  // the whole picture
}

TEST(TintedTemplate, StaysWithinItsBounds) {
  std::vector<PicturePtr> held;
  // Fill until the cache empties itself, so it then holds exactly one template.
  for (int i = 0; i < 130; ++i) {
    // Earlier tests may have left templates in the cache, so a fall in the count marks the moment
    // it emptied. With a limit of 128, 130 tries are enough from any starting fill.
    const int before = PictureCaches::TintedTemplateCount();
    // Holding each template keeps its address from being reused by the next one.
    held.push_back(TestPictures::Solid(2, 2, Qt::black));
    ASSERT_TRUE(PictureBRV::TintedTemplate(held.back(), Qt::red, 4));
    if (PictureCaches::TintedTemplateCount() < before) break;
  }
  ASSERT_EQ(PictureCaches::TintedTemplateCount(), 1);
  // Keeps the last template, the single one still cached, so held.front() is a cached template
  // below.
  held.erase(held.begin(), held.end() - 1);
  while (PictureCaches::TintedTemplateCount() < 128) {
    held.push_back(TestPictures::Solid(2, 2, Qt::black));
    PictureBRV::TintedTemplate(held.back(), Qt::red, 4);
  }
  PicturePtr first = PictureBRV::TintedTemplate(held.front(), Qt::red, 4);
  // Another colour for a known template adds an entry inside it, not a template, so the count
  // stays at 128.
  EXPECT_EQ(PictureBRV::TintedTemplate(held.front(), Qt::blue, 4), PictureBRV::TintedTemplate(held.front(), Qt::blue, 4));
  EXPECT_EQ(PictureCaches::TintedTemplateCount(), 128);
  EXPECT_EQ(PictureBRV::TintedTemplate(held.front(), Qt::red, 4), first);
  PicturePtr newcomer = TestPictures::Solid(2, 2, Qt::black);
  // The 129th template empties the whole cache before it is stored.
  PictureBRV::TintedTemplate(newcomer, Qt::red, 4);
  EXPECT_EQ(PictureCaches::TintedTemplateCount(), 1);
  EXPECT_FALSE(PictureCaches::HoldsTintedTemplate(held.front()));

  // Eight size-and-colour entries per template; the ninth empties that template's entries.
  for (int size = 1; size <= 8; ++size) PictureBRV::TintedTemplate(newcomer, Qt::red, size);
  // Red at size 4 was already cached above, so sizes 1 to 8 give eight entries, not nine.
  EXPECT_EQ(PictureCaches::TintedTemplateEntryCount(newcomer), 8);
  PicturePtr eighth = PictureBRV::TintedTemplate(newcomer, Qt::red, 8);
  EXPECT_EQ(PictureCaches::TintedTemplateEntryCount(newcomer), 8);
  PictureBRV::TintedTemplate(newcomer, Qt::green, 8);
  EXPECT_EQ(PictureCaches::TintedTemplateEntryCount(newcomer), 1);
  // The variable eighth keeps the old picture alive, so a new one can't have the same address.
  EXPECT_NE(PictureBRV::TintedTemplate(newcomer, Qt::red, 8), eighth);
}
