#pragma once

#include <QColor>
#include <QString>

#include <memory>

#include "graphics/NativeImage.h"
#include "graphics/Picture.h"

class PictureBRV;
using PictureBRVPtr = std::shared_ptr<PictureBRV>;

// One image as a pair of bitmaps: Pic at 1x (a pixel per point) and Pic2x at 2x, so whoever
// draws it takes the bitmap that matches the screen. Holds references, not copies.
class PictureBRV {
 public:
  // An empty pair.
  PictureBRV() = default;
  // A pair; a missing bitmap is made from the other by scaling; both resolutions become 72.
  PictureBRV(PicturePtr pic, PicturePtr pic2x);
  virtual ~PictureBRV() = default;

  PicturePtr Pic;
  PicturePtr Pic2x;

  virtual int WidthBRV() const;
  virtual int HeightBRV() const;
  virtual void DrawTextBRV(const QString& text, int x, int y, int wrapWidth, bool condense);
  virtual void TextFontBRV(const QString& fontName);
  virtual QString TextFontBRV() const;
  virtual void FontSizeBRV(double size);
  virtual double FontSizeBRV() const;
  virtual QColor ForeColorBRV() const;
  virtual void ForeColorBRV(const QColor& color);
  virtual void FillRectangleBRV(int x, int y, int width, int height);
  virtual double TextWidthBRV(const QString& text) const;
  virtual int TextHeightBRV() const;
  virtual int StringHeightBRV(const QString& text, int wrapWidth) const;
  virtual void BoldBRV(bool bold);
  virtual int FontAscentBRV() const;

  // Whole-pair transforms; each answers a new pair.
  virtual PictureBRVPtr CreateDisabledBRV();
  virtual PictureBRVPtr HMirrorBRV();
  virtual PictureBRVPtr ScaleBRV(int width, int height, bool enlarge = false, bool centre = false,
                                 bool exactSize = false);
  virtual PictureBRVPtr InvertBRV();
  virtual PictureBRVPtr MakeDisabledBRV();
  virtual PictureBRVPtr CloneBRV();

  // A template recoloured with the tint at size × size points, with 1x, 2x and 3x bitmaps.
  static PicturePtr TintedTemplate(const PicturePtr& templatePicture, const QColor& tint, int size);
  // A named glyph (or an accepted system-symbol name) in the current text colour.
  static PicturePtr SharedGlyph(const QString& name, int size);
  // Whether SharedGlyph has a glyph of that name, without drawing it.
  static bool HasSharedGlyph(const QString& name);
  // The glyph's 1x and 2x bitmaps as a pair.
  static PictureBRVPtr SharedGlyphPair(const QString& name, int size);

  // A system symbol as a template image; the application's own glyph for common symbols at 16
  // and 18 points. Made once for each symbol, description and size, and shared by every caller
  // that asks for it: change a copy, never the image given.
  static NativeImagePtr NativeSymbol(const QString& symbolName, const QString& accessibilityDescription,
                                     double pointSize, const QString& fallbackSymbolName = QString());
  // Any picture as a template image of pointSize × pointSize points (its last representation).
  static NativeImagePtr NativeTemplate(const PicturePtr& picture, double pointSize,
                                       const QString& accessibilityDescription);
  // A replacement symbol name for a few symbols, or empty.
  static QString MenuSymbolFallback(const QString& symbolName);

  // The desktop's generic application, folder and file icons (kind "app", "folder", else "file").
  static PicturePtr GenericItemIcon(const QString& kind, int size);
  static PicturePtr GenericApplicationIcon(int size);
  static PictureBRVPtr GenericItemArtwork(const QString& kind, int size);
  static PictureBRVPtr GenericApplicationArtwork(int size);

 private:
  Picture& Need(const PicturePtr& picture) const;
  static NativeImagePtr MakeNativeSymbol(const QString& symbolName, const QString& accessibilityDescription, double p,
                                         const QString& fallbackSymbolName, bool& complete);
};
