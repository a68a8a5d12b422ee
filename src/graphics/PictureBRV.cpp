/*
 * Keeps a bitmap and its double-size twin in step. Drawing calls and settings go to the contexts
 * of both, with positions and lengths doubled for Pic2x, while measurements and getters read Pic
 * alone and so answer in undoubled units. The transforming methods apply the same operation to
 * each half and wrap the results in a new pair. Need guards the access, so work on a pair that
 * lacks a bitmap throws NilObjectException.
 */
#include "graphics/PictureBRV.h"

#include "core/NilObjectException.h"
#include "graphics/ExtensionGraphics.h"
#include "graphics/Graphics.h"

// With one picture given, the other is scaled from it; with none, the pair stays empty and the
// methods throw later. Pictures are shared, so the resolution set at the end also changes the
// caller's objects.
PictureBRV::PictureBRV(PicturePtr pic, PicturePtr pic2x) {
  if (pic) Pic = std::move(pic);
  if (pic2x) Pic2x = std::move(pic2x);
  if (!Pic && !Pic2x) return;
  // A 2x bitmap of 33 x 20 asks for 16 x 10, as 16.5 loses its fraction.
  if (!Pic) {
    // Halves in floating point, truncated; the proportions of the 2x bitmap win over exactness.
    Pic = ExtensionGraphics::ScaleBRV(Pic2x, static_cast<int>(Pic2x->Width() / 2.0),
                                      static_cast<int>(Pic2x->Height() / 2.0), false, false, false);
  } else if (!Pic2x) {
    Pic2x = ExtensionGraphics::ScaleBRV(Pic, 2 * Pic->Width(), 2 * Pic->Height(), true, false, false);
  }
  Pic->SetResolution(72);
  Pic2x->SetResolution(72);
}

Picture& PictureBRV::Need(const PicturePtr& picture) const {
  if (!picture) throw NilObjectException(QStringLiteral("The picture pair has no bitmap"));
  return *picture;
}

int PictureBRV::WidthBRV() const { return Need(Pic).Width(); }
int PictureBRV::HeightBRV() const { return Need(Pic).Height(); }

void PictureBRV::DrawTextBRV(const QString& text, int x, int y, int wrapWidth, bool condense) {
  Need(Pic).GraphicsContext().DrawText(text, x, y, wrapWidth, condense);
  // Text at 5, 12 with wrap width 40 goes to 10, 24 with 80 here. A wrap width of 0 stays 0, so it
  // still means no wrapping.
  Need(Pic2x).GraphicsContext().DrawText(text, 2.0 * x, 2.0 * y, 2.0 * wrapWidth, condense);
}

void PictureBRV::TextFontBRV(const QString& fontName) {
  Need(Pic).GraphicsContext().FontName = fontName;
  Need(Pic2x).GraphicsContext().FontName = fontName;
}

QString PictureBRV::TextFontBRV() const { return Need(Pic).GraphicsContext().FontName; }

void PictureBRV::FontSizeBRV(double size) {
  Need(Pic).GraphicsContext().FontSize = static_cast<float>(size);
  // Size 12 is stored as 24 here, so that the glyphs grow with the doubled coordinates. The getter
  // reads Pic and returns 12.
  Need(Pic2x).GraphicsContext().FontSize = static_cast<float>(2 * size);
}

double PictureBRV::FontSizeBRV() const { return Need(Pic).GraphicsContext().FontSize; }

QColor PictureBRV::ForeColorBRV() const { return Need(Pic).GraphicsContext().DrawingColor; }

void PictureBRV::ForeColorBRV(const QColor& color) {
  Need(Pic).GraphicsContext().DrawingColor = color;
  Need(Pic2x).GraphicsContext().DrawingColor = color;
}

void PictureBRV::FillRectangleBRV(int x, int y, int width, int height) {
  Need(Pic).GraphicsContext().FillRectangle(x, y, width, height);
  Need(Pic2x).GraphicsContext().FillRectangle(2.0 * x, 2.0 * y, 2.0 * width, 2.0 * height);
}

double PictureBRV::TextWidthBRV(const QString& text) const { return Need(Pic).GraphicsContext().TextWidth(text); }

// The fraction is cut off, not rounded: 14.8 gives 14.
int PictureBRV::TextHeightBRV() const { return static_cast<int>(Need(Pic).GraphicsContext().TextHeight()); }

