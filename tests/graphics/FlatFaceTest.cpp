/*
 * Checks the gradient and flat button drawing by pixel colour and painted area, and the width that
 * the drawing call returns. Faces are drawn without a window, into pictures that start out empty,
 * so OpaqueBounds shows their exact extent. Tests of the light and dark colours set the
 * application's palette through ScopedPalette, which puts the earlier one back when the test ends.
 */
#include <QApplication>
#include <gtest/gtest.h>

#include "TestPictures.h"
#include "graphics/Appearance.h"
#include "graphics/ExtensionGraphics.h"
#include "graphics/Graphics.h"
#include "graphics/PictureBRV.h"

using TestPictures::Shown;

namespace {

// fromRgb ignores the alpha byte, so six hex digits give an opaque colour that can be compared
// with a painted pixel.
QColor Hex(unsigned rgb) { return QColor::fromRgb(rgb); }

// Draws a face at the origin with both edge flags on and returns the width it took; -1 leaves
// width or maximum unset.
int Face(Graphics& g, const QString& caption, int width, int maximum, bool square, bool popup,
         const PictureBRVPtr& icon = nullptr, int state = 0) {
  return ExtensionGraphics::DrawFlatButtonBRV(g, 0, 0, 1, caption, icon, width, maximum, state, square, true, true, popup);
}

// The destructor restores the palette, so it comes back even when an ASSERT leaves the test early.
// mSaved is filled before the constructor's body sets the new one.
class ScopedPalette {
 public:
  explicit ScopedPalette(const QPalette& palette) : mSaved(QApplication::palette()) { QApplication::setPalette(palette); }
  ~ScopedPalette() { QApplication::setPalette(mSaved); }

 private:
  QPalette mSaved;
};

}  // namespace

TEST(PaintGradient, HorizontalLinesRunFromStartToEndColour) {
  PicturePtr band = Picture::Create(10, 32);
  ExtensionGraphics::PaintGradientBRV(band->GraphicsContext(), 0, 31, 0, Hex(0xFDFDFD), Hex(0x202020), -1, -1, false);
  EXPECT_EQ(Shown(band, 0, 0), Hex(0xFDFDFD));
  EXPECT_EQ(Shown(band, 9, 31), Hex(0x202020));
  for (int y = 0; y < 32; ++y) EXPECT_EQ(Shown(band, 5, y).alpha(), 255) << y;
  EXPECT_LT(Shown(band, 5, 20).red(), Shown(band, 5, 10).red());

  PicturePtr part = Picture::Create(10, 4);
  ExtensionGraphics::PaintGradientBRV(part->GraphicsContext(), 0, 1, 1, Qt::red, Qt::blue, 2, 5, false);
  EXPECT_EQ(TestPictures::OpaqueBounds(part->Pixels()), QRect(2, 1, 5, 2));
  EXPECT_EQ(Shown(part, 2, 2), QColor(Qt::blue));

  // A band of a single line has no span to mix over and takes the start colour.
  PicturePtr zero = Picture::Create(4, 4);
  ExtensionGraphics::PaintGradientBRV(zero->GraphicsContext(), 0, 0, 0, Qt::red, Qt::blue, 0, -1, false);
  EXPECT_EQ(Shown(zero, 1, 0), QColor(Qt::red));
}

TEST(PaintGradient, VerticalLinesMixHueSaturationAndValue) {
  PicturePtr none = Picture::Create(8, 8);
  ExtensionGraphics::PaintGradientBRV(none->GraphicsContext(), 0, 8, 0, Qt::red, Qt::blue, 0, -1, true);
  EXPECT_TRUE(TestPictures::OpaqueBounds(none->Pixels()).isEmpty());

  PicturePtr band = Picture::Create(10, 10);
  // Both colours have the same hue and saturation, so only the value falls, from 200 to 40 over 9
  // steps: column 5 gets 200 - 5 * 17.8, about 111, with 2 left for rounding.
  ExtensionGraphics::PaintGradientBRV(band->GraphicsContext(), 0, 10, 0, QColor(200, 0, 0), QColor(40, 0, 0), 0, 9, true);
  EXPECT_EQ(TestPictures::OpaqueBounds(band->Pixels()), QRect(0, 0, 10, 10));
  EXPECT_EQ(Shown(band, 0, 5), QColor(200, 0, 0));
  EXPECT_EQ(Shown(band, 9, 5), QColor(40, 0, 0));
  EXPECT_NEAR(Shown(band, 5, 5).red(), 200 - 5 * (160 / 9.0), 2);
}

