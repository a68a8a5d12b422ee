#include "tree/edit/SourcePieces.h"
#include "tree/edit/SourceSplice.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct Splice {
  qint64 start;
  qint64 end;
  QByteArray replacement;
};

struct PiecesCase {
  const char* label;
  std::vector<Splice> edits;  // each on the bytes the one before made
};

// The loaded bytes held against each edited version in turn, as a window holds them: every
// version after an edit must still read as the loaded bytes, tell them apart from the edited
// ones, and hold no more of its own than the edits replaced.
TEST(SourcePiecesTest, TheLoadedBytesReadTheSameAfterEveryEdit) {
  const QByteArray loaded = R"({"first": "v", "items": [1, 2, 3], "last": true})";
  const qint64 n = loaded.size();
  const PiecesCase cases[] = {
      {"at the start", {{0, 1, "[{"}}},
      {"at the end", {{n - 1, n, "}\n"}}},
      {"insert at the end", {{n, n, "\n"}}},
      {"the whole text", {{0, n, "[]"}}},
      {"two adjacent spans", {{10, 13, "\"w\""}, {13, 14, ",\"x\": 1,"}}},
      {"an edit inside the last one", {{10, 13, "\"a long value\""}, {14, 18, "LONG"}}},
      {"overlapping spans", {{10, 20, "0123456789abcdef"}, {5, 15, ""}, {0, 8, "{\"z\""}}},
      {"removals before and after", {{1, 12, ""}, {20, 30, ""}}},
  };
  for (const PiecesCase& c : cases) {
    SCOPED_TRACE(c.label);
    QByteArray current = loaded;
    SourcePieces original(loaded);
    qint64 replaced = 0;
    for (const Splice& edit : c.edits) {
      replaced += edit.end - edit.start;
      const QByteArray next = SourceSplice::Replace(current, edit.start, edit.end, edit.replacement);
      const std::optional<SourcePieces> rebased = original.Rebased(next, edit.start, edit.end, edit.replacement.size());
      ASSERT_TRUE(rebased);
      original = *rebased;
      current = next;
      EXPECT_EQ(original.Whole(), loaded);
      EXPECT_TRUE(original.Equals(loaded));
      EXPECT_FALSE(original.Equals(current));
      EXPECT_EQ(original.Base().constData(), current.constData());
      EXPECT_LE(original.OwnBytes(), replaced);
    }
  }
}

// An edit and the edit that undoes it: the loaded bytes are then the shown ones again, found so
// without a copy of either.
TEST(SourcePiecesTest, UndoingTheEditsGivesTheLoadedBytesBack) {
  const QByteArray loaded = R"(<root><a>one</a><b>two</b></root>)";
  QByteArray current = loaded;
  SourcePieces original(loaded);
  auto apply = [&](qint64 start, qint64 end, const QByteArray& replacement) {
    const QByteArray next = SourceSplice::Replace(current, start, end, replacement);
    original = *original.Rebased(next, start, end, replacement.size());
    current = next;
  };
  apply(9, 12, "three");          // <a>three</a>
  apply(1, 5, "list");            // <list><a>three
  EXPECT_FALSE(original.Equals(current));
  apply(1, 5, "root");
  apply(9, 14, "one");
  EXPECT_EQ(current, loaded);
  EXPECT_NE(current.constData(), loaded.constData());
  EXPECT_TRUE(original.Equals(current));
  EXPECT_EQ(original.Whole(), current);
}

// Random splices of random bytes, each found again by Difference, against the plain bytes.
TEST(SourcePiecesTest, RandomEditsFoundFromBothEndsKeepTheLoadedBytes) {
  std::mt19937 random(85);
  QByteArray loaded(300000, Qt::Uninitialized);
  for (char& c : loaded) c = char('a' + random() % 3);
  QByteArray current = loaded;
  SourcePieces original(loaded);
  for (int k = 0; k < 40; ++k) {
    const qint64 start = qint64(random() % (current.size() + 1));
    const qint64 end = std::min<qint64>(current.size(), start + qint64(random() % 5000));
    QByteArray replacement(qsizetype(random() % 3000), Qt::Uninitialized);
    for (char& c : replacement) c = char('a' + random() % 3);
    const QByteArray next = SourceSplice::Replace(current, start, end, replacement);
    const ContentWork::ChangedSpan found = SourceSplice::Difference(current, next);
    // Repeated bytes may place the range found elsewhere than the one spliced: it has to make
    // the same bytes.
    ASSERT_EQ(SourceSplice::Replace(current, found.start, found.end, next.mid(found.start, found.length)), next);
    original = *original.Rebased(next, found.start, found.end, found.length);
    current = next;
    ASSERT_EQ(original.Whole(), loaded) << "after edit " << k;
    ASSERT_EQ(original.Equals(current), current == loaded);
  }
}

TEST(SourcePiecesTest, ARangeThatDoesNotFitTheBaseIsRefused) {
  const QByteArray base = "0123456789";
  const SourcePieces pieces(base);
  EXPECT_FALSE(pieces.Rebased("01234", 2, 20, 0));
  EXPECT_FALSE(pieces.Rebased("01234", 6, 5, 0));
  EXPECT_FALSE(pieces.Rebased("0123", 2, 5, 0));  // next is not the base with that change
  EXPECT_TRUE(pieces.Rebased("0156789", 2, 5, 0));
}

}  // namespace
