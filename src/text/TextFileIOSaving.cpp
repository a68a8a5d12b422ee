#include "text/TextFileIO.h"

#include "core/ByteOrderMark.h"
#include "files/FileBytesIO.h"
#include "files/FolderItemExtensionSaveLeftovers.h"
#include "text/TextCodec.h"
#include "text/TextEncodingRegistry.h"
#include "text/TextIORequest.h"
#include "text/TextIOResult.h"

namespace {

// Every CR LF, lone CR and LF of text becomes lineEnding.
QString ApplyLineEnding(const QString& text, QStringView lineEnding) {
  const QStringView view(text);
  const bool hasCR = view.contains(u'\r');
  if (!hasCR && lineEnding == u"\n") return text;
  const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype n = text.size();
  QString out;
  out.reserve(lineEnding.size() > 1 ? n + n / 8 + 16 : n);
  qsizetype runStart = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = s[i];
    if (u != u'\n' && u != u'\r') continue;
    out.append(QStringView(s + runStart, i - runStart));
    out.append(lineEnding);
    if (u == u'\r' && i + 1 < n && s[i + 1] == u'\n') ++i;
    runStart = i + 1;
  }
  out.append(QStringView(s + runStart, n - runStart));
  return out;
}

QByteArray MarkOf(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::UTF8: return ByteOrderMark::Of(ByteOrderMark::Form::UTF8);
    case TextEncoding::UTF16LE: return ByteOrderMark::Of(ByteOrderMark::Form::UTF16LE);
    case TextEncoding::UTF16BE: return ByteOrderMark::Of(ByteOrderMark::Form::UTF16BE);
    case TextEncoding::Windows1252:
    case TextEncoding::MacRoman: break;
  }
  return QByteArray();
}

}  // namespace

namespace TextFileIO {

bool EncodeForSave(const QString& text, const QString& lineEnding, qint64 encodingCode, bool bom, QByteArray& output) {
  // Anything but CR LF or CR is written as LF: an empty or stray ending would merge lines.
  const QStringView ending = lineEnding == QLatin1String("\r\n") ? QStringView(u"\r\n")
                             : lineEnding == QLatin1String("\r")  ? QStringView(u"\r")
                                                                   : QStringView(u"\n");
  const QString lined = ApplyLineEnding(text, ending);
  const TextEncoding encoding = TextEncodingRegistry::EncodingForCode(encodingCode).value_or(TextEncoding::UTF8);
  QByteArray encoded;
  QString roundTrip;
  if (!TextCodec::Encode(encoding, lined, encoded) || !TextCodec::Decode(encoding, encoded, roundTrip) ||
      roundTrip != lined)
    return false;
  output = bom ? MarkOf(encoding) : QByteArray();
  if (output.isEmpty())
    output = std::move(encoded);
  else
    output.append(encoded);
  return true;
}

void PrepareSave(const TextIO::PrepareSave& request, const TextIOCancelTokenRef& token,
                 TextIO::PrepareSaveResult& result) {
  const QString& file = request.File;

  // What a save cut short left beside the file goes first: its clean-up is no outside change.
  FolderItemExtension::SettleSaveLeftovers(file);
  const FileBytesIO::Measured before = FileBytesIO::Measure(file, [&token] { return Cancelled(token); });
  if (Cancelled(token)) return;
  const QString identityBefore = before.File.Identity();

  bool sameFile = false;
  if (request.CurrentFile) {
    if (*request.CurrentFile == file)
      sameFile = true;
    else if (!identityBefore.isEmpty())
      sameFile = Identity(*request.CurrentFile) == identityBefore;
  }

  QByteArray output;
  if (!EncodeForSave(request.Text, request.LineEnding, request.EncodingCode, request.BOM, output)) {
    result.Error = QStringLiteral(
        "Some characters cannot be saved in this encoding. Choose UTF-8 in Settings and save again.");
    return;
  }

  const bool missing = !before.Exists();
  const bool conflict = sameFile && !request.LoadedSignature.isEmpty() && !before.HoldsBytes(request.LoadedSignature);
  // A file the save dialog picked is replaced only after a question, the document's own file
  // included; Save onto the document's own file asks only when it changed outside.
  const bool replaceTarget = (!sameFile || request.Chosen) && !missing;

  result.OutputSignature = SignatureOf(output);
  result.Output = std::move(output);
  result.Before = before;
  result.Conflict = conflict;
  result.ReplaceTarget = replaceTarget;
}

}  // namespace TextFileIO
