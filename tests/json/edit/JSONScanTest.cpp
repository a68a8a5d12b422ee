/*
 * Checks the byte-level pieces an edit is built from: skipping space, measuring values and
 * strings, reading a container's entries, judging numbers, turning typed input into JSON and
 * splicing text. Offsets count bytes and an end is one past the last byte, so a measured range can
 * be cut out or replaced directly. The measuring functions are static, while ReadJSONContainer
 * runs on a task because it heeds Cancel. The last tests compare the block-wise scan with a plain
 * byte-by-byte one over shifted and random text.
 */
#include "tree/edit/EditTestSupport.h"
#include "tree/edit/SourceSplice.h"
#include "common/CaseName.h"

#include <gtest/gtest.h>

using EditTestSupport::Failure;

namespace {

using Task = JSONSourceEditTask;

// The four bytes are the ones JSON allows as white space. Form feed, vertical tab and the UTF-8
// no-break space stop the skip at once, so they end up as part of a value instead of vanishing.
TEST(JSONScan, SkipTreeSpaceCountsOnlyFourBytesAsSpace) {
  EXPECT_EQ(SourceSplice::SkipSpace(" \t\r\nx", 0), 4);
  EXPECT_EQ(SourceSplice::SkipSpace("\fx", 0), 0);
  EXPECT_EQ(SourceSplice::SkipSpace("\vx", 0), 0);
  EXPECT_EQ(SourceSplice::SkipSpace("\xC2\xA0x", 0), 0);
  // Text that is all space gives its length, and an offset already past the end comes back
  // unchanged, so callers must check the result before reading a byte there.
  EXPECT_EQ(SourceSplice::SkipSpace("  ", 0), 2);
  EXPECT_EQ(SourceSplice::SkipSpace("ab", 7), 7);
}

// One measurement: the end of the value starting at offset, or the message if it has none. An
// empty error means success.
struct EndCase {
  const char* text;
  qint64 offset;
  qint64 end;         // -1 when it fails
  const char* error;
};

class JSONValueEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(JSONValueEndTest, MeasuresTheValue) {
  const EndCase& c = GetParam();
  qint64 end = -1;
  const QString error = Failure([&] { end = Task::JSONValueEnd(QByteArray(c.text), c.offset); });
  EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.text;
  // On failure end was never assigned, so the row's -1 is documentation and is not compared.
  if (error.isEmpty()) {
    EXPECT_EQ(end, c.end) << c.text;
  }
}

// In {"k":"}]"} x the brackets inside the string do not count, so the value ends at 10, after the
// real brace. A scalar runs up to a delimiter: "12}" ends at 2. A lone "," has no bytes before the
// delimiter and counts as missing, as does an offset past the end. A text that stops after a
// backslash fails like any unclosed string.
INSTANTIATE_TEST_SUITE_P(
    Values, JSONValueEndTest,
    ::testing::Values(EndCase{R"("a\"b" )", 0, 6, ""}, EndCase{R"({"k":"}]"} x)", 0, 10, ""},
                      EndCase{"[1,[2,{}]] ", 0, 10, ""}, EndCase{"12}", 0, 2, ""}, EndCase{"true,", 0, 4, ""},
                      EndCase{"-0.5\n", 0, 4, ""}, EndCase{"[1,2", 0, -1, "An expected JSON value is missing or incomplete."},
                      EndCase{",", 0, -1, "An expected JSON value is missing or incomplete."},
                      EndCase{"1", 3, -1, "An expected JSON value is missing or incomplete."},
                      EndCase{"\"ab\\", 0, -1, "A JSON string is incomplete."},
                      EndCase{"\"ab", 0, -1, "A JSON string is incomplete."}),
    CaseName::By(&EndCase::text));

TEST(JSONScan, StringEndNeedsAQuote) {
  EXPECT_EQ(Failure([] { Task::JSONStringEnd("abc", 0); }), QStringLiteral("An expected JSON string could not be found."));
  // From the quote at 1, the two backslashes at 2 and 3 form one escape, so the quote at 4 closes
  // the string and the end is 5.
  EXPECT_EQ(Task::JSONStringEnd(R"(x"\\"y)", 1), 5);
}

// The offsets in "[1, 2 ,3]": item 1 is the byte at 4, its commas are at 2 and 6, the first entry
// starts at 1 and the last one ends at 8. An item has no key, so entryStart, keyEnd and valueStart
// are all 4.
TEST(JSONScan, EntrySpansOfAnArrayItem) {
  Task task;
  const QByteArray text = "[1, 2 ,3]";
  // The type of the wanted part selects the lookup: a qint64 is an array index, a string is a key.
  const JSONContainerScan scan = task.ReadJSONContainer(text, 0, QVariant::fromValue<qint64>(1), QVariant());
  ASSERT_TRUE(scan.match);
  EXPECT_EQ(scan.count, 3);
  EXPECT_EQ(scan.first, 1);
  EXPECT_EQ(scan.lastEnd, 8);
  EXPECT_EQ(*scan.match, (JSONEntrySpan{4, 4, 4, 5, 2, 6}));
}

// The colon and the tabs around it lie between keyEnd and valueStart, belonging to neither span. A
// rename or a replacement can therefore leave them as they are.
TEST(JSONScan, MemberSpansLeaveTheSeparatorOutside) {
  Task task;
  const QByteArray text = "{\n  \"a\" : 1,\n  \"b\"\t:\t[2]\n}";
  const JSONContainerScan scan = task.ReadJSONContainer(text, 0, QStringLiteral("b"), QVariant());
  ASSERT_TRUE(scan.match);
  const JSONEntrySpan& b = *scan.match;
  EXPECT_EQ(text.mid(b.entryStart, b.keyEnd - b.entryStart), "\"b\"");
  EXPECT_EQ(text.mid(b.keyEnd, b.valueStart - b.keyEnd), "\t:\t");
  EXPECT_EQ(text.mid(b.valueStart, b.valueEnd - b.valueStart), "[2]");
  EXPECT_EQ(text.at(b.commaBefore), ',');
  // -1 stands for no comma on that side; here "b" is the last member.
  EXPECT_EQ(b.commaAfter, -1);
  EXPECT_EQ(scan.first, 4);
}

TEST(JSONScan, EmptyContainersAndEscapedKeys) {
  Task task;
  for (const QByteArray& text : {QByteArray("{ }"), QByteArray("[ ]")}) {
    const JSONContainerScan scan = task.ReadJSONContainer(text, 0, QVariant(), QVariant());
    // With no entries, lastEnd is 0, which no real entry can have because the opening bracket is
    // there. The value of first is then the closing bracket's offset, 2 in both texts.
    EXPECT_EQ(scan.count, 0);
    EXPECT_EQ(scan.lastEnd, 0);
    EXPECT_EQ(scan.first, 2);
    EXPECT_FALSE(scan.match);
    EXPECT_FALSE(scan.duplicateKey);
  }
  // A raw string, so the source holds the six characters of the escape. Keys are compared after
  // decoding, and case counts.
  const QByteArray escaped = R"({"\u00e9": 1, "A": 2})";
  EXPECT_TRUE(task.ReadJSONContainer(escaped, 0, QStringLiteral("\u00e9"), QVariant()).match);
  EXPECT_FALSE(task.ReadJSONContainer(escaped, 0, QStringLiteral("a"), QVariant()).match);
  // The last argument is a name to look for, not an entry to find. A hit sets duplicateKey instead
  // of failing, leaving the caller to decide.
  EXPECT_TRUE(task.ReadJSONContainer(escaped, 0, QVariant(), QStringLiteral("A")).duplicateKey);
  EXPECT_FALSE(task.ReadJSONContainer(escaped, 0, QVariant(), QStringLiteral("a")).duplicateKey);
  // A wanted part of the other kind matches nothing.
  EXPECT_FALSE(task.ReadJSONContainer("[5]", 0, QStringLiteral("x"), QVariant()).match);
  EXPECT_FALSE(task.ReadJSONContainer(escaped, 0, QVariant::fromValue<qint64>(0), QVariant()).match);
}

TEST(JSONScan, ContainerFailures) {
  Task task;
  // Without a wanted part the scan walks the entire container, so these failures come from its
  // structure alone.
  auto scan = [&](const char* text, QVariant wanted = QVariant()) {
    return Failure([&] { task.ReadJSONContainer(QByteArray(text), 0, wanted, QVariant()); });
  };
  // Duplicates are refused when the wanted key is among them, as the edit would be ambiguous. The
  // next check wants "b" from the same kind of object and passes.
  EXPECT_EQ(scan("{\"a\":1,\"a\":2}", QStringLiteral("a")),
            QStringLiteral("This object contains duplicate properties with the same name. Give the properties unique "
                           "names in a text editor before changing them here."));
  EXPECT_EQ(scan("{\"a\":1,\"a\":2,\"b\":3}", QStringLiteral("b")), QString());
  EXPECT_EQ(scan("[1 2]"), QStringLiteral("Could not locate the end of the JSON container."));
  EXPECT_EQ(scan("[1,"), QStringLiteral("Could not read the complete JSON container."));
  EXPECT_EQ(scan("{\"a\" 1}"), QStringLiteral("Could not locate the selected JSON property."));
  EXPECT_EQ(scan("{a:1}"), QStringLiteral("An expected JSON string could not be found."));
  EXPECT_EQ(scan("12"), QStringLiteral("Select an object or an array."));
  // The comma is followed by the closing bracket, so one entry was read and one is counted.
  const JSONContainerScan trailing = task.ReadJSONContainer("[1,]", 0, QVariant(), QVariant());
  EXPECT_EQ(trailing.count, 1);
}

TEST(JSONScan, CancelledScanStopsBeforeTheClosingBracket) {
  Task task;
  task.Cancel();
  // The same message as for a truncated text, so the message alone cannot tell a cancelled scan
  // from a cut-off one.
  EXPECT_EQ(Failure([&] { task.ReadJSONContainer("[1, 2]", 0, QVariant(), QVariant()); }),
            QStringLiteral("Could not read the complete JSON container."));
}

// Partial accepts text still being typed, such as "", "-", "1." or "1e+", as well as leading zeros
// like "007". Whatever is complete is also partial. Space, a trailing line break and non-ASCII
// digits fail both ways.
TEST(JSONNumbers, CompleteAndPartialGrammar) {
  struct Case {
    const char* text;
    bool complete;
    bool partial;
  };
  const Case cases[] = {
      {"12", true, true},   {"-0.5", true, true}, {"1e5", true, true},  {"1E+5", true, true},
      {"0", true, true},    {"-0", true, true},   {"01", false, true},  {"1.", false, true},
      {".5", false, false}, {"+1", false, false}, {"", false, true},    {"-", false, true},
      {"007", false, true}, {"1e", false, true},  {"1e+", false, true}, {"1e5.3", false, false},
      {" 1", false, false}, {"1 ", false, false}, {"\u0661", false, false}, {"1\n", false, false},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(Task::ValidJSONNumber(text, false), c.complete) << c.text;
    EXPECT_EQ(Task::ValidJSONNumber(text, true), c.partial) << c.text;
  }
}

// Type names match in any case. Dictionary and Null disregard the value. Boolean and Number trim
// it, whereas String keeps its outer spaces because they are content. A number's spelling
// survives, so 1E5 stays 1E5.
TEST(JSONInputTest, ValueTypes) {
  struct Case {
    const char* type;
    const char* value;
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {"Dictionary", "ignored", "{}", ""},
      {"array", "", "[]", ""},
      {"NULL", "x", "null", ""},
      {"String", " a\"b\\c ", R"(" a\"b\\c ")", ""},
      {"String", "line\nend", R"("line\nend")", ""},
      {"Boolean", "  TRUE ", "true", ""},
      {"Boolean", "yes", "", "Enter true or false for a Boolean value."},
      {"number", " 1E5 ", "1E5", ""},
      {"Number", "-0", "-0", ""},
      {"Number", "1.", "", "Enter a JSON number, such as 12 or -0.5."},
      {"Number", "", "", "Enter a JSON number, such as 12 or -0.5."},
      {"Date", "1", "", "Choose a JSON value type."},
  };
  for (const Case& c : cases) {
    QString json;
    const QString error =
        Failure([&] { json = Task::JSONInput(QString::fromUtf8(c.type), QString::fromUtf8(c.value)); });
    EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.type << " " << c.value;
    if (error.isEmpty()) {
      EXPECT_EQ(json, QString::fromUtf8(c.json)) << c.type << " " << c.value;
    }
  }
}

TEST(ReplaceTreeRangeTest, SplicesOrRefusesRangesOutsideTheText) {
  // The literal is split before "d" because that is a hex digit and would be read as part of the
  // escape. The range is half-open: 1 to 3 replaces "bc".
  EXPECT_EQ(SourceSplice::Replace("abcd", 1, 3, "XY\xC3\xA9"), QByteArray("aXY\xC3\xA9" "d"));
  // An empty range inserts without removing anything.
  EXPECT_EQ(SourceSplice::Replace("abcd", 2, 2, "-"), QByteArray("ab-cd"));
  EXPECT_EQ(SourceSplice::Replace("abcd", 0, 4, ""), QByteArray());
  const QString refused = QStringLiteral("The selected node could not be located in the source.");
  // One check for each way a range can be wrong: end past the text, negative start, end before
  // start.
  EXPECT_EQ(Failure([] { SourceSplice::Replace("abcd", 2, 5, ""); }), refused);
  EXPECT_EQ(Failure([] { SourceSplice::Replace("abcd", -1, 1, ""); }), refused);
  EXPECT_EQ(Failure([] { SourceSplice::Replace("abcd", 3, 2, ""); }), refused);
}

}  // namespace

