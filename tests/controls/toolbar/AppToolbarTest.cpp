/*
 * Checks the toolbar's drawn glyphs and their cache, the command items built from them, the look
 * given to an installed toolbar and the placing of the search field. The pixel helpers measure in
 * a grid of 20 units, so one set of coordinates serves several bitmap sizes. Appearance tests
 * create the toolbar in a ToolbarWindow, call ConfigureToolbarAppearance and then read the native
 * items back by identifier. The symbol source is shared by the whole process, so the test that
 * replaces it does so through a scope object.
 */
#include <gtest/gtest.h>

#include <QFrame>
#include <QLineEdit>

#include <cmath>

#include "controls/toolbar/AppToolbar.h"
#include "controls/toolbar/NSToolbarBRV.h"
#include "controls/toolbar/NSToolbarItemBRV.h"
#include "core/NilObjectException.h"
#include "prefs/DebugLog.h"
#include "ToolbarTestSupport.h"

using namespace ToolbarTestSupport;
namespace S = ToolbarButtonStyles;

namespace {

// Two null pictures count as different, so a glyph that is missing on both sides cannot pass. Both
// images go to one format first, because QImage can call images unequal for their format alone.
bool SamePixels(const PicturePtr& a, const PicturePtr& b) {
  return a && b && a->ToImage().convertToFormat(QImage::Format_ARGB32) == b->ToImage().convertToFormat(QImage::Format_ARGB32);
}

// Bounds of the clearly inked pixels in grid units (pixels ÷ u).
QRectF InkInUnits(const PicturePtr& bitmap) {
  const QImage image = bitmap->ToImage().convertToFormat(QImage::Format_ARGB32);
  // The bounds start inside out, so the first inked pixel sets all four. A blank picture leaves
  // them that way and gives a negative size: at 20 pixels the result is 20, 20, -20, -20.
  int left = image.width(), top = image.height(), right = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 32) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  // right and bottom name the last inked pixels, so one is added to reach the far edge. At 40
  // pixels u is 2, and ink from column 4 to column 35 gives left 2 and width (35 + 1 - 4) / 2 =
  // 16.
  const double u = image.width() / 20.0;
  return QRectF(left / u, top / u, (right + 1 - left) / u, (bottom + 1 - top) / u);
}

// The position is cut down to a whole pixel: 8.1 units read column 8 at 20 pixels and column 16 at
// 40. Both units must stay below 20, or the pixel lies outside the image.
int Alpha(const PicturePtr& bitmap, double unitX, double unitY) {
  const double u = bitmap->Width() / 20.0;
  return qAlpha(bitmap->ToImage().convertToFormat(QImage::Format_ARGB32).pixel(int(unitX * u), int(unitY * u)));
}

// The destructor also runs when a failed ASSERT leaves the test early, so the fake does not reach
// the next test. It sets null rather than the former source, so these scopes must not be nested.
class SymbolScope {
 public:
  explicit SymbolScope(std::shared_ptr<FakeSymbols> fake) { SystemImageSource::SetShared(std::move(fake)); }
  ~SymbolScope() { SystemImageSource::SetShared(nullptr); }
};

}  // namespace

// ---- drawn glyphs ----

class ToolbarGlyphs : public ::testing::TestWithParam<QString> {};

