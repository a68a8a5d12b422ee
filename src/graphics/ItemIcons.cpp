#include "graphics/ItemIcons.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>

namespace ItemIcons {

PicturePtr IconOf(const QString& path, int pixels) {
  if (path.isEmpty() || pixels < 1) return nullptr;
  const QFileInfo info(path);
  if (!info.exists()) return nullptr;
  const QIcon icon = QFileIconProvider().icon(info);
  if (icon.isNull()) return nullptr;
  const QPixmap pixmap = icon.pixmap(QSize(pixels, pixels));
  if (pixmap.isNull()) return nullptr;
  QImage square(pixels, pixels, QImage::Format_ARGB32);
  square.fill(Qt::transparent);
  QPainter painter(&square);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawPixmap(QRectF(0, 0, pixels, pixels), pixmap, QRectF(pixmap.rect()));
  painter.end();
  return Picture::FromImage(square);
}

QString FreeTemporaryItem() {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  const QString folder = QDir::tempPath();
  for (int attempt = 0; attempt < 16; ++attempt) {
    QString name = QStringLiteral("BRVTemp-");
    for (int i = 0; i < 20; ++i) name += QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(36)]);
    const QString path = folder + QLatin1Char('/') + name;
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return path;
  }
  return {};
}

}  // namespace ItemIcons
