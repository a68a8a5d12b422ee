#pragma once

#include <QMutex>
#include <QWaitCondition>

#include <atomic>

#include "core/CancellableThread.h"

// The bug reporter's worker: its work is Run(), and it can pause itself so that its owner on
// the main thread updates the window before letting it go on. The owner polls State() and
// PauseReasonFinished, handles a pause once, then calls Resume(). Stop() never waits: it asks
// the worker to end and wakes it from a pause; the worker ends at its next pause or yield.
class ThreadBRV : public CancellableThread {
  Q_OBJECT
 public:
  enum class ThreadState { NotRunning, Running, Paused };

  // Reason of the worker's last self-pause; -1 asks for a user-interface update.
  std::atomic<int> PauseReason{0};
  // False while a pause waits for the owner; the owner sets it true just before Resume().
  std::atomic<bool> PauseReasonFinished{false};

  explicit ThreadBRV(QObject* parent = nullptr);
  ~ThreadBRV() override;

  ThreadState State() const { return mState.load(); }

  // Owner side, main thread.
  void Resume();
  void Stop();
  // Stops the worker and lets it delete itself once it has ended (or at once when it is not
  // running). The owner must not touch it afterwards.
  void StopAndRelease();

  // Worker side. Pauses with reason -1 and returns once the owner has resumed.
  virtual void RequestGUIUpdate(bool immediate);
  // Raises UnsupportedOperationException unless the thread is running; raises ThreadStopped
  // when the owner stops the worker during the pause.
  virtual void PauseForReason(int reason);

  // Ends Run() when the owner stops the worker; caught by the thread itself.
  struct ThreadStopped {};
  // Raises ThreadStopped once the owner has asked the worker to stop.
  void YieldToOthers();

 protected:
  // The subclass's work, on the worker thread.
  virtual void Run() = 0;

 private:
  void run() final;

  std::atomic<ThreadState> mState{ThreadState::NotRunning};
  QMutex mPauseLock;
  QWaitCondition mPauseWake;
};
