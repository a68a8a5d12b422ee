/*
 * Checks the path grammar and the JSON node model with tables of cases. JSONRowPath::Parts splits
 * a path such as $["a"][12] into string and integer steps, and ResolveJSON follows a path from a
 * root that JSONRoot has parsed. The value it finds is then compared through its row, its preview
 * and its two text forms. Failures are told apart by the exact message of the RuntimeException, so
 * rewording a message breaks these tables.
 */
#include "tree/TaskHarness.h"
#include "common/CaseName.h"
#include "core/RuntimeException.h"
#include "json/JSONRowPath.h"

#include <gtest/gtest.h>

namespace {

// One path with either its expected steps or its expected message. On rows that expect an error,
// parts stays empty and is not compared when the parser throws.
struct PathCase {
  const char* path;
  QVariantList parts;
  const char* error;  // empty when the path parses
};

class JSONPathPartsTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(JSONPathPartsTest, ParsesOrFailsWithItsMessage) {
  const PathCase& c = GetParam();
  try {
    const QVariantList parts = JSONRowPath::Parts(QString::fromUtf8(c.path));
    // Reached only when nothing was thrown, so this line fails a row that expected an error but
    // parsed. The reverse case, a good path that throws, fails in the catch block because its
    // message is compared with an empty one.
    EXPECT_STREQ(c.error, "") << c.path;
    EXPECT_EQ(parts, c.parts) << c.path;
  } catch (const RuntimeException& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8(c.error)) << c.path;
  }
}

const char* kUnavailable = "The selected JSON path is unavailable.";
const char* kInvalid = "The selected JSON path is invalid.";
const char* kArray = "The selected JSON array path is invalid.";
const char* kIncomplete = "The selected JSON path is incomplete.";
const char* kKeyIncomplete = "The selected JSON key is incomplete.";

// Indexes must be bare digits: a sign, a space, a fraction or a leading zero gives the array
// message, and so does 99999999999999999999, which is beyond the qint64 maximum of
// 9223372036854775807. A finished step without its closing bracket is an incomplete path, while a
// key whose quote never closes is an incomplete key. In the last row the escaped quote belongs to
// the key, so the key is still open at the end.
INSTANTIATE_TEST_SUITE_P(
    Grammar, JSONPathPartsTest,
    ::testing::Values(
        PathCase{"$", {}, ""}, PathCase{"$[0]", {qint64(0)}, ""},
        PathCase{"$[\"a\"][12]", {QStringLiteral("a"), qint64(12)}, ""},
        PathCase{"$[\"\"]", {QString()}, ""},
        PathCase{"$[\"a\\\"b\"]", {QStringLiteral("a\"b")}, ""},
        PathCase{"$[\"\\u00e9\\n\"]", {QStringLiteral("\u00e9\n")}, ""},
        PathCase{"", {}, kUnavailable}, PathCase{"x", {}, kUnavailable},
        PathCase{"$x", {}, kInvalid}, PathCase{"$[0]x", {}, kInvalid},
        PathCase{"$[", {}, kArray}, PathCase{"$[]", {}, kArray}, PathCase{"$[01]", {}, kArray},
        PathCase{"$[-1]", {}, kArray}, PathCase{"$[+1]", {}, kArray}, PathCase{"$[1.0]", {}, kArray},
        PathCase{"$[ 1]", {}, kArray}, PathCase{"$[99999999999999999999]", {}, kArray},
        PathCase{"$[0", {}, kIncomplete}, PathCase{"$[\"a\"", {}, kIncomplete},
        PathCase{"$[\"a\"x]", {}, kIncomplete}, PathCase{"$[\"a", {}, kKeyIncomplete},
        PathCase{"$[\"a\\\"]", {}, kKeyIncomplete}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, so the dollar
      // sign is spelt as a word first.
      return CaseName::Of(info, QString::fromUtf8(info.param.path).replace(QLatin1Char('$'), QStringLiteral("root")));
    });

TEST(JSONPathPartsCancelTest, CancelledTaskReturnsStepsReadSoFar) {
  // The callback reports cancellation from its first call, so no step is kept and the result is an
  // empty list, not an exception.
  EXPECT_EQ(JSONRowPath::Parts(QStringLiteral("$[1][\"a\"]"), [] { return true; }), QVariantList());
  // A bad escape goes to the parser, which names the failure itself.
  EXPECT_THROW(JSONRowPath::Parts(QStringLiteral("$[\"\\x\"]")), RuntimeException);
}

// Node model over one document: each member is a case.
struct RowCase {
  const char* path;
  const char* type;
  const char* preview;
  // Members of a dictionary, items of an array, or bytes of a scalar's text. Null has count 0 and
  // an empty countKind.
  qint64 count;
  const char* countKind;
  bool expandable;
  const char* plain;  // JSONText(value, false)
  const char* json;   // JSONText(value, true)
};

class JSONRowTest : public ::testing::TestWithParam<RowCase> {};

