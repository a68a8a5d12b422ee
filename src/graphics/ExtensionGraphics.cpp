/*
 * Draws pictures and flat button faces through a Graphics, and derives new pictures by scaling,
 * copying or dimming. The button routine measures the caption first, settles the face width from
 * it, and then paints the face, frame, arrows, icon and caption on top of one another. The face is
 * a gradient painted row by row into a temporary band of twice the size, which is drawn down to
 * half. Some picture helpers hand back or alter their source, so a caller that keeps the source
 * has to know which route it takes.
 */
#include "graphics/ExtensionGraphics.h"

#include <algorithm>
#include <cmath>

#include "core/NilObjectException.h"
#include "graphics/Appearance.h"
#include "graphics/Graphics.h"
#include "graphics/PictureBRV.h"

namespace ExtensionGraphics {

// The resolution is set on the pair's own bitmap, so that change outlives the draw. A 32-pixel
// Pic2x is drawn 32 / 2 = 16 wide at scale 2 and at scale 3 alike.
void DrawPictureBRV(Graphics& g, const std::shared_ptr<PictureBRV>& pair, int x, int y, int scale) {
  if (!pair) return;
  const double s = scale;
  PicturePtr bitmap = s > 1 ? pair->Pic2x : pair->Pic;
  if (!bitmap) throw NilObjectException(QStringLiteral("The picture pair has no bitmap for this scale"));
  bitmap->SetResolution(72);
  // The 2x bitmap always covers the image's 1x size; dividing by a larger scale would shrink the
  // image on screens above 2x.
  const double divisor = s > 1 ? 2.0 : 1.0;
  g.DrawPicture(bitmap, x, y, bitmap->Width() / divisor, bitmap->Height() / divisor, 0, 0, bitmap->Width(),
                bitmap->Height());
}

// The smaller of the two ratios is used so that both sides fit: 200 × 100 into 50 × 50 gives
// min(0.25, 0.5) = 0.25 and a result of 50 × 25. Since the result can be the source itself,
// changing it in place may change the source too.
PicturePtr ScaleBRV(const PicturePtr& picture, int width, int height, bool enlarge, bool centre, bool exactSize) {
  if (!picture) return nullptr;
  const int pw = picture->Width();
  const int ph = picture->Height();
  // This test has to come before the fit test, which without enlarge would hand back the source
  // instead of a copy when the sizes match.
  if (pw == width && ph == height) return CloneBRV(picture);
  const double ratio = std::min(double(width) / std::max(pw, 1), double(height) / std::max(ph, 1));
  int drawnWidth = 0;
  int drawnHeight = 0;
  if (pw <= width && ph <= height && !enlarge) {
    if (!exactSize) return picture;
    drawnWidth = pw;
    drawnHeight = ph;
  } else {
    // Rounding down keeps the result inside the box, and the lower limit keeps thin pictures
    // visible: 1000 × 4 into 100 × 100 has a ratio of 0.1, so the height of 0.4 becomes 0 and then
    // 1.
    drawnWidth = std::max(static_cast<int>(std::floor(pw * ratio)), 1);
    drawnHeight = std::max(static_cast<int>(std::floor(ph * ratio)), 1);
  }
  // An exact-size result is the whole box with the source stretched over it; centring then has
  // nothing to move, so the flag changes nothing.
  (void)centre;
  const int resultWidth = exactSize ? std::max(width, 1) : drawnWidth;
  const int resultHeight = exactSize ? std::max(height, 1) : drawnHeight;
  PicturePtr result = Picture::Create(resultWidth, resultHeight);
  result->GraphicsContext().DrawPicture(picture, 0, 0, resultWidth, resultHeight, 0, 0, pw, ph);
  return result;
}

PicturePtr CloneBRV(const PicturePtr& picture) {
  if (!picture) throw NilObjectException(QStringLiteral("No picture to copy"));
  picture->SetResolution(72);
  PicturePtr copy = Picture::Create(picture->Width(), picture->Height());
  copy->SetResolution(72);
  if (picture->HasAlphaChannel()) {
    // A straight copy of the pixels keeps colour and alpha exactly, even under zero alpha.
    copy->Pixels() = picture->Pixels().copy();
    return copy;
  }
  // Without an alpha channel, colour and mask are taken separately. The conversion gives the copy
  // a pixel format that can hold alpha before the mask is applied.
  copy->Pixels() = picture->CopyColorChannels()->Pixels().convertToFormat(QImage::Format_ARGB32);
  if (picture->HasMask()) {
    PicturePtr mask = picture->CopyMask();
    mask->SetResolution(72);
    copy->ApplyMask(mask);
  }
  return copy;
}

PicturePtr MakeDisabledBRV(const PicturePtr& picture) {
  if (!picture) throw NilObjectException(QStringLiteral("No picture to dim"));
  PicturePtr dimmed = Picture::Create(picture->Width(), picture->Height());
  dimmed->SetHorizontalResolution(picture->HorizontalResolution());
  dimmed->SetVerticalResolution(picture->VerticalResolution());
  Graphics& g = dimmed->GraphicsContext();
  // Graphics::Paint turns 75 into an opacity of 1 - 75 / 100 = 0.25. The context belongs to the
  // new picture, so the setting needs no reset afterwards.
  g.Transparency = 75;
  g.DrawPicture(picture, 0, 0);
  return dimmed;
}

// The loops include both ends: height, or width when vertical is on, is the index of the last line
// and not a count. A band of 32 rows is passed as 31, so row 0 gets the start colour and row 31
// the end colour. With vertical off the lines are rows blended in RGB; with it on they are columns
// blended in HSV.
void PaintGradientBRV(Graphics& g, int start, int height, int top, const QColor& startColor, const QColor& endColor,
                      int left, int width, bool vertical) {
  if (!vertical) {
    // DrawLine paints its end point too, hence the - 1. A width of -1 means "up to the graphics'
    // width" in this branch only.
    const int right = width == -1 ? static_cast<int>(g.Width()) : left + width - 1;
    for (int i = start; i <= height; ++i) {
      // A zero length has no steps to spread over: it paints the start colour.
      const double toEnd = height != 0 ? double(i) / height : 0.0;
      const double toStart = height != 0 ? double(height - i) / height : 1.0;
      const int r = static_cast<int>(startColor.red() * toStart + endColor.red() * toEnd);
      const int gr = static_cast<int>(startColor.green() * toStart + endColor.green() * toEnd);
      const int b = static_cast<int>(startColor.blue() * toStart + endColor.blue() * toEnd);
      g.DrawingColor = QColor(std::clamp(r, 0, 255), std::clamp(gr, 0, 255), std::clamp(b, 0, 255));
      g.DrawLine(left, top + i, right, top + i);
    }
    return;
  }
  // Qt reports a hue of -1 for greys, which have none; it counts as 0 here to keep the blend in
  // range.
  const auto hue = [](const QColor& c) { return std::max(0.0f, c.hsvHueF()); };
  for (int i = start; i <= width; ++i) {
    const double toEnd = width != 0 ? double(i) / width : 0.0;
    const double toStart = width != 0 ? double(width - i) / width : 1.0;
    // The hue is blended straight along its number range, not the short way round the colour
    // circle: halfway from 0.9 to 0.1 is 0.5.
    const double h = hue(startColor) * toStart + hue(endColor) * toEnd;
    const double s = startColor.hsvSaturationF() * toStart + endColor.hsvSaturationF() * toEnd;
    const double v = startColor.valueF() * toStart + endColor.valueF() * toEnd;
    g.DrawingColor = QColor::fromHsvF(std::clamp(h, 0.0, 1.0), std::clamp(s, 0.0, 1.0), std::clamp(v, 0.0, 1.0));
    // Here top is an inset at both ends: with top 2 and height 20 the column covers rows 2 to 17.
    g.DrawLine(left + i, top, left + i, height - top - 1);
  }
}

namespace {

struct FaceColors {
  QColor top, bottom, frame, text;
};

// State 1 has the darker face, state 2 the disabled text, and other values get the normal look. In
// dark mode the face is one flat fill, and only state 2 makes a difference.
FaceColors ColorsFor(int state) {
  if (Appearance::IsDarkMode()) {
    const QColor fill = Appearance::FillColor();
    return {fill, fill, Appearance::FrameColor(), state == 2 ? Appearance::DisabledTextColor() : Appearance::TextColor()};
  }
  switch (state) {
    case 1:
      return {QColor(0x82, 0x82, 0x82), QColor(0xBB, 0xBB, 0xBB), QColor(0x65, 0x66, 0x66), Qt::black};
    case 2:
      return {QColor(0xF6, 0xF6, 0xF6), QColor(0xEB, 0xEB, 0xEB), QColor(0xB7, 0xB7, 0xB7),
              Appearance::DisabledTextColor()};
    default:
      return {QColor(0xFD, 0xFD, 0xFD), QColor(0xD9, 0xD9, 0xD9), QColor(0x8D, 0x8D, 0x8D), Qt::black};
  }
}

}  // namespace

// Leaves FontName, FontSize and DrawingColor changed on the caller's graphics.
int DrawFlatButtonBRV(Graphics& g, int x, int y, int scale, const QString& caption,
                      const std::shared_ptr<PictureBRV>& icon, int width, int maximumWidth, int state, bool square,
                      bool first, bool last, bool popup) {
  const int pad = square ? 6 : 9;
  const int arrow = popup ? 5 : 0;
  g.FontName = QStringLiteral("SmallSystem");
  g.FontSize = 0;  // the font's default size
  // The font has to be set before this, because TextWidth measures with the current font settings.
  const int captionWidth = static_cast<int>(g.TextWidth(caption) + (popup ? 4 : 0));
  const FaceColors colors = ColorsFor(state);
  int iconWidth = 0;
  if (icon) {
    if (!icon->Pic) throw NilObjectException(QStringLiteral("The button icon has no 1x bitmap"));
    iconWidth = icon->Pic->Width() + 4;
  }

  // A plain round face with a 40-wide caption comes to 9 + 40 + 9 = 58; as a popup it is 9 + 44 +
  // 5 + 9 = 67.
  int face = width == -1 ? pad + iconWidth + captionWidth + arrow + pad : width;
  if (maximumWidth != -1) face = std::min(face, maximumWidth);
  // Applied last, so room for padding, icon and arrow wins over both a given width and the
  // maximum.
  face = std::max(face, pad + iconWidth + arrow + pad);

  g.DrawingColor = colors.frame;

  if (square) {
    int fx = x;
    int fw = face;
    // Neighbouring square faces share a frame line: a middle button at x 100 with face 50 is
    // framed from 99, 52 wide. The returned width stays 50.
    if (!first) {
      fx = x - 1;
      fw = face + 1;
    }
    if (!last) fw += 1;
    PicturePtr band = Picture::Create(fw * 2, 32);
    PaintGradientBRV(band->GraphicsContext(), 0, band->Height() - 1, 0, colors.top, colors.bottom, -1, -1, false);
    g.DrawPicture(band, fx + 1, y + 1, fw, 16, 0, 0, band->Width(), band->Height());
    g.DrawingColor = colors.frame;
    g.DrawRectangle(fx, y, fw, 18);
  } else {
    PicturePtr band = Picture::Create(std::max(face - 2, 0) * 2, 32);
    PaintGradientBRV(band->GraphicsContext(), 0, band->Height() - 1, 0, colors.top, colors.bottom, -1, -1, false);
    PicturePtr mask = band->CopyMask();
    Graphics& mg = mask->GraphicsContext();
    // White goes on first and black over it, so white is left only outside the rounded shape.
    mg.DrawingColor = Qt::white;
    mg.FillRectangle(0, 0, mask->Width(), mask->Height());
    mg.DrawingColor = Qt::black;
    mg.FillRoundRectangle(0, 0, mask->Width(), mask->Height(), 9, 9);
    band->ApplyMask(mask);
    g.DrawPicture(band, x + 1, y + 1, face - 2, 16, 0, 0, band->Width(), band->Height());
    g.DrawingColor = colors.frame;
    g.DrawRoundRectangle(x, y, face, 18, 9, 9);
  }

  if (popup) {
    g.DrawingColor = colors.text;
    // The arrows fill rows y + 4 to y + 13, which leaves four rows free above and below in the
    // 18-tall face.
    const int ax = x + face - arrow - pad;
    const int ay = y + 4;
    g.DrawLine(ax, ay + 2, ax + 2, ay);
    g.DrawLine(ax + 2, ay, ax + 4, ay + 2);
    g.DrawLine(ax, ay + 7, ax + 2, ay + 9);
    g.DrawLine(ax + 2, ay + 9, ax + 4, ay + 7);
  }

  // The 1x height is used for centring at any scale, since the icon is drawn in its 1x size: a
  // height of 12 gives an offset of 3.
  if (icon) DrawPictureBRV(g, icon, x + pad, y + static_cast<int>((18 - icon->Pic->Height()) / 2.0), scale);

  // A popup caption starts right after the icon; otherwise it is centred in what is left. With
  // face 100, no icon and a 40-wide caption in a round face, the offset is 9 + (100 - 9 - 40 - 9)
  // / 2 = 30.
  int tx = popup ? x + pad + iconWidth
                 : x + pad + iconWidth + static_cast<int>((face - pad - iconWidth - captionWidth - arrow - pad) / 2.0);
  // A caption wider than its space makes the centring term negative; this keeps it from sliding
  // over the icon.
  tx = std::max(tx, x + pad + iconWidth);
  const int room = static_cast<int>(g.Width() - x - tx - pad - arrow);
  // DrawText takes a width of zero or less as "no limit", so without this test a caption with no
  // room would be drawn in full.
  if (room > 0) {
    g.DrawingColor = colors.text;
    const int baseline = static_cast<int>(y + (18 - g.TextHeight()) / 2 + g.TextAscent());
    g.DrawText(caption, tx, baseline, room, true);
  }
  return face;
}

void DrawFlatPopupBRV(Graphics& g, int x, int y, int scale, const QString& caption,
                      const std::shared_ptr<PictureBRV>& icon, int width, int maximumWidth, int state, bool square,
                      bool first, bool last) {
  DrawFlatButtonBRV(g, x, y, scale, caption, icon, width, maximumWidth, state, square, first, last, true);
}

}  // namespace ExtensionGraphics
