/*
 * Checks how a symbol name turns into an image and then an icon: the lookup through
 * PictureBRV::NativeSymbol, the template and tinting steps of NativeImage, the fallback names and
 * the desktop source. The SymbolImages tests install a FakeSymbols object as the shared
 * SystemImageSource, steer it through its public fields while it is installed, and read back what
 * it was asked. The shared source and Qt's message handler belong to the whole process, so the
 * fixture sets both before each of its tests and takes them away afterwards. The remaining tests
 * call the template, fallback and desktop code directly, without the fake.
 */
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <gtest/gtest.h>

#include "TestPictures.h"
#include "common/TestEnvironment.h"
#include "core/RuntimeException.h"
#include "graphics/DesktopSystemImageSource.h"
#include "graphics/NativeImage.h"
#include "graphics/PictureBRV.h"
#include "graphics/SystemImageSource.h"

namespace {

// A system that knows a few symbols at fixed point sizes and records what it was asked.
class FakeSymbols : public SystemImageSource {
 public:
  // A name missing here gives a null image, which is a different outcome from the exception that
  // failLookup causes.
  QHash<QString, QSizeF> known;
  bool configurations = true;
  bool failConfiguration = false;
  bool failLookup = false;
  // Filled before failLookup is looked at, so a lookup that throws is recorded too.
  QStringList asked;
  // The point size of the latest configuration call, stored even when that call goes on to throw.
  double configuredAt = 0;

  // The bitmap is 8 pixels wide whatever the symbol's size, while our own glyphs have three pixels
  // to a point, so a width of 8 tells a test that the image came from here. The image is made as a
  // non-template, so an IsTemplate() that holds later was set by the code under test.
  NativeImagePtr SymbolImage(const QString& name, const QString& description) override {
    asked << name;
    if (failLookup) throw RuntimeException(QStringLiteral("lookup broke"));
    if (!known.contains(name)) return nullptr;
    QImage bitmap(8, 8, QImage::Format_ARGB32);
    bitmap.fill(Qt::black);
    return std::make_shared<NativeImage>(bitmap, known.value(name), description, false);
  }
  bool OffersSymbolConfigurations() const override { return configurations; }
  // The answer is a quarter larger than the size asked for, so a caller that took it as it is
  // would be noticed. "star", 16 by 16, configured at 24 comes back as 30 by 30, and the tests
  // still expect 24 by 24.
  NativeImagePtr ConfiguredSymbol(const NativeImagePtr& image, const QString&, double pointSize) override {
    configuredAt = pointSize;
    if (failConfiguration) throw RuntimeException(QStringLiteral("no configuration"));
    // The system draws the symbol at the point size, keeping its shape.
    const QSizeF size = image->Size() * (pointSize / std::max(image->Size().width(), image->Size().height()));
    return std::make_shared<NativeImage>(image->Bitmap(), size * 1.25, image->AccessibilityDescription(), false);
  }
  PicturePtr NamedImage(const QString&, int) override { return nullptr; }
};

// A global because a Qt message handler is a plain function and cannot reach the fixture.
QStringList gSystemLog;

// Takes messages of every severity, so an unrelated Qt warning during a test would also break the
// checks that the log is empty.
void CaptureLog(QtMsgType, const QMessageLogContext&, const QString& message) { gSystemLog << message; }

class SymbolImages : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = std::make_shared<FakeSymbols>();
    // "wide" has unequal sides to show that the shape is kept, and "flat" has no width, so it has
    // no shape to keep.
    fake->known = {{QStringLiteral("plus"), QSizeF(20, 20)},
                   {QStringLiteral("star"), QSizeF(16, 16)},
                   {QStringLiteral("wide"), QSizeF(20, 16)},
                   {QStringLiteral("flat"), QSizeF(0, 16)}};
    SystemImageSource::SetShared(fake);
    gSystemLog.clear();
    previous = qInstallMessageHandler(CaptureLog);
  }
  // Without the old handler back in place, messages from later tests would go on into gSystemLog
  // instead of the test output.
  void TearDown() override {
    qInstallMessageHandler(previous);
    SystemImageSource::SetShared(nullptr);
  }

  // The same object that is installed as the shared source, so a test can change its fields
  // between two lookups and the next lookup sees it.
  std::shared_ptr<FakeSymbols> fake;
  QtMessageHandler previous = nullptr;
};

