/*
 * Holds small helpers for source edits, chiefly one that splices bytes into a range and one that
 * steps over whitespace.
 */
#include "docengine/edit/StructuredSourceEditTask.h"

#include "core/InvalidArgumentException.h"
#include "docengine/JSONTree.h"
#include "docengine/LargeText.h"


QByteArray StructuredSourceEditTask::ReplaceTreeRange(const QByteArray& text, qint64 start, qint64 end,
                                                      const QByteArray& replacement) {
  // Equal start and end are allowed and insert: in "abcd", 1 and 1 with "X" give "aXbcd", while 1
  // and 3 give "aXd".
  if (start < 0 || end < start || end > text.size())
    throw InvalidArgumentException(QStringLiteral("The selected node could not be located in the source."));
  return LargeText::Join({QByteArrayView(text).first(start), replacement, QByteArrayView(text).sliced(end)});
}

void StructuredSourceEditTask::ChooseDraftEncoding(const QString& text, const QString& sourceEncoding, QString& output,
                                                   QByteArray& mark) const {
  (void)text;
  (void)sourceEncoding;
  (void)output;
  (void)mark;
}

qint64 StructuredSourceEditTask::SkipTreeSpace(const QByteArray& text, qint64 offset) {
  const qint64 length = text.size();
  // A negative offset comes back unchanged; one at or past the end does too, because the loop
  // tests the length before it reads.
  if (offset < 0) return offset;
  while (offset < length && JSONTree::IsSpace(text.at(offset))) ++offset;
  return offset;
}
