#include "prefs/PreferenceDates.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

#include "core/NilObjectException.h"

namespace {
constexpr qint64 kLegacyEpochOffsetSeconds = 2082844800;
}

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
  static const QRegularExpression form(QStringLiteral(
      "^(\\d{4})-(\\d{2})-(\\d{2})[Tt](\\d{2}):(\\d{2})(?::(\\d+)(?:\\.(\\d*))?)?"
      "(?:([Zz])|([+-])(\\d{2}):?(\\d{2})?)?$"));
  const auto match = form.match(text);
  if (!match.hasMatch()) return {};
  const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
  const QString fraction = match.captured(7);
  const int ms = fraction.isEmpty() ? 0 : int(QStringLiteral("0.%1").arg(fraction).toDouble() * 1000);
  const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), ms);
  if (!day.isValid() || !time.isValid()) return {};
  int offset = 0;
  if (!match.captured(9).isEmpty()) {
    offset = match.captured(10).toInt() * 3600 + match.captured(11).toInt() * 60;
    if (match.captured(9) == QLatin1String("-")) offset = -offset;
  }
  return QDateTime(day, time, QTimeZone(offset));
}

QDateTime FromLegacySeconds(double legacySeconds) {
  const int presentOffset = QDateTime::currentDateTime().offsetFromUtc();
  const double unix = legacySeconds - double(kLegacyEpochOffsetSeconds) - presentOffset;
  return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(unix * 1000.0)));
}

}  // namespace PreferenceDates
