#pragma once

#include <QByteArray>
#include <QString>

// Strict conversions between UTF-8 and the encodings a source may be stored in (iconv names).
namespace SourceTranscoding {

// False when the encoding is unknown or a character has no form in the target encoding (or
// is not valid data of the source encoding). Without flush a stateful encoding is left in the
// state its last character needs, as in the middle of a longer text.
bool Convert(const QByteArray& data, const QString& from, const QString& to, QByteArray& out, bool flush = true);

// UTF-8 text in an encoding, only where it reads back as the same text; UTF-8 passes as it is.
bool Encode(const QByteArray& utf8, const QString& encoding, QByteArray& out);

// Whether iconv knows the name. Suffixes such as "//TRANSLIT" are never accepted.
bool IsKnownEncoding(const QString& encoding);

}  // namespace SourceTranscoding
