#pragma once

#include <cstddef>
#include <vector>

struct TableRow;

// The rows of a table in one array with a gap at the last edit: reading a row is constant time,
// and inserting or removing k rows costs k plus the distance the gap moves, so batches that land
// next to each other (a branch being filled, a branch being removed) do not shift the rows after
// them again and again. Owns its rows.
class TableRowStore {
 public:
  TableRowStore() = default;
  ~TableRowStore();
  TableRowStore(const TableRowStore&) = delete;
  TableRowStore& operator=(const TableRowStore&) = delete;

  size_t size() const { return mCapacity - (mGapEnd - mGapStart); }
  bool empty() const { return size() == 0; }
  TableRow* at(size_t index) const { return index < mGapStart ? mBuffer[index] : mBuffer[index + (mGapEnd - mGapStart)]; }

  // Takes ownership of the rows.
  void Insert(size_t index, const std::vector<TableRow*>& rows);
  void Erase(size_t index, size_t count);
  void Clear();
  // order[i] is the old index of the row that becomes row i.
  void Reorder(const std::vector<int>& order);

  // With this on, the rows of a long removal (kAsideRows or more) are freed on a pool thread:
  // freeing a few hundred thousand rows holds the caller about as long as making them did. Only
  // for rows whose cells, tags and pictures may be destroyed on another thread.
  void SetFreeAside(bool aside) { mFreeAside = aside; }
  static constexpr size_t kAsideRows = 4096;
  template <typename Fn>
  void ForEach(Fn&& fn) {
    for (size_t i = 0; i < size(); ++i) fn(*at(i));
  }

 private:
  void MoveGap(size_t index);
  void Reserve(size_t gap);
  // Frees rows first … first + count - 1 of the buffer and clears their slots.
  void Free(size_t first, size_t count);

  // Grown with realloc: a long table's array moves without being copied or cleared, so a growth
  // costs the rows after the gap, not the whole table.
  TableRow** mBuffer = nullptr;
  size_t mCapacity = 0;
  size_t mGapStart = 0;
  size_t mGapEnd = 0;
  bool mFreeAside = false;
};
