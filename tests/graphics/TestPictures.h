#pragma once

#include <QColor>
#include <QImage>

#include "graphics/Picture.h"

namespace TestPictures {

// A bitmap with alpha, every pixel the colour.
inline PicturePtr Solid(int width, int height, const QColor& color) {
  PicturePtr picture = Picture::Create(width, height);
  picture->Pixels().fill(color);
  return picture;
}

// An opaque bitmap without alpha whose pixel (x, y) is (x, y, 7): a pattern that shows mirroring.
inline PicturePtr Gradient(int width, int height, bool withAlpha) {
  PicturePtr picture = withAlpha ? Picture::Create(width, height) : Picture::CreateOpaque(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture->Pixels().setPixel(x, y, withAlpha ? qRgba(x * 10 % 256, y * 10 % 256, 7, (x * 40 + 15) % 256)
                                                 : qRgb(x * 10 % 256, y * 10 % 256, 7));
  return picture;
}

// A grey mask of the picture's size: the left half opaque (black), the right half transparent.
inline PicturePtr HalfMask(int width, int height) {
  PicturePtr mask = Picture::CreateOpaque(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) mask->Pixels().setPixel(x, y, x < width / 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  return mask;
}

// The pixel as the picture shows it, transparency applied (a mask becomes alpha).
inline QColor Shown(const PicturePtr& picture, int x, int y) {
  return QColor::fromRgba(picture->ToImage().convertToFormat(QImage::Format_ARGB32).pixel(x, y));
}

// Bounding box of the pixels whose alpha is above zero.
inline QRect OpaqueBounds(const QImage& image) {
  QRect box;
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x)
      if (qAlpha(argb.pixel(x, y)) > 0) box |= QRect(x, y, 1, 1);
  return box;
}

}  // namespace TestPictures

#include <QString>
#include <ostream>

// Readable parameter names in test output.
inline void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }
