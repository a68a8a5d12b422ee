#include "graphics/ProjectImages.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include "graphics/GraphicsResources.h"



namespace {

const char* const kAppIconPath = ":/graphics/app/picAppIcon.svg";

PicturePtr RenderAppIcon(int side) {
  GraphicsResources::EnsureRegistered();
  QFile file(QString::fromLatin1(kAppIconPath));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  QSvgRenderer renderer(file.readAll());
  if (!renderer.isValid()) return nullptr;
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, side, side));
  painter.end();
  return Picture::FromImage(image);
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

QIcon ApplicationIcon() {
  QIcon icon;
  for (int side : {16, 32, 48, 64, 128, 256})
    if (PicturePtr picture = RenderAppIcon(side)) icon.addPixmap(QPixmap::fromImage(picture->ToImage()));
  return icon;
}

}  // namespace ProjectImages
