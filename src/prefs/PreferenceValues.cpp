#include "prefs/PreferenceValues.h"

#include <QDateTime>

#include <limits>

#include "core/NumericText.h"
#include "core/UniversalExtension.h"
#include "prefs/PreferenceDates.h"

namespace PreferenceValues {

QString ToText(const QVariant& value) {
  const int id = value.metaType().id();
  if (!value.isValid()) return QString();
  if (id == QMetaType::QString) return value.toString();
  if (id == QMetaType::Bool) return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  if (id == QMetaType::Double || id == QMetaType::Float) return QString::number(value.toDouble(), 'g', 15);
  if (UniversalExtension::IsNumberVariant(value)) return QString::number(value.toLongLong());
  if (id == QMetaType::QDateTime) {
    const QDateTime date = value.toDateTime();
    return date.isValid() ? PreferenceDates::TimeStamp(date) : QString();
  }
  if (id == QMetaType::QByteArray) return QString::fromUtf8(value.toByteArray());
  if (value.canConvert<QString>()) return value.toString();
  return QString();
}

bool ToBool(const QVariant& value) {
  const int id = value.metaType().id();
  if (id == QMetaType::Bool) return value.toBool();
  if (UniversalExtension::IsNumberVariant(value)) return value.toDouble() != 0;
  if (id == QMetaType::QString || id == QMetaType::QByteArray) {
    const QString text = ToText(value).trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    return IsNumeric(text) && ToDouble(text) != 0;
  }
  return false;
}

bool IsNumeric(const QVariant& value) {
  const int id = value.metaType().id();
  if (UniversalExtension::IsNumberVariant(value)) return true;
  if (id != QMetaType::QString) return false;
  return NumericText::IsNumeric(value.toString());
}

double ToDouble(const QVariant& value) {
  const int id = value.metaType().id();
  if (UniversalExtension::IsNumberVariant(value)) return value.toDouble();
  if (id == QMetaType::Bool) return value.toBool() ? 1 : 0;
  if (id == QMetaType::QString) {
    return NumericText::Val(value.toString(), false);
  }
  return 0;
}

qint64 ToInteger(const QVariant& value) {
  if (UniversalExtension::IsIntegerVariant(value)) return value.toLongLong();
  const double d = ToDouble(value);
  if (!(d == d)) return 0;
  if (d >= 9.2233720368547758e18) return std::numeric_limits<qint64>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<qint64>::min();
  return qint64(d);
}

}  // namespace PreferenceValues
