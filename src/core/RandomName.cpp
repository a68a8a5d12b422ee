#include "core/RandomName.h"

#include <QRandomGenerator>

namespace RandomName {

QString Part(int length, Letters letters) {
  static const char kLower[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static const char kMixed[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const char* table = letters == Letters::LowerAndDigits ? kLower : kMixed;
  const int size = letters == Letters::LowerAndDigits ? int(sizeof kLower - 1) : int(sizeof kMixed - 1);
  QString part;
  part.reserve(qMax(0, length));
  for (int i = 0; i < length; ++i) part.append(QLatin1Char(table[QRandomGenerator::system()->bounded(size)]));
  return part;
}

}  // namespace RandomName
