#include "core/ExtensionDate.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

#include "core/NilObjectException.h"
#include "core/NumericText.h"

namespace {

void RequireDate(const QDateTime& date, const char* operation) {
  if (!date.isValid()) {
    throw NilObjectException(QStringLiteral("%1 needs a date.").arg(QLatin1String(operation)));
  }
}

QString TwoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

int CurrentOffsetNow() { return QDateTime::currentDateTime().offsetFromUtc(); }

// A wall-clock reading at a fixed offset; invalid when the components or the offset are refused.
QDateTime BuildFixed(int year, int month, int day, int hour, int minute, int second, int msec,
                     int offsetSeconds) {
  if (year < 1) return {};
  const QDate date(year, month, day);
  if (!date.isValid()) return {};
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return {};
  if (std::abs(offsetSeconds) > ExtensionDate::kMaximumOffsetSeconds) return {};
  return QDateTime(date, QTime(hour, minute, second, msec), Qt::OffsetFromUTC, offsetSeconds);
}

// The plain date texts of older stores: YYYY-MM-DD, optionally with hh:mm or hh:mm:ss.
QDateTime ParsePlainLocal(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral(
      R"(^(\d{4})-(\d{1,2})-(\d{1,2})(?:[ ]+(\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3})\d*)?)?)?$)"));
  const auto match = pattern.match(text.trimmed());
  if (!match.hasMatch()) return {};
  const QDate date(match.captured(1).toInt(), match.captured(2).toInt(),
                   match.captured(3).toInt());
  if (!date.isValid() || date.year() < 1) return {};
  QTime time(0, 0);
  if (match.hasCaptured(4)) {
    QString msec = match.captured(7);
    while (!msec.isEmpty() && msec.size() < 3) msec.append(u'0');
    time = QTime(match.captured(4).toInt(), match.captured(5).toInt(),
                 match.hasCaptured(6) ? match.captured(6).toInt() : 0,
                 msec.isEmpty() ? 0 : msec.toInt());
    if (!time.isValid()) return {};
  }
  return QDateTime(date, time, Qt::LocalTime);
}

// Offset of a zone part ("Z", "+hh", "+hhmm", "+h:m", "+Zone/Name"); false when refused.
bool ZoneOffset(const QString& zone, double& offset) {
  offset = 0;
  if (zone.isEmpty() || zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0) return true;
  const QChar sign = zone.at(0);
  if (sign != u'+' && sign != u'-') return false;
  const double direction = sign == u'-' ? -1.0 : 1.0;
  const QString rest = zone.mid(1);
  if (rest.contains(u':')) {
    const QStringList fields = rest.split(u':');
    if (fields.size() != 2) return false;
    offset = direction * (NumericText::Val(fields.at(0)) * 3600.0 +
                          NumericText::Val(fields.at(1)) * 60.0);
    return true;
  }
  if (NumericText::IsNumeric(rest)) {
    if (rest.size() == 2) {
      offset = direction * NumericText::Val(rest) * 3600.0;
    } else if (rest.size() == 4) {
      offset = direction * (NumericText::Val(rest.left(2)) * 3600.0 +
                            NumericText::Val(rest.mid(2)) * 60.0);
    } else {
      return false;
    }
    return true;
  }
  // A zone name: its offset now, whatever the sign. A lone sign names the system's zone.
  if (rest.isEmpty()) {
    offset = CurrentOffsetNow();
    return true;
  }
  const QTimeZone named(rest.toUtf8());
  offset = named.isValid() ? named.offsetFromUtc(QDateTime::currentDateTimeUtc()) : 0;
  return true;
}

// Medium date: the locale's long date without the weekday and with abbreviated month names.
QString MediumDateFormat(const QLocale& locale) {
  QString format = locale.dateFormat(QLocale::LongFormat);
  static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
  format.remove(weekday);
  format.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
  return format.trimmed();
}

QString MediumTimeFormat(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::LongFormat);
  static const QRegularExpression zone(QStringLiteral("\\s*t+\\s*"));
  format.replace(zone, QStringLiteral(" "));
  return format.trimmed();
}

QDateTime ParsePreferenceTimeStamp(const QString& text) {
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

}  // namespace

