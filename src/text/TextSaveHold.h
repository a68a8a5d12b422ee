#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// What a save's write waits for before its first byte: text recovery has stored the text the save
// writes (or cannot), so a crash during the write leaves the edits saved or recoverable. Released
// once, from any thread; the write waits on its worker.
class TextSaveHold {
 public:
  TextSaveHold() = default;
  TextSaveHold(const TextSaveHold&) = delete;
  TextSaveHold& operator=(const TextSaveHold&) = delete;

  void Release();
  bool IsReleased() const;
  // Waits until released, until stop() holds (asked every few milliseconds) or until
  // milliseconds pass; true when released.
  bool Wait(const std::function<bool()>& stop, int milliseconds) const;

  // How long a write waits at most: a record that takes longer must not hold the save up.
  static constexpr int kWaitMilliseconds = 10000;

 private:
  mutable std::mutex mLock;
  mutable std::condition_variable mReleased;
  bool mFlag = false;
};

using TextSaveHoldRef = std::shared_ptr<TextSaveHold>;
