#include "graphics/NativeImage.h"

#include <QPixmap>

namespace {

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

}  // namespace

NativeImage::NativeImage(QImage bitmap, QSizeF pointSize, QString accessibilityDescription, bool isTemplate)
    : mBitmap(std::move(bitmap)), mSize(pointSize), mDescription(std::move(accessibilityDescription)),
      mTemplate(isTemplate) {}

QIcon NativeImage::ToIcon(const QPalette& palette) const {
  QIcon icon;
  const double ratio = mSize.width() > 0 ? mBitmap.width() / mSize.width() : 1.0;
  const auto add = [&](const QImage& image, QIcon::Mode mode) {
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio > 0 ? ratio : 1.0);
    icon.addPixmap(pixmap, mode);
  };
  if (!mTemplate) {
    add(mBitmap, QIcon::Normal);
    return icon;
  }
  add(Tinted(mBitmap, palette.color(QPalette::Active, QPalette::WindowText)), QIcon::Normal);
  add(Tinted(mBitmap, palette.color(QPalette::Disabled, QPalette::WindowText)), QIcon::Disabled);
  add(Tinted(mBitmap, palette.color(QPalette::Active, QPalette::WindowText)), QIcon::Active);
  add(Tinted(mBitmap, palette.color(QPalette::Active, QPalette::HighlightedText)), QIcon::Selected);
  return icon;
}
