#include "docengine/edit/StructuredSourceEditTask.h"

#include "core/InvalidArgumentException.h"
#include "docengine/JSONTree.h"
#include "docengine/LargeText.h"
#include "docengine/XMLSourceTask.h"
#include "docengine/edit/JSONSourceEditTask.h"

#include <future>
#include <system_error>


void StructuredSourceEditTask::PrepareTreeEdit(const ContentWork::TreeEdit& request,
                                               ContentWork::TreeEditResult& result) {
  // The next save hashes the document's file, which the edit leaves as it is: the hash runs
  // now, beside the edit, and the save takes it while the file stays in the state hashed.
  std::future<void> snapshot;
  if (!request.source.isEmpty()) {
    try {
      snapshot = std::async(std::launch::async, [this, file = request.source] { KeepSourceSnapshot(file); });
    } catch (const std::system_error&) {
      // no thread to be had: the save hashes the file itself
    }
  }
  EditSource(request, result);
}

QByteArray StructuredSourceEditTask::ReplaceTreeRange(const QByteArray& text, qint64 start, qint64 end,
                                                      const QByteArray& replacement) {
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
  if (offset < 0) return offset;
  while (offset < length && JSONTree::IsSpace(text.at(offset))) ++offset;
  return offset;
}
