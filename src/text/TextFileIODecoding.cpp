/*
 * Turns a file's raw bytes into editor text and the facts a later save needs. DecodeRaw settles
 * the encoding in a fixed order: byte-order mark, the caller's choice, a UTF-16 guess, then strict
 * UTF-8. The converted text then has its breaks counted and made LF, and a sample of it is tested
 * for binary content. The functions keep no state; the result carries everything, including an
 * error or the request to choose an encoding.
 */
#include "text/TextFileIO.h"

#include "core/ByteOrderMark.h"
#include "text/TextCodec.h"
#include "text/TextEncodingRegistry.h"
#include "text/TextIORequest.h"
#include "text/TextIOResult.h"

namespace {

constexpr qsizetype kGuessSample = 8192;
constexpr qsizetype kBinarySample = 32768;

const QString kLF = QStringLiteral("\n");
const QString kCRLF = QStringLiteral("\r\n");
const QString kCR = QStringLiteral("\r");

struct LineEndingCounts {
  qint64 lf = 0;
  qint64 crlf = 0;
  qint64 cr = 0;
};

// Serves bytes and UTF-16 units alike. A CR LF counts once, as crlf: "a\r\nb\rc\n" gives one of
// each kind.
template <typename Unit>
LineEndingCounts CountLineEndings(const Unit* s, qsizetype n) {
  LineEndingCounts counts;
  for (qsizetype i = 0; i < n; ++i) {
    if (s[i] == Unit('\n')) {
      ++counts.lf;
    } else if (s[i] == Unit('\r')) {
      if (i + 1 < n && s[i + 1] == Unit('\n')) {
        ++counts.crlf;
        ++i;
      } else {
        ++counts.cr;
      }
    }
  }
  return counts;
}

// The commonest break wins; ties go to CR LF first, then LF. With lf 2 and crlf 2 the answer is CR
// LF, with lf 2 and cr 3 it is CR, and text without breaks gets LF.
const QString& Decide(const LineEndingCounts& c) {
  if (c.crlf > 0 && c.crlf >= c.cr && c.crlf >= c.lf) return kCRLF;
  if (c.lf > 0 && c.lf >= c.cr) return kLF;
  if (c.cr > 0) return kCR;
  return kLF;
}

// Counts the breaks and makes every one of them LF, in one pass; text without CR is kept as it
// is, without a copy.
QString NormaliseBreaks(QString text, LineEndingCounts& counts) {
  const QStringView view(text);
  const qsizetype firstCR = view.indexOf(u'\r');
  if (firstCR < 0) {
    counts.lf = view.count(u'\n');
    return text;
  }
  const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype n = text.size();
  // No CR stands before firstCR, so this counts plain LFs only, and that stretch can be copied as
  // it is.
  counts = CountLineEndings(s, firstCR);
  // A break never grows, so the input's length is room enough: "a\r\nb" takes 4 units and leaves w
  // at 3, where the text is cut.
  QString out(n, Qt::Uninitialized);
  char16_t* d = reinterpret_cast<char16_t*>(out.data());
  std::copy(s, s + firstCR, d);
  qsizetype w = firstCR;
  for (qsizetype i = firstCR; i < n; ++i) {
    const char16_t u = s[i];
    if (u == u'\r') {
      if (i + 1 < n && s[i + 1] == u'\n') {
        ++counts.crlf;
        ++i;
      } else {
        ++counts.cr;
      }
      d[w++] = u'\n';
    } else {
      if (u == u'\n') ++counts.lf;
      d[w++] = u;
    }
  }
  out.truncate(w);
  return out;
}

// Looks for the zero halves of UTF-16 units. "Hi!\n" in little-endian form is 8 bytes with 4
// zeros, all at odd offsets: 400 reaches 160, and 0 is below 4, so UTF16LE. Text with few zeros
// gets no guess and is tried as UTF-8.
std::optional<TextEncoding> GuessUTF16(QByteArrayView data) {
  const qsizetype sampleLength = std::min(data.size(), kGuessSample);
  if (sampleLength < 4 || data.size() % 2 != 0) return std::nullopt;
  qint64 even = 0;
  qint64 odd = 0;
  for (qsizetype i = 0; i < sampleLength; ++i) {
    if (data[i] == '\0') (i % 2 == 0 ? even : odd)++;
  }
  if ((even + odd) * 100 < qint64(sampleLength) * 20) return std::nullopt;
  if (even * 4 < odd) return TextEncoding::UTF16LE;
  if (odd * 4 < even) return TextEncoding::UTF16BE;
  return std::nullopt;
}

}  // namespace

