#include "tree/TaskHarness.h"

#include "json/JSONSearchScan.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using JSONSearchScan::Answer;

QByteArray Deep(int levels, const QByteArray& bottom) {
  QByteArray doc;
  for (int d = 0; d < levels; ++d) doc += (d % 2) ? "[" : "{\"k\":";
  doc += bottom;
  for (int d = levels - 1; d >= 0; --d) doc += (d % 2) ? "]" : "}";
  return doc;
}

// The quick no-hit pass against the full walk on tricky documents: wherever the pass decides, it
// agrees with the walk, and SEARCH gives exactly the walk's rows.
TEST(JSONSearchScanTest, AgreesWithTheFullWalk) {
  struct Doc {
    QByteArray text;
    bool asciiKeys;  // the pass must decide every ASCII query on it
  };
  const std::vector<Doc> docs = {
      {"{\"b\":\"xq\",\"a\":\"yq\",\"a\":\"dup\"}", true},
      {"{\"esc\":\"line\\nbreak \\\"quoted\\\" tab\\t \\\\ back\",\"u\":\"\\u0041BC\",\"nul\":\"a\\u0000b\"}", true},
      {"{\"pair\":\"\\ud83d\\ude00 smile\",\"raw\":\"caf\xC3\xA9 Stra\xC3\x9F" "e\"}", true},
      {"{\"big\":123456789012345678901234567890e999,\"neg\":-0.0E+5,\"t\":[true,false,null,\"NULL\"]}", true},
      {Deep(40, "\"bottom\""), true},
      {"{\"Kelvin\":\"\\u212a sign\",\"long\":\"\xC5\xBF" "ecret\"}", true},
      {"[1,[2,[3,{\"a\":{\"b\":[\"c\"]}}]],{},[],\"\"]", true},
      {"\"alone\"", true},
      {"{\"\xC3\xA9t\xC3\xA9\":\"accent key\"}", false},
      {"{\"ctl\\u0001key\":1,\"q\\\"k\":2,\"plain\":3}", false},
      // Strings an escape changes: a key spelt with escapes, folded letters escaped and raw.
      {"{\"a\\u0062c\":\"x\\u0079z\",\"\\u017Fay\":[\"\\\\path\"],\"n\":\"tab\\there\"}", false},
      {"{\"w\\u00e9\":\"caf\\u00E9s \\ud83d\\ude00ok\"}", false},
      {"{\"b\\u000ac\":{\"d\\u0022e\":0}}", false},
      {"{\"\xE2\x84\xAA" "ey\":\"v\",\"list\":[0,1,2,3,4,5,6,7,8,9,10,11,12]}", false},
  };
  const std::vector<QByteArray> queries = {
      "q", "dup", "DUP", "\"a\"", "] x", "a $", "#root $", "#root $ alone", "line\nbreak", "\"quoted\"",
      "\\", "abc", QByteArray("a\0b", 3), "smile", "\xF0\x9F\x98\x80", "e999", "-0.0e+5", "bottom", "[\"k\"][0][\"k\"]",
      "k sign", "secret", "stra\xC3\x9F" "e", "null", "[0] $[0] 1", "$[1][1]", "[\"b\"][0] c", " ", "root",
      "nothing here", "accent", "ctl", "plain", "$[\"plain\"] 3", "]", "k $[\"k\"][0][\"k", "b $[\"b\"]", "caf", "e stra", "\xC3\xA9", "k sign ",
      "u0001key", "u0001", "ROO", "abc", "xyz", "say", "\\path", "ab", "tab\there", "there", "key", "KEY", "12",
      "[12]", "11] $", "1,2", "t,f", "a\\u", "u0079", "b\\nc", "d\\\"e", "ws", "w\xC3\xA9", "caf\xC3\xA9s", "s \xF0\x9F\x98\x80ok", "ok", "cafs",
  };
  for (const Doc& doc : docs) {
    JSONTree::ParseError error;
    const auto tree = JSONTree::Parse(doc.text, error);
    ASSERT_TRUE(tree) << doc.text.constData() << error.message.toStdString();
    for (const QByteArray& q : queries) {
      const QString query = QString::fromUtf8(q);
      JSONSourceTask walker;
      QList<SourceNodeRow> walked;
      walker.JSONSearchWalk(query, doc.text, walked);
      const Answer answer = JSONSearchScan::Scan(*tree, query, {});
      if (answer != Answer::Unknown) {
        EXPECT_EQ(answer == Answer::Hit, !walked.isEmpty()) << doc.text.constData() << " / " << q.constData();
      }
      bool ascii = true;
      for (QChar c : query) ascii = ascii && c.unicode() < 0x80;
      if (doc.asciiKeys && ascii) {
        EXPECT_NE(answer, Answer::Unknown) << doc.text.constData() << " / " << q.constData();
      }

      auto request = TaskHarness::Make<ContentWork::Search>(ContentWork::SourceKind::JSON, doc.text);
      request.query = query;
      const auto result = TaskHarness::Run(request);
      ASSERT_TRUE(result->rows.has_value());
      EXPECT_EQ(*result->rows, walked) << doc.text.constData() << " / " << q.constData();
    }
  }
}

