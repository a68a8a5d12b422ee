/*
 * Tests how raw file bytes become text with LF breaks, and how the encoding, byte order mark, line
 * ending and binary verdict are worked out along the way. The main table sends requests through
 * TextFileIO::DecodeText and expects one of three outcomes: a text, an error or a call for an
 * encoding. The other tests use DecodeRaw, DetectLineEnding and LooksBinary directly, for ties,
 * mixed breaks and limits. DecodeRaw and DetectLineEnding get the same inputs in one table,
 * because they must agree on the line ending.
 */
#include "TextTestSupport.h"
#include "text/TextEncodingRegistry.h"
#include "text/TextFileIO.h"

#include <gtest/gtest.h>

using namespace TextTestSupport;
using namespace TextEncodingRegistry;

namespace {

const char* const kUTF32 = "UTF-32 is not supported. Convert this file to UTF-8 or UTF-16 before opening it.";
const char* const kInvalid =
    "The file contains invalid text for its declared encoding. Its contents have not been changed.";

// NeedEncoding is not a final refusal: caf followed by 8E ends there without a code, yet decodes
// once Mac Roman is chosen.
enum class Outcome { Decoded, NeedEncoding, Error };

// The defaults describe a UTF-8 file with LF, no mark and no binary content, so a short row is
// enough for the plain case. Rows are filled by position, so reaching a late field means writing
// out the ones before it.
struct DecodeCase {
  const char* name;
  QByteArray raw;
  std::optional<qint64> chosen;
  Outcome outcome;
  const char* error = nullptr;
  QString text = {};
  const char* lineEnding = "\n";
  qint64 code = kCodeUTF8;
  bool bom = false;
  bool binary = false;
};

// gtest uses this to print a failing parameter by its name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& os, const DecodeCase& c) { return os << c.name; }

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Works for ASCII only: each character gets a zero byte after it, so ab becomes 61 00 62 00. The
// loop ends at the first zero, so U+0000 can't be part of the input.
QByteArray Utf16LE(const char* ascii) {
  QByteArray out;
  for (const char* p = ascii; *p; ++p) out.append(*p).append('\0');
  return out;
}
QByteArray Utf16BE(const char* ascii) {
  QByteArray out;
  for (const char* p = ascii; *p; ++p) out.append('\0').append(*p);
  return out;
}

// The rows fix an order: a byte order mark decides first, then a known chosen code, then the
// UTF-16 guess, then UTF-8. So FF FE 61 00 decodes as UTF-16 LE although Mac Roman was chosen, and
// the unknown code 424242 counts as no choice at all.
class Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, Table) {
  const DecodeCase& c = GetParam();
  TextIO::Decode request;
  request.Raw = c.raw;
  request.Signature = QStringLiteral("SIG");
  request.Identity = QStringLiteral("1:2");
  request.EncodingCode = c.chosen;
  TextIO::DecodeResult result;
  TextFileIO::DecodeText(request, result);

  // The bytes and the file's marks travel back in every outcome, for a later DECODE.
  EXPECT_EQ(result.Raw, c.raw);
  EXPECT_EQ(result.Signature, QStringLiteral("SIG"));
  EXPECT_EQ(result.Identity, QStringLiteral("1:2"));
  switch (c.outcome) {
    case Outcome::Error:
      EXPECT_EQ(result.Error, QString::fromUtf8(c.error));
      EXPECT_FALSE(result.NeedEncoding);
      // isNull asks for more than isEmpty: a text that was set to an empty string would fail here.
      EXPECT_TRUE(result.Text.isNull());
      break;
    case Outcome::NeedEncoding:
      EXPECT_EQ(result.NeedEncoding, true);
      EXPECT_FALSE(result.Error.has_value());
      EXPECT_TRUE(result.Text.isNull());
      break;
    case Outcome::Decoded:
      EXPECT_FALSE(result.Error.has_value());
      EXPECT_FALSE(result.NeedEncoding);
      EXPECT_EQ(result.Text, c.text);
      EXPECT_EQ(result.LineEnding, QString::fromLatin1(c.lineEnding));
      EXPECT_EQ(result.EncodingCode, c.code);
      EXPECT_EQ(result.BOM, c.bom);
      EXPECT_EQ(result.Binary, c.binary);
      break;
  }
}

