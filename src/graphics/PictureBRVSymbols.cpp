// The system-symbol builders of PictureBRV.
#include <QDebug>
#include <QHash>
#include <QSet>

#include <algorithm>

#include "core/RuntimeException.h"
#include "graphics/PictureBRV.h"
#include "graphics/SystemImageSource.h"

namespace {

// Symbols served from the application's own glyphs at 16 and 18 points.
const QSet<QString>& OwnGlyphSymbols() {
  // Names are matched exactly, including case. An entry here takes effect only if SharedGlyph also
  // knows the name; otherwise the system's symbol is used.
  static const QSet<QString> names{
      QStringLiteral("plus"),          QStringLiteral("minus"),           QStringLiteral("gearshape"),
      QStringLiteral("pencil"),        QStringLiteral("trash"),           QStringLiteral("doc.on.doc"),
      QStringLiteral("checkmark.square"), QStringLiteral("square"),       QStringLiteral("info.circle"),
      QStringLiteral("display.resize"), QStringLiteral("magnifyingglass"), QStringLiteral("checkmark"),
      QStringLiteral("xmark"),         QStringLiteral("square.and.arrow.up"),
  };
  return names;
}

// When this many images are held, the next new one empties the map first. Images still in use live
// on through their callers' pointers.
constexpr qsizetype kMadeSymbolLimit = 256;

// These notes go to the system log only, never to the application's debug log.
void SystemLog(const QString& line) { qWarning().noquote() << line; }

}  // namespace

NativeImagePtr PictureBRV::NativeSymbol(const QString& symbolName, const QString& accessibilityDescription,
                                        double pointSize, const QString& fallbackSymbolName) {
  if (symbolName.isEmpty()) return nullptr;
  // Sizes below one point are raised to 1, so 0 and 0.5 share one image, and the scaling in
  // MakeNativeSymbol always has a positive target.
  const double p = std::max(1.0, pointSize);
  // One image for each symbol asked for: every window's toolbar and segments show the same
  // ones, and an image made anew for each window gave Qt's pixmap cache new pixmaps that it kept
  // after the window closed, until it was full.
  static QHash<QString, NativeImagePtr> made;
  // The line breaks keep neighbouring fields from running together: "plus" described as "Add" at
  // 16 points without a fallback, in generation 0, gives the fields plus, Add, 16, an empty one
  // and 0. The generation makes images from a replaced source unreachable; they stay in the map
  // until it is next emptied.
  const QString key = symbolName + QLatin1Char('\n') + accessibilityDescription + QLatin1Char('\n') + QString::number(p) +
                      QLatin1Char('\n') + fallbackSymbolName + QLatin1Char('\n') +
                      QString::number(SystemImageSource::SharedGeneration());
  if (const auto found = made.constFind(key); found != made.constEnd()) return found.value();
  bool complete = true;
  NativeImagePtr image = MakeNativeSymbol(symbolName, accessibilityDescription, p, fallbackSymbolName, complete);
  // An image whose configuration failed is asked for again next time.
  if (image && complete) {
    if (made.size() >= kMadeSymbolLimit) made.clear();
    made.insert(key, image);
  }
  return image;
}

// Tries the application's own glyph, then the system symbol, then the fallback symbol, and answers
// null when none can be had. A RuntimeException does not leave this method: it is logged, and
// either the plain image or null is answered. The caller sets complete to true beforehand; it is
// only ever lowered here.
NativeImagePtr PictureBRV::MakeNativeSymbol(const QString& symbolName, const QString& accessibilityDescription,
                                            double p, const QString& fallbackSymbolName, bool& complete) {
  try {
    // The comparison is exact, so 16.5 points goes to the system, and the cast to int below loses
    // nothing.
    if ((p == 16 || p == 18) && OwnGlyphSymbols().contains(symbolName)) {
      // A null from SharedGlyph passes through NativeTemplate as null, and the search goes on with
      // the system symbol.
      if (NativeImagePtr own = NativeTemplate(SharedGlyph(symbolName, static_cast<int>(p)), p, accessibilityDescription))
        return own;
    }
    SystemImageSource& source = SystemImageSource::Shared();
    NativeImagePtr image = source.SymbolImage(symbolName, accessibilityDescription);
    if (!image && !fallbackSymbolName.isEmpty()) image = source.SymbolImage(fallbackSymbolName, accessibilityDescription);
    if (!image) return nullptr;

    // This inner block keeps a failed configuration from costing the whole symbol: the
    // unconfigured image is still sized and answered, but NativeSymbol does not keep it.
    try {
      if (source.OffersSymbolConfigurations()) {
        // A null without an exception also leaves the plain image in place, but counts as
        // complete, so that image is kept for later calls.
        if (NativeImagePtr configured = source.ConfiguredSymbol(image, symbolName, p)) image = configured;
      }
    } catch (const RuntimeException& error) {
      complete = false;
      SystemLog(QStringLiteral("Symbol configuration for ") + symbolName + QStringLiteral(": ") + error.Message());
    }

    const double w = image->Size().width();
    const double h = image->Size().height();
    // The longer side becomes p and the proportions stay: an image of 20 × 10 at 16 points becomes
    // 16 × 8. An image that reports no size would divide by zero, so it is given a p × p square
    // instead.
    if (w > 0 && h > 0) {
      const double m = std::max(w, h);
      image->SetSize(QSizeF(w * p / m, h * p / m));
    } else {
      image->SetSize(QSizeF(p, p));
    }
    image->SetTemplate(true);
    return image;
  } catch (const RuntimeException& error) {
    SystemLog(QStringLiteral("Symbol ") + symbolName + QStringLiteral(": ") + error.Message());
    return nullptr;
  }
}

NativeImagePtr PictureBRV::NativeTemplate(const PicturePtr& picture, double pointSize,
                                          const QString& accessibilityDescription) {
  // Null is accepted, so the result of SharedGlyph can be handed over unchecked.
  if (!picture || pointSize < 1) return nullptr;
  PicturePtr source = picture;
  if (picture->IsMultiRepresentation()) {
    if (picture->RepresentationCount() == 0) return nullptr;
    // Pictures from SharedGlyph and TintedTemplate are built in rising scale, so the last bitmap
    // is the sharpest: a 16-point glyph gives its 48 × 48 pixels, shown at 16 points.
    source = picture->Representation(picture->RepresentationCount() - 1);
  }
  const QImage bitmap = source->ToImage();
  if (bitmap.isNull()) return nullptr;
  return std::make_shared<NativeImage>(bitmap, QSizeF(pointSize, pointSize), accessibilityDescription, true);
}

QString PictureBRV::MenuSymbolFallback(const QString& symbolName) {
  static const QHash<QString, QString> replacements{
      {QStringLiteral("star.slash"), QStringLiteral("star")},
      {QStringLiteral("person.crop.circle.badge.plus"), QStringLiteral("person.crop.circle")},
      {QStringLiteral("rectangle.and.arrow.up.right.and.arrow.down.left"), QStringLiteral("rectangle")},
      {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("rectangle")},
      {QStringLiteral("laptopcomputer"), QStringLiteral("display")},
      {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("arrow.clockwise")},
      {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("arrow.clockwise")},
      {QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("bubble.left")},
  };
  // The name is lowered before the lookup, so new keys in the table must be written in lower case.
  // An unlisted name gives an empty string, which NativeSymbol takes as no fallback.
  return replacements.value(symbolName.toLower());
}