namespace TextFileIO {

void DecodeText(const TextIO::Decode& request, TextIO::DecodeResult& result) {
  result.Signature = request.Signature;
  result.Identity = request.Identity;
  DecodeRaw(request.Raw, request.EncodingCode, result);
}

void DecodeRaw(const QByteArray& raw, const std::optional<qint64>& encodingCode, TextIO::ReadResult& result) {
  // Stored before the first return, so a result with an error or NeedEncoding still holds the
  // bytes.
  result.Raw = raw;
  const std::optional<TextEncoding> chosen = TextEncodingRegistry::EncodingForCode(encodingCode);

  QByteArrayView data(raw);
  std::optional<TextEncoding> encoding;
  bool mark = false;
  const ByteOrderMark::Mark* found = ByteOrderMark::Find(data);
  if (found && (found->form == ByteOrderMark::Form::UTF32LE || found->form == ByteOrderMark::Form::UTF32BE)) {
    result.Error = QStringLiteral(
        "UTF-32 is not supported. Convert this file to UTF-8 or UTF-16 before opening it.");
    return;
  }
  // A mark outranks the caller's choice. It is cut off before decoding, and BOM records that it
  // was there.
  if (found) {
    encoding = found->form == ByteOrderMark::Form::UTF8      ? TextEncoding::UTF8
               : found->form == ByteOrderMark::Form::UTF16LE ? TextEncoding::UTF16LE
                                                             : TextEncoding::UTF16BE;
    data = data.sliced(found->bytes.size());
    mark = true;
  } else if (chosen) {
    encoding = chosen;
  } else {
    encoding = GuessUTF16(data);
  }

  QString converted;
  if (!encoding) {
    // Valid UTF-8 settles it; the strict decoder is the validity test and the conversion at once.
    if (!TextCodec::Decode(TextEncoding::UTF8, data, converted)) {
      result.NeedEncoding = true;
      return;
    }
    encoding = TextEncoding::UTF8;
  } else if (!TextCodec::Decode(*encoding, data, converted)) {
    result.Error = QStringLiteral(
        "The file contains invalid text for its declared encoding. Its contents have not been changed.");
    return;
  }

  QByteArray binarySample;
  // Other encodings are sampled as UTF-8 made from the decoded text, so the zero halves of UTF-16
  // units do not count as zero bytes. Each unit gives at least one byte on average, so that many
  // units fill the sample.
  if (*encoding == TextEncoding::UTF8)
    binarySample = data.first(std::min(data.size(), kBinarySample)).toByteArray();
  else
    binarySample = QStringView(converted).first(std::min(converted.size(), kBinarySample)).toUtf8().left(kBinarySample);

  LineEndingCounts counts;
  result.Text = NormaliseBreaks(std::move(converted), counts);
  result.LineEnding = Decide(counts);
  result.MixedLineEndings = (counts.lf > 0) + (counts.crlf > 0) + (counts.cr > 0) > 1;
  result.EncodingCode = TextEncodingRegistry::CodeOf(*encoding);
  result.BOM = mark;
  result.Binary = LooksBinary(binarySample);
}

// Compares single bytes: in UTF-16 a zero byte parts CR from LF, and the two would count as
// separate breaks.
QString DetectLineEnding(QByteArrayView text) {
  return Decide(CountLineEndings(text.data(), text.size()));
}

bool LooksBinary(QByteArrayView data) {
  if (data.isEmpty()) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  const qsizetype n = data.size();
  qint64 even = 0;
  qint64 odd = 0;
  qint64 controls = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const unsigned char b = p[i];
    if (b == 0) {
      (i % 2 == 0 ? even : odd)++;
    } else if ((b >= 0x01 && b <= 0x08) || b == 0x0B || (b >= 0x0E && b <= 0x1F) || b == 0x7F) {
      ++controls;
    }
    // An early verdict, open only while no zero has been seen. At i = 2048, 41 control bytes are
    // enough (4100 > 4098) and 40 are not.
    if (even + odd == 0 && i >= 2048 && controls * 100 > qint64(i + 1) * 2) return true;
  }
  const qint64 zeros = even + odd;
  // Once there is a zero, the control count no longer matters. Zeros pass only in a UTF-16
  // pattern: 500 in 1000 bytes, all at odd offsets, are not binary, while a single one in 1000 is.
  if (zeros > 0) {
    const bool frequent = zeros * 100 >= qint64(n) * 15;
    const bool oneSided = odd * 4 < even || even * 4 < odd;
    return !(frequent && oneSided);
  }
  return controls * 100 > qint64(n) * 2;
}

}  // namespace TextFileIO
