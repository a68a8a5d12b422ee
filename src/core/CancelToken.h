#pragma once

#include <mutex>

#include "core/CancelTokenRef.h"

// The cancel flag of one piece of background work, under a lock of its own. It goes from clear
// to cancelled and never back; each piece of work gets a new one.
class CancelToken {
 public:
  CancelToken() = default;
  CancelToken(const CancelToken&) = delete;
  CancelToken& operator=(const CancelToken&) = delete;

  void Cancel();
  bool IsCancelled() const;

  // A new, clear token.
  static CancelTokenRef New();
  // Cancels what token names, if anything.
  static void Cancel(const CancelTokenRef& token);
  // True for a cancelled token and for none.
  static bool Cancelled(const CancelTokenRef& token);

 private:
  mutable std::mutex mLock;
  bool mFlag = false;
};