const char* const kOwnGlyphSymbols[] = {"plus",         "minus",          "gearshape",  "pencil",          "trash",
                                        "doc.on.doc",   "checkmark.square", "square",   "info.circle",     "display.resize",
                                        "magnifyingglass", "checkmark",   "xmark",      "square.and.arrow.up"};

}  // namespace

// With nothing known to the system, an image at 16 or 18 can only come from our own glyphs.
TEST_F(SymbolImages, CommonSymbolsAt16And18AreOurOwnGlyphs) {
  fake->known.clear();
  fake->configurations = false;  // a system without symbol images of its own
  for (const char* raw : kOwnGlyphSymbols) {
    const QString name = QString::fromLatin1(raw);
    for (int size : {16, 18}) {
      NativeImagePtr image = PictureBRV::NativeSymbol(name, QStringLiteral("Add node"), size);
      ASSERT_TRUE(image) << raw << " " << size;
      EXPECT_EQ(image->Size(), QSizeF(size, size));
      // Three pixels to a point: 48 at size 16 and 54 at size 18. It is the bitmap of
      // Representation(2), which is compared in full below.
      EXPECT_EQ(image->Bitmap().width(), 3 * size);
      EXPECT_TRUE(image->IsTemplate());
      EXPECT_EQ(image->AccessibilityDescription(), QStringLiteral("Add node"));
      EXPECT_EQ(image->Bitmap(), PictureBRV::SharedGlyph(name, size)->Representation(2)->ToImage());
    }
    // At 20 the own glyph is not used even though one exists for the name; the request goes to the
    // system, which has nothing.
    EXPECT_EQ(PictureBRV::NativeSymbol(name, QString(), 20), nullptr) << raw;
  }
  EXPECT_TRUE(fake->asked.contains(QStringLiteral("plus")));  // only at 20
  // A symbol that nobody knows is an ordinary answer and leaves no message.
  EXPECT_TRUE(gSystemLog.isEmpty());
}

TEST_F(SymbolImages, OtherSizesAskTheSystemAndFitTheLargerSide) {
  NativeImagePtr plus = PictureBRV::NativeSymbol(QStringLiteral("plus"), QStringLiteral("Add"), 20);
  ASSERT_TRUE(plus);
  EXPECT_EQ(plus->Bitmap().width(), 8);  // the system's image, not the glyph
  EXPECT_EQ(plus->Size(), QSizeF(20, 20));
  EXPECT_TRUE(plus->IsTemplate());
  EXPECT_EQ(fake->configuredAt, 20);

  // The fake scales 20 by 16 to 18 by 14.4 and then enlarges it to 22.5 by 18. Fitting the larger
  // side back to 18 multiplies by 0.8 and gives a height of 14.4 again.
  NativeImagePtr wide = PictureBRV::NativeSymbol(QStringLiteral("wide"), QString(), 18);
  ASSERT_TRUE(wide);
  EXPECT_DOUBLE_EQ(wide->Size().width(), 18);
  EXPECT_DOUBLE_EQ(wide->Size().height(), 14.4);

  // Without configurations the 0 by 16 size arrives unchanged. A side of zero gives no usable
  // proportion, so the result is a square of the requested size.
  fake->configurations = false;
  NativeImagePtr flat = PictureBRV::NativeSymbol(QStringLiteral("flat"), QString(), 12);
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->Size(), QSizeF(12, 12));

  fake->configurations = true;
  // Zero and negative sizes are raised to 1 before the system is asked, and the image is fitted to
  // that same 1.
  for (double size : {0.0, -4.0}) {
    NativeImagePtr tiny = PictureBRV::NativeSymbol(QStringLiteral("star"), QString(), size);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(fake->configuredAt, 1);
    EXPECT_EQ(tiny->Size(), QSizeF(1, 1));
  }
}