const QByteArray kBomLE = Bytes({0xFF, 0xFE});
const QByteArray kBomBE = Bytes({0xFE, 0xFF});
const QByteArray kBom8 = Bytes({0xEF, 0xBB, 0xBF});

// Bytes that break a marked, chosen or guessed encoding are an error, while bytes that only fail
// as unmarked UTF-8 lead to NeedEncoding: 61 ED A0 80 is the first after a UTF-8 mark and the
// second without one. GuessContradictedByData is guessed as little-endian from its zeros, then
// fails on its last unit, 00 DC, a lone low surrogate.
INSTANTIATE_TEST_SUITE_P(
    Bytes, Decoding,
    ::testing::Values(
        DecodeCase{"EmptyFile", QByteArray(), {}, Outcome::Decoded},
        DecodeCase{"Utf8MarkOnly", kBom8, {}, Outcome::Decoded, nullptr, QString(), "\n", kCodeUTF8, true},
        DecodeCase{"Utf16LeMarkOnly", kBomLE, {}, Outcome::Decoded, nullptr, QString(), "\n", kCodeUTF16LE, true},
        DecodeCase{"Utf8WithMarkAndCrlf", kBom8 + "a\r\nb\xC3\xA9\r\n", {}, Outcome::Decoded, nullptr,
                   U("a\nb\xC3\xA9\n"), "\r\n", kCodeUTF8, true},
        DecodeCase{"Utf16LeWithoutMarkGuessed", Utf16LE("ab\ncd"), {}, Outcome::Decoded, nullptr,
                   U("ab\ncd"), "\n", kCodeUTF16LE},
        DecodeCase{"Utf16BeWithoutMarkGuessed", Utf16BE("ab\rcd"), {}, Outcome::Decoded, nullptr,
                   U("ab\ncd"), "\r", kCodeUTF16BE},
        DecodeCase{"Utf16LeWithMarkAndCrlf", kBomLE + Utf16LE("a\r\nb"), {}, Outcome::Decoded, nullptr, U("a\nb"),
                   "\r\n", kCodeUTF16LE, true},
        DecodeCase{"Utf16BeWithMark", kBomBE + Utf16BE("A"), {}, Outcome::Decoded, nullptr, U("A"), "\n",
                   kCodeUTF16BE, true},
        DecodeCase{"SixBytesGuessedUtf16", Utf16LE("hel"), {}, Outcome::Decoded, nullptr, U("hel"), "\n",
                   kCodeUTF16LE},
        DecodeCase{"Utf16LeOddLengthNotGuessed", Utf16LE("abcd").chopped(1), {}, Outcome::Decoded, nullptr,
                   QString::fromUtf8("a\0b\0c\0d", 7), "\n", kCodeUTF8},
        DecodeCase{"ThreeBytesNeverUtf16", QByteArray("a\0b", 3), {}, Outcome::Decoded, nullptr,
                   QString::fromUtf8("a\0b", 3), "\n", kCodeUTF8},
        DecodeCase{"Utf32LeRefused", Bytes({0xFF, 0xFE, 0, 0, 0x61, 0, 0, 0}), {}, Outcome::Error, kUTF32},
        DecodeCase{"Utf32BeRefused", Bytes({0, 0, 0xFE, 0xFF, 0, 0, 0, 0x61}), {}, Outcome::Error, kUTF32},
        DecodeCase{"Utf32RefusedEvenWhenChosen", Bytes({0xFF, 0xFE, 0, 0}), kCodeWindows1252, Outcome::Error, kUTF32},
        DecodeCase{"LegacyFileUndecidable", QByteArray("caf\xE9 cr\xE8me"), {}, Outcome::NeedEncoding},
        // Code 0 is Mac Roman; a request without a code must not fall to it.
        DecodeCase{"MissingCodeIsNotMacRoman", QByteArray("caf\x8E"), {}, Outcome::NeedEncoding},
        DecodeCase{"LegacyFileAsWindows1252", QByteArray("caf\xE9 \x80\r\n"), kCodeWindows1252, Outcome::Decoded,
                   nullptr, U("caf\xC3\xA9 \xE2\x82\xAC\n"), "\r\n", kCodeWindows1252},
        DecodeCase{"LegacyFileAsMacRoman", QByteArray("caf\x8E\r"), kCodeMacRoman, Outcome::Decoded, nullptr,
                   U("caf\xC3\xA9\n"), "\r", kCodeMacRoman},
        DecodeCase{"MarkOutranksChoice", kBomLE + Utf16LE("a"), kCodeMacRoman, Outcome::Decoded, nullptr, U("a"),
                   "\n", kCodeUTF16LE, true},
        DecodeCase{"ChoiceSkipsGuess", Utf16LE("ab"), kCodeWindows1252, Outcome::Decoded, nullptr,
                   QString::fromUtf8("a\0b\0", 4), "\n", kCodeWindows1252},
        DecodeCase{"UnknownCodeIsNoChoice", QByteArray("plain"), qint64(424242), Outcome::Decoded, nullptr,
                   U("plain")},
        DecodeCase{"Utf8ChosenForLatin1Refused", QByteArray("caf\xE9"), kCodeUTF8, Outcome::Error, kInvalid},
        DecodeCase{"EncodedSurrogateAfterUtf8Mark", kBom8 + Bytes({0x61, 0xED, 0xA0, 0x80}), {}, Outcome::Error,
                   kInvalid},
        DecodeCase{"EncodedSurrogateWithoutMarkAsksForEncoding", Bytes({0x61, 0xED, 0xA0, 0x80}), {},
                   Outcome::NeedEncoding},
        DecodeCase{"UnpairedSurrogateAfterUtf16Mark", kBomLE + Bytes({0x61, 0x00, 0x00, 0xD8}), {},
                   Outcome::Error, kInvalid},
        DecodeCase{"OddTrailingByteAfterUtf16Mark", kBomBE + Bytes({0x00, 0x61, 0x00}), {}, Outcome::Error,
                   kInvalid},
        DecodeCase{"GuessContradictedByData", Bytes({0x61, 0, 0x62, 0, 0x63, 0, 0x64, 0, 0x65, 0, 0x00, 0xDC}), {}, Outcome::Error,
                   kInvalid},
        DecodeCase{"MixedEndingsCrlfWinsTies", QByteArray("1\r\n2\r\n3\r\n4\n5\n6\n"), {}, Outcome::Decoded,
                   nullptr, U("1\n2\n3\n4\n5\n6\n"), "\r\n"},
        DecodeCase{"LfBeatsLoneCrOnTie", QByteArray("1\n2\n3\r4\r"), {}, Outcome::Decoded, nullptr,
                   U("1\n2\n3\n4\n"), "\n"},
        DecodeCase{"FinalCrIsLoneCr", QByteArray("a\r"), {}, Outcome::Decoded, nullptr, U("a\n"), "\r"},
        DecodeCase{"ControlBytesLookBinary", QByteArray("\x01\x02\x03 data"), {}, Outcome::Decoded, nullptr,
                   U("\x01\x02\x03 data"), "\n", kCodeUTF8, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Decoding looks at the text as converted, so a Mac Roman file of high letters is not binary and
// a UTF-16 file is tested on its UTF-8 form.
TEST(Decoding, BinaryVerdictLooksAtConvertedText) {
  TextIO::ReadResult result;
  // Every second raw byte after the mark is zero here, but the converted text holds no zero at
  // all.
  TextFileIO::DecodeRaw(kBomLE + Utf16LE("plain text\tonly\n"), std::nullopt, result);
  EXPECT_EQ(result.Binary, false);
  // Four controls among six characters make this one binary. The result object is reused, so the
  // call has to overwrite the earlier verdict.
  TextFileIO::DecodeRaw(kBomLE + Utf16LE("\x01\x02\x03\x04 x"), std::nullopt, result);
  EXPECT_EQ(result.Binary, true);
}

struct LineEndingCase {
  const char* bytes;
  const char* expected;
  bool mixed;  // more than one kind of break: a save makes them all expected
};

TEST(DetectLineEnding, Table) {
  // The most frequent break wins; on a tie CRLF goes before LF, and LF before a lone CR.
  // a\r\n\r\n\n\n\n has two CRLF and three LF, so LF wins, while \n\r is one LF and one lone CR, a
  // tie that LF takes.
  const LineEndingCase cases[] = {
      {"", "\n", false},
      {"no breaks", "\n", false},
      {"a\r\nb\r\n", "\r\n", false},
      {"a\r\nb\r\nc\r\nd\ne\nf\n", "\r\n", true},
      {"a\nb\nc\rd\r", "\n", true},
      {"a\rb", "\r", false},
      {"a\r", "\r", false},
      {"a\r\n\r\n\n\n\n", "\n", true},
      {"\n\r", "\n", true},
      {"x\r\ny\rz\n", "\r\n", true},
  };
  for (const LineEndingCase& c : cases) {
    EXPECT_EQ(TextFileIO::DetectLineEnding(QByteArrayView(c.bytes)), QString::fromLatin1(c.expected)) << c.bytes;
    // Reading a file counts its breaks while it makes them LF: the same choice.
    TextIO::ReadResult read;
    TextFileIO::DecodeRaw(QByteArray(c.bytes), std::nullopt, read);
    EXPECT_EQ(read.LineEnding, QString::fromLatin1(c.expected)) << c.bytes;
    EXPECT_EQ(read.MixedLineEndings, c.mixed) << c.bytes;
  }
  // UTF-16 is counted in its units alike.
  TextIO::ReadResult wide;
  // The length is given because the literal holds zero bytes: two bytes of mark and five units of
  // two, with one CRLF and one LF among them.
  TextFileIO::DecodeRaw(QByteArray("\xFF\xFE" "a\0\r\0\n\0b\0\n\0", 12), std::nullopt, wide);
  EXPECT_TRUE(wide.MixedLineEndings);
}

// Spreads the controls at equal steps from index 0. The step is a whole number: 2049 / 41 gives
// 49, so the last of 41 lands on index 1960. More controls than within would make the step 0 and
// put them all on index 0.
QByteArray WithControls(qsizetype size, qsizetype controls, qsizetype within) {
  QByteArray data(size, 'a');
  for (qsizetype i = 0; i < controls; ++i) data[i * (within / controls)] = '\x01';
  return data;
}

TEST(LooksBinary, Table) {
  QByteArray alternating;
  for (int i = 0; i < 10; ++i) alternating.append('A').append('\0');
  // Gets five zeros on even indexes, 0 to 8, and five on odd ones, 11 to 19; in alternating all
  // ten are on odd indexes.
  QByteArray splitZeros(20, 'x');
  for (int i = 0; i < 5; ++i) {
    splitZeros[i * 2] = '\0';
    splitZeros[11 + i * 2] = '\0';
  }
  // One byte in a hundred is a smaller share than the two controls that still pass as text, so a
  // zero must be judged by a rule of its own.
  QByteArray oneZero(100, 'a');
  oneZero[50] = '\0';

  // Two controls in 100 pass and three don't. The two long rows differ by one control: 41 in the
  // first 2048 bytes is just over 2%, 40 is just under. Over all 3000 bytes 41 would be only 1.4%,
  // so that row can turn binary only if the share is judged before the end.
  const struct {
    const char* name;
    QByteArray data;
    bool binary;
  } cases[] = {
      {"empty", QByteArray(), false},
      {"twoPercentControls", WithControls(100, 2, 100), false},
      {"threePercentControls", WithControls(100, 3, 100), true},
      {"earlyAnswerAt2048", WithControls(3000, 41, 2049), true},
      {"fortyControlsDecidedAtEnd", WithControls(3000, 40, 2049), false},
      {"whitespaceControlsAreText", QByteArray("\t\x0c\n\r\t\x0c\n\r"), false},
      {"highBytesAreText", QByteArray("\x80\x9f\xff\xfe\xc3\xa9"), false},
      {"zerosOnOddIndexes", alternating, false},
      {"zerosSplitEvenAndOdd", splitZeros, true},
      {"oneStrayZero", oneZero, true},
  };
  for (const auto& c : cases) EXPECT_EQ(TextFileIO::LooksBinary(c.data), c.binary) << c.name;
}

}  // namespace
