#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include "core/plist/PlistObject.h"

// Conversions between property-list values and the program's own values. Dates convert by
// instant: absolute time = Unix time − 978,307,200 s, whatever zone the DateTime is read in.
namespace CoreFoundationExtension {

// The instant, whole seconds (cut toward the past), in the system's zone; invalid for a value
// that is not a date or that no calendar date can hold.
QDateTime ToRBDateBRV(const PlistRef& date);

// The display text of a value; `text` is not used. For kinds without a text, `alert` shows a
// message box and `bracket` returns the type name in brackets, else "".
QString ToStringBRV(const PlistRef& object, const QString& text, bool alert, bool bracket);

// Raises NilObjectException for a null value; kinds without a Variant (object references)
// give Nil and a log line.
QVariant ValueAsRBBRV(const PlistRef& object);

// Null for kinds that have no property-list form. A 32-bit float becomes a real.
PlistRef ValueAsCFBRV(const QVariant& value);

// Raises NilObjectException for an invalid date.
PlistRef ValueAsCFDateBRV(const QDateTime& dateTime);

}  // namespace CoreFoundationExtension