TEST(JSONSearchScanTest, CancelledPassLeavesItToTheWalk) {
  QByteArray doc = "[";
  for (int i = 0; i < 5000; ++i) doc += i ? ",1" : "1";
  doc += "]";
  JSONTree::ParseError error;
  const auto tree = JSONTree::Parse(doc, error);
  ASSERT_TRUE(tree);
  EXPECT_EQ(JSONSearchScan::Scan(*tree, "zzz", [] { return true; }), Answer::Unknown);
  EXPECT_EQ(JSONSearchScan::Scan(*tree, "zzz", {}), Answer::NoHit);
  EXPECT_EQ(JSONSearchScan::Scan(*tree, "[4999] $[4999] 1", {}), Answer::Hit);
}

// The raw pass reads the source in slices: a word across a slice's edge is still found, and a
// word that is nowhere (though its pieces are everywhere) is answered at once.
TEST(JSONSearchScanTest, RawPassSeesAcrossSlices) {
  for (int shift = -6; shift <= 0; ++shift) {
    QByteArray doc = "[\"";
    doc += QByteArray(256 * 1024 + shift - doc.size(), 'x');
    doc += "\",\"needleword\",\"ne\\u0065dle\"]";
    JSONTree::ParseError error;
    const auto tree = JSONTree::Parse(doc, error);
    ASSERT_TRUE(tree);
    EXPECT_EQ(JSONSearchScan::Scan(*tree, "NEEDLEWORD", {}), Answer::Hit) << shift;
    EXPECT_EQ(JSONSearchScan::Scan(*tree, "[1] $[1] needleword", {}), Answer::Hit) << shift;
    EXPECT_EQ(JSONSearchScan::Scan(*tree, "[2] $[2] needle", {}), Answer::Hit) << shift;
    EXPECT_EQ(JSONSearchScan::Scan(*tree, "needle wordx", {}), Answer::NoHit) << shift;
    EXPECT_EQ(JSONSearchScan::Scan(*tree, "[3]", {}), Answer::NoHit) << shift;
  }
}

// The walk that passes by subtrees without a spot of the anchor against the plain walk: the same
// rows in the same order, the same cut at the search limit. Where the spots cannot cut the walk,
// SEARCH still gives the plain walk's rows. Counts the cases the cut walk ran, so a table that
// never reaches it fails.
int ExpectPrunedWalkAgrees(const QByteArray& doc, const std::vector<QByteArray>& queries) {
  JSONTree::ParseError error;
  const auto tree = JSONTree::Parse(doc, error);
  EXPECT_TRUE(tree) << doc.left(200).constData() << " " << error.message.toStdString();
  if (!tree) return 0;
  int pruned = 0;
  for (const QByteArray& q : queries) {
    const QString query = QString::fromUtf8(q);
    JSONSourceTask walker;
    QList<SourceNodeRow> plain;
    walker.JSONSearchWalk(query, doc, plain);
    JSONSearchScan::Spots spots;
    if (spots.Find(*tree, query, {})) {
      ++pruned;
      QList<SourceNodeRow> cut;
      walker.JSONSearchWalk(query, doc, cut, &spots);
      EXPECT_EQ(cut, plain) << doc.left(200).constData() << " / " << q.constData();
      if (spots.Empty()) { EXPECT_TRUE(plain.isEmpty()) << doc.left(200).constData() << " / " << q.constData(); }
    }
    auto request = TaskHarness::Make<ContentWork::Search>(ContentWork::SourceKind::JSON, doc);
    request.query = query;
    const auto result = TaskHarness::Run(request);
    EXPECT_TRUE(result->rows.has_value());
    if (!result->rows) continue;
    EXPECT_EQ(*result->rows, plain) << doc.left(200).constData() << " / " << q.constData();
    EXPECT_EQ(result->limited, std::optional<bool>(plain.size() >= 500)) << q.constData();
  }
  return pruned;
}

