/*
 * Compares the fast scan over a parsed JSON tree with the slower walk that builds the result rows.
 * The scan answers Hit, NoHit or Unknown, and Unknown hands the question to the walk. The walk's
 * rows serve as the expected result, both for the scan's answer and for a complete SEARCH run
 * through TaskHarness. Further tests cover a cancelled scan and words that lie across the edge of
 * a slice.
 */
#include "TaskHarness.h"

#include "docengine/JSONSearchScan.h"

#include <gtest/gtest.h>

namespace {

using JSONSearchScan::Answer;

// Alternates objects at even depths with arrays at odd ones and closes them in reverse order:
// Deep(2, "1") gives {"k":[1]}.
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
  // Many queries run across the joins of a row's text, from label to path to value, as in "#root $
  // alone". The query with a NUL needs its length given, because a plain literal would end at that
  // byte.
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
      StructuredSourceTask walker;
      QList<SourceNodeRow> walked;
      walker.JSONSearchWalk(query, doc.text, walked);
      const Answer answer = JSONSearchScan::Scan(*tree, query, {});
      // Unknown is a permitted answer and is not compared; a definite one must match whether the
      // walk found rows.
      if (answer != Answer::Unknown)
        EXPECT_EQ(answer == Answer::Hit, !walked.isEmpty()) << doc.text.constData() << " / " << q.constData();
      bool ascii = true;
      for (QChar c : query) ascii = ascii && c.unicode() < 0x80;
      // Unknown is ruled out only when document and query both qualify. An accented query may
      // still be left to the walk.
      if (doc.asciiKeys && ascii) EXPECT_NE(answer, Answer::Unknown) << doc.text.constData() << " / " << q.constData();

      // SEARCH must return the walk's rows whether or not the scan could decide.
      ContentWorkerRequest request = TaskHarness::Request("SEARCH", QStringLiteral("JSON"), doc.text);
      request.query = query;
      const auto result = TaskHarness::Run(request);
      ASSERT_TRUE(result->rows.has_value());
      EXPECT_EQ(*result->rows, walked) << doc.text.constData() << " / " << q.constData();
    }
  }
}

TEST(JSONSearchScanTest, CancelledPassLeavesItToTheWalk) {
  // Builds 5000 ones, so the indexes run from 0 to 4999 and the last query below hits the final
  // element.
  QByteArray doc = "[";
  for (int i = 0; i < 5000; ++i) doc += i ? ",1" : "1";
  doc += "]";
  JSONTree::ParseError error;
  const auto tree = JSONTree::Parse(doc, error);
  ASSERT_TRUE(tree);
  // The callback reports a cancel whenever it is asked. The scan must then claim nothing, although
  // the same query gives NoHit when left to finish.
  EXPECT_EQ(JSONSearchScan::Scan(*tree, "zzz", [] { return true; }), Answer::Unknown);
  EXPECT_EQ(JSONSearchScan::Scan(*tree, "zzz", {}), Answer::NoHit);
  EXPECT_EQ(JSONSearchScan::Scan(*tree, "[4999] $[4999] 1", {}), Answer::Hit);
}

// The raw pass reads the source in slices: a word across a slice's edge is still found, and a
// word that is nowhere (though its pieces are everywhere) is answered at once.
TEST(JSONSearchScanTest, RawPassSeesAcrossSlices) {
  for (int shift = -6; shift <= 0; ++shift) {
    QByteArray doc = "[\"";
    // The text holds two bytes here, so it is filled to 262144 + shift bytes. Three more bytes
    // follow before "needleword", which thus starts at offset 262147 + shift: three letters before
    // the 256 KiB edge at shift -6, exactly on it at -3, and three bytes past it at 0.
    doc += QByteArray(256 * 1024 + shift - doc.size(), 'x');
    doc += "\",\"needleword\",\"ne\\u0065dle\"]";
    JSONTree::ParseError error;
    const auto tree = JSONTree::Parse(doc, error);
    ASSERT_TRUE(tree);
    EXPECT_EQ(JSONSearchScan::Scan(*tree, "NEEDLEWORD", {}), Answer::Hit) << shift;
    EXPECT_EQ(JSONSearchScan::Scan(*tree, "[1] $[1] needleword", {}), Answer::Hit) << shift;
    // The source spells this word with an escape, so only the decoded value can match.
    EXPECT_EQ(JSONSearchScan::Scan(*tree, "[2] $[2] needle", {}), Answer::Hit) << shift;
    EXPECT_EQ(JSONSearchScan::Scan(*tree, "needle wordx", {}), Answer::NoHit) << shift;
    // The array has elements 0 to 2, so no label or path contains this index.
    EXPECT_EQ(JSONSearchScan::Scan(*tree, "[3]", {}), Answer::NoHit) << shift;
  }
}

}  // namespace
