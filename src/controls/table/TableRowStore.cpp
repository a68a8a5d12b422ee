/*
 * Keeps a table's rows as tagged words in a gap buffer, so that edits close to one another stay
 * cheap. Insert, InsertPending and Erase bring the gap to the edited index with MoveGap; the
 * inserts then widen it with Reserve, while Erase frees the rows behind it and lets the gap
 * swallow their slots. Pending rows share a Run whose Live count tells how many slots still refer
 * to it; SetMade and Free lower that count until the run's number can be given out again.
 */
#include "controls/table/TableRowStore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include <QThreadPool>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "controls/table/TableRowModel.h"

TableRowStore::~TableRowStore() { Clear(); }

// Only the slots between the old and the new gap position move: going from 8 to 5 shifts three.
// Source and target overlap when that distance exceeds the gap, hence memmove. What stays behind
// in the gap is leftover data that must not be read.
void TableRowStore::MoveGap(size_t index) {
  if (index < mGapStart) {
    const size_t n = mGapStart - index;
    std::memmove(mBuffer + mGapEnd - n, mBuffer + index, n * sizeof(uintptr_t));
    mGapStart -= n;
    mGapEnd -= n;
  } else if (index > mGapStart) {
    const size_t n = index - mGapStart;
    std::memmove(mBuffer + mGapStart, mBuffer + mGapEnd, n * sizeof(uintptr_t));
    mGapStart += n;
    mGapEnd += n;
  }
}

void TableRowStore::Reserve(size_t gap) {
  if (mGapEnd - mGapStart >= gap) return;
  const size_t used = size();
  // Doubling keeps repeated small inserts cheap: 100 rows with 10 to add give max(110, 264) = 264
  // slots, while 1000 rows added to an empty store ask for just 1000.
  size_t capacity = std::max(used + gap, used * 2 + 64);
  const size_t tail = mCapacity - mGapEnd;
  uintptr_t* grown = nullptr;
#if defined(__linux__)
  // A long table's array lives in pages of its own, which a growth remaps instead of copying:
  // copying tens of megabytes of slots held the window for as long as a slice of rows.
  if (capacity * sizeof(uintptr_t) >= kMappedBytes) {
    const size_t bytes = (capacity * sizeof(uintptr_t) + 4095) & ~size_t{4095};
    void* pages = mMappedBytes ? mremap(mBuffer, mMappedBytes, bytes, MREMAP_MAYMOVE)
                               : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    grown = static_cast<uintptr_t*>(pages);
    if (!mMappedBytes && mBuffer) {
      std::memcpy(grown, mBuffer, mCapacity * sizeof(uintptr_t));
      std::free(mBuffer);
    }
    mMappedBytes = bytes;
    capacity = bytes / sizeof(uintptr_t);
  }
#endif
  if (!grown) {
    grown = static_cast<uintptr_t*>(std::realloc(mBuffer, capacity * sizeof(uintptr_t)));
    if (!grown) throw std::bad_alloc();
  }
  mBuffer = grown;
  // The rows after the gap still sit where the smaller array had them; they go to the new end
  // while mGapEnd has its old value.
  std::memmove(mBuffer + capacity - tail, mBuffer + mGapEnd, tail * sizeof(uintptr_t));
  mCapacity = capacity;
  mGapEnd = capacity - tail;
}

void TableRowStore::Insert(size_t index, const std::vector<TableRow*>& rows) {
  if (rows.empty()) return;
  index = std::min(index, size());
  MoveGap(index);
  Reserve(rows.size());
  for (TableRow* row : rows) mBuffer[mGapStart++] = reinterpret_cast<uintptr_t>(row);
}

void TableRowStore::InsertPending(size_t index, size_t count, TablePendingRows rows) {
  if (count == 0) return;
  if (count > (std::numeric_limits<uintptr_t>::max() >> (kRunBits + 1))) throw std::length_error("too many rows");
  index = std::min(index, size());
  uint32_t id;
  if (!mFreeRuns.empty()) {
    id = mFreeRuns.back();
  } else {
    if (mRuns.size() > kRunMask) throw std::length_error("too many runs of rows");
    id = static_cast<uint32_t>(mRuns.size());
  }
  // Reserve may throw, so the run is registered only after it; until then the runs and the row
  // count are as before.
  MoveGap(index);
  Reserve(count);
  if (!mFreeRuns.empty()) {
    mFreeRuns.pop_back();
    mRuns[id] = std::make_unique<Run>(Run{std::move(rows), count});
  } else {
    mRuns.push_back(std::make_unique<Run>(Run{std::move(rows), count}));
  }
  const uintptr_t base = (uintptr_t{id} << 1) | 1;
  uintptr_t* out = mBuffer + mGapStart;
  // Run 3 at offset 5 is stored as 7 | (5 << 25); PendingAt shifts by 25 to get 5 back, and shifts
  // by 1 and masks to get 3.
  for (size_t k = 0; k < count; ++k) out[k] = base | (uintptr_t{k} << (kRunBits + 1));
  mGapStart += count;
}