namespace ExtensionDate {

QString ISO8601TimeStampBRV(const QDateTime& date) {
  RequireDate(date, "ISO8601TimeStampBRV");
  const QDate day = date.date();
  const QTime time = date.time();
  const int year = day.year();
  QString text = year < 0 ? QStringLiteral("-%1").arg(-year, 4, 10, QLatin1Char('0'))
                          : QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
  text += u'-' + TwoDigits(day.month()) + u'-' + TwoDigits(day.day()) + u'T' +
          TwoDigits(time.hour()) + u':' + TwoDigits(time.minute()) + u':' +
          TwoDigits(time.second());
  const int offset = date.offsetFromUtc();
  if (offset == 0) return text + u'Z';
  text += offset > 0 ? u'+' : u'-';
  const int minutes = std::abs(offset) / 60;
  return text + TwoDigits(minutes / 60) + u':' + TwoDigits(minutes % 60);
}

QDateTime ParseTimeStampBRV(const QString& text, TimeStampGrammar grammar) {
  if (grammar == TimeStampGrammar::Preference) return ParsePreferenceTimeStamp(text);
  if (text.isEmpty()) return {};
  if (NumericText::IsNumeric(text)) {
    return NewDateTimeFromLegacyDateTotalSeconds(NumericText::Val(text));
  }
  const bool hasT = text.contains(u'T', Qt::CaseInsensitive);
  if (!hasT && text.size() >= 4 && IsDigit(text[0]) && IsDigit(text[1]) && IsDigit(text[2]) &&
      IsDigit(text[3])) {
    return ParsePlainLocal(text);
  }

  enum State { Year, Month, Day, Hour, Minute, Second, Zone };
  QString fields[7];
  int state = Year;
  for (const QChar c : text) {
    if (state == Zone) {
      fields[Zone].append(c);
      continue;
    }
    const bool digit = IsDigit(c);
    switch (state) {
      case Year:
      case Month:
        if (c == u'-') {
          ++state;
          continue;
        }
        break;
      case Day:
        if (c == u'T' || c == u't') {
          ++state;
          continue;
        }
        break;
      case Hour:
      case Minute:
        if (c == u':') {
          ++state;
          continue;
        }
        break;
      case Second:
        if (c == u'Z' || c == u'z' || c == u'+' || c == u'-') {
          state = Zone;
          fields[Zone].append(c);
          continue;
        }
        if (c == u'.') {
          fields[Second].append(c);
          continue;
        }
        break;
    }
    if (!digit) return {};
    fields[state].append(c);
  }

  if (fields[Year].isEmpty()) fields[Year] = QStringLiteral("0001");
  if (fields[Month].isEmpty()) fields[Month] = QStringLiteral("01");
  if (fields[Day].isEmpty()) fields[Day] = QStringLiteral("01");
  if (fields[Year].size() != 4 || fields[Month].size() != 2 || fields[Day].size() != 2 ||
      fields[Hour].size() != 2 || fields[Minute].size() != 2) {
    return {};
  }

  // Fraction digits are cut, never rounded; the date type keeps milliseconds.
  QString seconds = fields[Second];
  int msec = 0;
  const qsizetype point = seconds.indexOf(u'.');
  if (point >= 0) {
    const qsizetype next = seconds.indexOf(u'.', point + 1);
    QString fraction = seconds.mid(point + 1, next < 0 ? -1 : next - point - 1).left(3);
    while (fraction.size() < 3) fraction.append(u'0');
    msec = fraction.toInt();
    seconds = seconds.left(point);
  }

  double offset = 0;
  if (!ZoneOffset(fields[Zone], offset)) return {};
  if (!std::isfinite(offset)) return {};
  return BuildFixed(fields[Year].toInt(), fields[Month].toInt(), fields[Day].toInt(),
                    fields[Hour].toInt(), fields[Minute].toInt(),
                    seconds.isEmpty() ? 0 : int(std::min(NumericText::Val(seconds), 1e6)), msec,
                    int(std::trunc(std::clamp(offset, -1e9, 1e9))));
}

QString NiceDateBRV(const QDateTime& date, bool shortTime, bool withTime) {
  RequireDate(date, "NiceDateBRV");
  const QLocale locale;
  QString text = locale.toString(date.date(), MediumDateFormat(locale));
  if (!withTime) return text;
  QString timeFormat = MediumTimeFormat(locale);
  if (shortTime) {
    // Some locales' short form still carries seconds; the short time is hours and minutes.
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    timeFormat = locale.timeFormat(QLocale::ShortFormat).remove(seconds);
  }
  return text + u' ' + locale.toString(date.time(), timeFormat);
}

QDateTime CopyWithNewGMTOffset(const QDateTime& date, double offsetSeconds) {
  RequireDate(date, "CopyWithNewGMTOffset");
  if (!std::isfinite(offsetSeconds)) return {};
  const double offset = std::trunc(offsetSeconds);
  if (std::abs(offset) > kMaximumOffsetSeconds) return {};
  return QDateTime(date.date(), date.time(), Qt::OffsetFromUTC, int(offset));
}

QDateTime NewDateTimeFromLegacyDateTotalSeconds(double legacySeconds) {
  const double since1970 = legacySeconds - double(kLegacyEpochOffsetSeconds) - CurrentOffsetNow();
  const double msecs = std::floor(since1970 * 1000.0);
  // QDateTime holds about ±292 million years; refuse what it cannot.
  if (!std::isfinite(msecs) || std::abs(msecs) > 8.0e18) return {};
  return QDateTime::fromMSecsSinceEpoch(qint64(msecs), Qt::LocalTime);
}

}  // namespace ExtensionDate
