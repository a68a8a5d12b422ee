/*
 * Reads a whole file into bytes tagged with an encoding, and converts them on request. A read
 * takes any byte-order mark off the front, then settles the encoding: the caller's choice, else
 * the mark or a pattern of zero bytes, else a test for UTF-8 with the locale's encoding as the
 * fallback. Conversion to UTF-8 comes next and line ends last, since each step goes by the tag the
 * one before it left. Qt converts the Unicode forms and Transcoding the rest.
 */
#include <QBuffer>
#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>
#include <langinfo.h>

#include "core/ByteOrderMark.h"
#include "core/GlobalHelpers.h"
#include "core/Transcoding.h"
#include "files/FolderItemExtension.h"
#include "files/QuorrinOutputSafety.h"
#include "prefs/CoreBasicUI.h"

namespace FolderItemExtension {

namespace {

using GlobalMethods::Same;

// The Unicode forms Qt itself converts; everything else goes through iconv.
std::optional<QStringConverter::Encoding> UnicodeForm(const QString& encoding) {
  if (Same(encoding, "UTF-8")) return QStringConverter::Utf8;
  if (Same(encoding, "UTF-16BE")) return QStringConverter::Utf16BE;
  // The plain names UTF-16 and UTF-32 give no byte order; both are taken as little-endian.
  if (Same(encoding, "UTF-16LE") || Same(encoding, "UTF-16")) return QStringConverter::Utf16LE;
  if (Same(encoding, "UTF-32BE")) return QStringConverter::Utf32BE;
  if (Same(encoding, "UTF-32LE") || Same(encoding, "UTF-32")) return QStringConverter::Utf32LE;
  return std::nullopt;
}

bool Iconv(const QByteArray& input, const QString& from, const QString& to, QByteArray& output) {
  QByteArray result;
  if (!Transcoding::Convert(input, from, to, result, {Transcoding::Irreversible::Allowed, false})) return false;
  // Assigned only after success, so a failed conversion leaves the caller's output as it was.
  output = result;
  return true;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut-off sequence.
bool IsWellFormedUtf8(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  qsizetype i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int length = 0;
    // The lead byte sets the length and the range of the second byte. The narrowed ranges shut out
    // overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4): ED A0 80 fails
    // because A0 is above 9F. Stray continuation bytes, C0, C1 and F5 upward match no case and
    // fail at once.
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) length = 2;
    else if (c == 0xE0) length = 3, low = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC) length = 3;
    else if (c == 0xED) length = 3, high = 0x9F;
    else if (c >= 0xEE && c <= 0xEF) length = 3;
    else if (c == 0xF0) length = 4, low = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) length = 4;
    else if (c == 0xF4) length = 4, high = 0x8F;
    else return false;
    // Must come before the reads below, which reach as far as p[i + length - 1].
    if (i + length > n) return false;
    if (p[i + 1] < low || p[i + 1] > high) return false;
    for (int k = 2; k < length; ++k)
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
    i += length;
  }
  return true;
}

}  // namespace

void WriteEncodingBitsBRV(QIODevice& stream, const EncodedText& text) {
  const QString& encoding = text.Encoding;
  if (encoding.isEmpty() || Same(encoding, "UTF-8")) return;
  using ByteOrderMark::Form;
  if (Same(encoding, "UTF-16BE")) stream.write(ByteOrderMark::Of(Form::UTF16BE));
  else if (Same(encoding, "UTF-16LE")) stream.write(ByteOrderMark::Of(Form::UTF16LE));
  else if (Same(encoding, "UTF-32BE")) stream.write(ByteOrderMark::Of(Form::UTF32BE));
  else if (Same(encoding, "UTF-32LE")) stream.write(ByteOrderMark::Of(Form::UTF32LE));
  else if (Same(encoding, "UTF-16")) stream.write(ByteOrderMark::Of(Form::UTF16LE));
}

// Leaves the stream where the text begins: behind a mark if there is one, else at the start.
// ReadRemainderBRV reads on from that position, which is how the mark is kept out of the text.
QString ReadEncodingBitsBRV(QIODevice* stream) {
  if (!stream) return {};
  stream->seek(0);
  // Four bytes hold the longest mark, that of UTF-32.
  const QByteArray head = stream->read(4);
  stream->seek(0);
  if (const ByteOrderMark::Mark* mark = ByteOrderMark::Find(head)) {
    stream->seek(mark->bytes.size());
    return QString::fromLatin1(mark->name);
  }
  // No mark: text of mostly ASCII letters in UTF-16 has a zero byte in every other place.
  const qint64 n = qMin<qint64>(stream->size(), 256);
  if (n < 8) return {};
  const QByteArray sample = stream->read(n);
  stream->seek(0);
  // For ASCII letters the zero byte comes first in big-endian UTF-16, at even offsets, and second
  // in little-endian, at odd ones.
  qint64 even = 0, odd = 0;
  for (qsizetype i = 0; i < sample.size(); ++i) {
    if (sample.at(i) != '\0') continue;
    (i % 2 == 0 ? even : odd)++;
  }
  const qint64 half = n / 2;
  // A full sample of 256 bytes has 128 places of each kind, so one kind needs at least 96 zeros
  // and the other at most 16. ASCII in UTF-32 has 128 and 64 and so is not mistaken for UTF-16.
  const qint64 threshold = (half * 3) / 4;
  const qint64 low = half / 8;
  if (even >= threshold && odd <= low) return QStringLiteral("UTF-16BE");
  if (odd >= threshold && even <= low) return QStringLiteral("UTF-16LE");
  return {};
}