TEST(JSONSearchPruneTest, CutWalkGivesThePlainWalksRows) {
  struct Case {
    const char* name;
    QByteArray doc;
    std::vector<QByteArray> queries;
  };
  QByteArray many = "[";  // 600 hits among 6,000 items: the search limit cuts the rows
  for (int i = 0; i < 6000; ++i) many += (i ? "," : "") + QByteArray(i % 10 == 3 ? "{\"v\":\"hit\"}" : "{\"w\":7}");
  many += "]";
  const std::vector<Case> cases = {
      {"escaped keys and strings",
       "[{\"a\\u0062c\":\"x\\u0079z\",\"plain\":{\"n\\\"q\":\"tab\\there\",\"q\":\"\\\\path\"}},{\"abc\":0}]",
       {"abc", "ABC", "xyz", "n\"q", "n\\\"q", "tab\there", "there", "\\path", "a\\u0062", "u0079"}},
      {"keys quoted in the path",
       "{\"b\\u000ac\":{\"d\\u0022e\":[0,{\"f\":\"g\"}]},\"ctl\\u0001key\":{\"in\":1}}",
       {"b\\nc", "d\\\"e", "d\"e", "u0001key", "u0001", "ctl", "\"][1][\"f\"] g", "in"}},
      {"surrogate pairs", "{\"s\":[\"\\ud83d\\ude00 smile\",\"\xF0\x9F\x98\x80 raw\"],\"e\\ud83d\\ude00k\":\"x\"}",
       {"smile", "\xF0\x9F\x98\x80 smile", "raw", "e\xF0\x9F\x98\x80k", "ude00"}},
      {"duplicate keys", "{\"b\":{\"dup\":1},\"a\":\"dup\",\"a\":{\"dup\":[\"dup\"]},\"a\":2}",
       {"dup", "DUP", "[\"a\"][\"dup\"]", "a\"][\"dup\"][0] dup"}},
      {"huge numbers", "{\"big\":[123456789012345678901234567890e999,-0.0E+5,1e-400]}",
       {"e999", "-0.0e+5", "1E-400", "90e9", "0e"}},
      {"Kelvin sign and long s",
       "{\"\xE2\x84\xAA" "ey\":{\"x\":1},\"l\":[\"\xC5\xBF" "ecret\",\"\\u212a sign\",\"\\u017Fay\"],\"o\":[\"ok\"]}",
       {"key", "KEY", "secret", "k sign", "say", "ok", "\"key\"] 1", "ey\"][\"x\"]", "s"}},
      {"matches through the path only", "{\"needle\":{\"x\":{\"y\":[1,{\"z\":2}]}},\"other\":{\"x\":{\"y\":3}}}",
       {"needle\"][\"x\"][\"y\"][1][\"z", "needle\"][\"x", "dle\"][\"x\"] ", "other\"][\"x\"][\"y\"] 3", "y\"] 3"}},
      {"no anchor", "[[1,2,[3]],{\"root\":12},\"$\",\"[0]\"]", {"12", "[0]", "root", "$", "]", " ", "#root", "1] $[0][1"}},
      {"search limit", many, {"hit", "\"v\"] hit", "w\"] 7"}},
  };
  int pruned = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pruned += ExpectPrunedWalkAgrees(c.doc, c.queries);
  }
  EXPECT_GT(pruned, 40);
}