namespace {

// The scans look at blocks of bytes at a time: every delimiter must count wherever it falls
// in a block, and brackets and quotes inside strings never.
TEST(JSONScan, DelimitersAtEveryPositionOfABlock) {
  // Each step moves the later delimiters by one, two or three bytes, depending on how many fillers
  // precede them.
  for (int pad = 0; pad < 40; ++pad) {
    const QByteArray filler(pad, 'y');  // "y" looks like a bracket to the block test
    // The first key holds an escaped quote, both closing brackets and an escaped backslash just
    // before its real closing quote. The final space lies outside the value, so the expected end
    // is size - 1.
    const QByteArray text = "{\"" + filler + "\\\"]}\\\\\": [\"" + filler + "{[\", {\"" + filler + "\": []}], \"z\": 1} ";
    EXPECT_EQ(JSONSourceEditTask::JSONValueEnd(text, 0), text.size() - 1) << pad;
    JSONSourceEditTask task;
    const JSONContainerScan scan = task.ReadJSONContainer(text, 0, QStringLiteral("z"), QVariant());
    ASSERT_TRUE(scan.match) << pad;
    EXPECT_EQ(scan.count, 2) << pad;
    EXPECT_EQ(text.mid(scan.match->valueStart, 1), "1") << pad;
    // An escaped backslash followed by an escaped quote: the run of three backslashes must be
    // paired from the left to see that this quote does not close the string.
    const QByteArray string = "\"" + filler + "\\\\\\\"" + filler + "\"x";
    EXPECT_EQ(JSONSourceEditTask::JSONStringEnd(string, 0), string.size() - 1) << pad;
  }
}

}  // namespace

