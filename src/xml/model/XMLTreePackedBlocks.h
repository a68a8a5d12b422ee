#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

// Storage that grows in blocks of its own instead of by reallocation: no copy of what is in, and
// no moment with two copies of a tree of hundreds of megabytes. Items are of three words, most
// held in two: Packing stores an item as a two-word entry and, where it does not fit, a third
// word beside the block. Which entries have one is a bit each, with a count per 64 entries, so
// that an item is found in constant time. Blocks are never changed once another copy shares
// them.
//
// Packing provides: Stored (two words, trivially copyable), Pack(item, stored&, side&)
// answering whether side is used, and Unpack(stored, side or null).
template <typename T, typename Packing>
class XMLTreePackedBlocks {
 public:
  using Stored = typename Packing::Stored;
  static constexpr int kShift = 16;
  static constexpr quint32 kMask = (1u << kShift) - 1;
  static constexpr size_t kBlockBytes = sizeof(Stored) * (kMask + 1);

  quint32 size() const { return mSize; }
  bool empty() const { return mSize == 0; }
  static constexpr quint32 BlockOf(quint32 i) { return i >> kShift; }
  size_t BlockCount() const { return mBlocks.size(); }

  // The stored entry, whose words Packing says which parts are the item's as they stand.
  const Stored& StoredAt(quint32 i) const { return mBlocks[i >> kShift]->entries[i & kMask]; }
  // The same for a change the caller knows Packing leaves alone (bits it never packs into);
  // never on a block a copy shares.
  Stored& MutableStoredAt(quint32 i) { return mBlocks[i >> kShift]->entries[i & kMask]; }
  // Whether the item keeps a third word, and that word.
  bool HasSide(quint32 i) const { return mBlocks[i >> kShift]->Has(i & kMask); }
  quint32 SideAt(quint32 i) const {
    const Block& b = *mBlocks[i >> kShift];
    return b.side[b.Rank(i & kMask)];
  }
  T operator[](quint32 i) const {
    const Block& b = *mBlocks[i >> kShift];
    const quint32 j = i & kMask;
    return Packing::Unpack(b.entries[j], b.Has(j) ? &b.side[b.Rank(j)] : nullptr);
  }

  void push_back(const T& value) {
    if ((mSize & kMask) == 0) mBlocks.push_back(NewBlock());
    Append(value);
  }
  // The same, answering the item's stored entry, which stays where it is as more are added
  // (for the changes MutableStoredAt allows, without finding it again).
  Stored& PushBack(const T& value) {
    if ((mSize & kMask) == 0) mBlocks.push_back(NewBlock());
    Stored& stored = mBlocks.back()->entries[mSize & kMask];
    Append(value);
    return stored;
  }
  // Stores value as item i; the last item's change is cheap, another's moves the third words
  // of its block after it.
  void Set(quint32 i, const T& value) {
    Block& b = *mBlocks[i >> kShift];
    const quint32 j = i & kMask;
    const bool had = b.Has(j);
    // The last item's third word, if any, is the block's last.
    const quint32 rank = i + 1 == mSize ? static_cast<quint32>(b.side.size()) - (had ? 1 : 0) : b.Rank(j);
    quint32 side = 0;
    const bool has = Packing::Pack(value, b.entries[j], side);
    // The counts of the words begun after j's (none when i is the last item).
    const quint32 begun = (i >> kShift) + 1 < mBlocks.size() ? kWords : (((mSize - 1) & kMask) >> 6) + 1;
    if (had && has) {
      b.side[rank] = side;
    } else if (has) {
      b.side.insert(b.side.begin() + rank, side);
      b.has[j >> 6] |= quint64{1} << (j & 63);
      for (quint32 w = (j >> 6) + 1; w < begun; ++w) ++b.before[w];
    } else if (had) {
      b.side.erase(b.side.begin() + rank);
      b.has[j >> 6] &= ~(quint64{1} << (j & 63));
      for (quint32 w = (j >> 6) + 1; w < begun; ++w) --b.before[w];
    }
  }
  template <typename Change>
  void Update(quint32 i, Change&& change) {
    T item = (*this)[i];
    change(item);
    Set(i, item);
  }

  size_t MemoryBytes() const {
    size_t bytes = 0;
    for (const auto& b : mBlocks) bytes += kBlockBytes + sizeof(Block) + b->side.capacity() * sizeof(quint32);
    return bytes;
  }

