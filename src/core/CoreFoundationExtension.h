#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include "core/PropertyListValue.h"

// Conversions between property-list values and the program's own values. Dates convert by
// instant: absolute time = Unix time − 978,307,200 s, whatever zone the DateTime is read in.
namespace CoreFoundationExtension {

inline constexpr qint64 kEpoch2001FromUnix = 978307200;

// The instant, whole seconds (cut toward the past), in the system's zone; invalid for a value
// that is not a date or that no calendar date can hold.
QDateTime ToRBDateBRV(const PropertyListValue& date);

// The display text of a value; `text` is not used. For kinds without a text, `alert` shows a
// message box and `bracket` returns the type name in brackets, else "".
QString ToStringBRV(const PropertyListValue& object, const QString& text, bool alert, bool bracket);

// Raises NilObjectException for a none value; unsupported kinds give Nil and a log line.
QVariant ValueAsRBBRV(const PropertyListValue& object);

// Nil (a none value) for kinds that have no property-list form.
PropertyListValue ValueAsCFBRV(const QVariant& value);

// Raises NilObjectException for an invalid date.
PropertyListValue ValueAsCFDateBRV(const QDateTime& dateTime);

}  // namespace CoreFoundationExtension