TEST_F(SymbolImages, UnknownAndEmptyNamesGiveNoneAndFallbackNamesAreTried) {
  EXPECT_EQ(PictureBRV::NativeSymbol(QString(), QString(), 16), nullptr);
  // An empty name is turned away before the system is asked.
  EXPECT_TRUE(fake->asked.isEmpty());
  EXPECT_EQ(PictureBRV::NativeSymbol(QStringLiteral("cart"), QString(), 16), nullptr);
  EXPECT_EQ(fake->asked, QStringList{QStringLiteral("cart")});
  // The system does not know "star.slash", so the fallback "star" is asked for next. "star" is not
  // among our own glyphs at 16, which is why the request reaches the fake.
  NativeImagePtr fallback = PictureBRV::NativeSymbol(QStringLiteral("star.slash"), QString(), 16,
                                                     PictureBRV::MenuSymbolFallback(QStringLiteral("star.slash")));
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fake->asked.last(), QStringLiteral("star"));
  EXPECT_TRUE(gSystemLog.isEmpty());
}

TEST_F(SymbolImages, FailuresGoToTheSystemLog) {
  fake->failConfiguration = true;
  // A failed configuration costs only the configuration: the plain 16 by 16 image is used and
  // fitted to 24.
  NativeImagePtr unconfigured = PictureBRV::NativeSymbol(QStringLiteral("star"), QString(), 24);
  ASSERT_TRUE(unconfigured);
  EXPECT_EQ(unconfigured->Size(), QSizeF(24, 24));
  ASSERT_EQ(gSystemLog.size(), 1);
  EXPECT_EQ(gSystemLog.first(), QStringLiteral("Symbol configuration for star: no configuration"));

  // The name, description and size are those of the call above, yet the source is asked again: the
  // image whose configuration failed was not kept for reuse.
  fake->failLookup = true;
  EXPECT_EQ(PictureBRV::NativeSymbol(QStringLiteral("star"), QString(), 24), nullptr);
  ASSERT_EQ(gSystemLog.size(), 2);
  EXPECT_EQ(gSystemLog.last(), QStringLiteral("Symbol star: lookup broke"));
}

// Every window's toolbar and segments ask for the same symbols: they get one image, and one icon
// for the same colours, so that Qt's pixmap cache holds one set of its pixmaps rather than one
// for each window that ever opened. Another size, other colours or another source make anew.
TEST_F(SymbolImages, TheSameSymbolIsOneImageWithOneIconForTheSameColours) {
  const NativeImagePtr first = PictureBRV::NativeSymbol(QStringLiteral("star"), QStringLiteral("Star"), 20);
  ASSERT_TRUE(first);
  EXPECT_EQ(PictureBRV::NativeSymbol(QStringLiteral("star"), QStringLiteral("Star"), 20), first);
  // Two calls but one lookup, so the second image did not come from the system.
  EXPECT_EQ(fake->asked.count(QStringLiteral("star")), 1);
  EXPECT_NE(PictureBRV::NativeSymbol(QStringLiteral("star"), QStringLiteral("Star"), 24), first);

  const QPalette palette = QApplication::palette();
  const qint64 icon = first->ToIcon(palette).cacheKey();
  EXPECT_EQ(first->ToIcon(QPalette(palette)).cacheKey(), icon);
  // A single changed colour, the active window text, is enough to need another icon, while the
  // plain copy of the palette above was not.
  QPalette red(palette);
  red.setColor(QPalette::Active, QPalette::WindowText, Qt::red);
  EXPECT_NE(first->ToIcon(red).cacheKey(), icon);

  // The copy answers exactly like the old source but is another object, and images made from the
  // old one must not be handed out for it. Since first is still held, a new image cannot turn up
  // at its address and pass for it.
  SystemImageSource::SetShared(std::make_shared<FakeSymbols>(*fake));
  EXPECT_NE(PictureBRV::NativeSymbol(QStringLiteral("star"), QStringLiteral("Star"), 20), first);
}

