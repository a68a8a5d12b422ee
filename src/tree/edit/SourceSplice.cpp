/*
 * Cuts, skips and compares byte ranges of a source text by offset. Replace and Difference use the
 * same half-open range, with its end counted in the text before the change.
 */
#include "tree/edit/SourceSplice.h"

#include "core/InvalidArgumentException.h"
#include "tree/base/LargeText.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstring>

namespace SourceSplice {

QByteArray Replace(const QByteArray& text, qint64 start, qint64 end, const QByteArray& replacement) {
  if (start < 0 || end < start || end > text.size())
    throw InvalidArgumentException(QStringLiteral("The selected node could not be located in the source."));
  return LargeText::Join({QByteArrayView(text).first(start), replacement, QByteArrayView(text).sliced(end)});
}

// White space as both kinds read it: space, tab, line feed and carriage return.
static bool IsSourceSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

qint64 SkipSpace(const QByteArray& text, qint64 offset) {
  const qint64 length = text.size();
  // A negative offset is handed back as it came, since reading there would fall before the text.
  if (offset < 0) return offset;
  while (offset < length && IsSourceSpace(text.at(offset))) ++offset;
  return offset;
}

ContentWork::ChangedSpan Difference(const QByteArray& before, const QByteArray& after) {
  // Blocks are compared whole until one differs; only that one is read byte by byte.
  constexpr qint64 kBlock = 65536;
  const char* a = before.constData();
  const char* b = after.constData();
  const qint64 shorter = std::min(before.size(), after.size());
  qint64 prefix = 0;
  if (a != b) {
    while (prefix + kBlock <= shorter && std::memcmp(a + prefix, b + prefix, size_t(kBlock)) == 0) prefix += kBlock;
    while (prefix < shorter && a[prefix] == b[prefix]) ++prefix;
  } else {
    // Both share one buffer, so the shorter length is equal without reading.
    prefix = shorter;
  }
  const char* aEnd = a + before.size();
  const char* bEnd = b + after.size();
  // The suffix may use only what the prefix left, so the two never overlap: "aa" to "aaa" gives
  // prefix 2, room 0 and one inserted byte at 2.
  const qint64 room = shorter - prefix;
  qint64 suffix = 0;
  while (suffix + kBlock <= room && std::memcmp(aEnd - suffix - kBlock, bEnd - suffix - kBlock, size_t(kBlock)) == 0)
    suffix += kBlock;
  while (suffix < room && aEnd[-suffix - 1] == bEnd[-suffix - 1]) ++suffix;
  // For "abcd" to "abXYd" the prefix is 2 and the suffix 1, which gives start 2, end 3 and length
  // 2.
  return ContentWork::ChangedSpan{prefix, before.size() - suffix, after.size() - suffix - prefix};
}

}  // namespace SourceSplice
