/*
 * Checks the texts that JSONNodeTexts derives from a parsed value: type name, size, one-line
 * preview and whether the node can be expanded. Each table row is parsed afresh by Parse and put
 * through all four functions. Separate tests cover long strings, where the preview is cut, and
 * CountText, which builds the size text from a bare count and a kind.
 */
#include "common/CaseName.h"
#include "json/JSONViewerWork.h"

#include <gtest/gtest.h>

#include "json/JSONSourceTask.h"

namespace {

struct NodeCase {
  const char* json;
  const char* type;
  const char* size;
  const char* preview;
  bool expandable;
};

QString Repeat(char c, int n) { return QString(n, QLatin1Char(c)); }

// The local task is destroyed on return while callers go on using the value, so a JSONValue has to
// stay usable without the task that parsed it.
JSONValue Parse(const QByteArray& json) {
  JSONSourceTask task;
  return task.JSONRoot(json);
}

class NodeTextsTest : public ::testing::TestWithParam<NodeCase> {};

TEST_P(NodeTextsTest, TypeSizePreviewAndDisclosure) {
  const NodeCase& c = GetParam();
  const JSONValue value = Parse(c.json);
  EXPECT_EQ(JSONNodeTexts::NodeTypeName(value), QString::fromUtf8(c.type));
  EXPECT_EQ(JSONNodeTexts::NodeCountText(value), QString::fromUtf8(c.size));
  EXPECT_EQ(JSONNodeTexts::NodeValuePreview(value), QString::fromUtf8(c.preview));
  EXPECT_EQ(JSONNodeTexts::NodeShouldBeExpandable(value), c.expandable);
}

// Units turn singular at exactly 1, so 0 takes the plural. Only containers with content can be
// expanded. String sizes count the unescaped bytes before trimming: two spaces, x, a space and a
// line feed make 5 bytes although the preview is just x. The long negative number lies below the
// qint64 range, and its 21 bytes are the minus sign and 20 digits.
INSTANTIATE_TEST_SUITE_P(Kinds, NodeTextsTest,
                         ::testing::Values(NodeCase{"{}", "Dictionary", "0 entries", "{dictionary}", false},
                                           NodeCase{"[]", "Array", "0 items", "[array]", false},
                                           NodeCase{"{\"a\":1}", "Dictionary", "1 entry", "{dictionary}", true},
                                           NodeCase{"[0]", "Array", "1 item", "[array]", true},
                                           NodeCase{"[1,2]", "Array", "2 items", "[array]", true},
                                           NodeCase{"null", "Null", "", "null", false},
                                           NodeCase{"\"\"", "String", "0 bytes", "", false},
                                           NodeCase{"\"\xC3\xA9\"", "String", "2 bytes", "\xC3\xA9", false},
                                           NodeCase{"\"a\"", "String", "1 byte", "a", false},
                                           NodeCase{"\"a\\r\\nb\"", "String", "4 bytes", "a b", false},
                                           NodeCase{"\"  x \\n\"", "String", "5 bytes", "x", false},
                                           NodeCase{"true", "Boolean", "3 bytes", "true", false},
                                           NodeCase{"false", "Boolean", "2 bytes", "false", false},
                                           NodeCase{"42", "Number", "2 bytes", "42", false},
                                           NodeCase{"1.5", "Number", "3 bytes", "1.5", false},
                                           NodeCase{"-12345678901234567890", "Number", "21 bytes",
                                                    "-12345678901234567890", false}),
                         [](const auto& info) {
                           const NodeCase& c = info.param;
                           // The JSON text is part of the name because type and size alone repeat:
                           // "a\r\nb" and other strings differ only there once their sizes match.
                           return CaseName::Of(info, std::string(c.type) + "_" + c.size + "_" + c.json);
                         });

TEST(NodeTextsLongStrings, CutAtEightyCharacters) {
  const QString eighty = Repeat('x', 80);
  EXPECT_EQ(JSONNodeTexts::NodeValuePreview(Parse(("\"" + eighty + "\"").toUtf8())), eighty);
  const QString cut = JSONNodeTexts::NodeValuePreview(Parse(("\"" + Repeat('y', 81) + "\"").toUtf8()));
  EXPECT_EQ(cut, Repeat('y', 77) + QStringLiteral("..."));

  // Size and preview are independent: the size covers all 1500 bytes, while the preview shows 77
  // characters and the dots.
  const JSONValue long1500 = Parse(("\"" + Repeat('z', 1500) + "\"").toUtf8());
  EXPECT_EQ(JSONNodeTexts::NodeCountText(long1500), QStringLiteral("1.5 KB"));
  EXPECT_EQ(JSONNodeTexts::NodeValuePreview(long1500), Repeat('z', 77) + QStringLiteral("..."));

  // A long string whose head is white space still previews its first words.
  const JSONValue padded = Parse(("\"" + Repeat(' ', 5000) + "word" + Repeat('q', 5000) + "\"").toUtf8());
  // Only the start is compared, so this row fixes the trimming and leaves the length of the cut to
  // the checks above.
  EXPECT_TRUE(JSONNodeTexts::NodeValuePreview(padded).startsWith(QStringLiteral("wordqq")));
}

// Sizes step by 1000, not 1024: 999 stays in bytes, 1000 becomes 1 KB and 1500 becomes 1.5 KB. The
// upper-case kind must still give "1 entry", so case is ignored. An empty kind gives an empty
// text, not a bare 0.
TEST(NodeTextsCounts, WorkerRowKinds) {
  const struct {
    qint64 count;
    const char* kind;
    const char* text;
  } cases[] = {{0, "entries", "0 entries"}, {1, "ENTRIES", "1 entry"}, {12, "items", "12 items"},
               {1, "items", "1 item"},      {1, "bytes", "1 byte"},     {999, "bytes", "999 bytes"},
               {1000, "bytes", "1 KB"},     {1500, "bytes", "1.5 KB"},  {2000000, "bytes", "2 MB"},
               {0, "", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(JSONNodeTexts::CountText(c.count, QString::fromLatin1(c.kind)), QString::fromUtf8(c.text)) << c.count << c.kind;
}

}  // namespace
