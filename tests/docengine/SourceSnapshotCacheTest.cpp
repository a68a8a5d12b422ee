// The cache of parsed documents: what its memory budget counts.
#include <gtest/gtest.h>

#include "docengine/SourceSnapshotCache.h"

namespace {

// A failed parse is reported here but still returns null, so callers assert on the tree before
// using it.
std::shared_ptr<const JSONTree> Parsed(const QByteArray& text) {
  JSONTree::ParseError error;
  auto tree = JSONTree::Parse(text, error);
  EXPECT_TRUE(tree) << error.message.toStdString();
  return tree;
}

// Numbers(3, '1') gives [1,1,1]; the comma goes before every element but the first.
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
  // The limit lies halfway between the texts alone and texts plus trees, so storing b pushes a out
  // only if trees are counted. The former limit is kept for the end.
  const qint64 before = SourceSnapshotCache::SetMaxBytes((texts + whole) / 2);  // the texts fit, not the trees

  SourceSnapshotCache::Clear();
  SourceSnapshotCache::StoreJSON(a, treeA);
  SourceSnapshotCache::StoreJSON(b, treeB);
  EXPECT_EQ(SourceSnapshotCache::FindJSON(b), treeB);
  EXPECT_EQ(SourceSnapshotCache::FindJSON(a), nullptr);

  // This limit equals the full size exactly, and both entries must still fit.
  SourceSnapshotCache::SetMaxBytes(whole);
  SourceSnapshotCache::Clear();
  SourceSnapshotCache::StoreJSON(a, treeA);
  SourceSnapshotCache::StoreJSON(b, treeB);
  EXPECT_EQ(SourceSnapshotCache::FindJSON(a), treeA);
  EXPECT_EQ(SourceSnapshotCache::FindJSON(b), treeB);

  // Even one byte of budget keeps the entry stored last.
  SourceSnapshotCache::SetMaxBytes(1);
  SourceSnapshotCache::Clear();
  SourceSnapshotCache::StoreJSON(a, treeA);
  EXPECT_EQ(SourceSnapshotCache::FindJSON(a), treeA);

  // The limit is shared by the process, so later tests need the former value back.
  SourceSnapshotCache::SetMaxBytes(before);
  SourceSnapshotCache::Clear();
}

}  // namespace
