/*
 * Checks the canvases by painting them into pictures and reading pixels back, and by calling their
 * event methods or sending toolkit events and noting which handlers ran. Subclasses and a fake
 * image source replace what a test must control: the scale factor, the system images, the
 * application picture and its folder. Canvases without a window are enough for geometry and mouse
 * state; the tests of showing, of repainting at once and of exceptions in handlers need an exposed
 * window.
 */
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <future>

#include "TestPictures.h"
#include "common/TestEnvironment.h"
#include "core/RuntimeException.h"
#include "prefs/DebugLog.h"
#include "graphics/AlertCanvas.h"
#include "graphics/ApplicationIconCanvas.h"
#include "graphics/CanvasBRV.h"
#include "graphics/Graphics.h"
#include "graphics/ProjectImages.h"
#include "graphics/SystemImageSource.h"

using TestPictures::OpaqueBounds;
using TestPictures::Shown;
using TestPictures::Solid;

namespace {

// A canvas on a screen of a chosen scale factor.
template <typename Base>
class Scaled : public Base {
 public:
  double scale = 1;
  double WindowScaleFactorF() const override { return scale; }
};

// Paints the canvas into a picture of its size, as the toolkit would.
PicturePtr PaintInto(CanvasBRV& canvas) {
  // The new picture has nothing on it, so the pixels that are opaque afterwards came from this one
  // paint.
  PicturePtr target = Picture::Create(canvas.width(), canvas.height());
  canvas.Event_Paint(target->GraphicsContext());
  return target;
}

// The 2x bitmap is blue and twice as large in pixels, the 1x one red, so the colour of a painted
// pixel tells which of the two was chosen.
PictureBRVPtr RedBlueBackdrop(int width, int height) {
  return std::make_shared<PictureBRV>(Solid(width, height, Qt::red), Solid(2 * width, 2 * height, Qt::blue));
}

}  // namespace

TEST(CanvasBRV, CentresTheBackdropTruncatingTowardZero) {
  struct Case {
    int canvasWidth;
    int backdropWidth;
    QRect drawn;
  };
  // The left edge is (canvas - backdrop) / 2 in whole numbers: (100 - 20) / 2 = 40, while 65 and
  // 63 against 64 both give 0, since 1 / 2 and -1 / 2 truncate to 0. At 65 the last column stays
  // bare.
  for (const Case& c : {Case{64, 64, QRect(0, 0, 64, 10)}, Case{65, 64, QRect(0, 0, 64, 10)},
                        Case{63, 64, QRect(0, 0, 63, 10)}, Case{32, 64, QRect(0, 0, 32, 10)},
                        Case{100, 20, QRect(40, 0, 20, 10)}}) {
    CanvasBRV canvas;
    canvas.resize(c.canvasWidth, 10);
    canvas.SetBackdropBRV(RedBlueBackdrop(c.backdropWidth, 10));
    PicturePtr painted = PaintInto(canvas);
    EXPECT_EQ(OpaqueBounds(painted->Pixels()), c.drawn) << c.canvasWidth << "/" << c.backdropWidth;
  }
  // A 32-wide canvas with a 64-wide backdrop shows its middle: the backdrop starts at -16.
  CanvasBRV canvas;
  canvas.resize(32, 4);
  // The green columns 0 to 15 fall left of the canvas at an offset of (32 - 64) / 2 = -16, so its
  // column 0 shows backdrop column 16, which is red. Drawn from 0, it would be green.
  PicturePtr halves = Picture::Create(64, 4);
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 4; ++y) halves->Pixels().setPixel(x, y, x < 16 ? qRgba(0, 255, 0, 255) : qRgba(255, 0, 0, 255));
  canvas.SetBackdropBRV(std::make_shared<PictureBRV>(halves, nullptr));
  EXPECT_EQ(Shown(PaintInto(canvas), 0, 1), QColor(Qt::red));
}

TEST(CanvasBRV, DrawsThe2xBitmapOnA2xWindowAndThe1xWithoutWindow) {
  Scaled<CanvasBRV> onRetina;
  onRetina.resize(20, 20);
  // A fractional factor is cut to a whole one: 2.5 counts as 2, which selects the blue 2x bitmap.
  onRetina.scale = 2.5;
  onRetina.SetBackdropBRV(RedBlueBackdrop(20, 20));
  EXPECT_EQ(onRetina.WindowScaleFactor(), 2);
  EXPECT_EQ(Shown(PaintInto(onRetina), 10, 10), QColor(Qt::blue));

  CanvasBRV alone;
  alone.resize(20, 20);
  alone.SetBackdropBRV(RedBlueBackdrop(20, 20));
  EXPECT_EQ(alone.WindowScaleFactor(), 1);
  EXPECT_EQ(Shown(PaintInto(alone), 10, 10), QColor(Qt::red));
}

