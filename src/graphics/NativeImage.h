#pragma once

#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QSizeF>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class NativeImage;
using NativeImagePtr = std::shared_ptr<NativeImage>;

// The image a native menu item, toolbar item or segment takes: a size in points, one bitmap
// shown at that size, an accessibility description, and the template flag. A template image
// is drawn in the colour that suits the control and its state, not in its own colours.
class NativeImage {
 public:
  NativeImage(QImage bitmap, QSizeF pointSize, QString accessibilityDescription, bool isTemplate);
  // An image whose bitmap is drawn the first time it is needed: the launch gives every menu
  // item its image, but only the items of a menu that opens are ever painted.
  NativeImage(std::function<QImage()> draw, QSizeF pointSize, QString accessibilityDescription, bool isTemplate);

  const QImage& Bitmap() const;
  QSizeF Size() const { return mSize; }
  void SetSize(QSizeF size) {
    if (size != mSize) mIcon.reset();
    mSize = size;
  }
  const QString& AccessibilityDescription() const { return mDescription; }
  bool IsTemplate() const { return mTemplate; }
  void SetTemplate(bool isTemplate) {
    if (isTemplate != mTemplate) mIcon.reset();
    mTemplate = isTemplate;
  }

  // The image as an icon for the palette: a template is tinted with the palette's text colours
  // for the normal, disabled, active and selected modes; another image keeps its colours.
  // An image not drawn yet gives an icon that draws it when it is first painted. Asked again
  // with the same colours, it gives the same icon, so that its pixmaps are made once and Qt's
  // pixmap cache holds one set of them, not one for each control or paint that asks.
  QIcon ToIcon(const QPalette& palette) const;

 private:
  mutable QImage mBitmap;
  // Set until the bitmap is drawn; shared with the icons made before that.
  mutable std::shared_ptr<std::function<QImage()>> mDraw;
  QSizeF mSize;
  QString mDescription;
  bool mTemplate = true;
  // The last icon made, with the tints it was made in (none for an image that is no template).
  struct MadeIcon {
    std::array<QRgb, 3> tints;
    QIcon icon;
  };
  mutable std::optional<MadeIcon> mIcon;
};