TEST_P(ToolbarGlyphs, DrawOnTheTwentyUnitGridAtEverySize) {
  QRectF reference;
  for (int size : {60, 40, 20, 16}) {  // the largest is the reference
    PicturePtr bitmap = AppToolbar::DrawToolbarGlyph(GetParam(), size);
    ASSERT_NE(bitmap, nullptr) << size;
    EXPECT_EQ(bitmap->Width(), size);
    EXPECT_EQ(bitmap->Height(), size);
    EXPECT_TRUE(bitmap->HasAlphaChannel());
    const QImage image = bitmap->ToImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the corner stays transparent";
    // ASSERT stops at the first wrong pixel; EXPECT could report up to 3600 of them at size 60.
    // The shading of the edges has to sit in the alpha channel alone.
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) ASSERT_EQ(qRed(image.pixel(x, y)), 0) << "drawn in black only";
    const QRectF ink = InkInUnits(bitmap);
    // A default QRectF is null, so only the first and largest size takes this branch; the smaller
    // ones are compared with it.
    if (reference.isNull()) {
      reference = ink;
      continue;
    }
    // Scaled with the bitmap: the same shape, within about a pixel of antialiasing.
    const double slack = 1.5 * 20.0 / size + 0.5;
    // The slack is in grid units and grows as the bitmap shrinks: 1.25 at 40 pixels, 2 at 20 and
    // 2.375 at 16.
    EXPECT_NEAR(ink.left(), reference.left(), slack) << size;
    EXPECT_NEAR(ink.top(), reference.top(), slack) << size;
    EXPECT_NEAR(ink.right(), reference.right(), slack) << size;
    EXPECT_NEAR(ink.bottom(), reference.bottom(), slack) << size;
  }
}

// The names come from the toolbar's own list, so a glyph added there is tested without a change
// here.
INSTANTIATE_TEST_SUITE_P(All, ToolbarGlyphs, ::testing::ValuesIn(AppToolbar::ToolbarGlyphNames().toVector()),
                         [](const auto& info) {
                           // GoogleTest takes only letters, digits and underscores in these
                           // suffixes, so "chart.bar" becomes "chart_bar". The suffixes must also
                           // stay unique, so two glyph names must not differ only by a dot against
                           // an underscore.
                           return QString(info.param).replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
                         });

TEST(ToolbarGlyphShapes, TableOfNineWithTellingPixels) {
  EXPECT_EQ(AppToolbar::ToolbarGlyphNames().size(), 9);
  for (int size : {20, 40}) {
    // The mixed case is deliberate: the drawing itself, and not just the cache in front of it, has
    // to accept a name in any case.
    PicturePtr table = AppToolbar::DrawToolbarGlyph(QStringLiteral("TableCells"), size);
    // Each glyph is sampled once on its ink and once in a gap, so a solid block fails as surely as
    // an empty picture. The fractions keep the sample on the intended side of a line at both
    // sizes: 12.1 reads row 12 at 20 pixels and row 24 at 40.
    EXPECT_GT(Alpha(table, 8.1, 10), 128) << "a column rule";
    EXPECT_GT(Alpha(table, 10, 12.1), 128) << "a row rule";
    EXPECT_EQ(Alpha(table, 5.5, 6), 0) << "inside a cell";
    PicturePtr stop = AppToolbar::DrawToolbarGlyph(QStringLiteral("stop.circle"), size);
    EXPECT_GT(Alpha(stop, 10, 10), 200) << "the filled square";
    EXPECT_EQ(Alpha(stop, 8, 5.5), 0) << "between square and ring";
    PicturePtr bars = AppToolbar::DrawToolbarGlyph(QStringLiteral("chart.bar"), size);
    EXPECT_GT(Alpha(bars, 14.3, 5), 200) << "the tall bar";
    EXPECT_EQ(Alpha(bars, 5.7, 5), 0) << "above the short bar";
  }
  // An unknown name or a size of zero gives null, not a blank picture, so callers can tell that
  // there is nothing to show.
  EXPECT_EQ(AppToolbar::DrawToolbarGlyph(QStringLiteral("star"), 20), nullptr);
  EXPECT_EQ(AppToolbar::DrawToolbarGlyph(QStringLiteral("tablecells"), 0), nullptr);
}

