#include "core/GlobalLocalization.h"

#include <QCoreApplication>

namespace GlobalLocalization {

QString LocalizeBRV(const QString& text, const QStringList& values) {
  QString result = text;
  for (qsizetype n = 0; n < values.size(); ++n) {
    result.replace(u'^' + QString::number(n), values.at(n));
  }
  return result;
}

QString LocalizedConstant(const char* key, const QString& english, const QString& language) {
  // Only the installed translators know other languages; an explicit one without a translator
  // of its own falls back to English like a missing key.
  Q_UNUSED(language);
  const QString found = QCoreApplication::translate("GlobalLocalization", key);
  if (found.isEmpty() || found == QString::fromUtf8(key)) return english;
  return found;
}

}  // namespace GlobalLocalization
