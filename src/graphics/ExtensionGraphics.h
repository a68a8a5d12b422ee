#pragma once

#include <QColor>
#include <QString>

#include <memory>

#include "graphics/Picture.h"

class Graphics;
class PictureBRV;

// Drawing helpers over the drawing context and single pictures.
namespace ExtensionGraphics {

// Draws the pair's bitmap that suits the scale (the 2x one above 1) at (x, y) in the image's
// 1x size. An absent pair draws nothing.
void DrawPictureBRV(Graphics& g, const std::shared_ptr<PictureBRV>& pair, int x, int y, int scale);

// A picture of at most width × height keeping the source's proportions; the source itself when it
// already fits and enlarge is off; a copy when it is exactly that size; absent for an absent source.
// With exactSize the result is exactly width × height and the source is stretched over it.
PicturePtr ScaleBRV(const PicturePtr& picture, int width, int height, bool enlarge = false, bool centre = false,
                    bool exactSize = false);

// A new picture with the same pixels and transparency; sets the source's resolution to 72.
PicturePtr CloneBRV(const PicturePtr& picture);

// A new picture: the source at a quarter of its opacity.
PicturePtr MakeDisabledBRV(const PicturePtr& picture);

// Fills a band with a two-colour gradient, one line per step (see the face drawing).
void PaintGradientBRV(Graphics& g, int start, int height, int top, const QColor& startColor, const QColor& endColor,
                      int left, int width, bool vertical);

// Paints a flat button face 18 points tall and answers its width.
int DrawFlatButtonBRV(Graphics& g, int x, int y, int scale, const QString& caption,
                      const std::shared_ptr<PictureBRV>& icon, int width, int maximumWidth, int state, bool square,
                      bool first, bool last, bool popup);

// The same face as a popup button.
void DrawFlatPopupBRV(Graphics& g, int x, int y, int scale, const QString& caption,
                      const std::shared_ptr<PictureBRV>& icon, int width, int maximumWidth, int state, bool square,
                      bool first, bool last);

}  // namespace ExtensionGraphics
