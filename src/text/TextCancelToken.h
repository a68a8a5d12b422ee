#pragma once

#include <memory>
#include <mutex>

// The cancel flag of one file step, under a lock of its own. It goes from clear to cancelled
// and never back; each step gets a new one. Made only by TextFileIO::NewToken.
class TextIOCancelToken {
 public:
  TextIOCancelToken() = default;
  TextIOCancelToken(const TextIOCancelToken&) = delete;
  TextIOCancelToken& operator=(const TextIOCancelToken&) = delete;

  void Cancel();
  bool IsCancelled() const;

 private:
  mutable std::mutex mLock;
  bool mFlag = false;
};

// Held by the request and the owner's field; a null reference counts as cancelled.
using TextIOCancelTokenRef = std::shared_ptr<TextIOCancelToken>;
