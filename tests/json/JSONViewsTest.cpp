/*
 * Runs JSON requests for child rows, details text and search through TaskHarness and checks what
 * comes back. Simple cases use the harness's one-call helpers. Cases that need a query, a cancel
 * or the error text build a request with Make, change it, and only then pass it to Run. Paths are
 * the link between the requests: a row from one answer carries the path that opens that node in
 * the next. Result fields such as rows and limited are optional, and the tests treat an unset
 * field differently from an empty one.
 */
#include "tree/TaskHarness.h"

#include "json/JSONRowPath.h"
#include "tree/SourceSnapshotCache.h"
#include "tree/StructuredSourceTask.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

constexpr auto kJSON = ContentWork::SourceKind::JSON;
// A purpose no request names, as a damaged message would carry it: read as a copy of the value.
constexpr auto kOtherPurpose = static_cast<ContentWork::DetailsPurpose>(99);

// A failed open is recorded but does not stop the test. The function still returns whatever
// readAll gives, so the checks that follow can fail as well.
QByteArray Fixture(const char* name) {
  QFile file(QStringLiteral(NORVALK_FIXTURES "/docengine/") + QString::fromUtf8(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll();
}

// Keeps the order of the rows, so comparing the list checks sorting as well as content.
QStringList Labels(const QList<SourceNodeRow>& rows) {
  QStringList labels;
  for (const auto& r : rows) labels << r.label;
  return labels;
}

QStringList Paths(const QList<SourceNodeRow>& rows) {
  QStringList paths;
  for (const auto& r : rows) paths << r.path;
  return paths;
}

TEST(JSONChildrenTest, MembersSortedWithPathsThatLeadBack) {
  const QByteArray doc = "{\"b\":1,\"a\":[true]}";
  const auto rows = TaskHarness::Children(kJSON, doc, QStringLiteral("$"));
  EXPECT_EQ(Labels(rows), (QStringList{"a", "b"}));
  EXPECT_EQ(Paths(rows), (QStringList{"$[\"a\"]", "$[\"b\"]"}));
  // Uses the path just returned, not one written by hand, so the row's own path has to open the
  // array under "a".
  const auto items = TaskHarness::Children(kJSON, doc, rows.at(0).path);
  EXPECT_EQ(Labels(items), QStringList{"[0]"});
  EXPECT_EQ(Paths(items), QStringList{"$[\"a\"][0]"});
  EXPECT_EQ(items.at(0).type, QStringLiteral("Boolean"));
}

TEST(JSONChildrenTest, DuplicateMembersKeptInSourceOrderAmongEqualKeys) {
  const auto rows = TaskHarness::Children(kJSON, Fixture("duplicate-keys.json"), QStringLiteral("$"));
  // Byte order: "A" < "a" < "b"; the two "a" members keep their order.
  EXPECT_EQ(Labels(rows), (QStringList{"A", "a", "a", "b"}));
  // The labels alone cannot show which "a" came first, so the previews tell the two apart.
  EXPECT_EQ(rows.at(1).preview, QStringLiteral("first"));
  EXPECT_EQ(rows.at(2).preview, QStringLiteral("second"));
}

TEST(JSONChildrenTest, NumbersKeepTheirSourceLexeme) {
  const QByteArray doc = Fixture("huge-numbers.json");
  const auto rows = TaskHarness::Children(kJSON, doc, QStringLiteral("$"));
  QStringList previews;
  for (const auto& r : rows) previews << r.label + '=' + r.preview;
  // These are values a number type would change: 30 digits overflow 64 bits, 1e-400 underflows a
  // double to zero, and -0.0 could lose its sign or its fraction.
  EXPECT_EQ(previews, (QStringList{"big=123456789012345678901234567890", "neg=-0.0", "pi=3.14159", "tiny=1e-400"}));
  // What a copy or an edit would start from is the lexeme too, never a rounded value.
  EXPECT_EQ(TaskHarness::Details(kJSON, doc, "$[\"pi\"]", ContentWork::DetailsPurpose::CopyValue), QStringLiteral("3.14159"));
  // Here the members come as big, tiny, pi, neg, while the rows above are sorted by key. Sorting
  // belongs to the row list and must not leak into copied JSON.
  EXPECT_EQ(TaskHarness::Details(kJSON, doc, "$", ContentWork::DetailsPurpose::CopyJSON),
            QStringLiteral("{\n  \"big\": 123456789012345678901234567890,\n  \"tiny\": 1e-400,\n  \"pi\": 3.14159,\n"
                           "  \"neg\": -0.0\n}"));
}

TEST(JSONChildrenTest, EscapedKeysRoundTripThroughPaths) {
  const QByteArray doc = "{\"q\\\"k\":{\"in\":1},\"b\\\\s\":[2],\"\\u00e9\":3}";
  const auto rows = TaskHarness::Children(kJSON, doc, QStringLiteral("$"));
  // Stops here on a wrong count, since the loop below would pass without checking anything if
  // there were no rows.
  ASSERT_EQ(rows.size(), 3);
  for (const auto& row : rows) {
    const QString text = TaskHarness::Details(kJSON, doc, row.path, ContentWork::DetailsPurpose::CopyJSON);
    EXPECT_FALSE(text.isEmpty()) << row.path.toStdString();
  }
  // The same kind of path written by hand: the quote inside the key stays escaped within the
  // brackets. The one child is "in".
  EXPECT_EQ(TaskHarness::Children(kJSON, doc, QStringLiteral("$[\"q\\\"k\"]")).size(), 1);
}

// A node without children is a success: the error is empty and rows is set to an empty list. An
// unset rows means the request gave no answer, as the error and cancel tests check.
TEST(JSONChildrenTest, EmptyContainersAndScalarsHaveNoRows) {
  for (const char* doc : {"{}", "[]", "\"s\"", "1", "null"}) {
    auto request = TaskHarness::Make<ContentWork::Children>(kJSON, doc, "$");
    auto result = TaskHarness::Run(request);
    EXPECT_EQ(result->error, QString()) << doc;
    ASSERT_TRUE(result->rows.has_value()) << doc;
    EXPECT_TRUE(result->rows->isEmpty()) << doc;
  }
}

TEST(JSONChildrenTest, ErrorsLeaveNoRows) {
  struct Case {
    const char* doc;
    const char* path;
    const char* error;
  };
  // The first path is well formed but points past the end, as "[1]" has only index 0. The second
  // cannot be read as a path at all. Each has its own message.
  for (const Case& c : {Case{"[1]", "$[1]", "The selected JSON item is unavailable."},
                        Case{"[1]", "$x", "The selected JSON path is invalid."}}) {
    auto request = TaskHarness::Make<ContentWork::Children>(kJSON, c.doc, c.path);
    auto result = TaskHarness::Run(request);
    EXPECT_EQ(result->error, QString::fromUtf8(c.error));
    EXPECT_FALSE(result->rows.has_value());
  }
  // Here the document itself does not parse. Only the presence of an error is checked, not its
  // wording.
  auto broken = TaskHarness::Make<ContentWork::Children>(kJSON, "[1,", "$");
  EXPECT_FALSE(TaskHarness::Run(broken)->error.isEmpty());
}

TEST(JSONChildrenTest, CancelledRequestWritesNothing) {
  auto request = TaskHarness::Make<ContentWork::Children>(kJSON, "[1,2,3]", "$");
  // Cancelled before Run, so the outcome does not depend on timing. Cancelling is reported by its
  // own flag and leaves the error empty.
  request.task->Cancel();
  auto result = TaskHarness::Run(request);
  EXPECT_TRUE(result->cancelled);
  EXPECT_EQ(result->error, QString());
  EXPECT_FALSE(result->rows.has_value());
}

TEST(JSONChildrenTest, CachedTreeAnswersLikeAFreshParse) {
  QByteArray doc = "{\"z\":[1,{\"y\":\"t\"}],\"a\":{\"k\":null},\"m\":2.50}";
  doc.reserve(doc.size() + 64);
  // The cache is shared by the whole process, so it is emptied first to keep earlier requests from
  // answering this one. The second call then repeats the same unchanged buffer.
  SourceSnapshotCache::Clear();
  const auto first = TaskHarness::Children(kJSON, doc, "$[\"z\"]");
  const auto cached = TaskHarness::Children(kJSON, doc, "$[\"z\"]");
  // Emptied again so that the equal bytes below have to be parsed anew and cannot be served from
  // the first tree.
  SourceSnapshotCache::Clear();
  const QByteArray copy(doc.constData(), doc.size());  // equal bytes in another buffer
  const auto fresh = TaskHarness::Children(kJSON, copy, "$[\"z\"]");
  EXPECT_EQ(first, cached);
  EXPECT_EQ(first, fresh);
  // Different bytes never reach the old tree.
  const auto other = TaskHarness::Children(kJSON, "{\"z\":[7]}", "$[\"z\"]");
  ASSERT_EQ(other.size(), 1);
  EXPECT_EQ(other.at(0).preview, QStringLiteral("7"));
}

TEST(JSONDetailsTest, PurposesPickPlainOrJSONText) {
  const QByteArray doc = "{\"s\":\"a\\\"b\",\"n\":null,\"o\":{\"k\":1},\"x\":1.50}";
  struct Case {
    const char* path;
    ContentWork::DetailsPurpose purpose;
    const char* text;
  };
  // Strings lose their quotes and escapes except under CopyJSON, which writes them back. Objects
  // come out as indented JSON for display and for copying alike, and 1.50 keeps its trailing zero.
  for (const Case& c : {Case{"$[\"s\"]", ContentWork::DetailsPurpose::Display, "a\"b"}, Case{"$[\"s\"]", ContentWork::DetailsPurpose::CopyValue, "a\"b"},
                        Case{"$[\"s\"]", ContentWork::DetailsPurpose::CopyJSON, "\"a\\\"b\""}, Case{"$[\"s\"]", kOtherPurpose, "a\"b"},
                        Case{"$[\"n\"]", ContentWork::DetailsPurpose::CopyJSON, "null"}, Case{"$[\"n\"]", ContentWork::DetailsPurpose::Display, "null"},
                        Case{"$[\"o\"]", ContentWork::DetailsPurpose::Display, "{\n  \"k\": 1\n}"}, Case{"$[\"o\"]", ContentWork::DetailsPurpose::CopyJSON, "{\n  \"k\": 1\n}"},
                        Case{"$[\"x\"]", ContentWork::DetailsPurpose::CopyJSON, "1.50"}}) {
    EXPECT_EQ(TaskHarness::Details(kJSON, doc, c.path, c.purpose), QString::fromUtf8(c.text)) << c.path << " " << int(c.purpose);
  }
  // A request whose purpose was never set also gets the plain value.
  auto noPurpose = TaskHarness::Make<ContentWork::Details>(kJSON, doc, "$[\"s\"]");
  EXPECT_EQ(TaskHarness::Run(noPurpose)->text, QStringLiteral("a\"b"));
}

TEST(JSONDetailsTest, DisplayOfALargeValueIsCutButCopiesAreWhole) {
  QByteArray doc = "[";
  // Builds ["0","1",...,"19999"]. The digits alone come to 88,890 characters.
  for (int i = 0; i < 20000; ++i) doc += (i ? ",\"" : "\"") + QByteArray::number(i) + "\"";
  doc += "]";
  const QString display = TaskHarness::Details(kJSON, doc, "$", ContentWork::DetailsPurpose::Display);
  const QString copy = TaskHarness::Details(kJSON, doc, "$", ContentWork::DetailsPurpose::CopyValue);
  // Makes sure the text really passes the limit; otherwise the comparison below would not test any
  // cutting.
  EXPECT_GT(copy.size(), StructuredSourceTask::kPreviewLimit);
  // The limit counts only the kept text. The notice is added after it, so the whole display is
  // longer than kPreviewLimit.
  EXPECT_EQ(display, copy.left(StructuredSourceTask::kPreviewLimit) +
                         "\n\nPreview shortened. Use Copy Value to copy the full selection.");
  EXPECT_TRUE(copy.endsWith(u"\"19999\"\n]"));
}

// Only for searches expected to succeed, since an error fails the test here. That check does not
// stop the caller, so callers confirm that rows is set before reading it.
ContentWork::SearchResult Search(const QByteArray& doc, const QString& query) {
  auto request = TaskHarness::Make<ContentWork::Search>(kJSON, doc);
  request.query = query;
  auto result = TaskHarness::Run(request);
  EXPECT_EQ(result->error, QString());
  return *result;
}

TEST(JSONSearchTest, StopsAtFiveHundredHits) {
  auto array = [](int n) {
    QByteArray doc = "[";
    for (int i = 0; i < n; ++i) doc += (i ? ",\"hit\"" : "\"hit\"");
    return doc + "]";
  };
  struct Case {
    int items;
    qsizetype rows;
    bool limited;
  };
  // The flag means the limit was reached, not that more matches exist: exactly 500 hits already
  // set it. The upper-case query against "hit" also shows that case is ignored.
  for (const Case& c : {Case{499, 499, false}, Case{500, 500, true}, Case{501, 500, true}}) {
    const ContentWork::SearchResult result = Search(array(c.items), "HIT");
    ASSERT_TRUE(result.rows && result.limited);
    EXPECT_EQ(result.rows->size(), c.rows) << c.items;
    EXPECT_EQ(*result.limited, c.limited) << c.items;
  }
  // The walk order decides which 500: the first items, by index.
  const ContentWork::SearchResult many = Search(array(600), "hit");
  EXPECT_EQ(many.rows->last().path, QStringLiteral("$[499]"));
  // "$" is in every path: the first 500 nodes of the walk, the root first.
  const ContentWork::SearchResult all = Search(array(600), "$");
  // The root takes one of the 500 places, which leaves 499 for items 0 to 498. That is why the
  // last path is one lower than in the search above.
  EXPECT_EQ(all.rows->size(), 500);
  EXPECT_EQ(all.rows->first().label, QStringLiteral("#root"));
  EXPECT_EQ(all.rows->last().path, QStringLiteral("$[498]"));
}

TEST(JSONSearchTest, MatchTextsAndWalkOrder) {
  struct Case {
    const char* doc;
    const char* query;
    QStringList paths;
  };
  for (const Case& c : {
           // Both members match by value, so only the order is in question: "a" comes before "b"
           // although the source has them the other way round.
           Case{"{\"b\":\"xq\",\"a\":\"yq\"}", "q", {"$[\"a\"]", "$[\"b\"]"}},  // sorted, not source order
           Case{"{\"list\":[\"word\",\"word\"]}", "word", {"$[\"list\"][0]", "$[\"list\"][1]"}},  // not the array
           Case{"{\"k\":\"v\"}", "k $", {"$[\"k\"]"}},   // label, space, path
           Case{"{\"k\":\"v\"}", "] v", {"$[\"k\"]"}},   // path, space, value
           Case{"{\"k\":\"v\"}", "\"k\"", {"$[\"k\"]"}},  // the quoted name is in the path
           Case{"[true,false,null]", "NULL", {"$[2]"}},
           Case{"{\"x\":1}", "root", {"$"}},
           Case{"\"alone\"", "#root $ alone", {"$"}},
           Case{"{\"a\":{\"deep\":1},\"b\":{\"deep\":2}}", "deep", {"$[\"a\"][\"deep\"]", "$[\"b\"][\"deep\"]"}},
           Case{"{\"n\":3.14159}", "3.14159", {"$[\"n\"]"}},
       }) {
    const ContentWork::SearchResult result = Search(c.doc, QString::fromUtf8(c.query));
    ASSERT_TRUE(result.rows.has_value()) << c.doc;
    EXPECT_EQ(Paths(*result.rows), c.paths) << c.doc << " / " << c.query;
    EXPECT_FALSE(*result.limited);
  }
}

TEST(JSONSearchTest, EachMatchComesWithTheNodeItsStepsReach) {
  // The window takes these nodes instead of walking the steps again: they must be the nodes the
  // steps reach, duplicate names and far items included.
  QByteArray longArray = "[";
  // Builds objects {"n":"w0"} to {"n":"w2999"}. The query "w2999" has a single match at the far
  // end, while "w1" fits 1 + 10 + 100 + 1000 = 1111 values and so runs into the 500 limit.
  for (int i = 0; i < 3000; ++i) longArray += (i ? ",{\"n\":\"w" : "{\"n\":\"w") + QByteArray::number(i) + "\"}";
  longArray += "]";
  struct Case {
    QByteArray doc;
    const char* query;
  };
  for (const Case& c : {
           Case{"{\"a\":\"w\",\"a\":\"w2\",\"b\":{\"a\":[\"w\",{\"a\":\"w\"}]}}", "w"},
           Case{"{\"k\\\"q\":\"w\",\"\\u00e9\":[[\"w\"],[],[\"x\",\"w\"]]}", "w"},
           Case{"[[[[\"w\"]]],{\"w\":null}]", "w"},
           Case{longArray, "w2999"},
           Case{longArray, "w1"},  // stops at the limit
       }) {
    const ContentWork::SearchResult result = Search(c.doc, QString::fromUtf8(c.query));
    ASSERT_TRUE(result.rows && result.rowTree) << c.doc.left(60).constData();
    // rowNodes runs parallel to rows, one entry for each row. The loop below indexes it without a
    // bounds check, so a mismatch has to stop the test here.
    ASSERT_EQ(result.rowNodes.size(), static_cast<size_t>(result.rows->size()));
    ASSERT_FALSE(result.rows->isEmpty());
    // The result holds its tree under a general pointer type, and the cast back relies on this
    // being a JSON search. Index 0 is the root, where the steps start.
    const JSONValue root{std::static_pointer_cast<const JSONTree>(result.rowTree), 0};
    for (qsizetype i = 0; i < result.rows->size(); ++i) {
      // Follows the row's parts, not its path text, and compares node positions, so a different
      // node with an equal value would still fail.
      const JSONValue reached = JSONRowPath::Resolve(root, result.rows->at(i).parts);
      EXPECT_EQ(reached.index, result.rowNodes[static_cast<size_t>(i)]) << result.rows->at(i).path.toStdString();
    }
  }
  // No match: no nodes either.
  EXPECT_TRUE(Search("[1]", "zz").rowNodes.empty());
}

TEST(JSONSearchTest, CancelledOrBrokenSearchWritesNoRows) {
  auto request = TaskHarness::Make<ContentWork::Search>(kJSON, "[1]");
  request.query = "1";
  request.task->Cancel();
  auto cancelled = TaskHarness::Run(request);
  EXPECT_FALSE(cancelled->rows.has_value());
  // The limit flag stays unset too: a cancelled search makes no claim about whether it reached the
  // limit.
  EXPECT_FALSE(cancelled->limited.has_value());

  auto broken = TaskHarness::Make<ContentWork::Search>(kJSON, "[1,]");
  // The query matches the item before the stray comma, yet no partial hits may come back from a
  // document that fails to parse.
  broken.query = "1";
  auto failed = TaskHarness::Run(broken);
  EXPECT_FALSE(failed->error.isEmpty());
  EXPECT_FALSE(failed->rows.has_value());
}

}  // namespace
