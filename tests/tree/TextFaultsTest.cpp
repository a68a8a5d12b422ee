// Faults in how document text is read: text after a value, cuts inside a character, members of
// one name, and U+FEFF inside documents.
#include "tree/TaskHarness.h"

#include "core/DocumentText.h"

#include <gtest/gtest.h>

namespace {

constexpr auto kJSON = ContentWork::SourceKind::JSON;
constexpr auto kXML = ContentWork::SourceKind::XML;
const QString kMark = QString(QChar(0xFEFF));

// Make fills in members called bytes and path, but a load takes its text from initialBytes, so
// that is set here.
std::shared_ptr<ContentWork::LoadResult> Load(ContentWork::SourceKind kind, const QByteArray& bytes) {
  auto request = TaskHarness::Make<ContentWork::Load>(kind, bytes);
  request.initialBytes = bytes;
  return TaskHarness::Run(request);
}

// No high surrogate without its low one, and no low one alone.
bool WholeCharacters(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i).isHighSurrogate()) {
      if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate()) return false;
      // Steps over the low half just checked, which the next round would otherwise take for one
      // standing alone. For "a" and U+1F600, i goes 0, 1, 3.
      ++i;
    } else if (text.at(i).isLowSurrogate()) {
      return false;
    }
  }
  return true;
}

}  // namespace