// Nesting near the parser's limit, a hit at the bottom and one beside it (the "k" keys are too
// many spots to cut with); and a word across the edge of the raw pass's slices.
TEST(JSONSearchPruneTest, DeepNestingAndSliceEdges) {
  EXPECT_EQ(ExpectPrunedWalkAgrees(Deep(1000, "[\"bottom\",{\"side\":\"bottom\"}]"),
                                   {"bottom", "side\"] bottom", "k\"][0][\"k", "[\"k\"][1][\"k\"][0][\"k\"][1] "}),
            2);
  for (int shift = -10; shift <= 0; ++shift) {
    QByteArray doc = "[\"";
    doc += QByteArray(256 * 1024 + shift - doc.size(), 'x');
    doc += "\",\"needleword\",{\"ne\\u0065dle\":\"needle\"}]";
    EXPECT_EQ(ExpectPrunedWalkAgrees(doc, {"NEEDLEWORD", "[1] $[1] needleword", "needle", "needle\"] ne"}), 4) << shift;
  }
}

// Spots cut no walk where they cannot: cancelled, no anchor, or an anchor nearly everywhere.
TEST(JSONSearchPruneTest, SpotsStandAsideWhereTheyCannotCut) {
  QByteArray doc = "[";
  for (int i = 0; i < 5000; ++i) doc += i ? ",\"k1\"" : "\"k1\"";
  doc += "]";
  JSONTree::ParseError error;
  const auto tree = JSONTree::Parse(doc, error);
  ASSERT_TRUE(tree);
  JSONSearchScan::Spots spots;
  EXPECT_FALSE(spots.Find(*tree, "zzz", [] { return true; }));
  EXPECT_TRUE(spots.Find(*tree, "zzz", {}));
  EXPECT_TRUE(spots.Empty());
  EXPECT_FALSE(spots.Find(*tree, "k1", {}));
  EXPECT_FALSE(spots.Find(*tree, "[4999]", {}));
  EXPECT_TRUE(spots.Find(*tree, "[4999] $[4999] k1x", {}));
  EXPECT_TRUE(spots.Empty());
}

// Random small documents from pieces that fold, escape or repeat, searched for random slices of
// their own text.
TEST(JSONSearchPruneTest, RandomDocuments) {
  const std::vector<QByteArray> pieces = {"ab", "AB", "k", "s", "\\u0041", "\\n", "\\\"", "\\\\", "\xE2\x84\xAA", "\xC5\xBF",
                                          "\\u212a", "\xC3\xA9", " ", "1", "root", "]"};
  std::mt19937 random(17);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  auto text = [&] {
    QByteArray out = "\"";
    for (size_t n = pick(4); n > 0; --n) out += pieces[pick(pieces.size())];
    return out + "\"";
  };
  std::function<QByteArray(int)> value = [&](int depth) -> QByteArray {
    const size_t kind = depth > 3 ? pick(3) : pick(5);
    if (kind == 0) return QByteArray::number(static_cast<int>(random() % 200) - 50) + (pick(2) ? "" : "e5");
    if (kind == 1) return pick(2) ? QByteArray("true") : QByteArray("null");
    if (kind == 2) return text();
    QByteArray out = kind == 3 ? "[" : "{";
    for (size_t n = pick(5); n > 0; --n) {
      if (out.size() > 1) out += ",";
      if (kind == 4) out += text() + ":";
      out += value(depth + 1);
    }
    return out + (kind == 3 ? "]" : "}");
  };
  int pruned = 0;
  for (int round = 0; round < 300; ++round) {
    const QByteArray doc = "[" + value(1) + "," + value(1) + "]";
    std::vector<QByteArray> queries = {"ab", "k", "s\"]", "root", "\xC3\xA9"};
    for (int n = 0; n < 4; ++n) {
      const qsizetype from = static_cast<qsizetype>(pick(static_cast<size_t>(doc.size())));
      queries.push_back(doc.mid(from, static_cast<qsizetype>(1 + pick(6))));
    }
    SCOPED_TRACE(doc.constData());
    pruned += ExpectPrunedWalkAgrees(doc, queries);
  }
  EXPECT_GT(pruned, 500);
}

}  // namespace
