/*
 * Draws the application icon from one SVG resource at the pixel sizes asked for, and makes single
 * pictures or a whole QIcon of the drawings. The two picture loaders each keep their result once
 * it has been made, while the icon list is drawn anew at each call. When the SVG cannot be read or
 * parsed, the pictures are null and the list is empty, which leaves the icon without pixmaps.
 */
#include "graphics/ProjectImages.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

#include "graphics/GraphicsResources.h"



namespace {

const char* const kAppIconPath = ":/graphics/app/picAppIcon.svg";

std::unique_ptr<QSvgRenderer> AppIconRenderer() {
  // The path below lies in the Qt resources, so they have to be registered before the file is
  // opened.
  GraphicsResources::EnsureRegistered();
  QFile file(QString::fromLatin1(kAppIconPath));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  auto renderer = std::make_unique<QSvgRenderer>(file.readAll());
  if (!renderer->isValid()) return nullptr;
  return renderer;
}

PicturePtr RenderAppIcon(QSvgRenderer& renderer, int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  // A new QImage has undefined pixels; without this fill they would show wherever the drawing
  // leaves gaps.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, side, side));
  // The painter is ended before the image is handed on, so that nothing is still drawing into it.
  painter.end();
  return Picture::FromImage(image);
}

PicturePtr RenderAppIcon(int side) {
  const std::unique_ptr<QSvgRenderer> renderer = AppIconRenderer();
  return renderer ? RenderAppIcon(*renderer, side) : nullptr;
}

}  // namespace

namespace ProjectImages {

PicturePtr picAppIcon() {
  static PicturePtr picture;
  if (!picture) picture = RenderAppIcon(64);
  return picture;
}

PicturePtr picAppIcon2x() {
  static PicturePtr picture;
  if (!picture) picture = RenderAppIcon(128);
  return picture;
}

QList<QImage> ApplicationIconImages() {
  // One reading of the drawing serves every size.
  QList<QImage> images;
  const std::unique_ptr<QSvgRenderer> renderer = AppIconRenderer();
  if (!renderer) return images;
  for (int side : {16, 32, 48, 64, 128, 256})
    if (PicturePtr picture = RenderAppIcon(*renderer, side)) images.append(picture->ToImage());
  return images;
}

QIcon ApplicationIcon(const QList<QImage>& images) {
  QIcon icon;
  for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
  return icon;
}

QIcon ApplicationIcon() { return ApplicationIcon(ApplicationIconImages()); }

}  // namespace ProjectImages
