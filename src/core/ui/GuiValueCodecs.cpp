#include "core/ui/GuiValueCodecs.h"

#include <QBuffer>
#include <QImage>
#include <QPixmap>

#include "core/PictureCodec.h"

namespace GuiValueCodecs {

void Install() {
  PictureCodec::Install(
      [](const QVariant& picture) {
        QImage image = picture.metaType().id() == QMetaType::QPixmap
                           ? picture.value<QPixmap>().toImage()
                           : picture.value<QImage>();
        if (image.isNull()) return QByteArray();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        return image.save(&buffer, "PNG") ? bytes : QByteArray();
      },
      [](const QByteArray& bytes) {
        QImage image;
        return image.loadFromData(bytes) ? QVariant(image) : QVariant();
      });
}

}  // namespace GuiValueCodecs