TEST(FlatButton, WidthFollowsContentMaximumAndMinimum) {
  PicturePtr target = Picture::Create(300, 20);
  Graphics& g = target->GraphicsContext();
  // With no content only the margins count: 9 + 9 = 18 for a rounded face and 6 + 6 = 12 for a
  // square one. A popup adds 5 for its arrows, 18 + 5 = 23.
  EXPECT_EQ(Face(g, QString(), -1, -1, false, false), 18);
  EXPECT_EQ(Face(g, QString(), -1, -1, true, false), 12);
  EXPECT_EQ(Face(g, QString(), -1, 10, false, true), 23);  // the minimum wins over the maximum
  EXPECT_EQ(Face(g, QStringLiteral("Name"), 50, -1, false, false), 50);
  g.FontName = QStringLiteral("SmallSystem");
  g.FontSize = 0;
  // The caption is measured rather than given as a number, because its width depends on the fonts
  // of the machine.
  const int caption = static_cast<int>(g.TextWidth(QStringLiteral("Contains")));
  EXPECT_EQ(Face(g, QStringLiteral("Contains"), -1, -1, false, false), 9 + caption + 9);
  EXPECT_EQ(Face(g, QStringLiteral("Contains"), -1, -1, false, true),
            9 + static_cast<int>(g.TextWidth(QStringLiteral("Contains")) + 4) + 5 + 9);
  EXPECT_EQ(Face(g, QStringLiteral("Contains"), -1, 30, false, true), 30);
  auto icon = std::make_shared<PictureBRV>(TestPictures::Solid(12, 12, Qt::red), nullptr);
  EXPECT_EQ(Face(g, QString(), -1, -1, false, false, icon), 18 + 16);
  EXPECT_EQ(g.FontName, QStringLiteral("SmallSystem"));
}

TEST(FlatButton, LightColoursByState) {
  struct Case {
    int state;
    unsigned top, bottom, frame;
  };
  ScopedPalette light(QPalette(Qt::black, Qt::white));
  ASSERT_FALSE(Appearance::IsDarkMode());
  // State 1 runs from a darker top to a lighter bottom, the reverse of the others. State 7 has no
  // colours of its own and gets those of state 0.
  for (const Case& c : {Case{0, 0xFDFDFD, 0xD9D9D9, 0x8D8D8D}, Case{1, 0x828282, 0xBBBBBB, 0x656666},
                        Case{2, 0xF6F6F6, 0xEBEBEB, 0xB7B7B7}, Case{7, 0xFDFDFD, 0xD9D9D9, 0x8D8D8D}}) {
    PicturePtr target = Picture::Create(60, 20);
    ExtensionGraphics::DrawFlatButtonBRV(target->GraphicsContext(), 0, 0, 1, QString(), nullptr, 40, -1, c.state, true,
                                         true, true, false);
    EXPECT_EQ(Shown(target, 0, 9), Hex(c.frame)) << c.state;
    EXPECT_EQ(Shown(target, 20, 0), Hex(c.frame)) << c.state;
    EXPECT_EQ(Shown(target, 39, 9), Hex(c.frame)) << c.state;
    // The band starts one point in and keeps the face's width, so it reaches one point past the frame.
    EXPECT_TRUE(TestPictures::OpaqueBounds(target->Pixels()) == QRect(0, 0, 41, 18)) << c.state;
    // The band is drawn at (1, 1) with height 16: its first row is the top colour, its last the bottom.
    EXPECT_NEAR(Shown(target, 20, 1).red(), Hex(c.top).red(), 4) << c.state;
    EXPECT_NEAR(Shown(target, 20, 16).red(), Hex(c.bottom).red(), 4) << c.state;
  }
}