TEST(NativeTemplate, UsesTheLastRepresentationAndStretchesAPlainBitmap) {
  PicturePtr glyph = PictureBRV::SharedGlyph(QStringLiteral("info"), 16);
  NativeImagePtr fromGlyph = PictureBRV::NativeTemplate(glyph, 16, QStringLiteral("Info"));
  ASSERT_TRUE(fromGlyph);
  EXPECT_EQ(fromGlyph->Bitmap().size(), QSize(48, 48));
  EXPECT_EQ(fromGlyph->Size(), QSizeF(16, 16));

  // The 40 by 20 pixels stay as they are and only the size in points becomes square, so the shape
  // is not kept here, unlike in NativeSymbol.
  NativeImagePtr plain = PictureBRV::NativeTemplate(TestPictures::Solid(40, 20, Qt::red), 16, QString());
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->Bitmap().size(), QSize(40, 20));
  EXPECT_EQ(plain->Size(), QSizeF(16, 16));
  EXPECT_TRUE(plain->IsTemplate());

  EXPECT_EQ(PictureBRV::NativeTemplate(nullptr, 16, QString()), nullptr);
  // A size of 0.5 gives none, where NativeSymbol would raise it to 1.
  EXPECT_EQ(PictureBRV::NativeTemplate(glyph, 0.5, QString()), nullptr);
}

TEST(NativeTemplate, TintsWithThePaletteForEachMode) {
  // The red is there to vanish: a template contributes its coverage, and the colour comes from the
  // palette's window text for the mode.
  NativeImagePtr image = PictureBRV::NativeTemplate(TestPictures::Solid(4, 4, Qt::red), 4, QString());
  QPalette palette;
  palette.setColor(QPalette::Active, QPalette::WindowText, QColor(10, 20, 30));
  palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(150, 150, 150));
  const QIcon icon = image->ToIcon(palette);
  EXPECT_EQ(QColor(icon.pixmap(QSize(4, 4), 1.0, QIcon::Normal).toImage().pixel(1, 1)), QColor(10, 20, 30));
  EXPECT_EQ(QColor(icon.pixmap(QSize(4, 4), 1.0, QIcon::Disabled).toImage().pixel(1, 1)), QColor(150, 150, 150));
}

TEST(NativeImage, DrawnOnlyWhenFirstShownWithTheSamePixels) {
  QImage source(8, 8, QImage::Format_ARGB32);
  source.fill(Qt::transparent);
  // Rows 2 to 5 get a different alpha in each column, from 128 to 198, and the other rows stay
  // clear. A drawing path that lost or rounded transparency differently would show up in the
  // comparison.
  for (int y = 2; y < 6; ++y)
    for (int x = 0; x < 8; ++x) source.setPixel(x, y, qRgba(200, 0, 0, 128 + x * 10));
  QPalette palette;
  palette.setColor(QPalette::Active, QPalette::WindowText, QColor(10, 20, 30));
  palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(150, 150, 150));
  palette.setColor(QPalette::Active, QPalette::HighlightedText, QColor(250, 250, 250));
  for (const bool isTemplate : {true, false}) {
    int draws = 0;
    const NativeImage eager(source, QSizeF(4, 4), QStringLiteral("x"), isTemplate);
    // The function counts its calls and refers to draws and source, so both must outlive the icons
    // made from this image.
    const NativeImage deferred([&] { ++draws; return source; }, QSizeF(4, 4), QStringLiteral("x"), isTemplate);
    const QIcon shown = eager.ToIcon(palette);
    const QIcon icon = deferred.ToIcon(palette);
    // Copied before anything is drawn, so the count below also shows that a copy and its original
    // share one drawing.
    const QIcon copy = icon;
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(draws, 0) << "making the icon draws nothing";
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
      for (const qreal scale : {1.0, 2.0}) {
        EXPECT_EQ(copy.pixmap(QSize(4, 4), scale, mode).toImage(), shown.pixmap(QSize(4, 4), scale, mode).toImage())
            << isTemplate << " mode " << mode << " scale " << scale;
      }
    }
    EXPECT_EQ(draws, 1) << "one drawing serves every mode and every copy of the icon";
    // Compared after the count was checked, so that asking for the bitmap cannot affect it.
    EXPECT_EQ(deferred.Bitmap(), source);
    EXPECT_EQ(deferred.Size(), QSizeF(4, 4));
  }
}

