// The text editor's save: a file read and saved with what the reading found (encoding, mark,
// line end) gives its own bytes back when its line ends are all of one kind, and otherwise the
// same bytes with every line end made the chosen one. An edit at a place the input picks
// changes only that span of the saved bytes, once the line end is applied, and the saved bytes
// read back to the edited text. The input's first byte picks the encoding the reading is told
// (or none), the next four the edit and the line end it is saved with; the rest is the file.
#include "FuzzSupport.h"

#include "text/TextCodec.h"
#include "text/TextEncodingRegistry.h"
#include "text/TextFileIO.h"
#include "text/TextIORequest.h"
#include "text/TextIOResult.h"

#include <optional>

namespace {

constexpr const char* kName = "text_save";

// The plain form of the line-end rule: CR LF, a lone CR and LF each become one end.
QString WithLineEnd(const QString& text, const QString& end) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == u'\r' || c == u'\n') {
      out += end;
      if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

// The kinds of line end the text holds: 1 LF, 2 CR LF, 4 CR.
int LineEndKinds(const QString& text) {
  int kinds = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i) == u'\n') kinds |= 1;
    else if (text.at(i) == u'\r') {
      if (i + 1 < text.size() && text.at(i + 1) == u'\n') {
        kinds |= 2;
        ++i;
      } else {
        kinds |= 4;
      }
    }
  }
  return kinds;
}

int KindOf(const QString& end) { return end == QLatin1String("\r\n") ? 2 : end == QLatin1String("\r") ? 4 : 1; }

QByteArray MarkOf(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::UTF8: return QByteArray("\xEF\xBB\xBF");
    case TextEncoding::UTF16LE: return QByteArray("\xFF\xFE");
    case TextEncoding::UTF16BE: return QByteArray("\xFE\xFF");
    default: return QByteArray();
  }
}

struct Saved {
  std::optional<QByteArray> output;
  QString error;
};

Saved Save(const QString& text, const QString& lineEnd, qint64 code, bool bom) {
  TextIO::PrepareSave request;
  // A place where no file is: the save is prepared, never written.
  request.File = QStringLiteral("/nonexistent-norvalk-fuzz/saved.txt");
  request.Text = text;
  request.LineEnding = lineEnd;
  request.EncodingCode = code;
  request.BOM = bom;
  request.LoadedSignature = QString();
  TextIO::PrepareSaveResult result;
  TextFileIO::PrepareSave(request, TextFileIO::NewToken(), result);
  if (result.Error) return {std::nullopt, *result.Error};
  return {result.Output, QString()};
}

