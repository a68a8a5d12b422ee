#pragma once

#include <deque>
#include <iterator>
#include <utility>
#include <vector>

// What a work object hands its window, applied one at a time and in order: what is handed while
// one applies waits until it has returned, so no apply runs inside another. A failed apply drops
// what waited behind it, as it would have had the failure come before it was handed.
template <typename T>
class HandOnQueue {
 public:
  void Add(T item) { mWaiting.push_back(std::move(item)); }
  // These go ahead of what waits, in their own order.
  void AddFirst(std::vector<T>&& items) {
    mWaiting.insert(mWaiting.begin(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    items.clear();
  }

  // Applies what waits, unless an apply is already under way further up: that one's loop takes it.
  template <typename Apply>
  void HandOn(Apply&& apply) {
    if (mHandingOn) return;
    mHandingOn = true;
    try {
      while (!mWaiting.empty()) {
        T next = std::move(mWaiting.front());
        mWaiting.pop_front();
        apply(next);
      }
    } catch (...) {
      mWaiting.clear();
      mHandingOn = false;
      throw;
    }
    mHandingOn = false;
  }

  bool HandingOn() const { return mHandingOn; }

 private:
  std::deque<T> mWaiting;
  bool mHandingOn = false;
};
