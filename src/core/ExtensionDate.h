#pragma once

#include <QDateTime>
#include <QString>

// Conversions between date-times and the text forms dates are stored in. A DateTime is a
// QDateTime (instant plus the zone it is read in); an invalid QDateTime stands for "no date".
namespace ExtensionDate {

// The stored text of a date: YYYY-MM-DDThh:mm:ss then "Z" (offset exactly 0) or ±hh:mm, read in
// the date's own zone. Raises NilObjectException for an invalid date.
QString ISO8601TimeStampBRV(const QDateTime& date);

// The grammars a timestamp is read with. Typed: what a user may type or a document hold (a
// timestamp, legacy seconds or a plain "YYYY-MM-DD[ hh:mm[:ss]]" local date). Preference: the
// date preferences' stored form only, "YYYY-MM-DDThh:mm[:ss[.f]]" then "Z", ±hh[[:]mm] or
// nothing (UTC).
enum class TimeStampGrammar { Typed, Preference };

// Reads a timestamp text in the grammar. Returns an invalid QDateTime when the text cannot be
// read; never raises for bad text.
QDateTime ParseTimeStampBRV(const QString& text, TimeStampGrammar grammar = TimeStampGrammar::Typed);

// Localized display text: medium date, then (withTime) the short time (shortTime) or the time
// with seconds. Raises NilObjectException for an invalid date.
QString NiceDateBRV(const QDateTime& date, bool shortTime, bool withTime);

// Same wall-clock reading in a fixed zone of `offsetSeconds` (truncated toward zero); the
// instant moves. Raises NilObjectException for an invalid date.
QDateTime CopyWithNewGMTOffset(const QDateTime& date, double offsetSeconds);

// Legacy seconds since 1904-01-01 00:00:00 local wall-clock time, as a local date.
QDateTime NewDateTimeFromLegacyDateTotalSeconds(double legacySeconds);

// Seconds between the legacy origin and 1970-01-01 00:00:00.
inline constexpr qint64 kLegacyEpochOffsetSeconds = 2082844800;

// Widest fixed offset a zone may carry.
inline constexpr int kMaximumOffsetSeconds = 18 * 3600;

}  // namespace ExtensionDate
