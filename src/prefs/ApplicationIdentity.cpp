/*
 * Holds the application's identity texts and the recent-files loader in function-local statics,
 * which the setters replace through the returned references. Nothing here takes a lock, so setting
 * and reading must not overlap between threads.
 */
#include "prefs/ApplicationIdentity.h"

#include <QCoreApplication>

namespace {

QString& Identifier() {
  static QString identifier = QStringLiteral(NORVALK_BUNDLE_IDENTIFIER);
  return identifier;
}

QString& CopyrightText() {
  static QString text;
  return text;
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

QString Copyright() {
  // Empty text stands for "not set", so SetCopyright with an empty string brings the built-in
  // notice back.
  if (!CopyrightText().isEmpty()) return CopyrightText();
  // The year of this release's publication goes after the sign; the version has its own line.
  return QStringLiteral("\u00A9 2026 Brevant Software, Inc. All rights reserved.");
}

void SetCopyright(const QString& text) { CopyrightText() = text; }

void SetRecentFilesLoader(std::function<void()> loader) { RecentFilesLoader() = std::move(loader); }

void LoadRecentFiles() {
  // Without a loader this does nothing; calling an empty std::function would throw.
  if (RecentFilesLoader()) RecentFilesLoader()();
}

}  // namespace ApplicationIdentity
