#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/plist/PlistObject.h"

// The value model of the property-list editor: reads and writes both file forms, names kinds,
// makes default values, reads typed numbers and converts values between kinds. Stateless;
// every failure is a null reference and no message.
namespace PropertyListDocumentBRV {

// The kind names, in the order of the type popup and the add menu.
const QStringList& KindNames();

// The root of XML or binary ("bplist00") bytes; null for empty input, bytes that are no
// property list and hostile input. XML in the preference files' own forms (texts as UTF-16
// Base64, dates with milliseconds or as Unix milliseconds) that is a preference file is read as
// one, with its milliseconds; `preferenceForms`, when given, says so. `tooDeep`, when given,
// says whether the bytes were refused for nesting deeper than the codec's kMaximumDepth alone.
PlistRef Parse(const QByteArray& bytes, bool* preferenceForms = nullptr, bool* tooDeep = nullptr);

// The binary or XML form; empty and false when the form cannot hold the value (characters
// XML 1.0 forbids, XML dates outside years 1–9999, object references in XML, deep nesting).
// With `preferenceForms` the XML is written as the preference files are, which holds those
// characters and dates too.
bool Encode(const PlistRef& value, bool binary, QByteArray& bytes, bool preferenceForms = false);

PlistRef NewValue(const QString& kindName);

// One of the seven kind names; "UID" for an object reference, which no conversion handles.
QString Kind(const PlistRef& value);

PlistRef ParseNumber(const QString& text);

// Why a typed number was refused when it is a number that the kind cannot hold (a whole number
// outside the signed 64-bit range, a real that overflows); empty for any other text.
QString NumberRefusal(const QString& text);

PlistRef ConvertValue(const PlistRef& value, const QString& kindName);

// The conversion to kindName leaves out part of the value's content: a dictionary with entries
// made an array keeps its values but not its keys.
bool ConversionDropsContent(const PlistRef& value, const QString& kindName);

// The text a value shows and converts through: a Number exactly (integers in full, reals as
// shortest round-trip text), a Date as its ISO 8601 time stamp, a String itself.
QString ValueText(const PlistRef& value);

// The date that a typed time stamp names (the forms the core date reader takes, the text as it
// stands); null when it names none.
PlistRef DateFromTimeStamp(const QString& text);
// Why a typed text was refused as a date, with the forms that are read.
QString DateRefusal(const QString& text);

// A date's time stamp in the system's zone, or in UTC where the local reading leaves years
// 1–9999 or has an offset with seconds, so that the text reads back as the same instant.
QString DateText(double absoluteTime);

}  // namespace PropertyListDocumentBRV
