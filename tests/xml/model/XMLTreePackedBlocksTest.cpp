// The tree's block storage against a plain vector of the same items: whichever items keep a
// third word, and wherever in a block one starts or stops needing it, every item reads back as
// stored, through moves and through copies that share blocks with their original.
#include "xml/model/XMLTreePackedBlocks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct Item {
  quint32 a;
  quint32 b;
  quint32 c;
  bool operator==(const Item& other) const { return a == other.a && b == other.b && c == other.c; }
};

// Two words where a's top byte is free and c fits it.
struct Packing {
  struct Stored {
    quint32 a;
    quint32 b;
  };
  static bool Pack(const Item& item, Stored& stored, quint32& side) {
    stored.b = item.b;
    if ((item.a >> 24) == 0 && item.c < 256) {
      stored.a = item.a | (item.c << 24);
      return false;
    }
    stored.a = item.a;
    side = item.c;
    return true;
  }
  static Item Unpack(const Stored& stored, const quint32* side) {
    if (side) return {stored.a, stored.b, *side};
    return {stored.a & 0xFFFFFFu, stored.b, stored.a >> 24};
  }
};

using Blocks = XMLTreePackedBlocks<Item, Packing>;
constexpr quint32 kBlock = Blocks::kMask + 1;

// Packed or not at random, in runs, so that whole words of the bitmap are full or empty too.
Item RandomItem(std::mt19937& random, quint32 serial) {
  const bool wide = (random() % 3) == 0;
  return {serial & 0xFFFFFFu, static_cast<quint32>(random()), wide ? 1000 + serial : serial % 256};
}

std::string Difference(const Blocks& blocks, const std::vector<Item>& reference) {
  if (blocks.size() != reference.size())
    return "size " + std::to_string(blocks.size()) + " vs " + std::to_string(reference.size());
  for (quint32 i = 0; i < blocks.size(); ++i) {
    const Item item = blocks[i];
    if (!(item == reference[i])) return "item " + std::to_string(i);
    if (blocks.HasSide(i) && blocks.SideAt(i) != reference[i].c) return "side of item " + std::to_string(i);
  }
  return {};
}

TEST(XMLTreePackedBlocks, ItemsReadBackAfterChangesAnywhere) {
  std::mt19937 random(7);
  Blocks blocks;
  std::vector<Item> reference;
  for (quint32 i = 0; i < 2 * kBlock + 777; ++i) {
    const Item item = RandomItem(random, i);
    blocks.push_back(item);
    reference.push_back(item);
    // The builder changes the item just added, which may start or stop needing a third word.
    if (i % 5 == 0) {
      const Item changed = RandomItem(random, i + 1);
      blocks.Set(i, changed);
      reference[i] = changed;
    }
  }
  ASSERT_EQ(Difference(blocks, reference), "");
  // Anywhere else, and at the edges of blocks and of the bitmap's words: first and last items,
  // the last block's last item.
  std::vector<quint32> places{0, 63, 64, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock + 776};
  for (int k = 0; k < 3000; ++k) places.push_back(random() % reference.size());
  for (const quint32 at : places) {
    for (const bool wide : {true, false, true}) {
      const Item item{at & 0xFFFFFFu, at, wide ? 5000 + at : at % 256};
      blocks.Set(at, item);
      reference[at] = item;
    }
    const Item item = RandomItem(random, at);
    blocks.Set(at, item);
    reference[at] = item;
  }
  EXPECT_EQ(Difference(blocks, reference), "");
  // The last block goes on growing after its items changed.
  for (quint32 i = 0; i < 200; ++i) {
    const Item item = RandomItem(random, i);
    blocks.push_back(item);
    reference.push_back(item);
  }
  EXPECT_EQ(Difference(blocks, reference), "");
}

TEST(XMLTreePackedBlocks, MovesAndCopiesKeepEveryItemAndLeaveTheOriginal) {
  std::mt19937 random(11);
  const auto made = [&random](quint32 count, Blocks& blocks, std::vector<Item>& reference) {
    for (quint32 i = 0; i < count; ++i) {
      const Item item = RandomItem(random, i);
      blocks.push_back(item);
      reference.push_back(item);
    }
  };
  const auto changed = [](Item& item) { item.b ^= 0x5A5A5A5Au; };

  // A move from inside another one's first block onto a part-filled block, and onto a full one.
  for (const quint32 already : {quint32{1000}, kBlock}) {
    Blocks into;
    Blocks from;
    std::vector<Item> expected;
    std::vector<Item> other;
    made(already, into, expected);
    made(2 * kBlock + 99, from, other);
    // The move changes items as they are held: b is the second word either way.
    into.TakeFrom(from, 17, [](Packing::Stored& stored, quint32*) { stored.b ^= 0x5A5A5A5Au; });
    for (size_t i = 17; i < other.size(); ++i) {
      changed(other[i]);
      expected.push_back(other[i]);
    }
    EXPECT_EQ(Difference(into, expected), "") << "after " << already;
    EXPECT_TRUE(from.empty());
  }

  Blocks original;
  std::vector<Item> reference;
  made(3 * kBlock + 5, original, reference);
  {
    // Every other block shared, the rest changed from a place inside the second on.
    const quint32 from = kBlock + 10;
    const Blocks copy = original.CopySharing(
        from, [](quint32 b) { return b % 2 == 0; },
        [&](quint32, Item& item) { changed(item); });
    std::vector<Item> expected = reference;
    for (quint32 i = from; i < expected.size(); ++i)
      if ((i / kBlock) % 2 == 1) changed(expected[i]);
    EXPECT_EQ(Difference(copy, expected), "");
  }
  {
    const Blocks copy = original.CopyChangedFrom(2 * kBlock - 3, changed);
    std::vector<Item> expected = reference;
    for (quint32 i = 2 * kBlock - 3; i < expected.size(); ++i) changed(expected[i]);
    EXPECT_EQ(Difference(copy, expected), "");
  }
  struct Splice {
    quint32 at;
    quint32 removed;
    quint32 inserted;
  };
  for (const Splice& splice : {Splice{0, 0, 3}, Splice{kBlock - 1, 2, 0}, Splice{kBlock + 64, 300, 70000},
                               Splice{2 * kBlock, kBlock, 1}, Splice{3 * kBlock + 5, 0, 2}}) {
    std::vector<Item> inserted;
    for (quint32 i = 0; i < splice.inserted; ++i) inserted.push_back(RandomItem(random, i));
    const Blocks copy = original.CopySplicing(
        splice.at, splice.removed, inserted, [](quint32) { return true; },
        [&](quint32 index, Item& item) {
          if (index >= splice.at) changed(item);
        });
    std::vector<Item> expected(reference.begin(), reference.begin() + splice.at);
    expected.insert(expected.end(), inserted.begin(), inserted.end());
    for (size_t i = splice.at + splice.removed; i < reference.size(); ++i) {
      Item item = reference[i];
      changed(item);
      expected.push_back(item);
    }
    EXPECT_EQ(Difference(copy, expected), "") << "splice at " << splice.at;
  }
  // The copies shared blocks with the original, which reads as it was built.
  EXPECT_EQ(Difference(original, reference), "");
}

}  // namespace