TEST(ToolbarGlyphCache, SameKeySameObjectAndFoldedCase) {
  AppToolbar app;
  // The cache does not exist until the first glyph is asked for.
  EXPECT_EQ(app.mToolbarGlyphCache, nullptr);
  PictureBRVPtr first = app.ToolbarGlyph(QStringLiteral("tablecells"), 20);
  ASSERT_NE(first, nullptr);
  // This compares pointers: a second request must hand out the same pair, not an equal one drawn
  // again.
  EXPECT_EQ(app.ToolbarGlyph(QStringLiteral("tablecells"), 20), first);
  EXPECT_EQ(first->Pic->Width(), 20);
  EXPECT_EQ(first->Pic2x->Width(), 40);
  EXPECT_TRUE(SamePixels(first->Pic2x, AppToolbar::DrawToolbarGlyph(QStringLiteral("tablecells"), 40)));
  PictureBRVPtr chart = app.ToolbarGlyph(QStringLiteral("chart.bar"), 20);
  EXPECT_EQ(app.ToolbarGlyph(QStringLiteral("CHART.BAR"), 20), chart);
  EXPECT_EQ(app.GlyphCacheCount(), 2);
}

TEST(ToolbarGlyphCache, RefusedNamesAndSizesLeaveNoEntry) {
  AppToolbar app;
  struct Case {
    const char* name;
    int size;
  };
  // The leading blank shows that names are not trimmed. "star" is asked for twice because a
  // remembered failure would show up as an entry in the count below.
  for (const Case& c : {Case{" tablecells", 20}, Case{"   ", 20}, Case{"", 20}, Case{"tablecells", 0},
                        Case{"tablecells", -4}, Case{"star", 20}, Case{"star", 20}}) {
    EXPECT_EQ(app.ToolbarGlyph(QString::fromLatin1(c.name), c.size), nullptr) << c.name << c.size;
  }
  EXPECT_EQ(app.GlyphCacheCount(), 0);
}

TEST(ToolbarGlyphCache, EmptiedWhenANinetySeventhKeyArrives) {
  AppToolbar app;
  // One name at 96 sizes makes 96 keys, which fills the cache to its limit without emptying it.
  for (int size = 1; size <= 96; ++size) ASSERT_NE(app.ToolbarGlyph(QStringLiteral("chart.bar"), size), nullptr);
  EXPECT_EQ(app.GlyphCacheCount(), 96);
  PictureBRVPtr kept = app.ToolbarGlyph(QStringLiteral("chart.bar"), 5);  // present: never empties
  EXPECT_EQ(app.GlyphCacheCount(), 96);
  // The 97th key drops the 96 entries and is then stored itself, which leaves a count of 1 rather
  // than 0.
  app.ToolbarGlyph(QStringLiteral("chart.bar"), 97);
  EXPECT_EQ(app.GlyphCacheCount(), 1);
  EXPECT_EQ(kept->Pic->Width(), 5);  // handed-out pairs stay valid
  // kept still holds the old pair, so the new one cannot sit at the same address and pass for it.
  EXPECT_NE(app.ToolbarGlyph(QStringLiteral("chart.bar"), 5), kept);
}

// ---- command items ----

