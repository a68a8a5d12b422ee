#pragma once

#include <QDateTime>
#include <QString>

// The date texts of date preferences: ISO 8601 timestamps "YYYY-MM-DDThh:mm:ss" + "Z" or
// ±hh:mm, and legacy seconds since 1904-01-01 local time.
namespace PreferenceDates {

// Raises NilObjectException for an invalid date.
QString TimeStamp(const QDateTime& date);
// An invalid QDateTime for text that is not a timestamp.
QDateTime ParseTimeStamp(const QString& text);
QDateTime FromLegacySeconds(double legacySeconds);

}  // namespace PreferenceDates
