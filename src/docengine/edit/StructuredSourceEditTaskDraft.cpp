/*
 * Turns the edited text of a draft into the bytes to be saved and hands them to ParseSource
 * together with the caller's result. The encoding and byte order mark are settled first, then the
 * line endings, and only then is the text encoded. Only XML can leave UTF-8, and there a
 * declaration in the draft outranks the encoding of the source.
 */
#include "docengine/edit/StructuredSourceEditTask.h"

#include "core/InvalidArgumentException.h"
#include "docengine/edit/SourceTranscoding.h"

#include <QRegularExpression>

namespace {

// Encoding names compared as one encoding: letter case, "-" and "_" do not matter.
QString EncodingKey(const QString& name) {
  // Both "utf-16le" and "UTF_16LE" give "UTF16LE", which is why keys are compared with literals
  // that have no separators.
  QString key = name.toUpper();
  key.remove(u'-');
  key.remove(u'_');
  return key;
}

}  // namespace

void StructuredSourceEditTask::PrepareDraft(const ContentWork::ExportPrepare& request, const ContentWork::Draft& draft,
                                            ContentWork::ParsedSource& result) {
  const QString& text = draft.text;

  QByteArray sourceMark;
  const QString sourceEncoding = SourceEncoding(request.bytes, request.encoding, sourceMark);
  QString output = QStringLiteral("UTF-8");
  QByteArray mark = sourceMark;

  if (request.kind == ContentWork::SourceKind::XML) {
    // Only a declaration at the very start counts: one quoted in a comment or CDATA section
    // further down must not choose the encoding.
    static const QRegularExpression declaration(
        QStringLiteral("\\A\\x{FEFF}?<\\?xml\\s+[^?]*?\\bencoding\\s*=\\s*[\"']([A-Za-z][A-Za-z0-9._-]*)[\"']"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = declaration.match(text);
    if (!match.hasMatch()) {
      // With no declaration a reader has only the mark to go by, so the source encoding is kept
      // only if it came with one; otherwise the text goes out as UTF-8.
      if (!sourceMark.isEmpty() && !sourceEncoding.isEmpty()) output = sourceEncoding;
    } else {
      const QString declared = match.captured(1).toUpper();
      const QString sourceKey = EncodingKey(sourceEncoding);
      if (declared == QLatin1String("UTF-16")) {
        // "UTF-16" names no byte order: a big-endian source stays big-endian, any other becomes
        // little-endian, and the mark tells readers which.
        const bool big = sourceKey == QLatin1String("UTF16BE");
        output = big ? QStringLiteral("UTF-16BE") : QStringLiteral("UTF-16LE");
        mark = big ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
      } else if (declared == QLatin1String("UTF-32")) {
        const bool big = sourceKey == QLatin1String("UTF32BE");
        output = big ? QStringLiteral("UTF-32BE") : QStringLiteral("UTF-32LE");
        // The length is passed because these marks contain zero bytes.
        mark = big ? QByteArray("\x00\x00\xFE\xFF", 4) : QByteArray("\xFF\xFE\x00\x00", 4);
      } else {
        if (!SourceTranscoding::IsKnownEncoding(declared))
          throw InvalidArgumentException(QStringLiteral("The XML declaration specifies an unsupported encoding."));
        output = declared;
        if (EncodingKey(declared) != sourceKey) mark.clear();
      }
    }
  }

  QString lines = text;
  // CRLF has to go first, or "a\r\nb" would end up with two line breaks.
  lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  lines.replace(u'\r', u'\n');
  if (draft.lineEnding != QLatin1String("\n")) lines.replace(u'\n', draft.lineEnding);
  const QByteArray utf8 = lines.toUtf8();

  QByteArray encoded;
  if (SourceTranscoding::IsUTF8Name(output)) {
    encoded = utf8;
  } else {
    // Converting back catches characters that the target encoding replaced without reporting a
    // failure.
    QByteArray back;
    if (!SourceTranscoding::Convert(utf8, QStringLiteral("UTF-8"), output, encoded) ||
        !SourceTranscoding::Convert(encoded, output, QStringLiteral("UTF-8"), back) || back != utf8)
      throw InvalidArgumentException(
          QStringLiteral("Some characters cannot be saved in the declared encoding. Change the XML declaration to UTF-8."));
  }
  const QByteArray bytes = mark + encoded;
  if (IsCancelled()) return;
  ParseSource(bytes, request.kind, result);
}
