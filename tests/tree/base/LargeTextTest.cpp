#include "tree/base/LargeText.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Bytes that differ from place to place, so a piece copied to the wrong offset shows.
QByteArray Pattern(qsizetype size, int seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  quint32 state = 2166136261u ^ quint32(seed);
  for (qsizetype i = 0; i < size; ++i) {
    state = state * 16777619u + 1u;
    bytes[i] = char(state >> 24);
  }
  return bytes;
}

// The joined text is the pieces one after the other, whether it is filled on one thread (small)
// or in shares by several (large), with piece ends on, near and far from the shares' borders.
TEST(LargeTextTest, JoinsPiecesByteForByte) {
  constexpr qsizetype kMiB = qsizetype(1) << 20;
  const std::vector<std::vector<qsizetype>> cases = {
      {},
      {0, 0},
      {5, 0, 7},
      {kMiB, 3, kMiB},
      {4 * kMiB},                               // at the size where the shares begin
      {4 * kMiB - 1},                           // just below it
      {50 * kMiB, 12, 50 * kMiB + 17},          // an edit in the middle of a big text
      {0, 9, 100 * kMiB},                       // an edit at its start
      {25 * kMiB, 1, 1, 4096, 25 * kMiB - 3},   // pieces across the borders of the four shares
      {4097, 8 * kMiB + 4095, 0, 1},
  };
  for (const std::vector<qsizetype>& sizes : cases) {
    std::vector<QByteArray> pieces;
    QByteArray expected;
    for (qsizetype size : sizes) {
      pieces.push_back(Pattern(size, int(pieces.size())));
      expected += pieces.back();
    }
    QByteArray joined;
    switch (pieces.size()) {
      case 0: joined = LargeText::Join({}); break;
      case 1: joined = LargeText::Join({pieces[0]}); break;
      case 2: joined = LargeText::Join({pieces[0], pieces[1]}); break;
      case 3: joined = LargeText::Join({pieces[0], pieces[1], pieces[2]}); break;
      case 4: joined = LargeText::Join({pieces[0], pieces[1], pieces[2], pieces[3]}); break;
      default: joined = LargeText::Join({pieces[0], pieces[1], pieces[2], pieces[3], pieces[4]}); break;
    }
    ASSERT_EQ(joined.size(), expected.size()) << sizes.size();
    EXPECT_TRUE(joined == expected) << "pieces: " << sizes.size() << ", bytes: " << expected.size();
    EXPECT_EQ(joined.constData()[joined.size()], '\0');
  }
}

}  // namespace
