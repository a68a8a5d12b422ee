#pragma once

#include <condition_variable>
#include <mutex>

// Where a worker waits until the test lets it go on.
struct Gate {
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
  void Open() {
    std::lock_guard<std::mutex> hold(lock);
    open = true;
    changed.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return open; });
  }
};