TEST(JSONTrailingText, NamesTextAfterACompleteValueAndWhereItStarts) {
  struct Case {
    QByteArray bytes;
    const char* error;
  };
  // Offsets count bytes from 0 and skip white space after the value: in the fifth case the value
  // ends at 6, two line breaks follow, and the brace is at 9. Brackets inside strings must not end
  // the value. The explicit length 4 keeps the zero byte in the second case, where it counts as
  // text at offset 3.
  const Case cases[] = {
      {"{}x", "The JSON value is followed by more text.\nParser offset: 2"},
      {QByteArray("[1]\0", 4), "The JSON value is followed by more text.\nParser offset: 3"},
      {"{\"a\":1}]", "The JSON value is followed by more text.\nParser offset: 7"},
      {"{\"a\":\"}\"} // note", "The JSON value is followed by more text.\nParser offset: 10"},
      {"  [\"[\"]\n\n}", "The JSON value is followed by more text.\nParser offset: 9"},
      // What was right before stays as it was.
      {"[1] [2]", "The JSON text holds more than one value.\nParser offset: 4"},
      {"1 x", "The JSON text holds more than one value.\nParser offset: 2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Load(kJSON, c.bytes)->error, QString::fromUtf8(c.error)) << c.bytes.toStdString();
  }
  // A value broken inside keeps the parser's own message, whatever follows it.
  for (const QByteArray& broken : {QByteArray("{\"a\":}x"), QByteArray("[1,]x"), QByteArray("{\"a\":1")}) {
    const QString error = Load(kJSON, broken)->error;
    EXPECT_FALSE(error.isEmpty()) << broken.toStdString();
    // Only the opening words are compared, so the test does not depend on how the parser words its
    // own message.
    EXPECT_FALSE(error.startsWith(QStringLiteral("The JSON value is followed"))) << broken.toStdString();
  }
}

TEST(JSONTruncatedText, IsRefusedWhereTheTextEnds) {
  // Not at the start: the offset is where the input ended, white space included.
  for (const QByteArray& cut : {QByteArray("[1, 2, 3"), QByteArray("{\"a\": [1, {\"b\": 2"), QByteArray("[ \n"),
                                QByteArray("{\"a\":")}) {
    const QString error = Load(kJSON, cut)->error;
    // "[1, 2, 3" has 8 bytes and must report 8; "[ \n" must report 3, past the white space.
    EXPECT_TRUE(error.endsWith(QStringLiteral("\nParser offset: ") + QString::number(cut.size()))) << error.toStdString();
  }
}

TEST(WholeCharacterCuts, PreviewsOfEmojiNeverEndInHalfACharacter) {
  QByteArray emoji;
  for (int i = 0; i < 100; ++i) emoji += "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
  // The second string has one unit in front, which moves every pair by one. Whatever fixed number
  // of units a cut keeps, it would split a character in one of the two strings.
  const QByteArray doc = "[\"" + emoji + "\",\"a" + emoji + "\"]";
  for (const char* path : {"$[0]", "$[1]"}) {
    const auto rows = TaskHarness::Children(kJSON, doc, QStringLiteral("$"));
    ASSERT_EQ(rows.size(), 2);
    for (const SourceNodeRow& row : rows) {
      EXPECT_TRUE(row.preview.endsWith(QStringLiteral("..."))) << path;
      EXPECT_TRUE(WholeCharacters(row.preview)) << path;
      // The 80 units include the three dots.
      EXPECT_LE(row.preview.size(), 80);
    }
  }
  // The displayed value is cut at 64,000 units the same way.
  QByteArray big = "\"a";
  // With the leading "a" the text has 80001 units and each pair starts at an odd index. A plain
  // cut at 64000 would keep unit 63999, a high half, without its low one.
  for (int i = 0; i < 40000; ++i) big += "\xF0\x9F\x98\x80";
  big += "\"";
  const QString display = TaskHarness::Details(kJSON, big, QStringLiteral("$"), ContentWork::DetailsPurpose::Display);
  ASSERT_TRUE(display.contains(QStringLiteral("\n\nPreview shortened.")));
  EXPECT_TRUE(WholeCharacters(display.left(display.indexOf(QStringLiteral("\n\nPreview shortened.")))));

  // The text is five units long, with the emoji at 2 and 3. A limit of 3 falls inside it and gives
  // back two units, 4 keeps it whole, and a limit beyond the end returns the full text.
  EXPECT_EQ(DocumentText::LeftWhole(QStringLiteral("ab\U0001F600c"), 3), QStringLiteral("ab"));
  EXPECT_EQ(DocumentText::LeftWhole(QStringLiteral("ab\U0001F600c"), 4), QStringLiteral("ab\U0001F600"));
  EXPECT_EQ(DocumentText::LeftWhole(QStringLiteral("abc"), 10), QStringLiteral("abc"));
}

TEST(DuplicateMembers, EachRowResolvesToItsOwnMemberByPosition) {
  const QByteArray doc = "{\"a\":1,\"b\":true,\"a\":{\"x\":2}}";
  const auto rows = TaskHarness::Children(kJSON, doc, QStringLiteral("$"));
  ASSERT_EQ(rows.size(), 3);
  // Rows of one name come together, so the document's a, b, a is listed as a, a, b. Within the
  // name the order of the document holds: the number first, then the dictionary.
  EXPECT_EQ(rows.at(0).label, QStringLiteral("a"));
  EXPECT_EQ(rows.at(1).label, QStringLiteral("a"));
  EXPECT_EQ(rows.at(1).path, QStringLiteral("$[\"a\"]")) << "the path the user copies stays as written";
  EXPECT_EQ(rows.at(0).preview, QStringLiteral("1"));
  EXPECT_EQ(rows.at(1).preview, QStringLiteral("{dictionary}"));
  EXPECT_EQ(rows.at(2).parts, QVariantList{QStringLiteral("b")}) << "a name used once is a step by name";

  // The second "a" by its parts: its own value and children.
  auto details = TaskHarness::Make<ContentWork::Details>(kJSON, doc, rows.at(1).path);
  // Both "a" rows have the same path, so only the parts can say which of them is meant.
  details.parts = rows.at(1).parts;
  details.purpose = ContentWork::DetailsPurpose::CopyValue;
  EXPECT_EQ(TaskHarness::Run(details)->text, QStringLiteral("{\n  \"x\": 2\n}"));
  auto children = TaskHarness::Make<ContentWork::Children>(kJSON, doc, rows.at(1).path);
  children.parts = rows.at(1).parts;
  const auto inner = TaskHarness::Run(children);
  ASSERT_TRUE(inner->rows.has_value());
  ASSERT_EQ(inner->rows->size(), 1);
  EXPECT_EQ(inner->rows->at(0).label, QStringLiteral("x"));
  EXPECT_EQ(inner->rows->at(0).path, QStringLiteral("$[\"a\"][\"x\"]"));
  // The first "a" by its parts is the number.
  details.parts = rows.at(0).parts;
  // Only the parts differ from the earlier details request, so the other answer comes from them
  // alone.
  EXPECT_EQ(TaskHarness::Run(details)->text, QStringLiteral("1"));
}

TEST(InnerByteOrderMark, IsACharacterInKeysValuesAndXML) {
  // These three bytes are U+FEFF in UTF-8 and decode to a single UTF-16 unit.
  const QByteArray mark = "\xEF\xBB\xBF";
  // JSON: a member named U+FEFF "key" holding U+FEFF "value".
  const QByteArray doc = "{\"" + mark + "key\":\"" + mark + "value\"}";
  const auto rows = TaskHarness::Children(kJSON, doc, QStringLiteral("$"));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.at(0).label, kMark + QStringLiteral("key"));
  EXPECT_EQ(rows.at(0).path, QStringLiteral("$[\"") + kMark + QStringLiteral("key\"]"));
  EXPECT_EQ(rows.at(0).preview, kMark + QStringLiteral("value"));
  EXPECT_EQ(TaskHarness::Details(kJSON, doc, rows.at(0).path, ContentWork::DetailsPurpose::CopyValue), kMark + QStringLiteral("value"));
  // A file's own byte-order mark is still no character.
  EXPECT_EQ(TaskHarness::Details(kJSON, mark + "\"" + mark + "v\"", QStringLiteral("$"), ContentWork::DetailsPurpose::CopyValue),
            kMark + QStringLiteral("v"));

  // XML: an element name and a text that begin with it.
  const QByteArray xml = "<" + mark + "r>" + mark + "text</" + mark + "r>";
  const auto loaded = Load(kXML, xml);
  ASSERT_EQ(loaded->error, QString());
  ASSERT_TRUE(loaded->rootRow.has_value());
  EXPECT_EQ(loaded->rootRow->label, kMark + QStringLiteral("r"));
  // Path 0 is the first child of the root, here its text.
  auto text = TaskHarness::Make<ContentWork::Details>(kXML, xml, QStringLiteral("0"));
  // With both extras off the answer is the bare text, so it can be compared as a whole.
  text.previewXML = false;
  text.includeNodeInfo = false;
  const auto details = TaskHarness::Run(text);
  ASSERT_TRUE(details->text.has_value());
  EXPECT_EQ(*details->text, kMark + QStringLiteral("text"));

  // The decoding helper itself.
  struct Case {
    QByteArray bytes;
    QString text;
  };
  const Case cases[] = {{mark + "k", kMark + QStringLiteral("k")},
                        {mark + mark + "k", kMark + kMark + QStringLiteral("k")},
                        {"k" + mark, QStringLiteral("k") + kMark},
                        {mark, kMark},
                        {QByteArray(), QString()}};
  // Every mark must survive, also at the start, where QString::fromUtf8 would drop one. The hex
  // output makes a failing case readable, since the mark itself is invisible.
  for (const Case& c : cases) EXPECT_EQ(DocumentText::FromUtf8(c.bytes), c.text) << c.bytes.toHex().toStdString();
  // The cast chooses the overload for a C string. QString compares null and empty as equal, so
  // this accepts either.
  EXPECT_EQ(DocumentText::FromUtf8(static_cast<const char*>(nullptr)), QString());
}