const TablePendingRows& TableRowStore::PendingAt(size_t index, int64_t& offset) const {
  const uintptr_t slot = Slot(index);
  offset = static_cast<int64_t>(slot >> (kRunBits + 1));
  return mRuns[(slot >> 1) & kRunMask]->Rows;
}

void TableRowStore::SetMade(size_t index, TableRow* row) {
  uintptr_t& slot = SlotRef(index);
  const uintptr_t was = slot;
  slot = reinterpret_cast<uintptr_t>(row);
  if (was & 1) ReleasePending(was);
}

void TableRowStore::ReleasePending(uintptr_t slot, size_t count) {
  const uint32_t id = static_cast<uint32_t>((slot >> 1) & kRunMask);
  mRuns[id]->Live -= count;
  if (mRuns[id]->Live > 0) return;
  // The run's functions go with its last pending slot, so a reference got from PendingAt must not
  // be used after that.
  mRuns[id].reset();
  mFreeRuns.push_back(id);
}

void TableRowStore::Erase(size_t index, size_t count) {
  if (index >= size()) return;
  count = std::min(count, size() - index);
  MoveGap(index);
  Free(mGapEnd, count);
  mGapEnd += count;
}

void TableRowStore::Free(size_t first, size_t count) {
  uintptr_t* const from = mBuffer + first;
  uintptr_t* const to = from + count;
  std::vector<TableRow*> made;
  // Pending rows of one run lie side by side: a run's rows are let go together.
  uintptr_t run = 0;
  size_t runRows = 0;
  for (auto it = from; it != to; ++it) {
    if (*it & 1) {
      // The tag keeps the pending bit, so it is never 0 and the starting value of run matches no
      // real run. Made rows in between do not end a count: pending, made, pending of one run is
      // released as 2.
      const uintptr_t id = *it & ((kRunMask << 1) | 1);
      if (id != run && runRows > 0) ReleasePending(run, runRows);
      if (id != run) runRows = 0;
      run = id;
      ++runRows;
    } else if (*it) {
      made.push_back(reinterpret_cast<TableRow*>(*it));
    }
  }
  if (runRows > 0) ReleasePending(run, runRows);
  QThreadPool* pool = mFreeAside && made.size() >= kAsideRows ? QThreadPool::globalInstance() : nullptr;
  if (pool) {
    pool->start([rows = std::move(made)] {
      for (TableRow* row : rows) delete row;
    });
  } else {
    for (TableRow* row : made) delete row;
  }
  std::fill(from, to, uintptr_t{0});
}

void TableRowStore::Clear() {
  // With the gap at the end, the rows fill the slots before mGapStart without a break, and one
  // Free call takes them all.
  MoveGap(size());
  Free(0, mGapStart);
  FreeBuffer();
  mBuffer = nullptr;
  mCapacity = mGapStart = mGapEnd = 0;
  mRuns.clear();
  mFreeRuns.clear();
}

void TableRowStore::FreeBuffer() {
#if defined(__linux__)
  if (mMappedBytes) {
    munmap(mBuffer, mMappedBytes);
    mMappedBytes = 0;
    return;
  }
#endif
  std::free(mBuffer);
}

void TableRowStore::Reorder(const std::vector<int>& order) {
  if (order.size() != size()) return;
  const size_t used = order.size();
  const size_t capacity = used + 64;
  auto* sorted = static_cast<uintptr_t*>(std::malloc(capacity * sizeof(uintptr_t)));
  if (!sorted) throw std::bad_alloc();
  // Slots are copied with their tags, so a pending row keeps its run and offset wherever it lands.
  // order has to name each old index once, because a row is owned through exactly one slot.
  for (size_t i = 0; i < used; ++i) sorted[i] = Slot(static_cast<size_t>(order[i]));
  FreeBuffer();
  mBuffer = sorted;
  mCapacity = capacity;
  mGapStart = used;
  mGapEnd = capacity;
}