TEST(FlatButton, SquareEdgesGrowWhenNotFirstOrLast) {
  PicturePtr middle = Picture::Create(60, 20);
  // With both edge flags off, the face of 20 at x = 10 grows by one column on each side, and the
  // band reaches one further: 20 + 2 + 1 = 23 columns, from 9 to 31.
  ExtensionGraphics::DrawFlatButtonBRV(middle->GraphicsContext(), 10, 0, 1, QString(), nullptr, 20, -1, 0, true, false,
                                       false, false);
  EXPECT_EQ(TestPictures::OpaqueBounds(middle->Pixels()), QRect(9, 0, 23, 18));
  PicturePtr rounded = Picture::Create(60, 20);
  ExtensionGraphics::DrawFlatButtonBRV(rounded->GraphicsContext(), 0, 0, 1, QString(), nullptr, 40, -1, 0, false, true,
                                       true, false);
  EXPECT_LT(Shown(rounded, 0, 0).alpha(), 128);  // the corners are cut
  EXPECT_EQ(Shown(rounded, 20, 9).alpha(), 255);
}

TEST(FlatButton, DarkStatesDifferOnlyInTheTextColour) {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  // State 2 takes the Disabled text colour, the other states the Active one; two clearly different
  // greys make that visible in the arrows.
  dark.setColor(QPalette::Active, QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
  dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x70, 0x70));
  dark.setColor(QPalette::Button, QColor(0x40, 0x40, 0x40));
  dark.setColor(QPalette::Mid, QColor(0x90, 0x90, 0x90));
  ScopedPalette scoped(dark);
  ASSERT_TRUE(Appearance::IsDarkMode());
  QImage images[3];
  for (int state = 0; state < 3; ++state) {
    PicturePtr target = Picture::Create(120, 20);
    ExtensionGraphics::DrawFlatPopupBRV(target->GraphicsContext(), 0, 0, 1, QStringLiteral("Equals"), nullptr, 100, -1,
                                        state, true, true, true);
    images[state] = target->Pixels();
  }
  EXPECT_EQ(images[0], images[1]);
  EXPECT_NE(images[0], images[2]);
  EXPECT_EQ(images[0].pixel(0, 9), images[2].pixel(0, 9));       // frame
  EXPECT_EQ(images[0].pixel(50, 2), images[2].pixel(50, 2));      // fill
  EXPECT_EQ(QColor(images[0].pixel(0, 9)), QColor(0x90, 0x90, 0x90));
  // The popup arrows are in the text colour: the up chevron's tip at (ax + 2, ay).
  EXPECT_EQ(QColor(images[0].pixel(100 - 5 - 6 + 2, 4)), QColor(0xf0, 0xf0, 0xf0));
  EXPECT_EQ(QColor(images[2].pixel(100 - 5 - 6 + 2, 4)), QColor(0x70, 0x70, 0x70));
}

TEST(FlatButton, CaptionIsCutToItsRoomOrLeftOut) {
  ScopedPalette light(QPalette(Qt::black, Qt::white));
  const QString caption = QStringLiteral("A caption far too long for the room it gets here");
  // No room: the face is drawn as with no caption at all.
  PicturePtr narrow = Picture::Create(30, 20);
  PicturePtr empty = Picture::Create(30, 20);
  ExtensionGraphics::DrawFlatPopupBRV(narrow->GraphicsContext(), 4, 0, 1, caption, nullptr, 20, -1, 0, false, true, true);
  ExtensionGraphics::DrawFlatPopupBRV(empty->GraphicsContext(), 4, 0, 1, QString(), nullptr, 20, -1, 0, false, true, true);
  EXPECT_EQ(narrow->Pixels(), empty->Pixels());

  PicturePtr wide = Picture::Create(120, 20);
  const int face = ExtensionGraphics::DrawFlatButtonBRV(wide->GraphicsContext(), 0, 0, 1, caption, nullptr, -1, 100, 0,
                                                        true, true, true, false);
  EXPECT_EQ(face, 100);
  const int tx = 6;
  const int room = 120 - 0 - tx - 6 - 0;
  // Ink means opaque and darker than 0x50, which leaves out the frame at 0x8D and the lighter
  // fill. If no caption was drawn this stays at -1 and the first check below fails.
  int rightmostInk = -1;
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 120; ++x)
      if (QColor(wide->Pixels().pixel(x, y)).red() < 0x50 && qAlpha(wide->Pixels().pixel(x, y)) == 255)
        rightmostInk = std::max(rightmostInk, x);
  EXPECT_GT(rightmostInk, tx);
  EXPECT_LE(rightmostInk, tx + room);
}