namespace {

// Byte by byte: what the block scan must agree with on any text.
QString ReferenceContainerEnd(const QByteArray& text, qint64& end) {
  // Counts both bracket kinds together, so "[}" is taken as closed; matching the kinds is not this
  // scan's job. The text has to begin with an opening bracket.
  qint64 depth = 0;
  bool inString = false;
  bool escaped = false;
  for (qint64 p = 0; p < text.size(); ++p) {
    const char c = text.at(p);
    if (inString) {
      // An escape covers exactly one following byte, so the second of two backslashes ends the
      // escape instead of starting another.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      // For ["]"] the bracket in the string is skipped and the last one brings depth to 0, giving
      // 5.
      end = p + 1;
      return QString();
    }
  }
  return inString ? QStringLiteral("A JSON string is incomplete.")
                  : QStringLiteral("An expected JSON value is missing or incomplete.");
}

TEST(JSONScan, BlockScanAgreesWithAByteByByteScan) {
  // Quotes and backslashes are listed twice to double their odds, which makes strings and escape
  // runs frequent.
  const char alphabet[] = {'{', '}', '[', ']', '"', '"', '\\', '\\', 'y', 'a', ' ', '\n'};
  // A fixed seed gives the same texts on every run, so a failure can be repeated.
  quint32 seed = 12345;
  auto next = [&]() {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of this kind of generator repeat quickly, so they are dropped before the
    // remainder is taken.
    return seed >> 8;
  };
  for (int round = 0; round < 3000; ++round) {
    // Backslashes only inside strings, as in any text the parser accepted.
    QByteArray text("[");
    const int length = 60 + static_cast<int>(next() % 400);
    bool inString = false;
    bool escaped = false;
    for (int i = 0; i < length; ++i) {
      char c = alphabet[next() % sizeof(alphabet)];
      if (c == '\\' && !inString) c = 'a';
      if (inString && !escaped && c == '"') inString = false;
      else if (!inString && c == '"') inString = true;
      // Uses the previous byte's flag and the already updated inString, so it must stay after the
      // two tests above. It mirrors the reference: in a pair of backslashes the first sets it and
      // the second clears it.
      escaped = inString && !escaped && c == '\\';
      text.append(c);
    }
    qint64 expected = -1;
    const QString expectedError = ReferenceContainerEnd(text, expected);
    qint64 end = -1;
    const QString error = Failure([&] { end = JSONSourceEditTask::JSONValueEnd(text, 0); });
    // Many texts never close, so the errors are compared too, including whether a string or a
    // bracket was left open.
    ASSERT_EQ(error, expectedError) << text.toStdString();
    if (error.isEmpty()) {
      ASSERT_EQ(end, expected) << text.toStdString();
    }
  }
}

}  // namespace
