#pragma once

#include <QLatin1Char>
#include <QString>

// The text that proves an item stands where it was looked at: its path in hex, so no character
// of a name can be read as the separator, then the object's identity. A map key and a check
// within one run, never a save's baseline.
inline QString ItemIdentityText(const QString& path, const QString& identity) {
  return QString::fromLatin1(path.toUtf8().toHex().toUpper()) + QLatin1Char(':') + identity;
}
