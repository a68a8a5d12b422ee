#include "core/WorkerJob.h"

#include "core/RuntimeException.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace WorkerThread {

void Start(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    throw RuntimeException(QString::fromLocal8Bit(e.what()));
  }
}

struct Kept::State {
  std::mutex lock;
  std::condition_variable changed;
  std::function<void()> next;
  bool busy = false;     // a step was handed over and has not ended
  bool started = false;  // the thread runs
  bool ending = false;

  void Run() {
    for (;;) {
      std::function<void()> body;
      {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [this] { return next || ending; });
        if (!next) return;
        body = std::move(next);
        next = nullptr;
      }
      try {
        body();
      } catch (...) {
        // A step reports its own failure; the thread stays for the next.
      }
      // What the step captured goes here, on its own thread, before the next may come.
      body = nullptr;
      std::lock_guard<std::mutex> hold(lock);
      busy = false;
    }
  }
};

Kept::Kept() : mState(std::make_shared<State>()) {}

Kept::~Kept() {
  std::lock_guard<std::mutex> hold(mState->lock);
  mState->ending = true;
  mState->changed.notify_all();
}

void Kept::Start(std::function<void()> body) {
  {
    std::lock_guard<std::mutex> hold(mState->lock);
    if (!mState->busy && !mState->ending) {
      if (!mState->started) {
        try {
          std::thread([state = mState] { state->Run(); }).detach();
          mState->started = true;
        } catch (const std::system_error&) {
          // No kept thread to be had: the step gets a thread of its own, or the error.
        }
      }
      if (mState->started) {
        mState->next = std::move(body);
        mState->busy = true;
        mState->changed.notify_one();
        return;
      }
    }
  }
  WorkerThread::Start(std::move(body));
}

bool Kept::Idle() const {
  std::lock_guard<std::mutex> hold(mState->lock);
  return !mState->busy;
}

}  // namespace WorkerThread
