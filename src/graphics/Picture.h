#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <memory>
#include <vector>

class Graphics;
class Picture;
using PicturePtr = std::shared_ptr<Picture>;

// A bitmap with its transparency and its own drawing context, or a multi-representation
// picture that holds several bitmaps of one image and draws with the one that suits the
// destination. Pictures are shared by reference: caches and pairs hand out the same object.
//
// A bitmap either has an alpha channel, or is opaque and may carry a mask: a second, grey
// picture of the same size where black is opaque and white transparent.
class Picture : public std::enable_shared_from_this<Picture> {
 public:
  // A bitmap with an alpha channel, fully transparent.
  static PicturePtr Create(int width, int height);
  // An opaque bitmap without alpha channel or mask, filled white.
  static PicturePtr CreateOpaque(int width, int height);
  // A bitmap of the image's pixels; it has an alpha channel when the image has one.
  static PicturePtr FromImage(const QImage& image);
  // A picture of logical size width × height points over the given bitmaps, smallest first.
  static PicturePtr CreateMultiRepresentation(int width, int height, std::vector<PicturePtr> representations);

  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  ~Picture();

  // Pixels of a bitmap; the logical size in points of a multi-representation picture.
  int Width() const;
  int Height() const;

  bool HasAlphaChannel() const { return mImage.hasAlphaChannel(); }
  bool HasMask() const { return mMask != nullptr; }

  // The transparency as a grey mask picture: the mask itself for an opaque bitmap with mask,
  // the alpha channel turned into a mask for a bitmap with alpha, all black (opaque) otherwise.
  PicturePtr CopyMask() const;
  // Gives this bitmap the transparency of the mask (scaled to this size when it differs).
  void ApplyMask(const PicturePtr& mask);
  // An opaque copy of the colour pixels, without mask or alpha.
  PicturePtr CopyColorChannels() const;
  // Left-right mirror of the colour pixels and of the alpha channel; a mask is not carried.
  PicturePtr MirroredHorizontally() const;
  // Each colour channel v becomes 255 - v; alpha stays; a mask is not carried.
  PicturePtr ColorsInverted() const;

  int HorizontalResolution() const { return mHorizontalResolution; }
  int VerticalResolution() const { return mVerticalResolution; }
  void SetHorizontalResolution(int dpi) { mHorizontalResolution = dpi; }
  void SetVerticalResolution(int dpi) { mVerticalResolution = dpi; }
  void SetResolution(int dpi) { mHorizontalResolution = mVerticalResolution = dpi; }

  // The drawing context of a bitmap; it keeps its settings between uses.
  Graphics& GraphicsContext();

  // Raw colour pixels of a bitmap (Format_ARGB32 with alpha, Format_RGB32 without).
  QImage& Pixels() { return mImage; }
  const QImage& Pixels() const { return mImage; }
  // The pixels with the transparency applied (a mask becomes alpha), ready to paint.
  QImage ToImage() const;

  bool IsMultiRepresentation() const { return mMulti; }
  int RepresentationCount() const { return static_cast<int>(mRepresentations.size()); }
  // Zero-based; null when out of range or for a plain bitmap.
  PicturePtr Representation(int index) const;
  const std::vector<PicturePtr>& Representations() const { return mRepresentations; }
  // The bitmap to draw into a destination of that many pixels wide: the smallest
  // representation at least that wide, else the largest. A plain bitmap answers itself.
  PicturePtr RepresentationForPixelWidth(double pixelWidth);

  // A pixmap of the bitmap (or best representation) shown at the device pixel ratio.
  QPixmap ToPixmap(double devicePixelRatio = 1.0);
  // An icon holding every representation at its own pixel ratio.
  QIcon ToIcon();

 private:
  Picture() = default;

  QImage mImage;
  PicturePtr mMask;
  int mHorizontalResolution = 72;
  int mVerticalResolution = 72;
  std::unique_ptr<Graphics> mGraphics;
  bool mMulti = false;
  int mLogicalWidth = 0;
  int mLogicalHeight = 0;
  std::vector<PicturePtr> mRepresentations;
};
