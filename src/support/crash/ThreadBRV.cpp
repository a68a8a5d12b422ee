/*
 * Runs a subclass's work on a thread that can pause itself until its owner lets it go on.
 * PauseForReason sleeps on mPauseWake until Resume changes the state or Stop sets the cancel flag.
 * A stop leaves Run() as a ThreadStopped exception, which run() takes as a normal end.
 */
#include "support/crash/ThreadBRV.h"

#include <QMutexLocker>

#include "core/UnsupportedOperationException.h"
#include "prefs/CoreBasicUI.h"

ThreadBRV::ThreadBRV(QObject* parent) : CancellableThread(parent) {}

ThreadBRV::~ThreadBRV() {
  // A worker still paused here would outlive its object; wake it and let it end.
  if (isRunning()) {
    Stop();
    wait();
  }
}

void ThreadBRV::run() {
  mState.store(ThreadState::Running);
  try {
    Run();
  } catch (const ThreadStopped&) {
  } catch (...) {
    mState.store(ThreadState::NotRunning);
    throw;
  }
  mState.store(ThreadState::NotRunning);
}

void ThreadBRV::RequestGUIUpdate(bool immediate) {
  if (immediate) PauseForReason(-1);
}

void ThreadBRV::PauseForReason(int reason) {
  QMutexLocker lock(&mPauseLock);
  if (mState.load() != ThreadState::Running || QThread::currentThread() != this) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("ThreadBRV: Tried to pause already paused thread."));
    throw UnsupportedOperationException();
  }
  CoreBasicUI::DebugLogBRV(QStringLiteral("Pause thread for reason: ") + QString::number(reason));
  // The reason and the flag are stored before the Paused state, because the owner polls the state
  // without the lock and would otherwise see a pause with the previous reason.
  PauseReason.store(reason);
  PauseReasonFinished.store(false);
  mState.store(ThreadState::Paused);
  while (mState.load() == ThreadState::Paused && !IsCancelled()) mPauseWake.wait(&mPauseLock);
  mState.store(ThreadState::Running);
  if (IsCancelled()) throw ThreadStopped();
}

void ThreadBRV::YieldToOthers() {
  if (IsCancelled()) throw ThreadStopped();
  QThread::yieldCurrentThread();
}

void ThreadBRV::Resume() {
  QMutexLocker lock(&mPauseLock);
  // Only a paused worker is changed, so a late call cannot mark an ended thread as running.
  if (mState.load() == ThreadState::Paused) mState.store(ThreadState::Running);
  mPauseWake.wakeAll();
}

void ThreadBRV::Stop() {
  RequestCancel();
  // Taking the lock means the worker either has yet to test the cancel flag or is already waiting,
  // so the wake-up cannot fall between its test and its wait.
  QMutexLocker lock(&mPauseLock);
  mPauseWake.wakeAll();
}

void ThreadBRV::StopAndRelease() {
  Stop();
  ReleaseWhenEnded();
}