  // Where the entries of a build come from: supply answers memory for one block, owned by what
  // it returns, or null to have it allocated here. Empty once the build is over.
  void SetSupply(std::function<std::shared_ptr<void>()> supply) { mSupply = std::move(supply); }

  // Moves other's items from from on to the end of this one, change(stored, side) applied to
  // each as it is held (side null without a third word; change keeps whether it has one and
  // leaves the bits the packing uses as they mean). Each of other's blocks, once read, is the
  // next block this one fills, so that the move needs no fresh memory and the two never hold
  // all of it twice; other is left empty.
  template <typename Change>
  void TakeFrom(XMLTreePackedBlocks& other, quint32 from, Change&& change) {
    std::vector<std::shared_ptr<Block>> read;
    quint32 rank = from < other.mSize ? other.mBlocks[from >> kShift]->Rank(from & kMask) : 0;
    for (quint32 i = from; i < other.mSize;) {
      if ((mSize & kMask) == 0) {
        if (read.empty()) {
          mBlocks.push_back(NewBlock());
        } else {
          std::shared_ptr<Block> reused = std::move(read.back());
          read.pop_back();
          reused->Clear();
          mBlocks.push_back(std::move(reused));
        }
      }
      // The run that lies in one block of each.
      Block& target = *mBlocks.back();
      const Block& source = *other.mBlocks[i >> kShift];
      const quint32 j0 = i & kMask;
      const quint32 k0 = mSize & kMask;
      const quint32 n = std::min({other.mSize - i, kMask + 1 - j0, kMask + 1 - k0});
      for (quint32 m = 0; m < n; ++m) {
        const quint32 j = j0 + m;
        const quint32 k = k0 + m;
        target.Start(k);
        Stored entry = source.entries[j];
        if (source.Has(j)) {
          quint32 side = source.side[rank++];
          change(entry, &side);
          target.has[k >> 6] |= quint64{1} << (k & 63);
          target.side.push_back(side);
        } else {
          change(entry, nullptr);
        }
        target.entries[k] = entry;
      }
      i += n;
      mSize += n;
      if ((mSize & kMask) == 0) target.side.shrink_to_fit();
      if ((i & kMask) == 0) {
        read.push_back(std::move(other.mBlocks[(i - 1) >> kShift]));
        rank = 0;
      }
    }
    other.mBlocks.clear();
    other.mSize = 0;
  }

  // A copy that shares the blocks for which keep(block) answers true with this one and has
  // change(index, item) applied to every item of the others from from on.
  template <typename Keep, typename Change>
  XMLTreePackedBlocks CopySharing(quint32 from, Keep&& keep, Change&& change) const {
    XMLTreePackedBlocks copy;
    copy.mBlocks.reserve(mBlocks.size());
    for (size_t b = 0; b < mBlocks.size(); ++b) {
      const quint32 first = static_cast<quint32>(b) << kShift;
      if (keep(static_cast<quint32>(b))) {
        copy.mBlocks.push_back(mBlocks[b]);
        copy.mSize += std::min<quint32>(kMask + 1, mSize - first);
        continue;
      }
      const quint32 count = std::min<quint32>(kMask + 1, mSize - first);
      Reader reader(*this, first);
      for (quint32 i = 0; i < count; ++i) {
        T item = reader.Next();
        if (first + i >= from) change(first + i, item);
        copy.push_back(item);
      }
    }
    return copy;
  }

  // A copy with the removed items from at on left out and inserted placed there, the items
  // after them moved: it shares the blocks before at's for which keep(block) answers true, and
  // has change(oldIndex, item) applied to every other item it keeps of this one.
  template <typename Keep, typename Change>
  XMLTreePackedBlocks CopySplicing(quint32 at, quint32 removed, const std::vector<T>& inserted, Keep&& keep,
                                   Change&& change) const {
    XMLTreePackedBlocks copy;
    const size_t rebuilt = BlockOf(at);
    copy.mBlocks.reserve(mBlocks.size() + 1);
    for (size_t b = 0; b < rebuilt; ++b) {
      const quint32 first = static_cast<quint32>(b) << kShift;
      if (keep(static_cast<quint32>(b))) {
        copy.mBlocks.push_back(mBlocks[b]);
        copy.mSize += kMask + 1;
        continue;
      }
      Reader reader(*this, first);
      for (quint32 i = 0; i <= kMask; ++i) {
        T item = reader.Next();
        change(first + i, item);
        copy.push_back(item);
      }
    }
    const auto run = [&](quint32 begin, quint32 end) {
      Reader reader(*this, begin);
      for (quint32 i = begin; i < end; ++i) {
        T item = reader.Next();
        change(i, item);
        copy.push_back(item);
      }
    };
    const quint32 start = static_cast<quint32>(rebuilt) << kShift;
    if (at < mSize) {
      run(start, at);
      for (const T& item : inserted) copy.push_back(item);
      run(static_cast<quint32>(std::min<quint64>(quint64{at} + removed, mSize)), mSize);
    } else {
      run(start, mSize);
      if (at == mSize)
        for (const T& item : inserted) copy.push_back(item);
    }
    return copy;
  }

