// Text decoding, the line index, the view's pieces and joined lines, and find. Whatever decodes
// encodes back to the same bytes, in each of the five encodings and through the reading step;
// the line index kept edit by edit equals the one built from the whole text; the pieces join
// back into the text; joins are line feeds of the text in blocks no longer than asked; the
// case-insensitive search finds what Qt's own finds; line breaks of every kind become line
// feeds, as a unit-by-unit pass makes them.
#include "FuzzSupport.h"

#include "text/TextCodec.h"
#include "text/TextFileIO.h"
#include "text/TextIOResult.h"
#include "text/editor/TextCaselessSearch.h"
#include "text/editor/TextEditorFormat.h"
#include "text/editor/TextLineIndex.h"
#include "text/editor/TextViewPieces.h"

namespace {

constexpr const char* kName = "text";

void Codecs(const QByteArray& bytes) {
  for (const TextEncoding encoding : {TextEncoding::UTF8, TextEncoding::UTF16LE, TextEncoding::UTF16BE,
                                      TextEncoding::Windows1252, TextEncoding::MacRoman}) {
    QString text;
    if (!TextCodec::Decode(encoding, bytes, text)) {
      FUZZ_CHECK(encoding != TextEncoding::Windows1252 && encoding != TextEncoding::MacRoman, kName,
                 QStringLiteral("a single-byte encoding refused bytes"));
      continue;
    }
    QByteArray back;
    FUZZ_CHECK(TextCodec::Encode(encoding, text, back), kName,
               QStringLiteral("decoded text does not encode (%1)").arg(TextEncodingRegistry::DisplayName(encoding)));
    FUZZ_CHECK(back == bytes, kName, QStringLiteral("decode then encode changed the bytes (%1)")
                                         .arg(TextEncodingRegistry::DisplayName(encoding)));
  }
}

void Reading(const QByteArray& bytes) {
  TextIO::ReadResult result;
  TextFileIO::DecodeRaw(bytes, std::nullopt, result);
  if (result.Error || result.NeedEncoding) return;
  FUZZ_CHECK(!result.Text.contains(u'\r'), kName, QStringLiteral("line ends left in the text"));
  // Without CR the kept text is the file's own: it saves back to the same bytes.
  if (bytes.contains('\r') || bytes.contains(QByteArray("\x0D\x00", 2)) || bytes.contains(QByteArray("\x00\x0D", 2))) return;
  const auto encoding = TextEncodingRegistry::EncodingForCode(result.EncodingCode);
  FUZZ_CHECK(encoding.has_value(), kName, QStringLiteral("an encoding code of no encoding"));
  QByteArray back;
  FUZZ_CHECK(TextCodec::Encode(*encoding, result.Text, back), kName, QStringLiteral("read text does not encode"));
  QByteArray mark;
  if (result.BOM) {
    mark = *encoding == TextEncoding::UTF8      ? QByteArray("\xEF\xBB\xBF")
           : *encoding == TextEncoding::UTF16LE ? QByteArray("\xFF\xFE")
                                                : QByteArray("\xFE\xFF");
  }
  FUZZ_CHECK(mark + back == bytes, kName, QStringLiteral("the read text does not give its bytes back"));
}

// The input drives edits: each step takes a position, a removed length and some inserted text.
void Lines(const QString& start, const uint8_t* data, size_t size) {
  QString text = start;
  TextLineIndex index;
  index.Rebuild(text);
  size_t at = 0;
  while (at + 3 <= size && at < 64) {
    const qint64 position = text.isEmpty() ? 0 : data[at] % (text.size() + 1);
    const qint64 removed = std::min<qint64>(data[at + 1] % 8, text.size() - position);
    static const QString pieces[] = {QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("\r\n"),
                                     QStringLiteral("a"), QStringLiteral("\u2028"), QStringLiteral("\r\r\n")};
    const QString added = pieces[data[at + 2] % 6];
    at += 3;
    text.replace(position, removed, added);
    index.ApplyEdit(text, position, removed, added.size());
    TextLineIndex whole;
    whole.Rebuild(text);
    FUZZ_CHECK(index.Starts() == whole.Starts(), kName, QStringLiteral("the line index kept edit by edit differs"));
  }
}

void Pieces(const QString& text) {
  for (const qsizetype limit : {qsizetype(1), qsizetype(7), TextViewPieces::kPieceLength}) {
    QList<qint64> breaks;
    const QString view = TextViewPieces::Split(text, breaks, limit);
    FUZZ_CHECK(view.size() == text.size() + breaks.size(), kName, QStringLiteral("pieces: view size"));
    TextViewPieces pieces;
    pieces.Reset(breaks);
    QString joined;
    qint64 last = 0;
    for (const qint64 b : breaks) {
      FUZZ_CHECK(b >= last && b < view.size(), kName, QStringLiteral("pieces: a separator out of order"));
      joined += QStringView(view).mid(last, b - last);
      last = b + 1;
    }
    joined += QStringView(view).mid(last);
    FUZZ_CHECK(joined == text, kName, QStringLiteral("pieces do not join back into the text"));
    for (qint64 kept = 0; kept <= text.size(); ++kept)
      FUZZ_CHECK(pieces.ToKept(pieces.ToView(kept)) == kept, kName, QStringLiteral("pieces: positions do not map back"));
  }
}

// Joined lines: each join a line feed of the view that no separator of pieces is, each block
// with joins in it no longer than asked, the joins shown slice by slice as in one go.
void Joins(const QString& text) {
  QList<qint64> breaks;
  const QString view = TextViewPieces::Split(text, breaks);
  for (const qsizetype length : {qsizetype(5), TextViewPieces::kJoinedLength}) {
    const QList<qint64> joins = TextViewPieces::JoinLines(view, 0, length);
    TextViewPieces pieces;
    pieces.Reset(breaks, joins);
    for (const qint64 join : joins)
      FUZZ_CHECK(view[join] == QLatin1Char('\n') && !pieces.IsBreak(join), kName,
                 QStringLiteral("joins: a join that is no line feed of the text"));
    QString shown = view;
    TextViewPieces::ShowJoins(shown, 0, joins);
    QString sliced;
    for (qsizetype at = 0; at < view.size(); at += 13) {
      QString slice = view.mid(at, 13);
      TextViewPieces::ShowJoins(slice, at, joins);
      sliced += slice;
    }
    FUZZ_CHECK(sliced == shown, kName, QStringLiteral("joins: shown in slices they differ"));
    qsizetype blockStart = 0;
    bool joined = false;
    for (qsizetype i = 0; i <= shown.size(); ++i) {
      if (i < shown.size() && shown[i] != QLatin1Char('\n')) {
        joined = joined || pieces.IsJoin(i);
        continue;
      }
      FUZZ_CHECK(!joined || i - blockStart <= length, kName, QStringLiteral("joins: a block longer than asked"));
      blockStart = i + 1;
      joined = false;
    }
  }
}

// The needle is a slice of the text the input's first bytes pick, its case flipped unit by unit.
void Search(const QString& text, const uint8_t* data, size_t size) {
  if (size < 2 || text.isEmpty()) return;
  QString needle = text.mid(data[0] % text.size(), 1 + data[1] % 9);
  for (qsizetype i = 0; i < needle.size() && size_t(i + 2) < size; ++i)
    if (data[i + 2] & 1) needle[i] = needle[i].isUpper() ? needle[i].toLower() : needle[i].toUpper();
  const TextCaselessSearch caseless(needle);
  for (qsizetype from = -1; from <= text.size() + 1; ++from) {
    FUZZ_CHECK(caseless.IndexIn(text, from) == text.indexOf(needle, from, Qt::CaseInsensitive), kName,
               QStringLiteral("search: a first match Qt does not find"));
    FUZZ_CHECK(caseless.LastIndexIn(text, from) == text.lastIndexOf(needle, from, Qt::CaseInsensitive), kName,
               QStringLiteral("search: a last match Qt does not find"));
  }
  qint64 count = 0;
  for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
       at = text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive))
    ++count;
  FUZZ_CHECK(caseless.CountIn(text) == count, kName, QStringLiteral("search: a count Qt does not give"));
}

void LineBreaks(const QString& text) {
  QString expected;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != QLatin1Char('\r')) {
      expected += text[i];
      continue;
    }
    expected += QLatin1Char('\n');
    if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
  }
  FUZZ_CHECK(TextEditorFormat::NormalizeLineBreaks(text) == expected, kName,
             QStringLiteral("line breaks: not what a unit-by-unit pass gives"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  Codecs(bytes);
  Reading(bytes);
  const QString text = QString::fromUtf8(bytes);
  Lines(text.left(200), data, size);
  Pieces(text.left(20000));
  Joins(text.left(20000));
  Search(text.left(2000), data, size);
  LineBreaks(text);
  return 0;
}