// Holds values that lose something if converted carelessly: a two-byte UTF-8 letter, an integer
// with more digits than a double can hold, an exponent beyond the range of a double, and all three
// styles of line break.
const QByteArray kRowDocument = QByteArrayLiteral(
    "{\"obj\":{}, \"arr\":[], \"nul\":null, \"e\":\"\xC3\xA9\", \"t\":true, \"f\":false,"
    " \"pi\":3.14159, \"big\":123456789012345678901234567890, \"exp\":1E+400,"
    " \"lines\":\"a\\r\\nb\\rc\\nd\", \"blank\":\"  \\n \", \"quoted\":\"say \\\"hi\\\"\","
    " \"full\":{\"x\":[1,2]}}");

TEST_P(JSONRowTest, TypePreviewCountAndTexts) {
  const RowCase& c = GetParam();
  JSONSourceTask task;
  const JSONValue root = task.JSONRoot(kRowDocument);
  const JSONValue value = task.ResolveJSON(root, QString::fromUtf8(c.path));
  const SourceNodeRow row = task.JSONRow(value, QStringLiteral("label"), QString::fromUtf8(c.path));
  EXPECT_EQ(row.type, QString::fromUtf8(c.type));
  EXPECT_EQ(row.preview, QString::fromUtf8(c.preview));
  EXPECT_EQ(row.count, c.count);
  EXPECT_EQ(row.countKind, QString::fromUtf8(c.countKind));
  EXPECT_EQ(row.expandable, c.expandable);
  EXPECT_EQ(row.label, QStringLiteral("label"));
  EXPECT_EQ(row.parts, JSONRowPath::Parts(QString::fromUtf8(c.path)));
  // The flag matters for strings: false gives the decoded characters, true gives a quoted and
  // escaped JSON literal. The other kinds in the table read the same both ways, and a filled
  // container is indented by two spaces per level.
  EXPECT_EQ(JSONSourceTask::JSONText(value, false), QString::fromUtf8(c.plain));
  EXPECT_EQ(JSONSourceTask::JSONText(value, true), QString::fromUtf8(c.json));
}

// String counts are UTF-8 bytes after unescaping, not characters. The "lines" value is a, CR, LF,
// b, CR, c, LF, d, which makes 8, and its preview turns the CR LF pair into one space. The "blank"
// value still counts 4 bytes although its preview is trimmed to nothing.
INSTANTIATE_TEST_SUITE_P(
    Values, JSONRowTest,
    ::testing::Values(
        RowCase{"$[\"obj\"]", "Dictionary", "{dictionary}", 0, "entries", false, "{}", "{}"},
        RowCase{"$[\"arr\"]", "Array", "[array]", 0, "items", false, "[]", "[]"},
        RowCase{"$[\"nul\"]", "Null", "null", 0, "", false, "null", "null"},
        RowCase{"$[\"e\"]", "String", "\xC3\xA9", 2, "bytes", false, "\xC3\xA9", "\"\xC3\xA9\""},
        RowCase{"$[\"t\"]", "Boolean", "true", 4, "bytes", false, "true", "true"},
        RowCase{"$[\"f\"]", "Boolean", "false", 5, "bytes", false, "false", "false"},
        // Numbers keep their source lexeme: never rounded, never re-spelled.
        RowCase{"$[\"pi\"]", "Number", "3.14159", 7, "bytes", false, "3.14159", "3.14159"},
        RowCase{"$[\"big\"]", "Number", "123456789012345678901234567890", 30, "bytes", false,
                "123456789012345678901234567890", "123456789012345678901234567890"},
        RowCase{"$[\"exp\"]", "Number", "1E+400", 6, "bytes", false, "1E+400", "1E+400"},
        RowCase{"$[\"lines\"]", "String", "a b c d", 8, "bytes", false, "a\r\nb\rc\nd", "\"a\\r\\nb\\rc\\nd\""},
        RowCase{"$[\"blank\"]", "String", "", 4, "bytes", false, "  \n ", "\"  \\n \""},
        RowCase{"$[\"quoted\"]", "String", "say \"hi\"", 8, "bytes", false, "say \"hi\"", "\"say \\\"hi\\\"\""},
        RowCase{"$[\"full\"]", "Dictionary", "{dictionary}", 1, "entries", true,
                "{\n  \"x\": [\n    1,\n    2\n  ]\n}", "{\n  \"x\": [\n    1,\n    2\n  ]\n}"}),
    CaseName::By(&RowCase::path));