  // A copy that shares the blocks wholly before from with this one and has change(item)
  // applied to every item from there on.
  template <typename Change>
  XMLTreePackedBlocks CopyChangedFrom(quint32 from, Change&& change) const {
    return CopySharing(
        from, [from](quint32 b) { return (b << kShift) + kMask < from; },
        [&change](quint32, T& item) { change(item); });
  }

 private:
  // value as the next item, in the last block, which has room for it.
  void Append(const T& value) {
    Block& b = *mBlocks.back();
    const quint32 j = mSize & kMask;
    b.Start(j);
    quint32 side = 0;
    if (Packing::Pack(value, b.entries[j], side)) {
      b.has[j >> 6] |= quint64{1} << (j & 63);
      b.side.push_back(side);
    }
    if ((++mSize & kMask) == 0) b.side.shrink_to_fit();
  }

  // Items in order from one on, each third word found by counting instead of by its rank.
  class Reader {
   public:
    Reader(const XMLTreePackedBlocks& blocks, quint32 from)
        : mAll(blocks), mAt(from), mRank(from < blocks.mSize ? blocks.mBlocks[from >> kShift]->Rank(from & kMask) : 0) {}
    T Next() {
      const Block& b = *mAll.mBlocks[mAt >> kShift];
      const quint32 j = mAt & kMask;
      const T item = Packing::Unpack(b.entries[j], b.Has(j) ? &b.side[mRank++] : nullptr);
      if ((++mAt & kMask) == 0) mRank = 0;
      return item;
    }

   private:
    const XMLTreePackedBlocks& mAll;
    quint32 mAt;
    quint32 mRank;
  };

  static constexpr quint32 kWords = (kMask + 1) / 64;
  // The bits set, in a few instructions where the target has no instruction of its own for it
  // (std::popcount is then a library call).
  static quint32 Ones(quint64 v) {
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<quint32>((v * 0x0101010101010101ull) >> 56);
  }
  struct Block {
    std::shared_ptr<Stored[]> entries;
    quint64 has[kWords] = {};
    quint16 before[kWords] = {};  // entries with a third word in the words before
    std::vector<quint32> side;

    bool Has(quint32 j) const { return (has[j >> 6] >> (j & 63)) & 1; }
    quint32 Rank(quint32 j) const {
      return before[j >> 6] + Ones(has[j >> 6] & ((quint64{1} << (j & 63)) - 1));
    }
    // Entry j is about to be the next appended.
    void Start(quint32 j) {
      if ((j & 63) == 0 && j > 0)
        before[j >> 6] = static_cast<quint16>(before[(j >> 6) - 1] + Ones(has[(j >> 6) - 1]));
    }
    void Clear() {
      std::fill(std::begin(has), std::end(has), 0);
      std::fill(std::begin(before), std::end(before), 0);
      side.clear();
    }
  };

  std::shared_ptr<Block> NewBlock() {
    static_assert(std::is_trivially_copyable_v<Stored> && std::is_trivially_default_constructible_v<Stored>);
    auto block = std::make_shared<Block>();
    if (mSupply)
      if (std::shared_ptr<void> memory = mSupply()) block->entries = std::shared_ptr<Stored[]>(memory, static_cast<Stored*>(memory.get()));
    if (!block->entries) block->entries = std::shared_ptr<Stored[]>(new Stored[kMask + 1]);
    return block;
  }

  std::vector<std::shared_ptr<Block>> mBlocks;
  quint32 mSize = 0;
  std::function<std::shared_ptr<void>()> mSupply;
};
