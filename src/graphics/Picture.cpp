/*
 * Holds pixels in one of two 32-bit formats, so that loops can read scan lines as QRgb, and
 * converts between two forms of transparency: an alpha channel and a grey mask, where grey is 255
 * minus alpha. CopyMask reads either form, ApplyMask writes the one that fits the bitmap, and
 * ToImage merges a mask into alpha for painting. A multi-representation picture has no pixels of
 * its own; it picks one of its bitmaps by width. The copying methods start a new picture at the
 * default resolution and without a mask.
 */
#include "graphics/Picture.h"

#include <QPainter>

#include <algorithm>

#include "core/NilObjectException.h"
#include "graphics/Graphics.h"

namespace {

// Takes the mask's raw colours, ignoring any alpha or mask it has itself. A mask of another size
// is stretched to fit without keeping its proportions, so the callers' loops can index both images
// alike.
QImage ScaledMaskPixels(const PicturePtr& mask, int width, int height) {
  QImage grey = mask->Pixels().convertToFormat(QImage::Format_RGB32);
  if (grey.width() != width || grey.height() != height)
    grey = grey.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return grey;
}

}  // namespace

// Defined here because the unique_ptr member needs the complete Graphics type to delete it.
Picture::~Picture() = default;

PicturePtr Picture::Create(int width, int height) {
  PicturePtr picture(new Picture());
  // Negative sizes are clamped to 0, which gives an empty image.
  picture->mImage = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_ARGB32);
  picture->mImage.fill(Qt::transparent);
  return picture;
}

PicturePtr Picture::CreateOpaque(int width, int height) {
  PicturePtr picture(new Picture());
  picture->mImage = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
  picture->mImage.fill(Qt::white);
  return picture;
}

PicturePtr Picture::FromImage(const QImage& image) {
  PicturePtr picture(new Picture());
  picture->mImage = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  // Sizes here count pixels; a ratio kept from the source would scale what a painter draws into
  // the image.
  picture->mImage.setDevicePixelRatio(1.0);
  return picture;
}

PicturePtr Picture::CreateMultiRepresentation(int width, int height, std::vector<PicturePtr> representations) {
  PicturePtr picture(new Picture());
  picture->mMulti = true;
  picture->mLogicalWidth = width;
  picture->mLogicalHeight = height;
  // Null entries go, so later code can dereference each one. The order is kept, and the search by
  // width relies on it being ascending.
  representations.erase(std::remove(representations.begin(), representations.end(), nullptr), representations.end());
  picture->mRepresentations = std::move(representations);
  return picture;
}

int Picture::Width() const { return mMulti ? mLogicalWidth : mImage.width(); }
int Picture::Height() const { return mMulti ? mLogicalHeight : mImage.height(); }

PicturePtr Picture::CopyMask() const {
  PicturePtr mask = CreateOpaque(mImage.width(), mImage.height());
  if (mMask) {
    mask->mImage = ScaledMaskPixels(mMask, mImage.width(), mImage.height());
    return mask;
  }
  if (!mImage.hasAlphaChannel()) {
    mask->mImage.fill(Qt::black);
    return mask;
  }
  for (int y = 0; y < mImage.height(); ++y) {
    const QRgb* from = reinterpret_cast<const QRgb*>(mImage.constScanLine(y));
    QRgb* to = reinterpret_cast<QRgb*>(mask->mImage.scanLine(y));
    for (int x = 0; x < mImage.width(); ++x) {
      // Alpha 64 becomes grey 191, and opaque 255 becomes black.
      const int v = 255 - qAlpha(from[x]);
      to[x] = qRgb(v, v, v);
    }
  }
  return mask;
}

// An opaque bitmap keeps the mask as a separate picture, so later drawing into the caller's mask
// does not reach it. A bitmap with alpha has its old alpha overwritten, not combined: grey 191
// gives alpha 64, the reverse of CopyMask.
void Picture::ApplyMask(const PicturePtr& mask) {
  if (!mask) throw NilObjectException(QStringLiteral("No mask to apply"));
  if (!mImage.hasAlphaChannel()) {
    PicturePtr copy = CreateOpaque(mImage.width(), mImage.height());
    copy->mImage = ScaledMaskPixels(mask, mImage.width(), mImage.height());
    mMask = copy;
    return;
  }
  const QImage grey = ScaledMaskPixels(mask, mImage.width(), mImage.height());
  for (int y = 0; y < mImage.height(); ++y) {
    const QRgb* from = reinterpret_cast<const QRgb*>(grey.constScanLine(y));
    QRgb* to = reinterpret_cast<QRgb*>(mImage.scanLine(y));
    for (int x = 0; x < mImage.width(); ++x) {
      const QRgb c = to[x];
      to[x] = qRgba(qRed(c), qGreen(c), qBlue(c), 255 - qGray(from[x]));
    }
  }
}