// The limit includes the dots: 80 characters pass whole, while 81 are cut to 77 plus three dots,
// which is 80 again.
TEST(JSONPreviewTest, CutsAtEightyCharacters) {
  JSONSourceTask task;
  const QByteArray doc = "[\"" + QByteArray(80, 'x') + "\",\"" + QByteArray(81, 'y') + "\",\"" +
                         QByteArray(9000, ' ') + "z\",\"" + QByteArray(9000, 'w') + "\"]";
  const JSONValue root = task.JSONRoot(doc);
  auto preview = [&](int i) {
    return JSONSourceTask::JSONPreview(task.ResolveJSON(root, QStringLiteral("$[%1]").arg(i)));
  };
  EXPECT_EQ(preview(0), QString(80, u'x'));
  EXPECT_EQ(preview(1), QString(77, u'y') + QStringLiteral("..."));
  EXPECT_EQ(preview(2), QStringLiteral("z"));  // a long head of white space is trimmed away
  EXPECT_EQ(preview(3), QString(77, u'w') + QStringLiteral("..."));
}

TEST(JSONRootTest, ByteOrderMarkIsSkipped) {
  JSONSourceTask task;
  const JSONValue plain = task.JSONRoot("{\"a\":1}");
  // EF BB BF is the UTF-8 byte order mark. Parsing must start after it and give the same content
  // as the unmarked document.
  const JSONValue marked = task.JSONRoot("\xEF\xBB\xBF{\"a\":1}");
  EXPECT_EQ(JSONSourceTask::JSONText(marked, true), JSONSourceTask::JSONText(plain, true));
}

struct ResolveCase {
  const char* document;
  const char* path;
  const char* error;  // empty: resolves, and plain is the value's text
  const char* plain;
};

class ResolveJSONTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveJSONTest, WalksOrFails) {
  const ResolveCase& c = GetParam();
  JSONSourceTask task;
  const JSONValue root = task.JSONRoot(c.document);
  try {
    const JSONValue value = task.ResolveJSON(root, QString::fromUtf8(c.path));
    EXPECT_STREQ(c.error, "") << c.path;
    EXPECT_EQ(JSONSourceTask::JSONText(value, false), QString::fromUtf8(c.plain)) << c.path;
  } catch (const RuntimeException& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8(c.error)) << c.path;
  }
}

// The message follows from what the failing step needs. A string step on an array or a number
// reports the object, an index on a dictionary or null reports the array, and only a container of
// the right kind can report a missing key or item. In $["a"]["b"] the first step succeeds and the
// second fails, because the value of a is the number 1.
INSTANTIATE_TEST_SUITE_P(
    Paths, ResolveJSONTest,
    ::testing::Values(ResolveCase{"7", "$", "", "7"}, ResolveCase{"[1,2,3]", "$[2]", "", "3"},
                      ResolveCase{"[1,2,3]", "$[3]", "The selected JSON item is unavailable.", ""},
                      ResolveCase{"[1]", "$[\"a\"]", "The selected JSON object is unavailable.", ""},
                      ResolveCase{"{\"a\":1}", "$[0]", "The selected JSON array is unavailable.", ""},
                      ResolveCase{"{\"a\":1}", "$[\"b\"]", "The selected JSON key is unavailable.", ""},
                      ResolveCase{"{\"a\":1}", "$[\"a\"][\"b\"]", "The selected JSON object is unavailable.", ""},
                      ResolveCase{"{\"a\":null}", "$[\"a\"][0]", "The selected JSON array is unavailable.", ""},
                      ResolveCase{"{\"a\\\\b\":{\"q\\\"\":5}}", "$[\"a\\\\b\"][\"q\\\"\"]", "", "5"},
                      // Keys compare byte for byte: an escaped spelling finds the same member.
                      ResolveCase{"{\"\\u0041\":1,\"a\":2}", "$[\"A\"]", "", "1"},
                      // Among duplicate members the first in source order answers.
                      ResolveCase{"{\"d\":1,\"d\":2}", "$[\"d\"]", "", "1"}),
    [](const auto& info) {
      return CaseName::Of(info, std::string(info.param.document) + "_at_" + info.param.path);
    });

TEST(ResolveJSONCancelTest, CancelledAtFirstStepReturnsRoot) {
  JSONSourceTask task;
  const JSONValue root = task.JSONRoot("{\"a\":{\"b\":1}}");
  // Cancelling before the walk means that neither step is taken. The caller gets the root back
  // without an exception, so a returned value alone does not prove that the path was resolved.
  task.Cancel();
  EXPECT_EQ(task.ResolveJSON(root, QStringLiteral("$[\"a\"][\"b\"]")), root);
}

// KeyLiteral supplies the quotes itself, since only the brackets are added here. The keys cover
// quotes, backslashes, control characters, a character outside the 16-bit range and the empty key.
TEST(JSONKeyLiteralTest, ReadsBackToTheSameKey) {
  for (const QString& key : {QStringLiteral("plain"), QStringLiteral("q\"b\\s/"), QStringLiteral("\t\n\x01"),
                             QStringLiteral("\u00e9\U0001F600"), QString()}) {
    const QVariantList parts = JSONRowPath::Parts(QStringLiteral("$[") + JSONRowPath::KeyLiteral(key) + QStringLiteral("]"));
    // Stops the test here on a wrong size, because at(0) on an empty list is not allowed.
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts.at(0).toString(), key);
  }
}

}  // namespace