TEST(ToolbarCommands, IconsComeFromAliasSharedOrDrawnGlyphs) {
  AppToolbar app;
  CrossToolbarItemPtr settings = app.ToolbarCommand(QStringLiteral("prefs"), QStringLiteral("Settings"),
                                                    QStringLiteral("slider.horizontal.3"), S::ToggleButton, false);
  EXPECT_EQ(settings->Identifier, QStringLiteral("prefs"));
  EXPECT_EQ(settings->Caption, QStringLiteral("Settings"));
  EXPECT_EQ(settings->Tag.toString(), QStringLiteral("slider.horizontal.3"));
  EXPECT_EQ(settings->Style, S::ToggleButton);
  EXPECT_FALSE(settings->Enabled);
  EXPECT_FALSE(settings->Pressed);
  EXPECT_TRUE(settings->IconIsTemplate);
  ASSERT_NE(settings->Icon, nullptr);
  // The symbol name is an alias here: the picture is the shared "settings" glyph, while the tag
  // keeps the name that was passed in.
  EXPECT_TRUE(SamePixels(settings->Icon->Pic, PictureBRV::SharedGlyphPair(QStringLiteral("settings"), 20)->Pic));

  CrossToolbarItemPtr number =
      app.ToolbarCommand(QStringLiteral("n"), QString(), QStringLiteral("LIST.NUMBER"), S::PushButton, true);
  ASSERT_NE(number->Icon, nullptr);
  EXPECT_TRUE(SamePixels(number->Icon->Pic, PictureBRV::SharedGlyphPair(QStringLiteral("number"), 20)->Pic));

  CrossToolbarItemPtr table =
      app.ToolbarCommand(QStringLiteral("t"), QString(), QStringLiteral("tablecells"), S::PushButton, true);
  // A drawn glyph comes from the toolbar's cache at size 20, so the item and a later request share
  // one object.
  EXPECT_EQ(table->Icon, app.ToolbarGlyph(QStringLiteral("tablecells"), 20));

  CrossToolbarItemPtr unknown =
      app.ToolbarCommand(QStringLiteral("u"), QString(), QStringLiteral("no.such.symbol"), S::PushButton, true);
  // A name that no source knows still makes an item, only without an icon. The tag survives, and
  // ConfigureToolbarAppearance can look the symbol up by it later.
  EXPECT_EQ(unknown->Icon, nullptr);
  EXPECT_EQ(unknown->Tag.toString(), QStringLiteral("no.such.symbol"));
}

// ---- appearance after installation ----

TEST(ToolbarAppearance, SymbolWhereTheSystemHasOneElseTheItemsPicture) {
  auto fake = std::make_shared<FakeSymbols>();
  fake->known.insert(QStringLiteral("known.symbol"), QSizeF(10, 10));
  SymbolScope scope(fake);
  AppToolbar app;
  ToolbarWindow w;

  CrossToolbarItemPtr symbol = Item(QStringLiteral("sym"), S::PushButton, Pair(10));
  symbol->Tag = QStringLiteral("known.symbol");
  CrossToolbarItemPtr missing = Item(QStringLiteral("miss"), S::PushButton);
  missing->Tag = QStringLiteral("unknown.symbol");
  CrossToolbarItemPtr own = Item(QStringLiteral("own"), S::PushButton, Pair(10), Pair(15));
  own->IconIsTemplate = false;
  CrossToolbarItemPtr lit = Item(QStringLiteral("lit"), S::ToggleButton, Pair(10), Pair(15));
  CrossToolbarItemPtr single = Item(QStringLiteral("single"), S::PushButton, std::make_shared<PictureBRV>());
  // One bitmap stands for both scales, which matters for the representation count at the end of
  // the test.
  single->Icon->Pic = Bitmap(9, 9);
  single->Icon->Pic2x = single->Icon->Pic;
  w.Create({symbol, missing, own, lit, single, Item(QString(), S::FlexibleSpace)});
  lit->Highlighted = true;
  // Borders are switched on first, so that the check of Bordered below has something to prove
  // about the configuring call.
  w.control->SetItemBorders(true);

  app.ConfigureToolbarAppearance(w.control);
  CrossToolbarBRV& c = *w.control;
  EXPECT_FALSE(c.GetToolbarItemMac(QStringLiteral("own"))->Bordered());

  NSToolbarItemBRV* sym = c.GetToolbarItemMac(QStringLiteral("sym"));
  ASSERT_NE(sym->Image(), nullptr);
  // This item also has a picture of its own at 10 by 10, so a size of 20 shows that the system
  // symbol won.
  EXPECT_EQ(sym->Image()->Size(), QSizeF(20, 20));
  EXPECT_EQ(sym->Image()->AccessibilityDescription(), QStringLiteral("sym caption"));
  EXPECT_TRUE(sym->Image()->IsTemplate());

  // With neither a known symbol nor a picture the item stays without an image, and the walk goes
  // on to the next items.
  EXPECT_EQ(c.GetToolbarItemMac(QStringLiteral("miss"))->Image(), nullptr);

  NSToolbarItemBRV* ownNative = c.GetToolbarItemMac(QStringLiteral("own"));
  ASSERT_NE(ownNative->Image(), nullptr);
  EXPECT_EQ(ownNative->Image()->Bitmap().width(), 10);
  EXPECT_EQ(ownNative->Image()->Size(), QSizeF(10, 10));
  // Pair(10) holds bitmaps of 10 and 20 pixels. Both representations keep the size of 10 by 10, so
  // the larger one adds sharpness on a dense screen instead of a bigger icon.
  ASSERT_EQ(ownNative->ExtraRepresentations().size(), 1u);
  EXPECT_EQ(ownNative->ExtraRepresentations()[0]->Bitmap().width(), 20);
  EXPECT_EQ(ownNative->ExtraRepresentations()[0]->Size(), QSizeF(10, 10));
  EXPECT_FALSE(ownNative->Image()->IsTemplate());
  EXPECT_FALSE(ownNative->IconIsTemplate);

  NSToolbarItemBRV* litNative = c.GetToolbarItemMac(QStringLiteral("lit"));
  EXPECT_EQ(litNative->Image()->Bitmap().width(), 15);  // the selected icon while highlighted

  NSToolbarItemBRV* singleNative = c.GetToolbarItemMac(QStringLiteral("single"));
  ASSERT_NE(singleNative->Image(), nullptr);
  EXPECT_TRUE(singleNative->ExtraRepresentations().empty());
}

