#pragma once

#include <QString>

namespace PlistCodec {

// Seconds from the Unix epoch to the property-list epoch, 2001-01-01 00:00:00 UTC.
inline constexpr qint64 kEpoch2001FromUnix = 978307200;

// The XML forms. Standard is what every property-list reader and writer knows. Preferences is
// the preference store's own: texts XML cannot carry as Base64 of their UTF-16 units
// (encoding="utf16-base64" on a key or string), dates with milliseconds, dates outside years
// 1–9999 as Unix milliseconds (encoding="unix-ms"), reals at 17 digits with "+infinity",
// one-space indentation and no document type; it reads only a dictionary at the root, nested
// at most kPreferenceDepth deep, and no integer above the signed range. Standard reading takes
// the preference forms too, in its own value model (dates in whole seconds, as its writer
// writes them), and says that it met them, so a reader can read such a file again as a
// preference file.
enum class Dialect { Standard, Preferences };

inline constexpr int kPreferenceDepth = 256;

// Why an XML reading failed.
enum class ReadFailure {
  None,
  Malformed,
  DeclaresEntities,
  UsesEntities,
  NotPropertyList,
  NotDictionary,
  MoreThanOneRoot,
  TooDeep,
  MisplacedKey,
  ValueWithoutKey,
  KeyWithoutValue,
  BadKey,
  BadString,
  BadInteger,
  BadReal,
  BadDate,
  BadData,
  UnknownElement,
};

struct XMLReading {
  ReadFailure failure = ReadFailure::None;
  // The XML parser's own words for a Malformed document.
  QString detail;
  // The bytes used a form of the Preferences dialect: an encoding attribute or a date with
  // milliseconds.
  bool preferenceForms = false;
};

}  // namespace PlistCodec
