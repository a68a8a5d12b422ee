#pragma once

#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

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
  void SetSize(QSizeF size) { mSize = size; }
  const QString& AccessibilityDescription() const { return mDescription; }
  bool IsTemplate() const { return mTemplate; }
  void SetTemplate(bool isTemplate) { mTemplate = isTemplate; }

  // The image as an icon for the palette: a template is tinted with the palette's text colours
  // for the normal, disabled, active and selected modes; another image keeps its colours.
  // An image not drawn yet gives an icon that draws it when it is first painted.
  QIcon ToIcon(const QPalette& palette) const;

 private:
  mutable QImage mBitmap;
  // Set until the bitmap is drawn; shared with the icons made before that.
  mutable std::shared_ptr<std::function<QImage()>> mDraw;
  QSizeF mSize;
  QString mDescription;
  bool mTemplate = true;
};
