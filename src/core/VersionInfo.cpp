/*
 * Compares dotted version texts, reports the running system's version and the application's name,
 * and holds one process-wide debug flag. Version texts go through ThreeParts first, so both sides
 * of a comparison have three integers.
 */
#include "core/VersionInfo.h"

#include <QCoreApplication>
#include <QList>
#include <QSysInfo>

#include <atomic>

#include "core/UniversalExtension.h"

namespace {

// Reads false until SetLaunchDebugMode has stored a value.
std::atomic<bool> gLaunchDebugMode{false};

QList<qint64> ThreeParts(const QString& version) {
  QList<qint64> parts = UniversalExtension::SplitIntegerArrayBRV(version, QStringLiteral("."));
  while (parts.size() < 3) parts.append(0);
  parts.resize(3);
  return parts;
}

}  // namespace

namespace GlobalMethods {

int CompareVersions(const QString& a, const QString& b) {
  const QList<qint64> left = ThreeParts(a);
  const QList<qint64> right = ThreeParts(b);
  // The first differing part decides, compared as a number: 10.10 is newer than 10.9.
  for (int i = 0; i < 3; ++i) {
    if (left.at(i) > right.at(i)) return 1;
    if (left.at(i) < right.at(i)) return -1;
  }
  return 0;
}

bool IsAtLeastOSVersion(const QString& version) {
  return CompareVersions(version, GetSystemVersion(true)) != 1;
}

QString GetSystemVersion(bool numbersOnly) {
  const QList<qint64> parts = ThreeParts(QSysInfo::productVersion());
  const QString text = QStringLiteral("%1.%2.%3").arg(parts.at(0)).arg(parts.at(1)).arg(parts.at(2));
  if (numbersOnly) return text;
  return QSysInfo::productType() + u' ' + text;
}

QString GetBundleName() {
  const QString name = QCoreApplication::applicationName();
  if (name.isEmpty()) return QStringLiteral(NORVALK_APP_NAME);
  // The text of the name as a property-list string shows it.
  return UniversalExtension::EnsureUTF8EncodingBRV(name);
}

bool DebuggingEnabledBRV() { return gLaunchDebugMode.load(); }

void SetLaunchDebugMode(bool enabled) { gLaunchDebugMode.store(enabled); }

}  // namespace GlobalMethods
