#pragma once

#include "graphics/SystemImageSource.h"

// Symbols on a Linux desktop, which has no symbol images of its own: a symbol is the
// application's glyph of that name, else the freedesktop theme icon that shows the same thing,
// else none. Named images map to theme icons ("NSCaution" is "dialog-warning").
class DesktopSystemImageSource : public SystemImageSource {
 public:
  NativeImagePtr SymbolImage(const QString& symbolName, const QString& accessibilityDescription) override;
  bool OffersSymbolConfigurations() const override { return true; }
  NativeImagePtr ConfiguredSymbol(const NativeImagePtr& image, const QString& symbolName, double pointSize) override;
  PicturePtr NamedImage(const QString& imageName, int side) override;

  // Theme icon names tried for a symbol name, best first; empty when none is known.
  static QStringList ThemeNamesFor(const QString& symbolName);

 private:
  NativeImagePtr Render(const QString& symbolName, const QString& description, double pointSize);
};
