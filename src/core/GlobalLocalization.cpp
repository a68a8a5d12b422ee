#include "core/GlobalLocalization.h"

namespace GlobalLocalization {

QString LocalizeBRV(const QString& text, const QStringList& values) {
  QString result = text;
  for (qsizetype n = 0; n < values.size(); ++n) {
    result.replace(u'^' + QString::number(n), values.at(n));
  }
  return result;
}

}  // namespace GlobalLocalization
