/*
 * Works on source text by byte offset: one function swaps a range for other bytes, the other steps
 * over white space.
 */
#include "docengine/edit/SourceSplice.h"

#include "core/InvalidArgumentException.h"
#include "docengine/JSONTree.h"
#include "docengine/LargeText.h"

#include <QByteArrayView>

namespace SourceSplice {

// The end is exclusive: in "abcd", 1 to 3 replaced by "X" gives "aXd"; equal offsets insert.
QByteArray Replace(const QByteArray& text, qint64 start, qint64 end, const QByteArray& replacement) {
  if (start < 0 || end < start || end > text.size())
    throw InvalidArgumentException(QStringLiteral("The selected node could not be located in the source."));
  return LargeText::Join({QByteArrayView(text).first(start), replacement, QByteArrayView(text).sliced(end)});
}

qint64 SkipSpace(const QByteArray& text, qint64 offset) {
  const qint64 length = text.size();
  if (offset < 0) return offset;
  while (offset < length && JSONTree::IsSpace(text.at(offset))) ++offset;
  return offset;
}

}  // namespace SourceSplice
