/*
 * Checks TextCodec in both directions, and the numbers that stand for encodings in stored records.
 * The decoding tests feed in byte strings and expect malformed data to be refused with the output
 * string left alone. The single-byte encodings get a round trip over all 256 bytes and also a list
 * of known characters, since a round trip alone can't notice two swapped entries. The encoding
 * tests cover refusals and exact bytes, and the last test ties codes to encodings both ways.
 */
#include "TextTestSupport.h"
#include "text/TextCodec.h"
#include "text/TextEncodingRegistry.h"

#include <gtest/gtest.h>

using namespace TextTestSupport;

namespace {

struct ValidityCase {
  // This becomes part of the test's name, where gtest takes only letters, digits and underscores,
  // and it must differ from row to row.
  const char* name;
  TextEncoding encoding;
  const char* hex;
  bool valid;
};

// The instances run under the name Table/StrictDecoding, which keeps them apart from the plain
// TEST that uses the same suite name below.
class StrictDecoding : public ::testing::TestWithParam<ValidityCase> {};

// Some refused rows by their numbers: c0af would give 0x2F, which a single byte already writes;
// f4908080 would give 0x110000, past the last code point U+10FFFF; eda0bdedb880 writes the
// surrogates D83D and DE00 as three bytes each instead of one four-byte sequence.
TEST_P(StrictDecoding, AcceptsOnlyWellFormedData) {
  const ValidityCase& c = GetParam();
  // A marker value shows whether a failed Decode wrote to its output, so a partly decoded text
  // can't go unnoticed.
  QString text = QStringLiteral("untouched");
  EXPECT_EQ(TextCodec::Decode(c.encoding, Hex(c.hex), text), c.valid);
  if (!c.valid) {
    EXPECT_EQ(text, QStringLiteral("untouched"));
  }
}

// Qt's own decoders let several of these through; every one must be refused here.
INSTANTIATE_TEST_SUITE_P(
    Table, StrictDecoding,
    ::testing::Values(
        ValidityCase{"Utf8Empty", TextEncoding::UTF8, "", true},
        ValidityCase{"Utf8LongAscii", TextEncoding::UTF8, "61626364656667686970717273747576", true},
        ValidityCase{"Utf8AllLengths", TextEncoding::UTF8, "41c3a9e282acf09f9880", true},
        ValidityCase{"Utf8HighestScalar", TextEncoding::UTF8, "f48fbfbf", true},
        ValidityCase{"Utf8EncodedHighSurrogate", TextEncoding::UTF8, "eda080", false},
        ValidityCase{"Utf8EncodedLowSurrogate", TextEncoding::UTF8, "edbfbf", false},
        ValidityCase{"Utf8SurrogatePairAsCesu", TextEncoding::UTF8, "eda0bdedb880", false},
        ValidityCase{"Utf8OverlongSlash", TextEncoding::UTF8, "c0af", false},
        ValidityCase{"Utf8OverlongC1", TextEncoding::UTF8, "c1bf", false},
        ValidityCase{"Utf8OverlongThree", TextEncoding::UTF8, "e08080", false},
        ValidityCase{"Utf8OverlongFour", TextEncoding::UTF8, "f08fbfbf", false},
        ValidityCase{"Utf8AboveMax", TextEncoding::UTF8, "f4908080", false},
        ValidityCase{"Utf8F5Lead", TextEncoding::UTF8, "f5808080", false},
        ValidityCase{"Utf8LoneContinuation", TextEncoding::UTF8, "6180", false},
        ValidityCase{"Utf8TruncatedAtEnd", TextEncoding::UTF8, "6162e282", false},
        ValidityCase{"Utf8InvalidAfterAsciiRun", TextEncoding::UTF8, "6161616161616161616161ff", false},
        ValidityCase{"Utf16LePair", TextEncoding::UTF16LE, "3dd800de", true},
        ValidityCase{"Utf16LeOddTrailingByte", TextEncoding::UTF16LE, "610062", false},
        ValidityCase{"Utf16LeLoneHighAtEnd", TextEncoding::UTF16LE, "610000d8", false},
        ValidityCase{"Utf16LeLoneLow", TextEncoding::UTF16LE, "00dc6100", false},
        ValidityCase{"Utf16LeTwoHighs", TextEncoding::UTF16LE, "00d800d8", false},
        ValidityCase{"Utf16BePair", TextEncoding::UTF16BE, "d83dde00", true},
        ValidityCase{"Utf16BeLoneHigh", TextEncoding::UTF16BE, "d83d0061", false},
        ValidityCase{"Windows1252AnyByte", TextEncoding::Windows1252, "00818d8f909dff", true},
        ValidityCase{"MacRomanAnyByte", TextEncoding::MacRoman, "00808dff", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A long text is decoded in two halves at once: whatever stands where the halves meet, a
// character there is decoded whole and a broken one is refused, as in a short text.
TEST(StrictDecoding, ALongTextDecodesTheSameWhereverItsHalvesMeet) {
  // Five continuation bytes in a row are more than the three a valid character can hold, so
  // stepping back three bytes from the middle may still not reach a lead byte.
  const struct {
    const char* name;
    QByteArray piece;
    bool valid;
  } pieces[] = {
      {"two-byte", QByteArray("\xC3\xA9"), true},
      {"three-byte", QByteArray("\xE2\x82\xAC"), true},
      {"four-byte", QByteArray("\xF0\x9F\x98\x80"), true},
      {"runs of each", QByteArray("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC3\xA9"), true},
      {"lead without its end", QByteArray("\xE2\x82" "a"), false},
      {"stray continuation bytes", QByteArray("a\x80\x80\x80\x80\x80" "a"), false},
      {"encoded surrogate", QByteArray("\xED\xA0\x80"), false},
  };
  constexpr qsizetype kLength = qsizetype(4) << 20;  // long enough to be halved
  for (const auto& p : pieces) {
    for (qsizetype shift = 0; shift <= p.piece.size() + 1; ++shift) {
      // The piece placed so that the middle byte falls on each of its bytes and either side.
      QByteArray bytes(kLength, 'x');
      // Shift 0 starts the piece one byte past the middle, and the last shift ends it one byte
      // before. For a two-byte piece, with the middle at 2,097,152, the start goes from 2,097,153
      // down to 2,097,150, so the middle falls before the piece, on its first byte, on its second
      // and after it.
      const qsizetype at = kLength / 2 - shift + 1;
      // Equal lengths are exchanged, so the data keeps its size and its middle.
      bytes.replace(at, p.piece.size(), p.piece);
      QString text = QStringLiteral("untouched");
      ASSERT_EQ(TextCodec::Decode(TextEncoding::UTF8, bytes, text), p.valid) << p.name << " shift " << shift;
      if (p.valid) EXPECT_EQ(text, QString::fromUtf8(bytes)) << p.name << " shift " << shift;
      else EXPECT_EQ(text, QStringLiteral("untouched")) << p.name << " shift " << shift;
    }
  }
}

// This holds only if the 256 bytes give 256 different characters, so a byte with no assigned
// character still needs one of its own: 0x8D in Windows-1252 reads as U+008D.
TEST(SingleByteTables, EveryByteReadsAndWritesBackUnchanged) {
  QByteArray all;
  for (int b = 0; b < 256; ++b) all.append(char(b));
  for (TextEncoding encoding : {TextEncoding::Windows1252, TextEncoding::MacRoman}) {
    QString text;
    ASSERT_TRUE(TextCodec::Decode(encoding, all, text));
    ASSERT_EQ(text.size(), 256);
    QByteArray back;
    ASSERT_TRUE(TextCodec::Encode(encoding, text, back));
    EXPECT_EQ(back, all);
  }
}

TEST(SingleByteTables, KnownCharacters) {
  struct Entry {
    TextEncoding encoding;
    int byte;
    char16_t character;
  };
  const Entry entries[] = {
      {TextEncoding::Windows1252, 0x80, 0x20AC}, {TextEncoding::Windows1252, 0x8A, 0x0160},
      {TextEncoding::Windows1252, 0x9F, 0x0178}, {TextEncoding::Windows1252, 0x8D, 0x008D},
      {TextEncoding::Windows1252, 0xE9, 0x00E9}, {TextEncoding::Windows1252, 0xA0, 0x00A0},
      {TextEncoding::MacRoman, 0x80, 0x00C4},    {TextEncoding::MacRoman, 0x8E, 0x00E9},
      {TextEncoding::MacRoman, 0xA5, 0x2022},    {TextEncoding::MacRoman, 0xCA, 0x00A0},
      {TextEncoding::MacRoman, 0xDB, 0x20AC},    {TextEncoding::MacRoman, 0xDE, 0xFB01},
      {TextEncoding::MacRoman, 0xF0, 0xF8FF},    {TextEncoding::MacRoman, 0xFF, 0x02C7},
      {TextEncoding::MacRoman, 0x7F, 0x007F},
  };
  for (const Entry& e : entries) {
    QString text;
    ASSERT_TRUE(TextCodec::Decode(e.encoding, QByteArray(1, char(e.byte)), text));
    ASSERT_EQ(text.size(), 1);
    // Both sides are turned into int so that a mismatch is printed as numbers.
    EXPECT_EQ(int(text.at(0).unicode()), int(e.character)) << "byte " << std::hex << e.byte;
  }
}

TEST(Encoding, RefusesWhatTheEncodingCannotHold) {
  struct Case {
    TextEncoding encoding;
    QString text;
    bool ok;
  };
  // U+1F600 is in neither single-byte set and takes two UTF-16 units, so it also shows that a
  // proper pair is accepted where a lone half is refused.
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
  const QString loneHigh = QString(QChar(0xD800));
  const Case cases[] = {
      {TextEncoding::Windows1252, emoji, false},
      {TextEncoding::MacRoman, emoji, false},
      {TextEncoding::Windows1252, QString(QChar(0x0080)), false},  // 0x80 is the euro sign
      {TextEncoding::Windows1252, QString(QChar(0x20AC)), true},
      {TextEncoding::MacRoman, QString(QChar(0x00A4)), false},  // not in Mac Roman
      {TextEncoding::UTF8, loneHigh, false},
      {TextEncoding::UTF16LE, loneHigh + QLatin1Char('a'), false},
      {TextEncoding::UTF16BE, QString(QChar(0xDC00)), false},
      {TextEncoding::UTF8, emoji, true},
      {TextEncoding::UTF16LE, emoji, true},
  };
  // The failure message reads the first unit of the text, so a row must not have an empty one.
  for (const Case& c : cases) {
    QByteArray bytes;
    EXPECT_EQ(TextCodec::Encode(c.encoding, c.text, bytes), c.ok)
        << int(c.encoding) << " U+" << std::hex << int(c.text.at(0).unicode());
  }
}

TEST(Encoding, Utf8AndUtf16Bytes) {
  // One character of each UTF-8 length, from one to four bytes. The last, U+1F600, is the pair
  // D83D DE00 in UTF-16, which comes out as 3dd800de in little-endian order. The same byte array
  // is passed each time, so Encode has to replace what it held, and no byte order mark is expected
  // in front.
  const QString text = QString::fromUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  QByteArray bytes;
  ASSERT_TRUE(TextCodec::Encode(TextEncoding::UTF8, text, bytes));
  EXPECT_EQ(bytes, Hex("61c3a9e282acf09f9880"));
  ASSERT_TRUE(TextCodec::Encode(TextEncoding::UTF16LE, text, bytes));
  EXPECT_EQ(bytes, Hex("6100e900ac203dd800de"));
  ASSERT_TRUE(TextCodec::Encode(TextEncoding::UTF16BE, text, bytes));
  EXPECT_EQ(bytes, Hex("006100e920acd83dde00"));
}

// Stored recovery records carry these numbers: they may never change.
TEST(EncodingCodes, ArePinnedAndZeroIsMacRoman) {
  using namespace TextEncodingRegistry;
  const std::pair<qint64, TextEncoding> pinned[] = {{134217984, TextEncoding::UTF8},
                                                    {335544576, TextEncoding::UTF16LE},
                                                    {268435712, TextEncoding::UTF16BE},
                                                    {1280, TextEncoding::Windows1252},
                                                    {0, TextEncoding::MacRoman}};
  for (const auto& [code, encoding] : pinned) {
    EXPECT_EQ(EncodingForCode(code), encoding);
    EXPECT_EQ(CodeOf(encoding), code);
  }
  // An absent code and an unknown one both give no encoding; turning either into 0 would read the
  // file as Mac Roman.
  EXPECT_EQ(EncodingForCode(std::optional<qint64>()), std::nullopt);
  EXPECT_EQ(EncodingForCode(qint64(1536)), std::nullopt);
  EXPECT_EQ(DisplayName(TextEncoding::Windows1252), QStringLiteral("Windows (Latin 1)"));
  EXPECT_EQ(DisplayName(TextEncoding::UTF16LE), QStringLiteral("UTF-16 LE"));
}

}  // namespace
