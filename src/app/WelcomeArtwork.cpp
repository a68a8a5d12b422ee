/*
 * Draws the welcome window's artwork at fixed coordinates in a 560-pixel-wide layout. PaintWelcome
 * paints the band and then the six cards; each card takes its colours from ColorsFor and sets up
 * the pen with which PaintFormatGlyph draws. The painters save and restore the painter's state, so
 * they can be called in any order.
 */
#include "app/WelcomeArtwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// Both end points are relative to the glyph's origin (x, y).
void Line(QPainter& g, double x, double y, double x1, double y1, double x2, double y2) {
  g.drawLine(QPointF(x + x1, y + y1), QPointF(x + x2, y + y2));
}

}  // namespace

namespace WelcomeArtwork {

CardColors ColorsFor(bool dark) {
  if (dark) return {QColor(0x24, 0x2C, 0x30), QColor(0x3C, 0x4B, 0x50), QColor(0x29, 0x46, 0x4A), QColor(0xB2, 0xE1, 0xDE)};
  return {QColor(0xF2, 0xF7, 0xF8), QColor(0xD4, 0xE2, 0xE5), QColor(0xDB, 0xEB, 0xED), QColor(0x24, 0x5E, 0x64)};
}

void PaintWelcome(QPainter& g, bool dark) {
  g.save();
  g.setRenderHint(QPainter::Antialiasing, true);
  QLinearGradient band(QPointF(24, 22), QPointF(536, 131));
  band.setColorAt(0.0, QColor(0x12, 0x2B, 0x37));
  band.setColorAt(0.58, QColor(0x19, 0x49, 0x54));
  band.setColorAt(1.0, QColor(0x27, 0x64, 0x6A));
  g.setPen(Qt::NoPen);
  g.setBrush(band);
  // Corner arcs of 23 × 23 are radii of 11.5.
  g.drawRoundedRect(QRectF(24, 22, 512, 111), 11.5, 11.5);

  // The three rings share the centre (481, 69): 446 + 35, 456 + 25 and 466 + 15 all give 481.
  // Change position and size together to keep them concentric.
  g.setBrush(Qt::NoBrush);
  g.setPen(QPen(QColor(0x51, 0x8A, 0x8C), 1));
  g.drawEllipse(QRectF(446, 34, 70, 70));
  g.drawEllipse(QRectF(456, 44, 50, 50));
  g.drawEllipse(QRectF(466, 54, 30, 30));

  g.setPen(Qt::NoPen);
  g.setBrush(QColor(0xB9, 0xDF, 0xD9));
  g.drawEllipse(QRectF(480, 66, 5, 5));
  g.drawEllipse(QRectF(506, 85, 4, 4));
  g.drawEllipse(QRectF(451, 49, 3, 3));
  g.restore();

  // Columns start at 24 and 288 and rows are 65 apart, which leaves gaps of 16 and 10 around cards
  // of 248 × 55. The buttons of wndWelcome are placed over these cards by their own numbers, so
  // moving a card means moving its button too.
  PaintDocumentCard(g, 24, 222, QStringLiteral("json"), dark);
  PaintDocumentCard(g, 288, 222, QStringLiteral("xml"), dark);
  PaintDocumentCard(g, 24, 287, QStringLiteral("sqlite"), dark);
  PaintDocumentCard(g, 288, 287, QStringLiteral("text"), dark);
  PaintDocumentCard(g, 24, 352, QStringLiteral("hex"), dark);
  PaintDocumentCard(g, 288, 352, QStringLiteral("plist"), dark);
}

void PaintDocumentCard(QPainter& g, int x, int y, const QString& kind, bool dark) {
  const CardColors colors = ColorsFor(dark);
  g.save();
  g.setRenderHint(QPainter::Antialiasing, true);
  g.setPen(Qt::NoPen);
  g.setBrush(colors.fill);
  g.drawRoundedRect(QRectF(x, y, 248, 55), 7, 7);
  g.setBrush(Qt::NoBrush);
  g.setPen(QPen(colors.border, 1));
  // A pen one unit wide is centred on its path. The half-unit inset puts the border on whole
  // pixels inside the card, where it stays sharp.
  g.drawRoundedRect(QRectF(x + 0.5, y + 0.5, 247, 54), 7, 7);
  g.setPen(Qt::NoPen);
  g.setBrush(colors.tile);
  g.drawRoundedRect(QRectF(x + 11, y + 10, 35, 35), 5, 5);
  QPen glyph(colors.glyph, 1.6);
  glyph.setCapStyle(Qt::RoundCap);
  g.setPen(glyph);
  g.setBrush(Qt::NoBrush);
  // The tile starts at (11, 10), so the glyph's origin lies 7 units inside it and its 21-unit
  // drawing area is centred in the 35-unit tile.
  PaintFormatGlyph(g, x + 18, y + 17, kind);
  g.restore();
}

// Uses the caller's pen for every stroke and expects no brush, since a set brush would fill the
// sqlite and text outlines.
void PaintFormatGlyph(QPainter& g, int x, int y, const QString& kind) {
  const QString k = kind.toLower();
  if (k == QLatin1String("json")) {
    Line(g, x, y, 7, 2, 4, 3);
    Line(g, x, y, 4, 3, 4, 8);
    Line(g, x, y, 4, 8, 1, 10);
    Line(g, x, y, 1, 10, 4, 12);
    Line(g, x, y, 4, 12, 4, 17);
    Line(g, x, y, 4, 17, 7, 18);
    Line(g, x, y, 14, 2, 17, 3);
    Line(g, x, y, 17, 3, 17, 8);
    Line(g, x, y, 17, 8, 20, 10);
    Line(g, x, y, 20, 10, 17, 12);
    Line(g, x, y, 17, 12, 17, 17);
    Line(g, x, y, 17, 17, 14, 18);
  } else if (k == QLatin1String("xml")) {
    Line(g, x, y, 6, 4, 0, 10);
    Line(g, x, y, 0, 10, 6, 16);
    Line(g, x, y, 15, 4, 21, 10);
    Line(g, x, y, 21, 10, 15, 16);
    Line(g, x, y, 13, 3, 8, 17);
  } else if (k == QLatin1String("sqlite")) {
    QPainterPath path;
    const auto p = [x, y](double px, double py) { return QPointF(x + px, y + py); };
    path.moveTo(p(2.5, 4));
    // A curve reaches three quarters of the way to its control points: 0.75 × 3.6 = 2.7, so the
    // top ellipse spans 1.3 to 6.7.
    path.cubicTo(p(2.5, 0.4), p(18.5, 0.4), p(18.5, 4));
    path.cubicTo(p(18.5, 7.6), p(2.5, 7.6), p(2.5, 4));
    path.moveTo(p(2.5, 4));
    path.lineTo(p(2.5, 16));
    path.cubicTo(p(2.5, 19.6), p(18.5, 19.6), p(18.5, 16));
    path.lineTo(p(18.5, 4));
    path.moveTo(p(2.5, 10));
    path.cubicTo(p(2.5, 13.6), p(18.5, 13.6), p(18.5, 10));
    g.drawPath(path);
  } else if (k == QLatin1String("hex")) {
    Line(g, x, y, 3, 7, 19, 7);
    Line(g, x, y, 2, 13, 18, 13);
    Line(g, x, y, 8, 3, 5, 17);
    Line(g, x, y, 15, 3, 12, 17);
  } else if (k == QLatin1String("plist")) {
    // The bullets are filled with the pen's colour but have no outline. Saving and restoring
    // around each one gives the stroke after it the round-capped pen back.
    const QColor color = g.pen().color();
    for (int offset : {4, 10, 16}) {
      g.save();
      g.setPen(Qt::NoPen);
      g.setBrush(color);
      g.drawEllipse(QRectF(x + 1, y + offset, 3, 3));
      g.restore();
      Line(g, x, y, 7, offset + 1, 20, offset + 1);
    }
  } else if (k == QLatin1String("text")) {
    g.drawRoundedRect(QRectF(x + 3, y + 1, 15, 19), 2, 2);
    Line(g, x, y, 6, 6, 15, 6);
    Line(g, x, y, 6, 10, 15, 10);
    Line(g, x, y, 6, 14, 12, 14);
  }
}

}  // namespace WelcomeArtwork
