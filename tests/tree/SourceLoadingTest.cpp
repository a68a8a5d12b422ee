/*
 * Runs load requests for JSON and XML sources and checks what comes back: the bytes, the encoding,
 * the root, the file's snapshot, or an error message. A request carries its document in
 * initialBytes or names a file in source; LoadBytes and LoadFile build the two forms, and
 * TaskHarness::Run takes either to a LoadResult. A result whose error is empty is a success, so
 * the tests look at that first and only then at the optional fields, which a refused load leaves
 * unset. The file tests write into a scratch folder of their own and compare snapshots with a
 * SHA-256 taken over the same bytes.
 */
#include "tree/TaskHarness.h"

#include "../common/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include "files/FileSnapshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sys/stat.h>

namespace {

// Empty for an empty path or one where nothing exists, but not for a folder; FileIdentity below
// pins these cases down.
QString Identity(const QString& file) { return Files::FileSnapshot::Of(file, true).Identity(); }

constexpr auto kJSON = ContentWork::SourceKind::JSON;

// The QFile is closed by its destructor as the function returns, which flushes its buffer, so the
// bytes are in the file before a caller can load the path. A failed open is recorded without
// ending the test, and the path is returned all the same.
QString WriteFile(const QString& folder, const QString& name, const QByteArray& bytes) {
  const QString path = QDir(folder).filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

// The harness gets an empty array because the document travels in initialBytes. Setting that field
// is what counts, not its length: an empty array is still the document, and source is not read.
std::shared_ptr<ContentWork::LoadResult> LoadBytes(ContentWork::SourceKind kind, const QByteArray& bytes) {
  auto request = TaskHarness::Make<ContentWork::Load>(kind, QByteArray());
  request.initialBytes = bytes;
  return TaskHarness::Run(request);
}

// initialBytes stays unset here, which is what sends the load to the file named by source.
std::shared_ptr<ContentWork::LoadResult> LoadFile(ContentWork::SourceKind kind, const QString& path) {
  auto request = TaskHarness::Make<ContentWork::Load>(kind, QByteArray());
  request.source = path;
  return TaskHarness::Run(request);
}

TEST(ParseSourceJSONTest, NewDocument) {
  auto result = LoadBytes(kJSON, "{}\n");
  EXPECT_EQ(result->error, QString());
  EXPECT_EQ(result->bytes, QByteArray("{}\n"));
  EXPECT_EQ(result->encoding, QStringLiteral("UTF-8"));
  EXPECT_EQ(result->rootDisplay, QStringLiteral("{}"));
  // The pointer form of any_cast gives null for another type instead of throwing, so a wrong root
  // ends the test here, before Root<JSONValue>() asks for it.
  ASSERT_TRUE(std::any_cast<JSONValue>(&result->root));
  EXPECT_EQ(JSONSourceTask::JSONType(result->Root<JSONValue>()), QStringLiteral("Dictionary"));
  EXPECT_FALSE(result->file.has_value());
}

TEST(ParseSourceJSONTest, RootDisplayOfScalarsAndMarks) {
  struct Case {
    QByteArray bytes;
    const char* display;
  };
  // The display differs from the source: a string loses its quotes, a number the blanks around it,
  // and an array is laid out with two spaces of indent, so [1] behind a byte-order mark shows as
  // three lines without the mark.
  for (const Case& c : {Case{"\"text\"", "text"}, Case{" 3.14159 ", "3.14159"}, Case{"null", "null"},
                        Case{"\xEF\xBB\xBF[1]", "[\n  1\n]"}}) {
    auto result = LoadBytes(kJSON, c.bytes);
    EXPECT_EQ(result->error, QString());
    EXPECT_EQ(result->rootDisplay, QString::fromUtf8(c.display));
    EXPECT_EQ(result->bytes, c.bytes);  // a byte-order mark stays in the bytes
  }
}

TEST(ParseSourceJSONTest, RefusalsAndSyntaxErrors) {
  struct Case {
    QByteArray bytes;
    const char* error;  // prefix of the message
  };
  // A million levels, properly closed, so that depth is the only fault. The bracket at offset 1024
  // opens level 1025, the first one past the limit, and that is the offset expected. The same
  // brackets left unclosed are expected to be reported as invalid JSON instead.
  const QByteArray deep = QByteArray(1000000, '[') + QByteArray(1000000, ']');
  const QByteArray unclosed(1000000, '[');
  for (const Case& c : {
           // The lengths 6 and 4 are given because these texts hold zero bytes: built from the
           // pointer alone, the array would end at the first of them.
           Case{QByteArray("\xFF\xFE[\x00]\x00", 6), "The JSON source must be valid UTF-8."},
           Case{QByteArray("\xFE\xFF\x00[", 4), "The JSON source must be valid UTF-8."},
           Case{QByteArray("{\"k\":\"caf\xE9\"}"), "The JSON source must be valid UTF-8."},
           Case{QByteArray(" \n\r\t "), "Enter a JSON value, such as {} or []."},
           Case{QByteArray(), "Enter a JSON value, such as {} or []."},
           Case{QByteArray("[1,]"), "The JSON is invalid"},
           Case{QByteArray("{\"a\":1,}"), "The JSON is invalid"},
           Case{QByteArray("[NaN]"), "The JSON is invalid"},
           Case{QByteArray("/* c */ 1"), "The JSON is invalid"},
           Case{QByteArray("[01]"), "The JSON holds an invalid number.\nParser offset: 1"},
           Case{QByteArray("[1] [2]"), "The JSON text holds more than one value.\nParser offset: 4"},
           Case{QByteArray("[\"\\q\"]"), "A JSON string holds an invalid escape sequence.\nParser offset: 2"},
           Case{QByteArray("[\"\\ud800\"]"), "A JSON string holds an invalid escape sequence."},
           Case{QByteArray("[\"a\tb\"]"), "A JSON string holds a control character"},
           Case{deep, "The JSON is nested deeper than 1024 levels.\nParser offset: 1024"},
           Case{unclosed, "The JSON is invalid"},
       }) {
    auto result = LoadBytes(kJSON, c.bytes);
    EXPECT_TRUE(result->error.startsWith(QString::fromUtf8(c.error)))
        << c.bytes.left(20).toStdString() << " -> " << result->error.toStdString();
    EXPECT_FALSE(result->bytes.has_value());
  }
}

// A large text's UTF-8 is checked in pieces: a character across a cut is whole, and bytes
// that carry on a character that is not there are refused even where a piece begins.
TEST(ParseSourceJSONTest, ALargeTextsCharactersAreCheckedAcrossThePieces) {
  // Cuts at halves, thirds … eighths of this length fall in the second byte of a character.
  constexpr qsizetype kLength = 3360 * 10000;
  // Three bytes stand before the first four-byte character, so characters start at offsets 3, 7,
  // 11 and so on. The length divided by any number from 2 to 8 is a multiple of 4, which is always
  // one past such a start. Changing this opening or the length moves the cuts off the middle of a
  // character.
  QByteArray text = "[ \"";
  text.reserve(kLength + 64);
  while (text.size() + 4 <= kLength - 2) text += "\xF0\x9F\x98\x80";
  // The loop kept two bytes free for this close. It stops at 33,599,995 bytes, the close makes
  // 33,599,997, and three blanks, which JSON allows after the value, fill the rest.
  text += "\"]";
  text += QByteArray(kLength - text.size(), ' ');
  ASSERT_EQ(text.size(), kLength);
  auto result = LoadBytes(kJSON, text);
  EXPECT_EQ(result->error, QString());
  const JSONValue root = result->Root<JSONValue>();
  ASSERT_TRUE(root.IsValid());
  // Two nodes: the array and its single string.
  EXPECT_EQ(root.tree->NodeCount(), quint32(2));

  QByteArray cut = text;
  cut[kLength / 2 - 1] = 'x';  // the character's first byte: its last three stand alone at the cut
  result = LoadBytes(kJSON, cut);
  EXPECT_EQ(result->error, QStringLiteral("The JSON source must be valid UTF-8."));
  // The first stray byte is named, past the cut where its piece begins.
  ASSERT_TRUE(result->errorShown.has_value());
  // Columns count characters, not bytes. Before the stray byte at offset 16,800,000 stand 3
  // opening characters, 4,199,999 whole four-byte ones and the x, 4,200,003 in all, so it is in
  // column 4,200,004.
  EXPECT_TRUE(result->errorShown->contains(QStringLiteral("\nLine 1, column 4200004, at the byte 0x9F.\n")))
      << result->errorShown->left(300).toStdString();
}

// A large text is read in parts; what the parser refuses as a whole is still placed, far in.
TEST(ParseSourceJSONTest, ALargeTextsWholeTextFaultsNameTheirPlace) {
  QByteArray text = "[\n";
  const QByteArray line = "  \"a string of the list\",\n";
  // Each line is 26 bytes long, so 34 MiB holds 1,371,214 of them. The lines must all have one
  // length, since the place of the fault is computed from it below.
  const qsizetype lines = (qsizetype(34) << 20) / line.size();
  text.reserve(lines * line.size() + 128);
  for (qsizetype i = 0; i < lines; ++i) text += line;
  const qsizetype faultLine = lines - 10;  // the text's line of the fault, from 1
  const struct {
    const char* name;
    QByteArray fault;
    const char* message;
    const char* place;
  } cases[] = {
      {"a control character", "  \"a \x1F\",\n", "A JSON string holds a control character that must be escaped.",
       ", column 6, at the control character U+001F."},
      {"a byte that is not UTF-8", "  \"a \xC0\x80\",\n", "The JSON source must be valid UTF-8.", ", column 6, at the byte 0xC0."},
  };
  for (const auto& c : cases) {
    QByteArray bytes = text;
    const qsizetype at = 2 + (faultLine - 2) * line.size();  // after "[" and its line end
    bytes.replace(at, line.size(), c.fault);
    // The list lines all end in a comma, so a last value has to follow before the bracket; without
    // it the text would hold a second fault.
    bytes += "  0\n]\n";
    auto result = LoadBytes(kJSON, bytes);
    EXPECT_TRUE(result->error.startsWith(QString::fromUtf8(c.message))) << c.name << ": " << result->error.toStdString();
    ASSERT_TRUE(result->errorShown.has_value()) << c.name;
    const QString place = QStringLiteral("\nLine %1").arg(faultLine) + QString::fromUtf8(c.place) + u'\n';
    EXPECT_TRUE(result->errorShown->contains(place)) << c.name << ": " << result->errorShown->toStdString();
  }
}

TEST(ParseSourceJSONTest, DeepButAcceptedNestingLoadsAndWalks) {
  // Just under the limit of 1024 levels. The only match is the string inside the innermost array,
  // so its path needs one part for each of the 1000 arrays, and copying the root must give back as
  // many opening brackets.
  const int depth = 1000;
  const QByteArray doc = QByteArray(depth, '[') + "\"x\"" + QByteArray(depth, ']');
  auto result = LoadBytes(kJSON, doc);
  ASSERT_EQ(result->error, QString());
  auto search = TaskHarness::Make<ContentWork::Search>(kJSON, doc);
  search.query = "x";
  auto hits = TaskHarness::Run(search);
  ASSERT_EQ(hits->rows->size(), 1);
  EXPECT_EQ(hits->rows->at(0).parts.size(), depth);
  EXPECT_EQ(TaskHarness::Details(kJSON, doc, "$", ContentWork::DetailsPurpose::CopyJSON).count(u'['), depth);
}

TEST(ParseSourceXMLTest, LoadResultKeys) {
  const QByteArray doc = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<root a=\"1\">\n  <c>\xE9</c>\n</root>";
  auto result = LoadBytes(ContentWork::SourceKind::XML, doc);
  ASSERT_EQ(result->error, QString());
  EXPECT_EQ(result->encoding, QStringLiteral("ISO-8859-1"));
  EXPECT_EQ(result->bytes, doc);
  ASSERT_TRUE(result->rootRow.has_value());
  EXPECT_EQ(result->rootRow->label, QStringLiteral("root"));
  EXPECT_TRUE(result->rootRow->path.isEmpty());
  EXPECT_TRUE(result->rootRow->displayPath.isEmpty());
  // Only the element c counts as a child; the line breaks and indent around it do not.
  EXPECT_EQ(result->rootRow->childCount, 1);
  ASSERT_TRUE(result->rootDetails.has_value());
  EXPECT_EQ(result->rootDetails->displayPath, QStringLiteral("/root"));
  EXPECT_EQ(result->rootDetails->text, QString::fromLatin1(doc));  // decoded by the declared encoding
  EXPECT_EQ(*result->rootDetails->attributes, (QList<XMLNodeDetails::Attribute>{{"a", "1"}}));
}

TEST(ParseSourceXMLTest, Utf16SourceWithMark) {
  const QString text = QStringLiteral("<r a=\"\u00e9\"><c>\u4e2d</c></r>");
  // The mark FF FE announces little-endian text, so the loop must append the low byte of each unit
  // before the high one.
  QByteArray doc("\xFF\xFE", 2);
  for (QChar c : text) {
    doc.append(static_cast<char>(c.unicode() & 0xFF));
    doc.append(static_cast<char>(c.unicode() >> 8));
  }
  auto result = LoadBytes(ContentWork::SourceKind::XML, doc);
  ASSERT_EQ(result->error, QString());
  EXPECT_EQ(result->rootDetails->text, text);  // the mark dropped, decoded to text
  EXPECT_EQ(*result->rootDetails->attributes, (QList<XMLNodeDetails::Attribute>{{"a", "\u00e9"}}));
  // The path 0 is the root's first child, the element c; the empty path used further down is the
  // root itself.
  EXPECT_EQ(TaskHarness::Details(ContentWork::SourceKind::XML, doc, "0", ContentWork::DetailsPurpose::CopyValue), QStringLiteral("\u4e2d"));
}

// A refusal names the line and column of the fault and quotes 40 characters of that line
// around it, read in the document's own encoding.
TEST(ParseSourceXMLTest, SyntaxErrorNamesTheLineAndColumnAndQuotesAroundThem) {
  const auto utf16 = [](bool little, const QString& text) {
    QByteArray bytes;
    for (QChar c : text) {
      const char lo = static_cast<char>(c.unicode() & 0xFF), hi = static_cast<char>(c.unicode() >> 8);
      bytes.append(little ? lo : hi);
      bytes.append(little ? hi : lo);
    }
    return bytes;
  };
  // ISO-8859-5: B0..EF are А..я.
  QByteArray cyrillic;
  QString cyrillicText;
  for (int i = 0; i < 200; ++i) {
    // Byte and character advance together: 0xB0 pairs with U+0410 and 0xEF with U+044F, after
    // which both start again. The quote expected below can therefore be cut from cyrillicText by
    // position.
    cyrillic += static_cast<char>(0xB0 + i % 64);
    cyrillicText += QChar(0x410 + i % 64);
  }
  struct Case {
    const char* name;
    QByteArray xml;
    QString position;  // what follows the parser's message
    QString quote;     // after "Line: "
  };
  const Case cases[] = {
      {"a short line", "<r>\n<a>x</b>\n</r>", " (line 2, column 9)", "<a>x</b>"},
      {"a long line, the fault near its end", "<r>\n<a>" + QByteArray(60, 'x') + "</b>\n</r>", " (line 2, column 68)",
       QString(36, u'x') + "</b>"},
      {"ISO-8859-5, the fault far into a long line",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-5\"?>\n<r>\n<t>" + cyrillic + "&nope;" + cyrillic + "</t>\n</r>\n",
       " (line 3, column 210)", cyrillicText.right(14) + "&nope;" + cyrillicText.left(20)},
      {"UTF-16LE with a mark", QByteArray("\xFF\xFE", 2) + utf16(true, QStringLiteral("<r>\r\n<a>\u0436\u0436</b>\r\n</r>")),
       " (line 2, column 10)", QStringLiteral("<a>\u0436\u0436</b>")},
      {"UTF-16BE without a mark", utf16(false, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>\n\u4e2d<</r>")),
       " (line 2, column 3)", QStringLiteral("\u4e2d<</r>")},
  };
  for (const Case& c : cases) {
    auto result = LoadBytes(ContentWork::SourceKind::XML, c.xml);
    const QString expected = c.position + QStringLiteral("\nLine: ") + c.quote;
    EXPECT_TRUE(result->error.endsWith(expected)) << c.name << ": " << result->error.toStdString() << "\nexpected the end "
                                                  << expected.toStdString();
    // U+FFFD is what a decoder puts in place of bytes it cannot read, so finding it would mean the
    // line was decoded in the wrong encoding or cut inside a character.
    EXPECT_FALSE(result->error.contains(QChar(0xFFFD))) << c.name;
    EXPECT_FALSE(result->bytes.has_value()) << c.name;
  }
  EXPECT_FALSE(LoadBytes(ContentWork::SourceKind::XML, QByteArray())->error.isEmpty());
}

TEST(ParseSourceXMLTest, LargeRootTextIsPreviewedNotHandedWhole) {
  const QByteArray doc = "<r>" + QByteArray(100000, 'y') + "</r>";
  auto result = LoadBytes(ContentWork::SourceKind::XML, doc);
  ASSERT_EQ(result->error, QString());
  EXPECT_TRUE(result->rootDetails->text->endsWith(u"Use Copy XML to copy the full selection."));
  // Only the preview is shortened: the copy still returns all 100,007 characters, one for each
  // byte of this ASCII document.
  EXPECT_EQ(TaskHarness::Details(ContentWork::SourceKind::XML, doc, "", ContentWork::DetailsPurpose::CopyXML).size(), doc.size());
}

TEST(ParseSourceXMLTest, PreviewOfMultiByteTextCutsAtCharacters) {
  // 70,000 two-byte characters: the preview is decoded from a head of the bytes only.
  QByteArray e;
  for (int i = 0; i < 70000; ++i) e += "\xC3\xA9";
  for (const QByteArray& doc : {"<r>" + e + "</r>", "\xEF\xBB\xBF<r>" + e + "</r>"}) {
    auto result = LoadBytes(ContentWork::SourceKind::XML, doc);
    ASSERT_EQ(result->error, QString());
    // Decoding the whole document and then cutting gives the reference. The limit counts QString
    // units, one for each é although it takes two bytes, so a preview cut by bytes would come out
    // shorter or end in a broken character.
    const QString whole = StructuredSourceTask::DecodeSource(doc, QString());
    EXPECT_EQ(*result->rootDetails->text,
              whole.left(StructuredSourceTask::kPreviewLimit) +
                  "\n\nPreview shortened. Use Copy XML to copy the full selection.");
  }
  // Here each é is the single byte 0xE9, which is not UTF-8 in such a run, so the head of the
  // document has to be decoded by the encoding it declares.
  const QByteArray latin = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>" + QByteArray(70000, '\xE9') + "</r>";
  auto result = LoadBytes(ContentWork::SourceKind::XML, latin);
  ASSERT_EQ(result->error, QString());
  EXPECT_TRUE(result->rootDetails->text->startsWith(u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\u00e9"));
}

class SourceFileTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so each one asks for its own folder and
  // names such as doc.json can be used again.
  QString folder = TestEnvironment::NewScratchFolder("load");
};

TEST_F(SourceFileTest, ReadsWithIdentityAndSignature) {
  const QByteArray bytes = "\xEF\xBB\xBF{\"a\":[1,2]}";
  const QString path = WriteFile(folder, "doc.json", bytes);
  auto result = LoadFile(kJSON, path);
  ASSERT_EQ(result->error, QString());
  EXPECT_EQ(result->bytes, bytes);
  ASSERT_TRUE(result->file);
  EXPECT_EQ(result->file->Identity(), Identity(path));
  // The signature is SHA-256 in upper-case hex over the file's raw bytes, the byte-order mark
  // included.
  EXPECT_EQ(result->file->Hex(),
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toUpper()));
}

TEST_F(SourceFileTest, LargerThanOneChunk) {
  QByteArray bytes = "[";
  while (bytes.size() < 700000) bytes += "12345678,";
  // The loop leaves a trailing comma, so a last 0 is needed before the bracket to keep the array
  // valid.
  bytes += "0]";
  auto result = LoadFile(kJSON, WriteFile(folder, "big.json", bytes));
  ASSERT_EQ(result->error, QString());
  EXPECT_EQ(result->bytes, bytes);
}

// A large document: its signature is taken behind the read, its tree built in parts.
TEST_F(SourceFileTest, ALargeFileGetsTheWholeFilesSignatureAndTree) {
  QByteArray bytes = "[\n";
  bytes.reserve(18 << 20);
  // Declared outside the loop because the count of members gives the expected child and node
  // counts at the end.
  int members = 0;
  for (; bytes.size() < (17 << 20); ++members)
    bytes += (members ? ",\n  {\"id\": " : "  {\"id\": ") + QByteArray::number(members) + ", \"tags\": [1, \"a\"]}";
  bytes += "\n]\n";
  auto result = LoadFile(kJSON, WriteFile(folder, "large.json", bytes));
  ASSERT_EQ(result->error, QString());
  EXPECT_EQ(result->bytes, bytes);
  ASSERT_TRUE(result->file);
  EXPECT_EQ(result->file->Hex(),
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toUpper()));
  const JSONValue root = result->Root<JSONValue>();
  ASSERT_TRUE(root.IsValid());
  EXPECT_EQ(root.tree->ChildCount(0), quint32(members));
  // Each member adds five nodes: the object, its id, the tags array and the two values in it. The
  // root array is the one extra.
  EXPECT_EQ(root.tree->NodeCount(), quint32(1 + members * 5));
}

// Large files are read in pieces by several threads: every byte lands in its place and the
// signature behind the read takes them in order, whether the file ends on a piece or inside one.
TEST_F(SourceFileTest, ALargeFileReadInPiecesIsTheFileByteForByte) {
  struct Case {
    ContentWork::SourceKind kind;
    qint64 size;
  };
  constexpr qint64 kMiB = qint64(1) << 20;
  for (const Case& c : {Case{kJSON, 16 * kMiB}, Case{kJSON, 16 * kMiB + 1}, Case{ContentWork::SourceKind::XML, 22 * kMiB + 123},
                        Case{kJSON, 37 * kMiB - 5}}) {
    const bool json = c.kind == kJSON;
    const QByteArray close = json ? "\n]" : "\n</r>";
    QByteArray bytes = json ? "[0" : "<r>";
    bytes.reserve(c.size + 64);
    // Each number is different, so a piece that landed in the wrong place would change the bytes.
    // Stopping 40 bytes short leaves room for the last item, at most 18 bytes, and the close of 2
    // or 5, so the count of padding blanks below cannot go negative.
    for (qint64 i = 1; bytes.size() < c.size - 40; ++i)
      bytes += json ? "," + QByteArray::number(i * 7919) : "<i>" + QByteArray::number(i * 7919) + "</i>";
    bytes += QByteArray(c.size - bytes.size() - close.size(), ' ') + close;
    ASSERT_EQ(bytes.size(), c.size);
    auto result = LoadFile(c.kind, WriteFile(folder, json ? "pieces.json" : "pieces.xml", bytes));
    ASSERT_EQ(result->error, QString()) << c.size;
    EXPECT_TRUE(result->bytes == bytes) << c.size;
    ASSERT_TRUE(result->file) << c.size;
    EXPECT_EQ(result->file->Hex(),
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toUpper()))
        << c.size;
  }
}

TEST_F(SourceFileTest, UnavailableSources) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(QDir(folder).filePath("pipe.json")).constData(), 0600), 0);
  // An empty path, a missing file, a folder and a pipe are all answered with the same message; no
  // case gets a parser's error.
  for (const QString& path : {QString(), QDir(folder).filePath("missing.json"), folder, QDir(folder).filePath("pipe.json")}) {
    // A FIFO must come back at once instead of waiting for a writer.
    auto future = std::async(std::launch::async, [&] { return LoadFile(kJSON, path); });
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready) << path.toStdString();
    auto result = future.get();
    EXPECT_EQ(result->error, QStringLiteral("The selected source file is unavailable.")) << path.toStdString();
    EXPECT_FALSE(result->bytes.has_value());
  }
}

