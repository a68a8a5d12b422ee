#include "prefs/ApplicationIdentity.h"

#include <QCoreApplication>

namespace {

QString& Identifier() {
  static QString identifier = QStringLiteral(NORVALK_BUNDLE_IDENTIFIER);
  return identifier;
}

std::function<void()>& RecentFilesLoader() {
  static std::function<void()> loader;
  return loader;
}

}  // namespace

namespace ApplicationIdentity {

QString BundleIdentifier() { return Identifier(); }
void SetBundleIdentifier(const QString& identifier) { Identifier() = identifier; }

QString Version() { return QCoreApplication::applicationVersion(); }

void SetRecentFilesLoader(std::function<void()> loader) { RecentFilesLoader() = std::move(loader); }

void LoadRecentFiles() {
  if (RecentFilesLoader()) RecentFilesLoader()();
}

}  // namespace ApplicationIdentity
