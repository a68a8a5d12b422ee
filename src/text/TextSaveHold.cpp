/*
 * Passes a one-way flag between threads under a mutex, with a condition variable to wake waiters
 * early.
 */
#include "text/TextSaveHold.h"

#include <chrono>

void TextSaveHold::Release() {
  {
    // Setting the flag under the lock keeps a waiter from missing the notification between its
    // check and its sleep.
    std::lock_guard<std::mutex> guard(mLock);
    mFlag = true;
  }
  mReleased.notify_all();
}

bool TextSaveHold::IsReleased() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mFlag;
}

bool TextSaveHold::Wait(const std::function<bool()>& stop, int milliseconds) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock<std::mutex> lock(mLock);
  while (!mFlag) {
    // Runs with mLock held, so stop must not call into this hold.
    if (stop && stop()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // Nothing notifies when stop changes, hence the short sleeps: a 50 ms wait sleeps at most
    // about 20, 20 and 10.
    mReleased.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(20)));
  }
  return true;
}
