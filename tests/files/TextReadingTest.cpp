/*
 * Checks how text files are recognised and loaded: byte-order marks, guesses for unmarked UTF-16,
 * the choice of encoding, and the decoded result. The early tests run the mark reader and writer
 * on in-memory buffers, so the stream position and the exact output can be compared. The later
 * ones write real files to a scratch folder and load them through ReadContentsSmartBRV, which
 * fills an EncodedText and returns whether it succeeded. The failure test also reads the shared
 * debug log, which it clears before each case.
 */
#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "files/FolderItemExtension.h"
#include "prefs/DebugLog.h"
#include "FilesTestSupport.h"

using namespace FilesTestSupport;
using namespace FolderItemExtension;

namespace {

// Takes ints so that values above 0x7F, such as 0xFF, need no cast at each call; zero bytes are
// kept, since each value is appended singly.
QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray bytes;
  for (int v : values) bytes.append(static_cast<char>(v));
  return bytes;
}

}  // namespace

struct MarkCase {
  const char* name;
  QByteArray bytes;
  const char* encoding;
  // Where the stream must stand afterwards: just past a mark, or back at 0 when there was none,
  // even if an encoding was guessed.
  qint64 position;
};

class EncodingBits : public ::testing::TestWithParam<MarkCase> {};

TEST_P(EncodingBits, FindsTheMarkOrGuessesUnmarkedUtf16) {
  // QBuffer needs a pointer to a modifiable array, and the parameter is const, hence the copy.
  QByteArray bytes = GetParam().bytes;
  QBuffer stream(&bytes);
  stream.open(QIODevice::ReadOnly);
  EXPECT_EQ(ReadEncodingBitsBRV(&stream), QString::fromUtf8(GetParam().encoding));
  EXPECT_EQ(stream.pos(), GetParam().position);
}

