#include "graphics/ItemIcons.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>

#include "files/FolderItemExtension.h"

namespace ItemIcons {

PicturePtr IconOf(const QString& path, int pixels) {
  if (pixels < 1 || path.isEmpty() || !FolderItemExtension::Exists(path)) return nullptr;
  const QIcon icon = QFileIconProvider().icon(QFileInfo(path));
  if (icon.isNull()) return nullptr;
  const QPixmap pixmap = icon.pixmap(pixels, pixels);
  if (pixmap.isNull()) return nullptr;
  // The desktop may hand back a smaller or non-square pixmap; the builders want exactly pixels².
  QImage square(pixels, pixels, QImage::Format_ARGB32);
  square.fill(Qt::transparent);
  QPainter painter(&square);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawPixmap(QRectF(0, 0, pixels, pixels), pixmap, QRectF(pixmap.rect()));
  painter.end();
  return Picture::FromImage(square);
}

}  // namespace ItemIcons