TEST(CanvasBRV, RaisesPaintOnceAfterTheBackdropAndRepaintsWhenTheBackdropChanges) {
  QWidget window;
  window.resize(50, 50);
  auto* canvas = new CanvasBRV(&window);
  canvas->resize(20, 20);
  int paints = 0;
  QColor underneath;
  canvas->OnPaint = [&](Graphics&) { ++paints; };
  int openings = 0;
  canvas->OnOpening = [&] { ++openings; };
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.hide();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Paints still queued from the two showings run here, before the count is taken. No events are
  // processed after that, so the added paints must come from inside SetBackdropBRV.
  QApplication::processEvents();
  EXPECT_EQ(openings, 1);  // once, at the first showing
  const int afterShow = paints;
  canvas->SetBackdropBRV(RedBlueBackdrop(10, 10));
  EXPECT_EQ(paints, afterShow + 1);  // at once, not later
  canvas->SetBackdropBRV(nullptr);
  EXPECT_EQ(paints, afterShow + 2);
  EXPECT_EQ(canvas->BackdropBRV(), nullptr);

  CanvasBRV plain;
  plain.resize(10, 10);
  plain.SetBackdropBRV(RedBlueBackdrop(10, 10));
  // The handler reads this picture while Event_Paint is still running, so red at that moment shows
  // that the backdrop was drawn first.
  PicturePtr target = Picture::Create(10, 10);
  const int before = paints;
  plain.OnPaint = [&](Graphics&) {
    ++paints;
    underneath = Shown(target, 5, 5);  // the backdrop is already there
  };
  plain.Event_Paint(target->GraphicsContext());
  EXPECT_EQ(paints, before + 1);
  EXPECT_EQ(underneath, QColor(Qt::red));
}

TEST(CanvasBRV, TracksThePointerAndRaisesMouseUpOnlyWhenAskedFor) {
  CanvasBRV canvas;
  canvas.resize(100, 50);
  QStringList raised;
  canvas.OnMouseDrag = [&](qint64 x, qint64 y) { raised << QStringLiteral("drag %1,%2").arg(x).arg(y); };
  canvas.OnMouseUp = [&](qint64, qint64) { raised << QStringLiteral("up"); };

  // Nobody implements MouseDown: it counts as false, the press is still accepted.
  EXPECT_TRUE(canvas.Event_MouseDown(10, 10));
  EXPECT_TRUE(canvas.MouseIsDown);
  EXPECT_TRUE(canvas.MouseIsWithin);
  // Only a changed position raises a drag: the first call repeats the press and the third repeats
  // 120,10, so one entry is left. 120 lies outside the 100-wide canvas, which turns MouseIsWithin
  // off during the press.
  canvas.Event_MouseDrag(10, 10);  // at the press position
  canvas.Event_MouseDrag(120, 10);
  canvas.Event_MouseDrag(120, 10);  // the same position again
  EXPECT_FALSE(canvas.MouseIsWithin);
  canvas.Event_MouseUp(20, 20);
  EXPECT_FALSE(canvas.MouseIsDown);
  EXPECT_TRUE(canvas.MouseIsWithin);
  EXPECT_EQ(raised, QStringList{QStringLiteral("drag 120,10")});

  bool answer = false;
  // The handler reads answer by reference, so one handler serves both presses. After false the
  // release is silent and the list keeps its one entry; after true OnMouseUp is raised, even at x
  // = 200, outside the canvas.
  canvas.OnMouseDown = [&](qint64, qint64) { return answer; };
  canvas.Event_MouseDown(1, 1);
  canvas.Event_MouseUp(1, 1);
  EXPECT_EQ(raised.size(), 1);
  answer = true;
  EXPECT_TRUE(canvas.Event_MouseDown(2, 2));
  canvas.Event_MouseUp(200, 2);
  EXPECT_EQ(raised.last(), QStringLiteral("up"));
  EXPECT_FALSE(canvas.MouseIsWithin);
  EXPECT_EQ(canvas.MouseLastDragX, 2);

  canvas.Event_MouseMove(30, 40);
  EXPECT_EQ(canvas.MouseLastX, 30);
  EXPECT_EQ(canvas.MouseLastY, 40);
  canvas.Event_MouseExit();
  EXPECT_FALSE(canvas.MouseIsWithin);
  EXPECT_EQ(canvas.MouseLastX, -1);
  EXPECT_EQ(canvas.MouseLastY, -1);
  canvas.Event_MouseEnter();
  EXPECT_TRUE(canvas.MouseIsWithin);
}

