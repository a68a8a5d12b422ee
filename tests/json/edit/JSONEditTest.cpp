/*
 * Runs JSON tree edits on small documents and compares the outcome byte for byte, so a stray
 * change to spacing or number spelling fails a test. The table-driven cases turn a row into a
 * request and call EditJSONTree, which returns the new text and fills the path to reveal. The
 * later tests call PrepareTreeEdit instead, which takes the source inside the request and also
 * yields a preview and a parsed root. In both, Failure runs the edit and gives its refusal as
 * text, empty when the edit succeeds.
 */
#include "tree/edit/EditTestSupport.h"
#include "common/CaseName.h"
#include "json/JSONRowPath.h"

#include <gtest/gtest.h>

using EditTestSupport::ActionNamed;
using EditTestSupport::Failure;

namespace {

// One row of the tables below: a source, the request made on it and the outcome. The defaulted
// error flag comes last so that successful rows can leave it out.
struct EditCase {
  const char* label;
  const char* source;
  const char* path;
  const char* action;
  const char* name;
  // Matters for "edit" rows: rename swaps the key and replaceValue swaps the value, and a row may
  // set both, one or neither.
  bool rename;
  bool replaceValue;
  const char* nodeType;  // nullptr: key absent
  const char* value;     // nullptr: key absent
  const char* expected;  // the new text, or the error message when error is set
  // Path of the row to show afterwards: the new or edited node, or the parent after a removal. It
  // is not compared when error is set, so those rows pass "".
  const char* reveal;
  bool error = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the label; without it a failure
// would show the struct as raw bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.label; }

// Leaves treeBytes and mode alone, since EditJSONTree gets the source as its own argument and
// makes no preview.
ContentWork::TreeEdit Request(const EditCase& c) {
  ContentWork::TreeEdit r;
  r.path = QString::fromUtf8(c.path);
  // Derived from the same path string, so the two forms of the location cannot disagree.
  r.parts = JSONRowPath::Parts(r.path);
  r.action = ActionNamed(c.action);
  r.name = QString::fromUtf8(c.name);
  r.rename = c.rename;
  r.replaceValue = c.replaceValue;
  // A null pointer leaves the field as constructed, while "" stores an empty string; the tables
  // use both, so the two must stay distinct.
  if (c.nodeType) r.nodeType = QString::fromUtf8(c.nodeType);
  if (c.value) r.value = QString::fromUtf8(c.value);
  return r;
}

class JSONEditBytes : public ::testing::TestWithParam<EditCase> {};

TEST_P(JSONEditBytes, ChangesOnlyTheEditedBytes) {
  const EditCase& c = GetParam();
  JSONSourceEditTask task;
  QVariantList reveal;
  QByteArray out;
  // When the edit is refused, out keeps its empty initial value and the message lands in error.
  const QString error = Failure([&] { out = task.EditJSONTree(QByteArray(c.source), Request(c), reveal); });
  if (c.error) {
    EXPECT_EQ(error, QString::fromUtf8(c.expected));
    return;
  }
  // Stops here on an unexpected refusal, so its message is reported rather than a confusing
  // mismatch against empty output.
  ASSERT_EQ(error, QString());
  EXPECT_EQ(out, QByteArray(c.expected));
  EXPECT_EQ(JSONRowPath::Of(reveal), QString::fromUtf8(c.reveal));
}

// Four spaces per level and a final line break. An added member must pick up four spaces and an
// added item of "b" eight, while the closing brackets stay on their own lines.
const char* kIndented = "{\n    \"a\": 1,\n    \"b\": [\n        true\n    ]\n}\n";

// A new entry after existing ones brings a comma plus the spacing the container uses: ", " on one
// line, even in "[1,2]", or a line break and the indentation in kIndented. In an empty container
// it goes right after the opening bracket, so "{\n}" keeps its line break behind the new member.
// The empty string is a real key: it is refused when "" exists and added otherwise.
INSTANTIATE_TEST_SUITE_P(
    Add, JSONEditBytes,
    ::testing::Values(
        EditCase{"number to one-line array", "[1, 2]", "$", "add", "", false, false, "Number", "3", "[1, 2, 3]", "$[2]"},
        EditCase{"to compact array", "[1,2]", "$", "add", "", false, false, "Null", nullptr, "[1,2, null]", "$[2]"},
        EditCase{"to empty array", "[]", "$", "add", "", false, false, "String", "x", "[\"x\"]", "$[0]"},
        EditCase{"to empty object with a line break", "{\n}", "$", "add", "k", false, false, "Array", nullptr,
                 "{\"k\": []\n}", "$[\"k\"]"},
        EditCase{"to one-line object", "{\"a\":1}", "$", "add", "b", false, false, "Boolean", "False",
                 "{\"a\":1, \"b\": false}", "$[\"b\"]"},
        EditCase{"to indented object", kIndented, "$", "add", "c", false, false, "Dictionary", nullptr,
                 "{\n    \"a\": 1,\n    \"b\": [\n        true\n    ],\n    \"c\": {}\n}\n", "$[\"c\"]"},
        EditCase{"to nested indented array", kIndented, "$[\"b\"]", "add", "", false, false, "Number", "-0",
                 "{\n    \"a\": 1,\n    \"b\": [\n        true,\n        -0\n    ]\n}\n", "$[\"b\"][1]"},
        EditCase{"escaped name", "{}", "$", "add", "q\"\\", false, false, "Null", nullptr, "{\"q\\\"\\\\\": null}",
                 "$[\"q\\\"\\\\\"]"},
        EditCase{"existing name", "{\"a\":1}", "$", "add", "a", false, false, "Null", nullptr,
                 "A property with that name already exists.", "", true},
        EditCase{"empty name that exists", "{\"\": 1}", "$", "add", "", false, false, "Null", nullptr,
                 "A property with that name already exists.", "", true},
        EditCase{"empty name", "{\"a\": 1}", "$", "add", "", false, false, "Null", nullptr, "{\"a\": 1, \"\": null}",
                 "$[\"\"]"},
        EditCase{"to a scalar", "{\"a\":1}", "$[\"a\"]", "add", "x", false, false, "Null", nullptr,
                 "Select an object or an array.", "", true},
        EditCase{"bad number", "[]", "$", "add", "", false, false, "Number", "1.", "Enter a JSON number, such as 12 or -0.5.",
                 "", true}),
    CaseName::By(&EditCase::label));

// One comma must leave with the entry. Removing item 0 or 1 of "[1, 2, 3]" takes the comma after
// it, giving "[2, 3]" or "[1, 3]"; removing item 2 takes the one before it, giving "[1, 2]". A
// sole entry has no comma, so "[ 7 ]" keeps both of its spaces.
INSTANTIATE_TEST_SUITE_P(
    Remove, JSONEditBytes,
    ::testing::Values(
        EditCase{"last", "[1, 2, 3]", "$[2]", "remove", "", false, false, nullptr, nullptr, "[1, 2]", "$"},
        EditCase{"first", "[1, 2, 3]", "$[0]", "remove", "", false, false, nullptr, nullptr, "[2, 3]", "$"},
        EditCase{"middle", "[1, 2, 3]", "$[1]", "remove", "", false, false, nullptr, nullptr, "[1, 3]", "$"},
        EditCase{"only", "[ 7 ]", "$[0]", "remove", "", false, false, nullptr, nullptr, "[  ]", "$"},
        EditCase{"indented member", kIndented, "$[\"a\"]", "remove", "", false, false, nullptr, nullptr,
                 "{\n    \"b\": [\n        true\n    ]\n}\n", "$"},
        EditCase{"nested", "{\"x\": {\"y\": 1, \"z\": 2}}", "$[\"x\"][\"z\"]", "remove", "", false, false, nullptr,
                 nullptr, "{\"x\": {\"y\": 1}}", "$[\"x\"]"},
        EditCase{"root", "[1]", "$", "remove", "", false, false, nullptr, nullptr, "The JSON root cannot be removed.", "",
                 true},
        EditCase{"missing", "[1]", "$[4]", "remove", "", false, false, nullptr, nullptr,
                 "The selected JSON node could not be found.", "", true}),
    CaseName::By(&EditCase::label));

// Renaming touches the key token alone, so the odd spacing around the colon survives. The name
// check does not exempt the member itself, which is why renaming "a" to "a" is refused. With
// neither flag set the source comes back unchanged, even though a name is given. 1E400 exceeds a
// double's range but is kept as typed, because the value is handled as text.
INSTANTIATE_TEST_SUITE_P(
    Edit, JSONEditBytes,
    ::testing::Values(
        EditCase{"rename keeps the separator", "{\"a\" :  1, \"b\": 2}", "$[\"a\"]", "edit", "c", true, false, nullptr,
                 nullptr, "{\"c\" :  1, \"b\": 2}", "$[\"c\"]"},
        EditCase{"rename and replace", "{\"a\"\t: 1}", "$[\"a\"]", "edit", "b", true, true, "String", "v",
                 "{\"b\"\t: \"v\"}", "$[\"b\"]"},
        EditCase{"rename to own name", "{\"a\": 1}", "$[\"a\"]", "edit", "a", true, false, nullptr, nullptr,
                 "A property with that name already exists.", "", true},
        EditCase{"rename to a sibling's name", "{\"a\": 1, \"b\": 2}", "$[\"a\"]", "edit", "b", true, false, nullptr,
                 nullptr, "A property with that name already exists.", "", true},
        EditCase{"rename the root", "{}", "$", "edit", "x", true, false, nullptr, nullptr, "Select a named JSON property.",
                 "", true},
        EditCase{"rename an array item", "[1]", "$[0]", "edit", "x", true, false, nullptr, nullptr,
                 "Select a named JSON property.", "", true},
        EditCase{"replace with number", "{\"n\": 12345678901234567890}", "$[\"n\"]", "edit", "", false, true, "Number",
                 "1E400", "{\"n\": 1E400}", "$[\"n\"]"},
        EditCase{"replace with object", "[1, 2]", "$[1]", "edit", "", false, true, "Dictionary", "", "[1, {}]", "$[1]"},
        EditCase{"replace with string", "[1]", "$[0]", "edit", "", false, true, "String", " \"q\" ", "[\" \\\"q\\\" \"]",
                 "$[0]"},
        EditCase{"replace with null", "[{\"deep\": [1]}]", "$[0]", "edit", "", false, true, "Null", "", "[null]", "$[0]"},
        EditCase{"replace the root keeps space around it", "  [1]\n", "$", "edit", "", false, true, "Boolean", "true",
                 "  true\n", "$"},
        EditCase{"neither rename nor replace", "{\"a\": 1}", "$[\"a\"]", "edit", "a", false, false, nullptr, nullptr,
                 "{\"a\": 1}", "$[\"a\"]"},
        EditCase{"duplicate wanted key", "{\"a\": 1, \"a\": 2}", "$[\"a\"]", "edit", "", false, true, "Null", "",
                 "This object contains duplicate properties with the same name. Give the properties unique names in a "
                 "text editor before changing them here.",
                 "", true},
        EditCase{"unknown action", "[1]", "$[0]", "move", "", false, false, nullptr, nullptr,
                 "This JSON tree action is unavailable.", "", true}),
    CaseName::By(&EditCase::label));

// Builds requests for PrepareTreeEdit, which reads the source from treeBytes. It shares its name
// with the type it returns, so the type has to be written with its namespace. Name, node type and
// value are left for the test to fill in.
ContentWork::TreeEdit TreeEdit(const QByteArray& bytes, const QString& path, ContentWork::TreeEditAction action, int mode) {
  ContentWork::TreeEdit r;
  r.treeBytes = bytes;
  r.path = path;
  r.parts = JSONRowPath::Parts(path);
  r.action = action;
  r.mode = mode;
  return r;
}

// The mark is three bytes ahead of the "[". The edit must land behind it and the result must keep
// it, while the mode 2 preview shows the edited text without it.
TEST(JSONTreeEdit, ByteOrderMarkStaysOutsideTheEditAndThePreview) {
  JSONSourceEditTask task;
  ContentWork::TreeEdit r = TreeEdit("\xEF\xBB\xBF[1]", QStringLiteral("$"), ContentWork::TreeEditAction::Add, 2);
  r.nodeType = QStringLiteral("Number");
  r.value = QStringLiteral("2");
  ContentWork::TreeEditResult result;
  task.PrepareTreeEdit(r, result);
  // The bytes are optional and dereferenced next, so their absence has to end the test here.
  ASSERT_TRUE(result.bytes);
  EXPECT_EQ(*result.bytes, QByteArray("\xEF\xBB\xBF[1, 2]"));
  EXPECT_EQ(result.preview, QStringLiteral("[1, 2]"));
  // Lists the path from the root down to the new item, whose index 1 is the old entry count.
  EXPECT_EQ(result.reveal, (QStringList{"$", "$[1]"}));
  // The pointer form of any_cast gives null for another type instead of throwing, so this checks
  // what the root holds.
  EXPECT_TRUE(std::any_cast<JSONValue>(&result.root));
}

// The request sets neither rename nor replaceValue, so the text stays the same. Absent bytes
// together with an empty error mean "nothing to do", as distinct from a refusal.
TEST(JSONTreeEdit, UnchangedTextGivesNothingToApply) {
  JSONSourceEditTask task;
  ContentWork::TreeEdit r = TreeEdit("{\"a\": 1}", QStringLiteral("$[\"a\"]"), ContentWork::TreeEditAction::Edit, 0);
  r.name = QStringLiteral("a");
  ContentWork::TreeEditResult result;
  task.PrepareTreeEdit(r, result);
  EXPECT_FALSE(result.bytes);
  EXPECT_FALSE(result.reveal);
  EXPECT_TRUE(result.error.isEmpty());
}

// The key holds a quote, which has to be escaped in the path as in JSON, or the path could not be
// split into parts again.
TEST(JSONTreeEdit, RevealPathsWriteKeysEscaped) {
  JSONSourceEditTask task;
  ContentWork::TreeEdit r =
      TreeEdit("{\"a\\\"b\": {\"c\": []}}", QStringLiteral("$[\"a\\\"b\"][\"c\"]"), ContentWork::TreeEditAction::Add, 0);
  r.nodeType = QStringLiteral("String");
  r.value = QStringLiteral("tab\there");
  ContentWork::TreeEditResult result;
  task.PrepareTreeEdit(r, result);
  // Every ancestor appears, outermost first, so a view can open the rows in order. The array was
  // empty, hence the final [0].
  EXPECT_EQ(result.reveal,
            (QStringList{"$", "$[\"a\\\"b\"]", "$[\"a\\\"b\"][\"c\"]", "$[\"a\\\"b\"][\"c\"][0]"}));
  EXPECT_EQ(result.preview, QStringLiteral("tab\there"));  // mode 0: a string without its quotes
}

// The previews show what is stored: numbers a double cannot hold, escapes as written and
// duplicate members all come through unchanged.
TEST(JSONTreeEdit, FormattedPreviewCopiesTokensVerbatim) {
  JSONSourceEditTask task;
  const QByteArray source =
      R"({"big":12345678901234567890123,"dec":0.100000000000000000000000001,"esc":"\u00e9\/","d":1,"d":2,"list":[]})";
  // The duplicate "d" members do not block this edit, since they are not the wanted key; compare
  // the "duplicate wanted key" row above.
  ContentWork::TreeEdit r = TreeEdit(source, QStringLiteral("$[\"list\"]"), ContentWork::TreeEditAction::Add, 1);
  r.nodeType = QStringLiteral("Number");
  r.value = QStringLiteral("1.0e+2");
  ContentWork::TreeEditResult result;
  task.PrepareTreeEdit(r, result);
  ASSERT_EQ(result.error, QString());
  EXPECT_EQ(result.preview, QStringLiteral("{\n  \"big\": 12345678901234567890123,\n  \"dec\": "
                                           "0.100000000000000000000000001,\n  \"esc\": \"\\u00e9\\/\",\n  \"d\": 1,\n  "
                                           "\"d\": 2,\n  \"list\": [\n    1.0e+2\n  ]\n}"));
  // Mode 0 shows the revealed value; a container is formatted the same way.
  r.mode = 0;
  // Path and parts have to change together; the root has no parts, so its list is empty. The
  // request still carries the original source, not the result of the first edit.
  r.path = QStringLiteral("$");
  r.parts = QVariantList();
  r.name = QStringLiteral("x");
  r.nodeType = QStringLiteral("Array");
  // A fresh result, so nothing left from the first edit can satisfy the check.
  ContentWork::TreeEditResult root;
  task.PrepareTreeEdit(r, root);
  EXPECT_EQ(root.preview, QStringLiteral("[]"));
}

TEST(JSONTreeEdit, NewTextThatDoesNotParseIsRefused) {
  JSONSourceEditTask task;
  // The scanner does not validate scalars; the parse of the new text does.
  ContentWork::TreeEdit r = TreeEdit("[tru]", QStringLiteral("$"), ContentWork::TreeEditAction::Add, 0);
  r.nodeType = QStringLiteral("Null");
  ContentWork::TreeEditResult result;
  // The edit itself would give "[tru, null]", so the refusal comes from the parser. Its wording is
  // not pinned here, just that there is a message and no bytes are handed out.
  EXPECT_FALSE(Failure([&] { task.PrepareTreeEdit(r, result); }).isEmpty());
  EXPECT_FALSE(result.bytes);
}

TEST(JSONTreeEdit, CancelledEditPublishesNothing) {
  JSONSourceEditTask task;
  // Cancelled before the work starts, so the outcome does not depend on timing.
  task.Cancel();
  ContentWork::TreeEdit r = TreeEdit("[1]", QStringLiteral("$"), ContentWork::TreeEditAction::Add, 0);
  r.nodeType = QStringLiteral("Null");
  ContentWork::TreeEditResult result;
  // The scan stops at its first entry; whether it says so or not, nothing is published.
  (void)Failure([&] { task.PrepareTreeEdit(r, result); });
  EXPECT_FALSE(result.bytes);
  EXPECT_FALSE(result.reveal);
}

}  // namespace
