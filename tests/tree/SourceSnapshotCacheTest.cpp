// The cache of parsed documents: what its memory budget counts.
#include <gtest/gtest.h>

#include "json/JSONSnapshots.h"
#include "tree/SourceSnapshotCache.h"
#include "xml/XMLSnapshots.h"
#include "tree/StructuredSourceTask.h"
#include "xml/XMLSourceTask.h"

namespace {

// A failed parse is only an EXPECT, so the caller goes on with a null tree; check the result, as
// ASSERT_TRUE(treeA && treeB) does below, before reading from it.
std::shared_ptr<const JSONTree> Parsed(const QByteArray& text) {
  JSONTree::ParseError error;
  auto tree = JSONTree::Parse(text, error);
  EXPECT_TRUE(tree) << error.message.toStdString();
  return tree;
}

// The first item takes no comma, so Numbers(3, '1') gives [1,1,1], and a count above 0 gives 2 *
// count + 1 bytes: 200001 for 100000 items.
QByteArray Numbers(int count, char digit) {
  QByteArray text = "[";
  for (int i = 0; i < count; ++i) (text += i ? "," : "") += digit;
  return text + "]";
}

TEST(SourceSnapshotCacheTest, TreesCountTowardTheBudgetAndTheNewestStaysWhateverItsSize) {
  // Small values: the tree is about as large as the text, as for array-heavy documents.
  const QByteArray a = Numbers(100000, '1');
  const QByteArray b = Numbers(100000, '2');
  const auto treeA = Parsed(a);
  const auto treeB = Parsed(b);
  ASSERT_TRUE(treeA && treeB);
  ASSERT_GT(treeA->MemoryBytes(), 0u);
  const qint64 texts = a.size() + b.size();
  const qint64 whole = texts + static_cast<qint64>(treeA->MemoryBytes() + treeB->MemoryBytes());
  // Halfway is both texts plus half of both trees, so the two entries together exceed it by the
  // other half. The ASSERTs stand before this line because one that returned later would skip
  // putting the old limit back.
  const qint64 before = SourceSnapshotCache::SetMaxBytes((texts + whole) / 2);  // the texts fit, not the trees

  SourceSnapshotCache::Clear();
  SourceSnapshotCache::StoreJSON(a, treeA);
  SourceSnapshotCache::StoreJSON(b, treeB);
  EXPECT_EQ(SourceSnapshotCache::FindJSON(b), treeB);
  EXPECT_EQ(SourceSnapshotCache::FindJSON(a), nullptr);

  // At a limit equal to their sum both entries must stay, so the limit is inclusive and an entry
  // is charged no more than its text and its tree.
  SourceSnapshotCache::SetMaxBytes(whole);
  SourceSnapshotCache::Clear();
  SourceSnapshotCache::StoreJSON(a, treeA);
  SourceSnapshotCache::StoreJSON(b, treeB);
  EXPECT_EQ(SourceSnapshotCache::FindJSON(a), treeA);
  EXPECT_EQ(SourceSnapshotCache::FindJSON(b), treeB);

  SourceSnapshotCache::SetMaxBytes(1);
  SourceSnapshotCache::Clear();
  SourceSnapshotCache::StoreJSON(a, treeA);
  EXPECT_EQ(SourceSnapshotCache::FindJSON(a), treeA);

  // The limit and the entries are shared by the whole process, so both are put back for the tests
  // that run after this one.
  SourceSnapshotCache::SetMaxBytes(before);
  SourceSnapshotCache::Clear();
}

TEST(SourceSnapshotCacheTest, XMLEntriesCountTheirDocumentOrTree) {
  // Many empty elements: the parsed forms are many times the text.
  const auto document = [](char name) {
    QByteArray text = "<r>";
    // The comma operator keeps both appends in the loop body. Each round adds four bytes, such as
    // <a/>, so the text has 3 + 200000 + 4 = 200007 bytes.
    for (int i = 0; i < 50000; ++i) (text += '<') += name, text += "/>";
    return text + "</r>";
  };
  const QByteArray a = document('a');
  const QByteArray b = document('b');
  XMLSourceTask task;
  SourceSnapshotCache::Clear();
  const XMLDocumentHandle documentA = task.XMLRoot(a);
  const XMLDocumentHandle documentB = task.XMLRoot(b);
  const auto treeA = task.XMLTreeRoot(a);
  const auto treeB = task.XMLTreeRoot(b);
  ASSERT_TRUE(documentA.IsValid() && treeA && treeB);
  EXPECT_GT(documentA.MemoryBytes(), 10 * a.size());
  // This factor goes with the budget below: a text and a tree of over twice its size take more
  // than three texts, so two such entries pass 3 * (a + b), here 1200042 bytes.
  EXPECT_GT(static_cast<qint64>(treeA->MemoryBytes()), 2 * a.size());
  // Room for the texts, not for what the parses made of them: only the newest stays.
  const qint64 before = SourceSnapshotCache::SetMaxBytes(3 * (a.size() + b.size()));
  for (const bool trees : {false, true}) {
    SourceSnapshotCache::Clear();
    if (trees) {
      SourceSnapshotCache::StoreXMLTree(a, treeA);
      SourceSnapshotCache::StoreXMLTree(b, treeB);
      EXPECT_EQ(SourceSnapshotCache::FindXMLTree(b), treeB);
      EXPECT_EQ(SourceSnapshotCache::FindXMLTree(a), nullptr);
    } else {
      SourceSnapshotCache::StoreXML(a, documentA);
      SourceSnapshotCache::StoreXML(b, documentB);
      EXPECT_EQ(SourceSnapshotCache::FindXML(b), documentB);
      EXPECT_FALSE(SourceSnapshotCache::FindXML(a).IsValid());
    }
  }
  SourceSnapshotCache::SetMaxBytes(before);
  SourceSnapshotCache::Clear();
}

}  // namespace