TEST(CanvasBRV, CheckMouseWithinUsesTheControlsEdges) {
  CanvasBRV canvas;
  canvas.resize(100, 50);
  // The left and top edges belong to the canvas, the right and bottom ones do not: x runs from 0
  // to 99.
  const std::tuple<qint64, qint64, bool> cases[] = {{0, 0, true},     {99, 49, true},  {100, 10, false},
                                                    {-1, 10, false},  {10, 50, false}, {10, -1, false},
                                                    {50, 25, true}};
  for (const auto& [x, y, inside] : cases) EXPECT_EQ(canvas.CheckMouseWithin(x, y), inside) << x << "," << y;
}

TEST(CanvasBRV, ToolkitEventsReachTheHandlers) {
  QWidget window;
  auto* canvas = new CanvasBRV(&window);
  canvas->setGeometry(0, 0, 60, 60);
  window.resize(60, 60);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QStringList raised;
  canvas->OnMouseDown = [&](qint64 x, qint64 y) {
    raised << QStringLiteral("down %1,%2").arg(x).arg(y);
    return true;
  };
  canvas->OnMouseDrag = [&](qint64 x, qint64 y) { raised << QStringLiteral("drag %1,%2").arg(x).arg(y); };
  canvas->OnMouseUp = [&](qint64 x, qint64 y) { raised << QStringLiteral("up %1,%2").arg(x).arg(y); };
  // The old handler is copied into first before the assignment replaces it, so the new one can
  // pass calls on without calling itself.
  canvas->OnMouseDown = [&, first = canvas->OnMouseDown](qint64 x, qint64 y) {
    // An exception from a holder ends at the event loop's edge, not in the toolkit.
    if (x == 59) throw RuntimeException(QStringLiteral("holder failed"));
    return first(x, y);
  };
  QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(5, 6));
  QMouseEvent move(QEvent::MouseMove, QPointF(9, 8), canvas->mapToGlobal(QPointF(9, 8)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(canvas, &move);
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(9, 8));
  EXPECT_EQ(raised, (QStringList{QStringLiteral("down 5,6"), QStringLiteral("drag 9,8"), QStringLiteral("up 9,8")}));
  QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(59, 1));
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(59, 1));
  EXPECT_FALSE(canvas->MouseIsDown);
  ASSERT_GT(GlobalMethods::DebugLog().size(), 0);
  EXPECT_TRUE(GlobalMethods::DebugLog().first().contains(QStringLiteral("holder failed")));
}

namespace {

// Has a picture for one name only and notes each side length asked for, even when has is false and
// it returns null, so requests and fallback can both be checked.
class FakeCaution : public SystemImageSource {
 public:
  bool has = true;
  QList<int> asked;
  NativeImagePtr SymbolImage(const QString&, const QString&) override { return nullptr; }
  bool OffersSymbolConfigurations() const override { return false; }
  NativeImagePtr ConfiguredSymbol(const NativeImagePtr&, const QString&, double) override { return nullptr; }
  PicturePtr NamedImage(const QString& name, int side) override {
    if (name != QLatin1String("NSCaution")) return nullptr;
    asked << side;
    return has ? Solid(side, side, QColor(255, 200, 0)) : nullptr;
  }
};

}  // namespace

