#pragma once

#include <QByteArray>
#include <QString>

#include "core/plist/PlistObject.h"
#include "core/plist/PlistXMLDialect.h"

// The two file forms of a property list. Readers take outside bytes: every failure (malformed,
// hostile or outside the value model) gives a null reference; writers refuse what the form
// cannot hold and then give false.
namespace PlistCodec {

// Deepest nesting of collections accepted on reading and writing.
inline constexpr int kMaximumDepth = 512;

// Values and element slots built on reading a binary file beyond one per byte of it:
// references may repeat a collection, which is built again at every reference, and a chain of
// arrays that each name the next twice would otherwise double at every step.
inline constexpr qint64 kExtraValueBudget = 1 << 20;

inline constexpr char kBinaryMagic[] = "bplist00";

// failure, when given, says TooDeep when the nesting limit alone refused the bytes,
// Malformed for every other refusal.
PlistRef ReadBinary(const QByteArray& bytes, ReadFailure* failure);
PlistRef ReadXML(const QByteArray& bytes, Dialect dialect, XMLReading* reading);

// Refuses what ReadBinary would refuse: nesting past kMaximumDepth, a collection that holds
// itself, and collections shared so often that reading them back, each built again at every
// reference, would pass the reader's budget of the file's size and kExtraValueBudget.
bool WriteBinary(const PlistRef& root, QByteArray& out);
bool WriteXML(const PlistRef& root, QByteArray& out, Dialect dialect);

// Standard: shortest text that reads back as the same double ("0.1", "1e+300", "-0", "nan",
// "inf"). Preferences: 17 significant digits, "+infinity" and "-infinity".
QString RealText(double value, Dialect dialect = Dialect::Standard);

// A double read with "." as the decimal separator whatever the locale; ok only when the whole
// text (NUL-terminated, `length` bytes) was read. Overflow gives an infinity, underflow zero.
double CLocaleDouble(const char* text, size_t length, bool& ok);

// Calendar of absolute times (seconds since 2001-01-01 UTC), proleptic Gregorian.
struct CalendarFields {
  qint64 year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
bool FieldsFromAbsoluteTime(double absoluteTime, CalendarFields& fields);
double AbsoluteTimeFromFields(const CalendarFields& fields);

// An instant as Unix milliseconds and back. Exact for every millisecond within some 270,000
// years of 2001; farther out the nearest millisecond.
qint64 UnixMillisecondsFromAbsoluteTime(double absoluteTime);
double AbsoluteTimeFromUnixMilliseconds(qint64 milliseconds);

}  // namespace PlistCodec