// The UTF-32LE mark FF FE 00 00 starts with the UTF-16LE mark FF FE, so the longer one must be
// tried first; otherwise the first case would give UTF-16LE and position 2. Unmarked text with
// zeros in every other byte is guessed at 10 bytes but not at 6. Those literals carry an explicit
// length because their zeros would otherwise end the string.
INSTANTIATE_TEST_SUITE_P(
    Table, EncodingBits,
    ::testing::Values(
        MarkCase{"Utf32LeBeforeUtf16Le", Bytes({0xFF, 0xFE, 0, 0, 0x41, 0, 0, 0}), "UTF-32LE", 4},
        MarkCase{"Utf32Be", Bytes({0, 0, 0xFE, 0xFF, 0, 0, 0, 0x41}), "UTF-32BE", 4},
        MarkCase{"Utf16Le", Bytes({0xFF, 0xFE, 0x41, 0}), "UTF-16LE", 2},
        MarkCase{"Utf16Be", Bytes({0xFE, 0xFF, 0, 0x41}), "UTF-16BE", 2},
        MarkCase{"Utf8", Bytes({0xEF, 0xBB, 0xBF, 0x41}), "UTF-8", 3},
        MarkCase{"UnmarkedLe", QByteArray("h\0e\0l\0l\0o\0", 10), "UTF-16LE", 0},
        MarkCase{"UnmarkedBe", QByteArray("\0h\0e\0l\0l\0o", 10), "UTF-16BE", 0},
        MarkCase{"TooShortToGuess", QByteArray("h\0e\0l\0", 6), "", 0},
        MarkCase{"Ascii", QByteArray("plain ascii text"), "", 0},
        MarkCase{"Empty", QByteArray(), "", 0}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

// Names match in any letter case, plain UTF-16 gets the little-endian mark, and UTF-8 gets none
// although the reader recognises one.
TEST(EncodingBits, WritesOnlyTheMarkOfUnicodeForms) {
  const struct {
    const char* encoding;
    QByteArray mark;
  } cases[] = {{"UTF-8", QByteArray()},        {"utf-16be", Bytes({0xFE, 0xFF})},
               {"UTF-16LE", Bytes({0xFF, 0xFE})}, {"UTF-32BE", Bytes({0, 0, 0xFE, 0xFF})},
               {"UTF-32LE", Bytes({0xFF, 0xFE, 0, 0})}, {"UTF-16", Bytes({0xFF, 0xFE})},
               {"windows-1252", QByteArray()},  {"", QByteArray()}};
  for (const auto& c : cases) {
    QByteArray out;
    QBuffer stream(&out);
    stream.open(QIODevice::WriteOnly);
    WriteEncodingBitsBRV(stream, EncodedText{"text", QString::fromUtf8(c.encoding)});
    EXPECT_EQ(out, c.mark) << c.encoding;
  }
}

TEST(EncodingDetection, MarkThenUtf8ThenTheSystemsLegacyEncoding) {
  EXPECT_EQ(DetectTextEncodingBRV("x", QStringLiteral("UTF-16LE")), QStringLiteral("UTF-16LE"));
  EXPECT_EQ(DetectTextEncodingBRV(QByteArray(), QString()), QStringLiteral("UTF-8"));
  EXPECT_EQ(DetectTextEncodingBRV("caf\xC3\xA9", QString()), QStringLiteral("UTF-8"));
  // A lone E9 opens a three-byte UTF-8 sequence that never completes, so the bytes are not valid
  // UTF-8 and the fallback applies.
  EXPECT_EQ(DetectTextEncodingBRV("caf\xE9", QString()), SystemDefaultEncoding());
}

TEST(ReadContentsSmart, DecodesMarksLineEndingsAndRawBytes) {
  const QString folder = Scratch();
  const QString utf16 = folder + QStringLiteral("/u16.txt");
  WriteFile(utf16, Bytes({0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0, 'b', 0}));
  EncodedText text;
  ASSERT_TRUE(ReadContentsSmartBRV(utf16, text, QString(), false, true, true, false));
  EXPECT_EQ(text.Encoding, QStringLiteral("UTF-8"));
  EXPECT_EQ(text.Bytes, QByteArray("a\nb"));

  ASSERT_TRUE(ReadContentsSmartBRV(utf16, text, QStringLiteral("UTF-8"), false, false, false, false));
  EXPECT_EQ(text.Encoding, QStringLiteral("UTF-8"));  // the caller's choice wins, the mark stays skipped
  // Ten bytes in the file less the two of the mark; the zeros and the CR remain because nothing
  // was converted.
  EXPECT_EQ(text.Bytes.size(), 8);

  // The last flag overrides the two before it: no decoding, no line-ending change and no encoding
  // reported.
  ASSERT_TRUE(ReadContentsSmartBRV(utf16, text, QString(), false, true, true, true));
  EXPECT_TRUE(text.Encoding.isEmpty());
  EXPECT_EQ(text.Bytes.size(), 10);  // raw: mark and CR kept

  const QString legacy = folder + QStringLiteral("/legacy.txt");
  WriteFile(legacy, "caf\xE9\rx");
  ASSERT_TRUE(ReadContentsSmartBRV(legacy, text, QString(), false, true, true, false));
  // The lone CR becomes LF too, and é comes out where the system's legacy encoding maps E9 to it,
  // as windows-1252 does.
  EXPECT_EQ(text.Bytes, QByteArray("caf\xC3\xA9\nx"));

  const QString bom = folder + QStringLiteral("/bom.txt");
  WriteFile(bom, "\xEF\xBB\xBFhi");
  ASSERT_TRUE(ReadContentsSmartBRV(bom, text, QString(), false, false, false, false));
  EXPECT_EQ(text.Bytes, QByteArray("hi"));

  const QString empty = folder + QStringLiteral("/empty.txt");
  WriteFile(empty, QByteArray());
  ASSERT_TRUE(ReadContentsSmartBRV(empty, text, QString(), false, false, false, false));
  EXPECT_TRUE(text.Bytes.isEmpty());
  EXPECT_EQ(text.Encoding, QStringLiteral("UTF-8"));
}

TEST(ReadContentsSmart, RefusesFoldersAndWhatCannotBeRead) {
  const QString folder = Scratch();
  const QString fifo = folder + QStringLiteral("/pipe");
  // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang the test
  // instead of failing.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const struct {
    QString item;
    const char* ending;
  } cases[] = {{folder, "ReadContentsSmartBRV() needs a file."},
               {QString(), "ReadContentsSmartBRV() needs a file."},
               {folder + QStringLiteral("/missing"), "Please ensure you have adequate permissions to access this file."},
               {fifo, "Please ensure you have adequate permissions to access this file."}};
  for (const auto& c : cases) {
    // Entry 0 must come from this case, not from an earlier one.
    GlobalMethods::ClearDebugLog();
    // Starts with old content to show that a failed read empties the bytes rather than leaving
    // them.
    EncodedText text{"stale", QStringLiteral("UTF-8")};
    EXPECT_FALSE(ReadContentsSmartBRV(c.item, text, QString(), false, false, false, false));
    EXPECT_TRUE(text.Bytes.isEmpty());
    EXPECT_EQ(GlobalMethods::DebugLog().value(0),
              QStringLiteral("The chosen file cannot be read.\n\n") + QString::fromUtf8(c.ending));
  }
}