int PictureBRV::StringHeightBRV(const QString& text, int wrapWidth) const {
  return static_cast<int>(Need(Pic).GraphicsContext().TextHeight(text, wrapWidth));
}

void PictureBRV::BoldBRV(bool bold) {
  Need(Pic).GraphicsContext().Bold = bold;
  Need(Pic2x).GraphicsContext().Bold = bold;
}

int PictureBRV::FontAscentBRV() const { return static_cast<int>(Need(Pic).GraphicsContext().TextAscent()); }

// Hands clones to the disabling function, where MakeDisabledBRV below hands over this pair's own
// bitmaps. Both halves are checked before any work starts.
PictureBRVPtr PictureBRV::CreateDisabledBRV() {
  Need(Pic);
  Need(Pic2x);
  PicturePtr a = ExtensionGraphics::MakeDisabledBRV(ExtensionGraphics::CloneBRV(Pic));
  PicturePtr b = ExtensionGraphics::MakeDisabledBRV(ExtensionGraphics::CloneBRV(Pic2x));
  return std::make_shared<PictureBRV>(a, b);
}

PictureBRVPtr PictureBRV::MakeDisabledBRV() {
  Need(Pic);
  Need(Pic2x);
  return std::make_shared<PictureBRV>(ExtensionGraphics::MakeDisabledBRV(Pic), ExtensionGraphics::MakeDisabledBRV(Pic2x));
}

// Width and height are meant for Pic; the twin gets them doubled, so 20 x 10 asks for 40 x 20
// there.
PictureBRVPtr PictureBRV::ScaleBRV(int width, int height, bool enlarge, bool centre, bool exactSize) {
  Need(Pic);
  Need(Pic2x);
  PicturePtr a = ExtensionGraphics::ScaleBRV(Pic, width, height, enlarge, centre, exactSize);
  PicturePtr b = ExtensionGraphics::ScaleBRV(Pic2x, 2 * width, 2 * height, enlarge, centre, exactSize);
  return std::make_shared<PictureBRV>(a, b);
}

// Pic2x decides for both halves whether they are treated as having alpha or a mask.
PictureBRVPtr PictureBRV::InvertBRV() {
  Need(Pic);
  Need(Pic2x);
  PicturePtr i1, i2;
  if (Pic2x->HasAlphaChannel()) {
    i1 = Pic->ColorsInverted();
    i2 = Pic2x->ColorsInverted();
    // ColorsInverted keeps alpha but drops a mask. Applying the copied mask writes the same alpha
    // back, and carries the mask over if Pic is an opaque bitmap.
    i1->ApplyMask(Pic->CopyMask());
    i2->ApplyMask(Pic2x->CopyMask());
  } else {
    i1 = Pic->CopyColorChannels()->ColorsInverted();
    i2 = Pic2x->CopyColorChannels()->ColorsInverted();
    // Without this test CopyMask would return an all-black mask, and the opaque results would gain
    // a mask that the source does not have.
    if (Pic2x->HasMask()) {
      i1->ApplyMask(Pic->CopyMask());
      i2->ApplyMask(Pic2x->CopyMask());
    }
  }
  return std::make_shared<PictureBRV>(i1, i2);
}

PictureBRVPtr PictureBRV::HMirrorBRV() {
  Need(Pic);
  Need(Pic2x);
  PicturePtr m1, m2;
  if (Pic2x->HasAlphaChannel()) {
    // Alpha is part of each pixel and moves with it, so this branch needs no mask.
    m1 = Pic->MirroredHorizontally();
    m2 = Pic2x->MirroredHorizontally();
  } else {
    m1 = Pic->CopyColorChannels()->MirroredHorizontally();
    m2 = Pic2x->CopyColorChannels()->MirroredHorizontally();
    if (Pic2x->HasMask()) {
      // The mask is mirrored as well; otherwise the transparency would stay on the old side while
      // the colours change sides.
      m1->ApplyMask(Pic->CopyMask()->MirroredHorizontally());
      m2->ApplyMask(Pic2x->CopyMask()->MirroredHorizontally());
    }
  }
  return std::make_shared<PictureBRV>(m1, m2);
}

// Copies each half separately, so Pic2x keeps its own detail instead of being scaled up from Pic.
PictureBRVPtr PictureBRV::CloneBRV() {
  Need(Pic);
  Need(Pic2x);
  return std::make_shared<PictureBRV>(ExtensionGraphics::CloneBRV(Pic), ExtensionGraphics::CloneBRV(Pic2x));
}
