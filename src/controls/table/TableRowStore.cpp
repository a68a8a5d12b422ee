#include "controls/table/TableRowStore.h"

#include <algorithm>
#include <cstring>

#include <QThreadPool>

#include "controls/table/TableRowModel.h"

TableRowStore::~TableRowStore() { Clear(); }

void TableRowStore::MoveGap(size_t index) {
  if (index < mGapStart) {
    const size_t n = mGapStart - index;
    std::memmove(mBuffer.data() + mGapEnd - n, mBuffer.data() + index, n * sizeof(TableRow*));
    mGapStart -= n;
    mGapEnd -= n;
  } else if (index > mGapStart) {
    const size_t n = index - mGapStart;
    std::memmove(mBuffer.data() + mGapStart, mBuffer.data() + mGapEnd, n * sizeof(TableRow*));
    mGapStart += n;
    mGapEnd += n;
  }
}

void TableRowStore::Reserve(size_t gap) {
  if (mGapEnd - mGapStart >= gap) return;
  const size_t used = size();
  const size_t capacity = std::max(used + gap, used * 2 + 64);
  std::vector<TableRow*> grown(capacity, nullptr);
  const size_t tail = mBuffer.size() - mGapEnd;
  std::copy(mBuffer.begin(), mBuffer.begin() + static_cast<std::ptrdiff_t>(mGapStart), grown.begin());
  std::copy(mBuffer.end() - static_cast<std::ptrdiff_t>(tail), mBuffer.end(),
            grown.end() - static_cast<std::ptrdiff_t>(tail));
  mBuffer = std::move(grown);
  mGapEnd = mBuffer.size() - tail;
}

void TableRowStore::Insert(size_t index, const std::vector<TableRow*>& rows) {
  if (rows.empty()) return;
  index = std::min(index, size());
  MoveGap(index);
  Reserve(rows.size());
  std::copy(rows.begin(), rows.end(), mBuffer.begin() + static_cast<std::ptrdiff_t>(mGapStart));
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
  const auto from = mBuffer.begin() + static_cast<std::ptrdiff_t>(first);
  const auto to = from + static_cast<std::ptrdiff_t>(count);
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
  mBuffer.clear();
  mBuffer.shrink_to_fit();
  mGapStart = mGapEnd = 0;
}

void TableRowStore::Reorder(const std::vector<int>& order) {
  if (order.size() != size()) return;
  std::vector<TableRow*> sorted;
  sorted.reserve(order.size() + 64);
  for (int old : order) sorted.push_back(at(static_cast<size_t>(old)));
  const size_t used = sorted.size();
  sorted.resize(used + 64, nullptr);
  mBuffer = std::move(sorted);
  mGapStart = used;
  mGapEnd = mBuffer.size();
}
