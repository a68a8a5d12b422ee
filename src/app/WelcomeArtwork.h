#pragma once

#include <QColor>
#include <QString>

class QPainter;

// The welcome window's vector artwork: the header band with its rings, and six document cards
// with the glyph of their format. Cards follow the appearance; the band does not.
namespace WelcomeArtwork {

struct CardColors {
  QColor fill;
  QColor border;
  QColor tile;
  QColor glyph;
};
CardColors ColorsFor(bool dark);

void PaintWelcome(QPainter& g, bool dark);
void PaintDocumentCard(QPainter& g, int x, int y, const QString& kind, bool dark);
// Draws nothing for a kind other than json, xml, sqlite, hex, plist and text (any case).
void PaintFormatGlyph(QPainter& g, int x, int y, const QString& kind);

}  // namespace WelcomeArtwork