// Transparent pixels come out in whatever colour is stored under them, as qRgb sets alpha to 255.
PicturePtr Picture::CopyColorChannels() const {
  PicturePtr copy = CreateOpaque(mImage.width(), mImage.height());
  for (int y = 0; y < mImage.height(); ++y) {
    const QRgb* from = reinterpret_cast<const QRgb*>(mImage.constScanLine(y));
    QRgb* to = reinterpret_cast<QRgb*>(copy->mImage.scanLine(y));
    for (int x = 0; x < mImage.width(); ++x) to[x] = qRgb(qRed(from[x]), qGreen(from[x]), qBlue(from[x]));
  }
  return copy;
}

PicturePtr Picture::MirroredHorizontally() const {
  PicturePtr copy(new Picture());
  copy->mImage = mImage.mirrored(true, false);
  return copy;
}

PicturePtr Picture::ColorsInverted() const {
  PicturePtr copy(new Picture());
  copy->mImage = mImage.copy();
  // Format_ARGB32 is not premultiplied, so the colours invert exactly and alpha stays.
  copy->mImage.invertPixels(QImage::InvertRgb);
  return copy;
}

Graphics& Picture::GraphicsContext() {
  if (mMulti) throw NilObjectException(QStringLiteral("A multi-representation picture has no drawing context"));
  // Made at first use and given a raw pointer to this picture, so the reference must not be used
  // after the picture is gone.
  if (!mGraphics) mGraphics = std::make_unique<Graphics>(this);
  return *mGraphics;
}

QImage Picture::ToImage() const {
  if (mMulti) {
    if (mRepresentations.empty()) return {};
    // The last representation is the largest, given the ascending order.
    return mRepresentations.back()->ToImage();
  }
  if (!mMask) return mImage;
  QImage image = mImage.convertToFormat(QImage::Format_ARGB32);
  const QImage grey = ScaledMaskPixels(mMask, image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* from = reinterpret_cast<const QRgb*>(grey.constScanLine(y));
    QRgb* to = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) to[x] = qRgba(qRed(to[x]), qGreen(to[x]), qBlue(to[x]), 255 - qGray(from[x]));
  }
  return image;
}

PicturePtr Picture::Representation(int index) const {
  if (!mMulti || index < 0 || index >= RepresentationCount()) return nullptr;
  return mRepresentations[static_cast<size_t>(index)];
}

// With bitmaps 16 and 32 wide, a request for 16 gives the first, 17 the second, and 40 falls back
// to the second. The small tolerance keeps a rounding error such as 16.0005 from skipping the 16.
PicturePtr Picture::RepresentationForPixelWidth(double pixelWidth) {
  if (!mMulti) return shared_from_this();
  if (mRepresentations.empty()) return nullptr;
  for (const PicturePtr& rep : mRepresentations)
    if (rep->Width() >= pixelWidth - 0.001) return rep;
  return mRepresentations.back();
}

QPixmap Picture::ToPixmap(double devicePixelRatio) {
  PicturePtr source = mMulti ? RepresentationForPixelWidth(Width() * devicePixelRatio) : shared_from_this();
  if (!source) return {};
  QPixmap pixmap = QPixmap::fromImage(source->ToImage());
  // The ratio comes from the chosen bitmap, not from the request: a 16-point picture asked at 1.5
  // needs 24 pixels, takes the 32-pixel bitmap and gets ratio 2.0, so it still shows 16 points
  // wide.
  if (mMulti && Width() > 0) pixmap.setDevicePixelRatio(double(source->Width()) / Width());
  else pixmap.setDevicePixelRatio(devicePixelRatio);
  return pixmap;
}

QIcon Picture::ToIcon() {
  QIcon icon;
  if (!mMulti) {
    icon.addPixmap(QPixmap::fromImage(ToImage()));
    return icon;
  }
  for (const PicturePtr& rep : mRepresentations) {
    QPixmap pixmap = QPixmap::fromImage(rep->ToImage());
    if (Width() > 0) pixmap.setDevicePixelRatio(double(rep->Width()) / Width());
    icon.addPixmap(pixmap);
  }
  return icon;
}