TEST(MenuSymbolFallback, ReplacesEightNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"star.slash", "star"},
      {"STAR.SLASH", "star"},
      {"person.crop.circle.badge.plus", "person.crop.circle"},
      {"rectangle.and.arrow.up.right.and.arrow.down.left", "rectangle"},
      {"arrow.up.left.and.arrow.down.right", "rectangle"},
      {"laptopcomputer", "display"},
      {"clock.arrow.circlepath", "arrow.clockwise"},
      {"arrow.triangle.2.circlepath", "arrow.clockwise"},
      {"bubble.left.and.bubble.right", "bubble.left"},
      {"star", ""},
      {"", ""},
  };
  // QString compares a null and an empty string as equal, so the rows with "" accept either as the
  // sign for no replacement.
  for (const auto& [name, replacement] : cases)
    EXPECT_EQ(PictureBRV::MenuSymbolFallback(QString::fromLatin1(name)), QString::fromLatin1(replacement)) << name;
}

TEST(DesktopSymbols, OwnGlyphThenThemeIconThenNone) {
  // A minimal icon theme of our own, so the lookup does not depend on the desktop.
  const QString root = TestEnvironment::NewScratchFolder(QStringLiteral("icons"));
  // The folder has to match the Directories entry in index.theme, or the theme lookup does not
  // find the printer image.
  QDir(root).mkpath(QStringLiteral("norvalk-test/16x16/devices"));
  QFile index(root + QStringLiteral("/norvalk-test/index.theme"));
  ASSERT_TRUE(index.open(QIODevice::WriteOnly));
  index.write("[Icon Theme]\nName=norvalk-test\nDirectories=16x16/devices\n\n[16x16/devices]\nSize=16\nType=Fixed\n");
  // Closed before the theme is used, so that the buffered text is on disk when Qt reads it.
  index.close();
  QImage printer(16, 16, QImage::Format_ARGB32);
  printer.fill(QColor(0, 0, 255));
  ASSERT_TRUE(printer.save(root + QStringLiteral("/norvalk-test/16x16/devices/printer.png")));
  QIcon::setThemeSearchPaths({root});
  QIcon::setThemeName(QStringLiteral("norvalk-test"));

  DesktopSystemImageSource desktop;
  NativeImagePtr star = desktop.SymbolImage(QStringLiteral("star"), QStringLiteral("Favourite"));
  ASSERT_TRUE(star);  // our "favorite" glyph answers to "star"
  EXPECT_TRUE(star->IsTemplate());
  EXPECT_EQ(star->AccessibilityDescription(), QStringLiteral("Favourite"));

  NativeImagePtr fromTheme = desktop.SymbolImage(QStringLiteral("printer"), QString());
  ASSERT_TRUE(fromTheme);
  // The middle pixel is read relative to the bitmap's own size, so the check holds whichever pixel
  // size the source picks.
  EXPECT_EQ(QColor(fromTheme->Bitmap().pixel(fromTheme->Bitmap().width() / 2, fromTheme->Bitmap().height() / 2)),
            QColor(0, 0, 255));
  NativeImagePtr configured = desktop.ConfiguredSymbol(fromTheme, QStringLiteral("printer"), 20);
  ASSERT_TRUE(configured);
  EXPECT_EQ(configured->Size(), QSizeF(20, 20));

  EXPECT_EQ(desktop.SymbolImage(QStringLiteral("cart"), QString()), nullptr);
  EXPECT_EQ(desktop.NamedImage(QStringLiteral("NSCaution"), 32), nullptr);  // no dialog-warning in this theme
  QIcon::setThemeName(QString());
}
