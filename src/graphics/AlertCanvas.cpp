/*
 * Draws a 16 × 16 warning sign from the platform's image if there is one, and otherwise from a
 * shared glyph that needs no platform support.
 */
#include "graphics/AlertCanvas.h"

#include <algorithm>

#include "graphics/ExtensionGraphics.h"
#include "graphics/Graphics.h"
#include "graphics/SystemImageSource.h"

// A virtual call in a constructor runs this class's version, so an override of Event_Opening first
// runs when Opening is raised at the first show.
AlertCanvas::AlertCanvas(QWidget* parent) : CanvasBRV(parent) { Event_Opening(); }

void AlertCanvas::Event_Opening() { setFixedSize(16, 16); }

void AlertCanvas::Opening() { Event_Opening(); }

void AlertCanvas::Paint(Graphics& g) { Event_PaintAlert(g); }

void AlertCanvas::Event_PaintAlert(Graphics& g) {
  // The image is requested in device pixels, fractions of the factor included: at 1.5 the side is
  // 24, still drawn into 16 × 16 units.
  const int side = static_cast<int>(std::max(16.0, 16.0 * WindowScaleFactorF()));
  if (PicturePtr caution = SystemImageSource::Shared().NamedImage(QStringLiteral("NSCaution"), side)) {
    g.DrawPicture(caution, 0, 0, 16, 16, 0, 0, caution->Width(), caution->Height());
    return;
  }
  ExtensionGraphics::DrawPictureBRV(g, PictureBRV::SharedGlyphPair(QStringLiteral("warning"), 16), 0, 0,
                                    WindowScaleFactor());
}