// Every window's toolbar shows the same glyphs: a later window's items take the images, and so
// the icons, made for the first, so that Qt's pixmap cache does not keep a set of pixmaps for
// each window that ever opened.
TEST(ToolbarAppearance, WindowsShowingTheSameGlyphsShareTheirImagesAndIcons) {
  AppToolbar app;
  const PictureBRVPtr glyph = Pair(10);
  ToolbarWindow first;
  ToolbarWindow second;
  first.Create({Item(QStringLiteral("a"), S::PushButton, glyph)});
  second.Create({Item(QStringLiteral("a"), S::PushButton, glyph)});
  app.ConfigureToolbarAppearance(first.control);
  app.ConfigureToolbarAppearance(second.control);
  NSToolbarItemBRV* one = first.control->GetToolbarItemMac(QStringLiteral("a"));
  NSToolbarItemBRV* two = second.control->GetToolbarItemMac(QStringLiteral("a"));
  ASSERT_TRUE(one && two && one->Image());
  EXPECT_EQ(two->Image(), one->Image());
  // A cache key belongs to one set of pixmap data, so two pixmaps that merely look alike would
  // differ. The disabled mode is checked too, because Qt derives and caches a separate pixmap for
  // it.
  for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
    EXPECT_EQ(two->icon().pixmap(QSize(10, 10), mode).cacheKey(), one->icon().pixmap(QSize(10, 10), mode).cacheKey());
}

TEST(ToolbarAppearance, PictureThatCannotBecomeAnImageIsLoggedAndSkipped) {
  AppToolbar app;
  ToolbarWindow w;
  CrossToolbarItemPtr broken = Item(QStringLiteral("broken"), S::PushButton, std::make_shared<PictureBRV>());
  // The picture exists but has no pixels, so a check for null alone would let it through.
  broken->Icon->Pic = Picture::Create(0, 0);
  CrossToolbarItemPtr fine = Item(QStringLiteral("fine"), S::PushButton, Pair(10));
  // The broken item stands first, so a failure that ended the walk would leave the second one
  // without an image.
  w.Create({broken, fine});
  app.ConfigureToolbarAppearance(w.control);
  EXPECT_EQ(w.control->GetToolbarItemMac(QStringLiteral("broken"))->Image(), nullptr);
  EXPECT_NE(w.control->GetToolbarItemMac(QStringLiteral("fine"))->Image(), nullptr) << "the walk goes on";
  bool logged = false;
  // The log is global and may hold lines from elsewhere, so all of it is searched. Only the fixed
  // beginning of the message is matched, up to the item's identifier.
  for (const QString& line : GlobalMethods::DebugLog())
    logged |= line.contains(QStringLiteral("The toolbar image could not be configured: broken. "));
  EXPECT_TRUE(logged);
}