// Moves at off the second half of a surrogate pair.
qsizetype Whole(const QString& text, qsizetype at) {
  if (at > 0 && at < text.size() && text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate()) --at;
  return at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const qint64 codes[] = {TextEncodingRegistry::kCodeUTF8, TextEncodingRegistry::kCodeUTF16LE,
                                 TextEncodingRegistry::kCodeUTF16BE, TextEncodingRegistry::kCodeWindows1252,
                                 TextEncodingRegistry::kCodeMacRoman};
  const unsigned told = FuzzSupport::Choice(data, size, 6);
  const unsigned place = FuzzSupport::Choice(data, size, 256);
  const unsigned removed = FuzzSupport::Choice(data, size, 8);
  const unsigned inserted = FuzzSupport::Choice(data, size, 8);
  const unsigned ending = FuzzSupport::Choice(data, size, 4);
  const QByteArray raw(reinterpret_cast<const char*>(data), qsizetype(size));

  TextIO::ReadResult read;
  TextFileIO::DecodeRaw(raw, told == 0 ? std::nullopt : std::optional<qint64>(codes[told - 1]), read);
  if (read.Error || read.NeedEncoding) return 0;
  const qint64 code = read.EncodingCode;
  const TextEncoding encoding = *TextEncodingRegistry::EncodingForCode(code);
  const bool bom = read.BOM;
  const QByteArray mark = bom ? MarkOf(encoding) : QByteArray();
  FUZZ_CHECK(raw.startsWith(mark), kName, QStringLiteral("a mark the file does not start with"));
  QString original;
  FUZZ_CHECK(TextCodec::Decode(encoding, QByteArrayView(raw).sliced(mark.size()), original), kName,
             QStringLiteral("the reading took bytes its encoding refuses"));
  const QString& lineEnd = read.LineEnding;

  // Saved as read.
  const Saved same = Save(read.Text, lineEnd, code, bom);
  FUZZ_CHECK(same.output, kName, QStringLiteral("a text as read does not save: ") + same.error);
  QByteArray expected;
  FUZZ_CHECK(TextCodec::Encode(encoding, WithLineEnd(original, lineEnd), expected), kName,
             QStringLiteral("the file's own text does not encode"));
  FUZZ_CHECK(*same.output == mark + expected, kName, QStringLiteral("saved as read, more changed than the line ends"));
  const int kinds = LineEndKinds(original);
  if (kinds == 0 || kinds == KindOf(lineEnd))
    FUZZ_CHECK(*same.output == raw, kName, QStringLiteral("saved as read, a file of one line end changed"));

  // One edit, saved with a line end the input picks.
  static const QString pieces[] = {QString(), QStringLiteral("x"), QStringLiteral("\r"), QStringLiteral("\n"),
                                   QStringLiteral("\r\n"), QStringLiteral("\u00E9\u20AC"), QStringLiteral("\U0001F600"),
                                   QStringLiteral("a\rb\r\nc")};
  static const QString ends[] = {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r"), QString()};
  const QString& text = read.Text;
  const qsizetype at = Whole(text, text.isEmpty() ? 0 : qsizetype(place) * (text.size() + 1) / 256);
  const qsizetype to = Whole(text, std::min<qsizetype>(text.size(), at + removed));
  QString piece = pieces[inserted];
  const QString edited = text.left(at) + piece + text.mid(to);
  const QString& end = ends[ending];
  const QString applied = end == QLatin1String("\r\n") || end == QLatin1String("\r") ? end : QStringLiteral("\n");
  const Saved before = Save(text, end, code, bom);
  const Saved after = Save(edited, end, code, bom);
  FUZZ_CHECK(before.output, kName, QStringLiteral("a text as read does not save with another line end"));
  // A CR put before the LF that follows joins it into one line end: the span takes that LF in.
  qsizetype rest = to;
  if (piece.endsWith(u'\r') && rest < text.size() && text.at(rest) == u'\n') {
    piece += u'\n';
    ++rest;
  }
  QByteArray head, middle, tail;
  const bool encodes = TextCodec::Encode(encoding, WithLineEnd(text.left(at), applied), head) &&
                       TextCodec::Encode(encoding, WithLineEnd(piece, applied), middle) &&
                       TextCodec::Encode(encoding, WithLineEnd(text.mid(rest), applied), tail);
  if (!after.output) {
    FUZZ_CHECK(!encodes, kName, QStringLiteral("an edit that the encoding holds was refused: ") + after.error);
    FUZZ_CHECK(!after.error.isEmpty(), kName, QStringLiteral("a refused save without a message"));
    return 0;
  }
  FUZZ_CHECK(encodes, kName, QStringLiteral("a save of characters the encoding cannot hold"));
  const QByteArray& out = *after.output;
  FUZZ_CHECK(before.output->startsWith(mark + head) && before.output->endsWith(tail), kName,
             QStringLiteral("the unedited save does not hold the text around the edit"));
  FUZZ_CHECK(out == mark + head + middle + tail, kName, QStringLiteral("the edit changed bytes outside its span"));

  // Bytes that begin as a mark or UTF-32 would begin are read as such by any reader: the text
  // then starts with what a mark is made of, which only the file's own mark tells apart.
  if (!bom) {
    for (const QByteArray& start : {QByteArray("\xEF\xBB\xBF"), QByteArray("\xFF\xFE"), QByteArray("\xFE\xFF")})
      if (out.startsWith(start)) return 0;
  }
  if (out.startsWith(QByteArray("\xFF\xFE\0\0", 4)) || out.startsWith(QByteArray("\0\0\xFE\xFF", 4))) return 0;
  TextIO::ReadResult back;
  TextFileIO::DecodeRaw(out, code, back);
  FUZZ_CHECK(!back.Error && !back.NeedEncoding && back.EncodingCode == code, kName,
             QStringLiteral("the saved bytes do not read back"));
  FUZZ_CHECK(back.Text == WithLineEnd(edited, QStringLiteral("\n")), kName,
             QStringLiteral("the saved bytes read back to another text"));
  return 0;
}
