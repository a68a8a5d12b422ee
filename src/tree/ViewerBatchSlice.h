#pragma once

#include <QtGlobal>

// A batch that goes into a window over several ticks of its work pump, one slice a tick.
namespace ViewerBatchSlice {

// Adds items from `next` on while the batch has them: at most `maxItems`, and none once `budget`
// has passed on `now`'s clock since the slice began. `next` moves past each item once it is
// added, so when `add` throws it is the item that failed. Returns how many were added.
template <typename Clock, typename Add>
int AddTimed(int& next, qsizetype size, int maxItems, double budget, Clock&& now, Add&& add) {
  const double start = now();
  int count = 0;
  while (next < size && count < maxItems && now() - start < budget) {
    add(next);
    ++next;
    ++count;
  }
  return count;
}

}  // namespace ViewerBatchSlice
