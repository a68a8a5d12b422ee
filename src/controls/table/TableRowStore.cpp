#include "controls/table/TableRowStore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <QThreadPool>

#include "controls/table/TableRowModel.h"

TableRowStore::~TableRowStore() { Clear(); }

void TableRowStore::MoveGap(size_t index) {
  if (index < mGapStart) {
    const size_t n = mGapStart - index;
    std::memmove(mBuffer + mGapEnd - n, mBuffer + index, n * sizeof(TableRow*));
    mGapStart -= n;
    mGapEnd -= n;
  } else if (index > mGapStart) {
    const size_t n = index - mGapStart;
    std::memmove(mBuffer + mGapStart, mBuffer + mGapEnd, n * sizeof(TableRow*));
    mGapStart += n;
    mGapEnd += n;
  }
}

void TableRowStore::Reserve(size_t gap) {
  if (mGapEnd - mGapStart >= gap) return;
  const size_t used = size();
  const size_t capacity = std::max(used + gap, used * 2 + 64);
  const size_t tail = mCapacity - mGapEnd;
  auto* grown = static_cast<TableRow**>(std::realloc(mBuffer, capacity * sizeof(TableRow*)));
  if (!grown) throw std::bad_alloc();
  mBuffer = grown;
  std::memmove(mBuffer + capacity - tail, mBuffer + mGapEnd, tail * sizeof(TableRow*));
  mCapacity = capacity;
  mGapEnd = capacity - tail;
}

void TableRowStore::Insert(size_t index, const std::vector<TableRow*>& rows) {
  if (rows.empty()) return;
  index = std::min(index, size());
  MoveGap(index);
  Reserve(rows.size());
  std::copy(rows.begin(), rows.end(), mBuffer + mGapStart);
  mGapStart += rows.size();
}

void TableRowStore::Erase(size_t index, size_t count) {
  if (index >= size()) return;
  count = std::min(count, size() - index);
  MoveGap(index);
  Free(mGapEnd, count);
  mGapEnd += count;
}

void TableRowStore::Free(size_t first, size_t count) {
  TableRow** const from = mBuffer + first;
  TableRow** const to = from + count;
  QThreadPool* pool = mFreeAside && count >= kAsideRows ? QThreadPool::globalInstance() : nullptr;
  if (pool) {
    pool->start([rows = std::vector<TableRow*>(from, to)] {
      for (TableRow* row : rows) delete row;
    });
  } else {
    for (auto it = from; it != to; ++it) delete *it;
  }
  std::fill(from, to, nullptr);
}

void TableRowStore::Clear() {
  MoveGap(size());
  Free(0, mGapStart);
  std::free(mBuffer);
  mBuffer = nullptr;
  mCapacity = mGapStart = mGapEnd = 0;
}

void TableRowStore::Reorder(const std::vector<int>& order) {
  if (order.size() != size()) return;
  const size_t used = order.size();
  const size_t capacity = used + 64;
  auto* sorted = static_cast<TableRow**>(std::malloc(capacity * sizeof(TableRow*)));
  if (!sorted) throw std::bad_alloc();
  for (size_t i = 0; i < used; ++i) sorted[i] = at(static_cast<size_t>(order[i]));
  std::free(mBuffer);
  mBuffer = sorted;
  mCapacity = capacity;
  mGapStart = used;
  mGapEnd = capacity;
}
