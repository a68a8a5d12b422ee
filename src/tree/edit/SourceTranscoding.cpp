/*
 * Passes conversions on to Transcoding with irreversible ones refused, and has Encode convert its
 * result back before accepting it.
 */
#include "tree/edit/SourceTranscoding.h"

#include "core/Transcoding.h"

namespace SourceTranscoding {

bool IsKnownEncoding(const QString& encoding) { return Transcoding::IsKnown(encoding, QStringLiteral("UTF-8")); }

bool Convert(const QByteArray& data, const QString& from, const QString& to, QByteArray& out, bool flush) {
  return Transcoding::Convert(data, from, to, out, {Transcoding::Irreversible::Refused, flush});
}

bool Encode(const QByteArray& utf8, const QString& encoding, QByteArray& out) {
  if (Transcoding::IsUTF8Name(encoding)) {
    out = utf8;
    return true;
  }
  // On a mismatch out already holds the encoded bytes, so only the return value tells whether they
  // may be used.
  QByteArray back;
  return Convert(utf8, QStringLiteral("UTF-8"), encoding, out) &&
         Convert(out, encoding, QStringLiteral("UTF-8"), back) && back == utf8;
}

}  // namespace SourceTranscoding