TEST(ToolbarAppearance, UninstalledToolbarIsLeftAlone) {
  AppToolbar app;
  app.ConfigureToolbarAppearance(nullptr);
  ToolbarWindow w;
  // The window's control has had no Create call, so there is no native toolbar yet; configuring
  // must not make one.
  app.ConfigureToolbarAppearance(w.control);
  EXPECT_EQ(w.control->xMacToolbar(), nullptr);
}

// ---- search field in the toolbar ----

TEST(ToolbarSearchField, PlacedInAFixedFrameOnlyWhereTheItemExists) {
  AppToolbar app;
  ToolbarWindow w;
  auto* content = new QWidget;
  w.window->setCentralWidget(content);
  auto* field = new QLineEdit(content);
  w.Create({Item(QStringLiteral("other"))});
  EXPECT_FALSE(app.PlaceToolbarSearchField(w.control, field));
  EXPECT_EQ(field->parentWidget(), content);
  // There is still no search item at this point, so an exception instead of false shows that the
  // arguments are checked before the item is looked up.
  EXPECT_THROW(app.PlaceToolbarSearchField(w.control, nullptr), NilObjectException);
  EXPECT_THROW(app.PlaceToolbarSearchField(nullptr, field), NilObjectException);

  w.control->TearDownToolbar();
  CrossToolbarItemPtr search = std::make_shared<CrossToolbarItemBRV>(
      QStringLiteral("search-document"), QStringLiteral("Search"), QVariant(), nullptr, 0, true, false);
  w.Create({Item(QStringLiteral("before")), search, Item(QStringLiteral("after"))});
  ASSERT_TRUE(app.PlaceToolbarSearchField(w.control, field));
  // The identifier is written in another case than the item's, since the lookup ignores case.
  NSToolbarItemBRV* item = w.control->GetToolbarItemMac(QStringLiteral("Search-Document"));
  QWidget* host = item->View();
  ASSERT_NE(host, nullptr);
  // Size, minimum and maximum are all the same, which leaves a layout no room to stretch or
  // squeeze the host.
  EXPECT_EQ(host->size(), QSize(228, 32));
  EXPECT_EQ(host->minimumSize(), QSize(228, 32));
  EXPECT_EQ(host->maximumSize(), QSize(228, 32));
  EXPECT_EQ(item->MinSize(), QSize(228, 32));
  EXPECT_TRUE(item->Label().isEmpty());
  EXPECT_EQ(field->parentWidget(), host);
  // The field sits inside the box that frames it: it starts 2 to the right of the box and 1 below
  // its top, and ends 2 and 1 short of the far edges, as 9 + 210 = 219 against 7 + 214 = 221 and 3
  // + 26 = 29 against 2 + 28 = 30.
  EXPECT_EQ(field->geometry(), QRect(9, 3, 210, 26));
  auto* box = host->findChild<QFrame*>(QStringLiteral("SearchFieldBox"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->geometry(), QRect(7, 2, 214, 28));
  // The item keeps its place between its neighbours, now shown through the host.
  NSToolbarBRV* toolbar = w.control->xMacToolbar();
  // A QToolBar asks an action for its widget when the action is added, so giving an existing item
  // a view must not cost it its position or leave the old button showing.
  const QList<QAction*> actions = toolbar->actions();
  EXPECT_EQ(actions.indexOf(item), 1);
  EXPECT_EQ(toolbar->widgetForAction(item), host);
  // Changes of view size and mode may lay the toolbar out anew, so the fixed frame is checked
  // after each of the six combinations.
  for (int size : {1, 2}) {
    for (int mode : {1, 2, 3}) {
      w.control->SetViewSize(size);
      w.control->SetViewMode(mode);
      EXPECT_EQ(host->size(), QSize(228, 32)) << size << mode;
    }
  }
}
