#include "docengine/edit/StructuredSourceEditTask.h"

#include "core/InvalidArgumentException.h"
#include "core/Transcoding.h"
#include "docengine/JSONTree.h"
#include "docengine/LargeText.h"
#include "docengine/edit/SourceTranscoding.h"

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

void StructuredSourceEditTask::PrepareDraft(const ContentWork::ExportPrepare& request, const ContentWork::Draft& draft,
                                            ContentWork::ParsedSource& result) {
  const QString& text = draft.text;

  QByteArray sourceMark;
  const QString sourceEncoding = SourceEncoding(request.bytes, request.encoding, sourceMark);
  QString output = QStringLiteral("UTF-8");
  QByteArray mark = sourceMark;

  ChooseDraftEncoding(text, sourceEncoding, output, mark);

  QString lines = text;
  lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  lines.replace(u'\r', u'\n');
  if (draft.lineEnding != QLatin1String("\n")) lines.replace(u'\n', draft.lineEnding);
  const QByteArray utf8 = lines.toUtf8();

  QByteArray encoded;
  if (Transcoding::IsUTF8Name(output)) {
    encoded = utf8;
  } else {
    QByteArray back;
    if (!SourceTranscoding::Convert(utf8, QStringLiteral("UTF-8"), output, encoded) ||
        !SourceTranscoding::Convert(encoded, output, QStringLiteral("UTF-8"), back) || back != utf8)
      throw InvalidArgumentException(
          QStringLiteral("Some characters cannot be saved in the declared encoding. Change the XML declaration to UTF-8."));
  }
  const QByteArray bytes = mark + encoded;
  if (IsCancelled()) return;
  ParseSource(bytes, result);
}
