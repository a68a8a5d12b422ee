/*
 * Hands encoding checks and conversions to Transcoding, with UTF-8 and the refusal of irreversible
 * conversions fixed here for callers.
 */
#include "docengine/edit/SourceTranscoding.h"

#include "core/Transcoding.h"

namespace SourceTranscoding {

bool IsKnownEncoding(const QString& encoding) { return Transcoding::IsKnown(encoding, QStringLiteral("UTF-8")); }

bool Convert(const QByteArray& data, const QString& from, const QString& to, QByteArray& out, bool flush) {
  return Transcoding::Convert(data, from, to, out, {Transcoding::Irreversible::Refused, flush});
}

}  // namespace SourceTranscoding