TEST_F(SourceFileTest, InvalidUtf8FileIsRefused) {
  // The macro must expand to a string literal, because it is joined to the rest of the path by the
  // compiler.
  auto result = LoadFile(kJSON, QStringLiteral(NORVALK_FIXTURES "/docengine/invalid-utf8.json"));
  EXPECT_EQ(result->error, QStringLiteral("The JSON source must be valid UTF-8."));
  EXPECT_FALSE(result->file.has_value());
}

TEST_F(SourceFileTest, EmptyFileReachesTheParser) {
  // An empty file is not an unavailable one: the read succeeds with no bytes, and the message is
  // the one the parser gives for an empty text.
  EXPECT_EQ(LoadFile(kJSON, WriteFile(folder, "empty.json", ""))->error, QStringLiteral("Enter a JSON value, such as {} or []."));
  EXPECT_FALSE(LoadFile(ContentWork::SourceKind::XML, WriteFile(folder, "empty.xml", ""))->error.isEmpty());
}

TEST_F(SourceFileTest, CancelledLoadWritesNothing) {
  auto request = TaskHarness::Make<ContentWork::Load>(kJSON, QByteArray());
  request.source = WriteFile(folder, "doc.json", "[1]");
  // Cancelled after the worker body's own check: LOAD still stops before reading.
  request.task->MarkStarted();
  request.task->Cancel();
  ContentWork::LoadResult result;
  // Called directly on a result of its own, so that the check inside ReadSource is the one met. A
  // cancelled load is not a failed one: the error stays empty as well.
  request.task->ReadSource(request, result);
  EXPECT_EQ(result.error, QString());
  EXPECT_FALSE(result.bytes.has_value());
  EXPECT_FALSE(result.file.has_value());
}

