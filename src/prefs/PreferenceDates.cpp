#include "prefs/PreferenceDates.h"

#include <cmath>

#include "core/ExtensionDate.h"
#include "core/NilObjectException.h"

namespace PreferenceDates {

QString TimeStamp(const QDateTime& date) {
  if (!date.isValid()) throw NilObjectException(QStringLiteral("A date is required."));
  const QDate day = date.date();
  const QTime time = date.time();
  QString text = QStringLiteral("%1-%2-%3T%4:%5:%6")
                     .arg(day.year(), 4, 10, QLatin1Char('0'))
                     .arg(day.month(), 2, 10, QLatin1Char('0'))
                     .arg(day.day(), 2, 10, QLatin1Char('0'))
                     .arg(time.hour(), 2, 10, QLatin1Char('0'))
                     .arg(time.minute(), 2, 10, QLatin1Char('0'))
                     .arg(time.second(), 2, 10, QLatin1Char('0'));
  const int offset = date.offsetFromUtc();
  if (offset == 0) return text + QLatin1Char('Z');
  const int minutes = std::abs(offset) / 60;
  return text + (offset > 0 ? QLatin1Char('+') : QLatin1Char('-')) +
         QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QDateTime ParseTimeStamp(const QString& text) {
  return ExtensionDate::ParseTimeStampBRV(text, ExtensionDate::TimeStampGrammar::Preference);
}

QDateTime FromLegacySeconds(double legacySeconds) {
  return ExtensionDate::NewDateTimeFromLegacyDateTotalSeconds(legacySeconds);
}

}  // namespace PreferenceDates