TEST(AlertCanvas, ShowsTheSystemCautionElseTheWarningGlyph) {
  auto fake = std::make_shared<FakeCaution>();
  // This replaces the shared source for later tests too, so it is reset at the end. A failed
  // EXPECT still lets the test reach that reset.
  SystemImageSource::SetShared(fake);
  Scaled<AlertCanvas> alert;
  // The canvas stays 16 by 16 although 48 is asked, which gives the sides requested below: 16 * 2
  // = 32 at scale 2, 16 at scale 1.
  alert.resize(48, 48);
  EXPECT_EQ(alert.size(), QSize(16, 16));
  bool holderPainted = false;
  alert.OnPaint = [&](Graphics&) { holderPainted = true; };

  alert.scale = 2;
  PicturePtr painted = PaintInto(alert);
  EXPECT_EQ(fake->asked.last(), 32);
  EXPECT_EQ(OpaqueBounds(painted->Pixels()), QRect(0, 0, 16, 16));
  EXPECT_EQ(Shown(painted, 8, 8), QColor(255, 200, 0));
  alert.scale = 1;
  PaintInto(alert);
  EXPECT_EQ(fake->asked.last(), 16);

  // The same canvas now has to turn to the glyph, so the caution picture of an earlier paint must
  // not be reused.
  fake->has = false;
  painted = PaintInto(alert);
  PicturePtr warning = PictureBRV::SharedGlyphPair(QStringLiteral("warning"), 16)->Pic;
  EXPECT_EQ(painted->Pixels(), warning->Pixels());
  EXPECT_FALSE(holderPainted);
  SystemImageSource::SetShared(nullptr);
}

namespace {

class IconCanvasWithout : public ApplicationIconCanvas {
 public:
  QString folder;
  PicturePtr AppPicture() const override { return nullptr; }
  QString ApplicationFolder() const override { return folder; }
};

}  // namespace

TEST(ApplicationIconCanvas, ShowsTheAppPictureThenRaisesPaint) {
  ApplicationIconCanvas icon;
  icon.resize(128, 128);
  EXPECT_EQ(icon.size(), QSize(64, 64));
  bool underneathWasIcon = false;
  PicturePtr target = Picture::Create(64, 64);
  // Compares the centre pixels while the paint is running, so a match means the icon was drawn
  // before the handler was called.
  icon.OnPaint = [&](Graphics&) { underneathWasIcon = Shown(target, 32, 32) == Shown(ProjectImages::picAppIcon(), 32, 32); };
  icon.Event_Paint(target->GraphicsContext());
  EXPECT_TRUE(underneathWasIcon);
  EXPECT_EQ(target->Pixels(), ProjectImages::picAppIcon()->Pixels());
  ASSERT_TRUE(ProjectImages::picAppIcon2x());
  EXPECT_EQ(ProjectImages::picAppIcon2x()->Width(), 128);

  IconCanvasWithout without;
  without.folder = QStringLiteral("/nonexistent/norvalk");
  int paints = 0;
  without.OnPaint = [&](Graphics&) { ++paints; };
  EXPECT_TRUE(OpaqueBounds(PaintInto(without)->Pixels()).isEmpty());
  EXPECT_EQ(paints, 1);
  // With the folder there, its desktop icon stands in.
  without.folder = TestEnvironment::NewScratchFolder(QStringLiteral("bundle"));
  EXPECT_FALSE(OpaqueBounds(PaintInto(without)->Pixels()).isEmpty());
  EXPECT_EQ(paints, 2);

  const QIcon windowIcon = ProjectImages::ApplicationIcon();
  EXPECT_EQ(windowIcon.availableSizes(),
            (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
  // Each size drawn from the one reading of the drawing is the picture drawn on its own.
  const auto pixels = [](const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); };
  EXPECT_EQ(pixels(windowIcon.pixmap(QSize(64, 64)).toImage()), pixels(ProjectImages::picAppIcon()->ToImage()));
  EXPECT_EQ(pixels(windowIcon.pixmap(QSize(128, 128)).toImage()), pixels(ProjectImages::picAppIcon2x()->ToImage()));
  // The launch draws the pictures on a worker: the icon made of them is the same at every size.
  const QList<QImage> drawn = std::async(std::launch::async, [] { return ProjectImages::ApplicationIconImages(); }).get();
  // Only plain images are made on the worker. The icon, which holds pixmaps, is put together here
  // on the application's thread, where Qt wants them, after get() has waited for the worker.
  const QIcon fromWorker = ProjectImages::ApplicationIcon(drawn);
  ASSERT_EQ(fromWorker.availableSizes(), windowIcon.availableSizes());
  for (const QSize& size : windowIcon.availableSizes())
    EXPECT_EQ(pixels(fromWorker.pixmap(size).toImage()), pixels(windowIcon.pixmap(size).toImage())) << size.width();
}
