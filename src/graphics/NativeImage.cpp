/*
 * Turns a drawn bitmap, or a function that draws one later, into a QIcon for a palette. An undrawn
 * image gives an icon whose engine holds the drawing function and runs it at the first request for
 * pixels; a drawn one is built into pixmaps at once. Either way the icon is kept with the tints it
 * was made for and handed out again while they match. The cache and the drawn bitmap are mutable
 * state changed in const methods without a lock.
 */
#include "graphics/NativeImage.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace {

// Replaces the colour of each pixel and keeps its shape through alpha. The two alphas multiply: a
// half-covered pixel of 128 under a tint of alpha 128 becomes 128 * 128 / 255 = 64. The conversion
// to ARGB32 lets scan lines be read as QRgb.
QImage Tinted(const QImage& source, const QColor& tint) {
  QImage image = source.convertToFormat(QImage::Format_ARGB32);
  // Read once: the colour's accessors are calls, and every glyph of the launch's menus comes here.
  const int red = tint.red(), green = tint.green(), blue = tint.blue(), alpha = tint.alpha();
  for (int y = 0; y < image.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) line[x] = qRgba(red, green, blue, qAlpha(line[x]) * alpha / 255);
  }
  return image;
}

QIcon BuildIcon(const QImage& bitmap, QSizeF size, bool isTemplate, const QPalette& palette) {
  QIcon icon;
  // Pixels per point: a bitmap 32 pixels wide shown at 16 points gives 2.0. A size without width
  // counts as 1.0, and an empty bitmap gives 0, which the lambda turns into 1.0.
  const double ratio = size.width() > 0 ? bitmap.width() / size.width() : 1.0;
  const auto add = [&](const QImage& image, QIcon::Mode mode) {
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio > 0 ? ratio : 1.0);
    icon.addPixmap(pixmap, mode);
  };
  if (!isTemplate) {
    add(bitmap, QIcon::Normal);
    return icon;
  }
  add(Tinted(bitmap, palette.color(QPalette::Active, QPalette::WindowText)), QIcon::Normal);
  add(Tinted(bitmap, palette.color(QPalette::Disabled, QPalette::WindowText)), QIcon::Disabled);
  add(Tinted(bitmap, palette.color(QPalette::Active, QPalette::WindowText)), QIcon::Active);
  add(Tinted(bitmap, palette.color(QPalette::Active, QPalette::HighlightedText)), QIcon::Selected);
  return icon;
}

// Stands for the icon of an image not drawn yet; the first question that needs pixels draws
// the image and builds the icon it stands for. Copies of the icon share one engine.
class DeferredIconEngine : public QIconEngine {
 public:
  struct Source {
    // A share of the image's drawing function, so the engine can still draw after the NativeImage
    // has drawn its own bitmap or is gone. The function may therefore run once for each of them.
    std::shared_ptr<std::function<QImage()>> draw;
    QSizeF size;
    bool isTemplate = true;
    QPalette palette;
    QIcon built;
    bool done = false;
  };
  explicit DeferredIconEngine(std::shared_ptr<Source> source) : mSource(std::move(source)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Built().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Built().actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Built().pixmap(size, mode, state);
  }
  // Asked in device pixels for a high-density screen; the built icon is asked in points.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    if (!(scale > 1.0)) return Built().pixmap(size, mode, state);
    // A request for 32 x 32 device pixels at scale 2 becomes 16 x 16 points at ratio 2.
    return Built().pixmap((QSizeF(size) / scale).toSize(), scale, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Built().availableSizes(mode, state);
  }
  // Answers without drawing, so a mere null check does not cost the pixels.
  bool isNull() override { return false; }
  // The clone shares the Source, so a detached copy of the icon does not draw again.
  QIconEngine* clone() const override { return new DeferredIconEngine(mSource); }

 private:
  const QIcon& Built() {
    Source& source = *mSource;
    if (!source.done) {
      // Set before drawing, so a drawing function that asks for this icon again gets the empty one
      // instead of recursing.
      source.done = true;
      const QImage bitmap = source.draw && *source.draw ? (*source.draw)() : QImage();
      source.built = BuildIcon(bitmap, source.size, source.isTemplate, source.palette);
      source.draw.reset();
    }
    return source.built;
  }
  std::shared_ptr<Source> mSource;
};

}  // namespace

NativeImage::NativeImage(QImage bitmap, QSizeF pointSize, QString accessibilityDescription, bool isTemplate)
    : mBitmap(std::move(bitmap)), mSize(pointSize), mDescription(std::move(accessibilityDescription)),
      mTemplate(isTemplate) {}

NativeImage::NativeImage(std::function<QImage()> draw, QSizeF pointSize, QString accessibilityDescription,
                         bool isTemplate)
    : mDraw(std::make_shared<std::function<QImage()>>(std::move(draw))), mSize(pointSize),
      mDescription(std::move(accessibilityDescription)), mTemplate(isTemplate) {}

const QImage& NativeImage::Bitmap() const {
  if (mDraw) {
    // Taken out before the call, so the function runs once here and a nested call returns the
    // bitmap as it stands. ToIcon sees the empty pointer and builds from the bitmap from then on.
    const auto draw = std::exchange(mDraw, nullptr);
    if (*draw) mBitmap = (*draw)();
  }
  return mBitmap;
}

QIcon NativeImage::ToIcon(const QPalette& palette) const {
  // The colours BuildIcon tints a template with.
  std::array<QRgb, 3> tints{};
  // Three tints cover four modes, as normal and active share one. Without a template they stay
  // zero, so a change of palette still finds the kept icon.
  if (mTemplate)
    tints = {palette.color(QPalette::Active, QPalette::WindowText).rgba(),
             palette.color(QPalette::Disabled, QPalette::WindowText).rgba(),
             palette.color(QPalette::Active, QPalette::HighlightedText).rgba()};
  if (mIcon && mIcon->tints == tints) return mIcon->icon;
  QIcon icon;
  if (mDraw) {
    auto source = std::make_shared<DeferredIconEngine::Source>();
    source->draw = mDraw;
    source->size = mSize;
    source->isTemplate = mTemplate;
    source->palette = palette;
    icon = QIcon(new DeferredIconEngine(std::move(source)));
  } else {
    icon = BuildIcon(mBitmap, mSize, mTemplate, palette);
  }
  mIcon = MadeIcon{tints, icon};
  return icon;
}
