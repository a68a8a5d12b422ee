#pragma once

#include <QString>

#include <memory>

#include "graphics/NativeImage.h"
#include "graphics/Picture.h"

// The desktop's own symbol and named images. The builders above it keep their algorithm and
// ask here for what the system offers; tests put a fake in its place.
// Failures are raised as RuntimeException and handled by the callers.
class SystemImageSource {
 public:
  virtual ~SystemImageSource() = default;

  // The symbol image of that name with the description, at the system's default size; none
  // when the system has no such symbol.
  virtual NativeImagePtr SymbolImage(const QString& symbolName, const QString& accessibilityDescription) = 0;
  // Whether symbols can be drawn at a chosen point size and weight.
  virtual bool OffersSymbolConfigurations() const = 0;
  // The symbol drawn at the point size in regular weight; none when it cannot be made.
  virtual NativeImagePtr ConfiguredSymbol(const NativeImagePtr& image, const QString& symbolName, double pointSize) = 0;
  // A named system image ("NSCaution" is the alert caution image) as a picture of side × side
  // pixels with alpha; none when the system has none.
  virtual PicturePtr NamedImage(const QString& imageName, int side) = 0;

  // The source in use: the desktop's, unless one was set.
  static SystemImageSource& Shared();
  // Replaces the source in use; null restores the desktop's.
  static void SetShared(std::shared_ptr<SystemImageSource> source);
  // Counts the sources installed, so that what was made from an earlier one is not taken for
  // the current one's.
  static quint64 SharedGeneration();
};