TEST_F(SourceFileTest, NewDocumentNeverReadsTheSource) {
  auto request = TaskHarness::Make<ContentWork::Load>(kJSON, QByteArray());
  request.initialBytes = QByteArray();
  // The file holds valid JSON, so had it been read the load would have succeeded; the message for
  // an empty text shows that the empty array was used.
  request.source = WriteFile(folder, "doc.json", "[1]");
  auto result = TaskHarness::Run(request);
  EXPECT_EQ(result->error, QStringLiteral("Enter a JSON value, such as {} or []."));
}

// Kernel files report a size of 0 (proc) or a page (sysfs) whatever they hold: they are read to
// their end, and one the kernel will not read is an error, never an empty document.
TEST_F(SourceFileTest, KernelFilesAreReadToTheirEnd) {
  // Kept to compare with below: an XML load of a proc file that ended with this message would have
  // seen no content.
  const QString emptyXML = LoadBytes(ContentWork::SourceKind::XML, QByteArray())->error;

  // A number is a whole JSON document; sysfs says each is 4,096 bytes long.
  for (const char* number : {"/sys/kernel/uevent_seqnum", "/sys/kernel/address_bits"}) {
    SCOPED_TRACE(number);
    // Not every kernel offers both files; one that is absent is passed over.
    if (!QFile::exists(number)) continue;
    auto result = LoadFile(kJSON, number);
    ASSERT_EQ(result->error, QString());
    ASSERT_TRUE(result->bytes.has_value());
    // The longest 64-bit number has 20 digits, 21 bytes with its line end, so a size under 32
    // shows that the result was not filled up to the page sysfs reports.
    EXPECT_TRUE(result->bytes->endsWith('\n') && result->bytes->size() < 32) << result->bytes->toStdString();
    EXPECT_EQ(result->rootDisplay, QString::fromLatin1(result->bytes->trimmed()));
    ASSERT_TRUE(result->file);
    EXPECT_EQ(result->file->Hex(),
              QString::fromLatin1(QCryptographicHash::hash(*result->bytes, QCryptographicHash::Sha256).toHex().toUpper()));
  }

  // Text that is neither: proc says 0 bytes, yet the parsers see what it holds.
  auto json = LoadFile(kJSON, "/proc/self/status");
  EXPECT_TRUE(json->error.startsWith(u"The JSON is invalid")) << json->error.toStdString();
  EXPECT_FALSE(json->bytes.has_value());
  auto xml = LoadFile(ContentWork::SourceKind::XML, "/proc/self/status");
  EXPECT_FALSE(xml->error.isEmpty());
  EXPECT_NE(xml->error, emptyXML);
  // The status text begins with a line starting Name:, and an XML syntax error quotes the line at
  // fault, so the content did reach the parser.
  EXPECT_TRUE(xml->error.contains(u"Name:")) << xml->error.toStdString();

  // The kernel refuses the read at its start (nothing is mapped at address 0); the page map
  // would give hundreds of GiB of zeros, and is given up past the limit instead of filling memory.
  struct Refusal {
    const char* path;
    QString error;
  };
  for (const Refusal& c : {Refusal{"/proc/self/mem", QStringLiteral("The source file could not be read completely.")},
                           Refusal{"/proc/self/pagemap",
                                   QStringLiteral("This file is part of the system's proc file system and reads as more "
                                                  "than 100 MiB: it is not a document that can be opened.")}}) {
    // Both kinds must give the same message, as the refusal belongs to the read and not to either
    // parser.
    for (const ContentWork::SourceKind kind : {kJSON, ContentWork::SourceKind::XML}) {
      SCOPED_TRACE(c.path);
      auto refused = LoadFile(kind, c.path);
      EXPECT_EQ(refused->error, c.error);
      EXPECT_FALSE(refused->bytes.has_value());
      EXPECT_FALSE(refused->file.has_value());
    }
  }
}

// The identity a load records and a save compares: links followed, the same for every path to
// the file, another for another file, none for nothing.
TEST_F(SourceFileTest, FileIdentity) {
  const QString path = WriteFile(folder, "a.json", "1");
  const QString link = QDir(folder).filePath("link.json");
  ASSERT_TRUE(QFile::link(path, link));
  EXPECT_FALSE(Identity(path).isEmpty());
  EXPECT_EQ(Identity(link), Identity(path));
  EXPECT_EQ(Identity(folder + "/./a.json"), Identity(path));
  // The two files hold the same bytes, so the identity has to tell files apart by more than their
  // content.
  EXPECT_NE(Identity(WriteFile(folder, "b.json", "1")), Identity(path));
  EXPECT_EQ(Identity(QString()), QString());
  EXPECT_EQ(Identity(QDir(folder).filePath("none")), QString());
  // A folder has an identity although loading one is refused, so a non-empty identity does not
  // mean that the path can be opened as a document.
  EXPECT_FALSE(Identity(folder).isEmpty());
}

}  // namespace
