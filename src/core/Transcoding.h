#pragma once

#include <QByteArray>
#include <QString>

// The one iconv loop: bytes from one encoding to another, by iconv name. Names with a "/" (the
// "//TRANSLIT" and "//IGNORE" suffixes) and empty names are refused.
namespace Transcoding {

enum class Irreversible {
  Allowed,  // a character iconv converts in its own way counts as converted
  Refused,  // ... counts as one with no form in the target
};

struct Options {
  Irreversible irreversible = Irreversible::Refused;
  // End a stateful target in its initial state; without it the text is left in the state its
  // last character needs, as in the middle of a longer text.
  bool flush = true;
};

// False when a name is unknown, a byte is not valid data of from, or a character has no form in
// to; out then holds what was converted before it.
bool Convert(const QByteArray& data, const QString& from, const QString& to, QByteArray& out, Options options);

// Whether iconv converts between the two names.
bool IsKnown(const QString& from, const QString& to);

// Whether an encoding name is UTF-8 ("UTF-8" or "UTF8", any letter case).
bool IsUTF8Name(const QString& encoding);

}  // namespace Transcoding
