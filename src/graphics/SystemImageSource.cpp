/*
 * Keeps the one image source in use: Shared makes the desktop's when none is installed, and
 * SetShared swaps it and raises the generation, by which caches tell old images from current ones.
 */
#include "graphics/SystemImageSource.h"

#include "graphics/DesktopSystemImageSource.h"

namespace {

std::shared_ptr<SystemImageSource>& Installed() {
  static std::shared_ptr<SystemImageSource> installed;
  return installed;
}

quint64 gGeneration = 0;

}  // namespace

SystemImageSource& SystemImageSource::Shared() {
  if (!Installed()) Installed() = std::make_shared<DesktopSystemImageSource>();
  return *Installed();
}

void SystemImageSource::SetShared(std::shared_ptr<SystemImageSource> source) {
  // A reference taken from Shared earlier may dangle after this, so fetch it anew for each use.
  Installed() = std::move(source);
  ++gGeneration;
}

quint64 SystemImageSource::SharedGeneration() { return gGeneration; }
