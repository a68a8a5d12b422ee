#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QVariant>

struct TableRow;

// A run of rows that are listed but not made yet: a long branch holds only a slot per row until a
// row is drawn or asked for, and this makes it then. offset is the row's place in the run as
// inserted; the functions run on the table's thread.
struct TablePendingRows {
  int Depth = 0;
  // Fills a made row (cells sized, depth and expandable set) in place.
  std::function<void(int64_t offset, TableRow& row)> Fill;
  std::function<bool(int64_t offset)> Expandable;
  // The row's tag as Fill would set it, without making the row; empty: the row is made to tell
  // it (a tag found again by its identity).
  std::function<QVariant(int64_t offset)> Tag;
};

// The rows of a table in one array with a gap at the last edit: reading a row is constant time,
// and inserting or removing k rows costs k plus the distance the gap moves, so batches that land
// next to each other (a branch being filled, a branch being removed) do not shift the rows after
// them again and again. Owns its rows. A slot holds a made row or, with its low bit set, a pending
// row: its run and its offset in the run.
class TableRowStore {
 public:
  TableRowStore() = default;
  ~TableRowStore();
  TableRowStore(const TableRowStore&) = delete;
  TableRowStore& operator=(const TableRowStore&) = delete;

  size_t size() const { return mCapacity - (mGapEnd - mGapStart); }
  bool empty() const { return size() == 0; }
  // The made row; null for a pending one.
  TableRow* at(size_t index) const {
    const uintptr_t slot = Slot(index);
    return slot & 1 ? nullptr : reinterpret_cast<TableRow*>(slot);
  }
  bool IsPending(size_t index) const { return Slot(index) & 1; }
  // The pending row's run and offset; the caller checks IsPending.
  const TablePendingRows& PendingAt(size_t index, int64_t& offset) const;
  // Puts the made row in the pending row's slot; takes ownership.
  void SetMade(size_t index, TableRow* row);

  // Takes ownership of the rows.
  void Insert(size_t index, const std::vector<TableRow*>& rows);
  // count pending rows of one run.
  void InsertPending(size_t index, size_t count, TablePendingRows run);
  void Erase(size_t index, size_t count);
  void Clear();
  // order[i] is the old index of the row that becomes row i.
  void Reorder(const std::vector<int>& order);

  // With this on, the rows of a long removal (kAsideRows or more) are freed on a pool thread:
  // freeing a few hundred thousand rows holds the caller about as long as making them did. Only
  // for rows whose cells, tags and pictures may be destroyed on another thread.
  void SetFreeAside(bool aside) { mFreeAside = aside; }
  static constexpr size_t kAsideRows = 4096;
  // Every made row; pending rows are skipped.
  template <typename Fn>
  void ForEach(Fn&& fn) {
    for (size_t i = 0; i < size(); ++i)
      if (TableRow* row = at(i)) fn(*row);
  }

 private:
  static constexpr unsigned kRunBits = 24;
  static constexpr uintptr_t kRunMask = (uintptr_t{1} << kRunBits) - 1;
  struct Run {
    TablePendingRows Rows;
    size_t Live = 0;
  };

  uintptr_t Slot(size_t index) const {
    return index < mGapStart ? mBuffer[index] : mBuffer[index + (mGapEnd - mGapStart)];
  }
  uintptr_t& SlotRef(size_t index) { return index < mGapStart ? mBuffer[index] : mBuffer[index + (mGapEnd - mGapStart)]; }
  void MoveGap(size_t index);
  void Reserve(size_t gap);
  // Frees rows first … first + count - 1 of the buffer and clears their slots.
  void Free(size_t first, size_t count);
  // Lets go of count pending rows of the slot's run; the last frees the run.
  void ReleasePending(uintptr_t slot, size_t count = 1);
  void FreeBuffer();
  static constexpr size_t kMappedBytes = size_t{1} << 20;

  // Grown with realloc, or remapped once it is long (see Reserve): the array moves without being
  // copied or cleared, so a growth costs the rows after the gap, not the whole table.
  uintptr_t* mBuffer = nullptr;
  size_t mCapacity = 0;
  size_t mGapStart = 0;
  size_t mGapEnd = 0;
  bool mFreeAside = false;
  size_t mMappedBytes = 0;  // the array's pages when it is mapped, else 0
  std::vector<std::unique_ptr<Run>> mRuns;
  std::vector<uint32_t> mFreeRuns;
};