EncodedText ReadRemainderBRV(QIODevice* stream, const QString& encoding) {
  // Counts from the current position. With nothing left the result is wholly empty, and the given
  // encoding is dropped too.
  if (!stream || stream->size() - stream->pos() < 1) return {};
  return EncodedText{stream->readAll(), encoding};
}

QString SystemDefaultEncoding() {
  // The answer follows the locale the process has set, so the same bytes may be tagged differently
  // under another locale.
  const QString codeset = QString::fromLatin1(::nl_langinfo(CODESET));
  // A UTF-8 or plain ASCII locale names no legacy encoding; Western European is the usual one.
  if (codeset.isEmpty() || Same(codeset, "UTF-8") || Same(codeset, "ANSI_X3.4-1968"))
    return QStringLiteral("windows-1252");
  return codeset;
}

QString DetectTextEncodingBRV(const QByteArray& bytes, const QString& markEncoding) {
  if (!markEncoding.isEmpty()) return markEncoding;
  if (bytes.isEmpty()) return QStringLiteral("UTF-8");
  // Legacy text with accented letters seldom forms valid UTF-8 by chance, which makes the strict
  // test a usable divider. Pure ASCII passes it.
  return IsWellFormedUtf8(bytes) ? QStringLiteral("UTF-8") : SystemDefaultEncoding();
}

EncodedText ConvertToUtf8(const EncodedText& text) {
  if (text.Encoding.isEmpty() || Same(text.Encoding, "UTF-8")) return text;
  if (const auto form = UnicodeForm(text.Encoding)) {
    QStringDecoder decoder(*form, QStringConverter::Flag::Stateless);
    const QString decoded = decoder.decode(text.Bytes);
    return EncodedText{decoded.toUtf8(), QStringLiteral("UTF-8")};
  }
  QByteArray converted;
  if (Iconv(text.Bytes, text.Encoding, QStringLiteral("UTF-8"), converted))
    return EncodedText{converted, QStringLiteral("UTF-8")};
  // Text that cannot be converted comes back unchanged with its old tag, so a caller must look at
  // Encoding before treating the bytes as UTF-8.
  return text;
}

namespace {

QByteArray NormaliseLineEndings(const QByteArray& bytes, const QString& encoding) {
  // In the wider forms a 0D byte may be part of another character, as in the UTF-16 unit 0D05, so
  // the text is decoded, changed and encoded again in the same form.
  if (const auto form = UnicodeForm(encoding); form && *form != QStringConverter::Utf8) {
    QStringDecoder decoder(*form, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // The pair goes first, here and in the byte version below; replacing single CRs first would
    // turn one CRLF into two line ends.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringEncoder encoder(*form, QStringConverter::Flag::Stateless);
    return encoder.encode(text);
  }
  // UTF-8 and the legacy encodings keep CR and LF as single bytes of their own.
  QByteArray result = bytes;
  result.replace("\r\n", "\n");
  result.replace('\r', '\n');
  return result;
}

void ReportReadFailure(const QString& detail, bool showMessage) {
  const QString message = QStringLiteral("The chosen file cannot be read.\n\n") + detail;
  // Logged in every case; showMessage only decides whether the user sees it as well.
  CoreBasicUI::DebugLogBRV(message);
  if (showMessage) ShowMessage(message);
}

}  // namespace

bool ReadContentsSmartBRV(const QString& file, EncodedText& text, const QString& encoding,
                          bool showMessage, bool normaliseLineEndings, bool toUtf8, bool raw) {
  // Cleared first, so that after a failure the caller holds an empty value and not earlier
  // content.
  text = EncodedText{};
  if (file.isEmpty() || IsFolder(file)) {
    ReportReadFailure(QStringLiteral("ReadContentsSmartBRV() needs a file."), showMessage);
    return false;
  }
  // Read the whole file without blocking on something that is not a plain file (a FIFO).
  QByteArray bytes;
  QString failure;
  if (!QuorrinOutputSafety::ReadRegularFile(file, bytes, failure)) {
    ReportReadFailure(QStringLiteral("Please ensure you have adequate permissions to access this file."),
                      showMessage);
    return false;
  }
  QBuffer stream(&bytes);
  stream.open(QIODevice::ReadOnly);
  // A raw read skips this step, so the stream stays at the start and a mark remains among the
  // bytes.
  const QString mark = raw ? QString() : ReadEncodingBitsBRV(&stream);
  const EncodedText rest = ReadRemainderBRV(&stream, QString());
  stream.close();
  // Raw bytes leave untagged, and encoding, toUtf8 and normaliseLineEndings have no effect on
  // them.
  if (raw) {
    text = rest;
    return true;
  }
  // A caller's encoding wins over the mark, though the mark has already been taken off the bytes.
  const QString chosen = !encoding.isEmpty() ? encoding : DetectTextEncodingBRV(rest.Bytes, mark);
  text = EncodedText{rest.Bytes, chosen};
  if (toUtf8) text = ConvertToUtf8(text);
  // After a conversion the tag is UTF-8 and the byte version runs; if the conversion failed, the
  // old tag still picks the right way.
  if (normaliseLineEndings) text.Bytes = NormaliseLineEndings(text.Bytes, text.Encoding);
  return true;
}

}  // namespace FolderItemExtension
