#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// The application's own monochrome glyph artwork: each glyph has a name, the system-symbol
// names that show the same thing, an artwork file in the resources and an image name.
namespace GlyphSet {

// Every glyph name, in table order.
QStringList GlyphNames();

// The glyph that answers to a glyph name or an accepted system-symbol name, letter case
// ignored; empty when none does.
QString GlyphFor(const QString& name);

// The system-symbol names the glyph also answers to.
QStringList SymbolNamesOf(const QString& glyphName);

// The glyph's image name: "brvGlyph" and the name in upper camel case ("brvGlyphCheckboxOff").
QString ImageNameOf(const QString& glyphName);

// The resource path of the glyph's artwork.
QString ArtworkPathOf(const QString& glyphName);

// Whether the artwork of the glyph is loaded or can be loaded now. The artwork is kept from
// its first successful load to the end of the process; a failed load is tried again next time.
bool HasArtwork(const QString& glyphName);

// Draws the glyph's artwork stretched over the rectangle; false when it cannot be had.
bool DrawArtwork(const QString& glyphName, QPainter& painter, const QRectF& rect);

}  // namespace GlyphSet
