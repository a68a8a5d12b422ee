#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The one way a window's step runs off the main thread: a worker thread per step owns what it
// was given (its request, as a shared_ptr captured by the body), writes only its own result
// under the job's lock and asks its cancel token itself; the window's polling timer takes the
// result on the main thread, and the generation the window gave the step tells it whether the
// result is still its own. Nothing ever waits on a worker: it runs detached and ends on its own.
namespace WorkerThread {

// Runs body on a detached thread of its own. Throws RuntimeException with the system's message
// when no thread can be made; body has then not run.
void Start(std::function<void()> body);

// A thread that stays, for one kind of step whose result outlives it. glibc serves each thread
// from a heap of its own and keeps what is freed there for that heap: a result made of many
// small blocks (a text view's document) that the main thread frees long after its worker ended
// stays resident in the heap of a thread that is gone, and the next step, on a new thread, may
// be given another heap and grow that one. Steps on the kept thread share its heap, so what one
// result freed serves the next. A step given while the kept thread is busy runs on a thread of
// its own, as with Start: no step waits for another.
class Kept {
 public:
  Kept();
  // Lets the thread end once it is idle; a step it runs finishes first.
  ~Kept();
  Kept(const Kept&) = delete;
  Kept& operator=(const Kept&) = delete;

  // Runs body on the kept thread when it is idle, else as Start does. Throws as Start does.
  void Start(std::function<void()> body);
  // Whether the kept thread has no step (tests).
  bool Idle() const;

 private:
  struct State;
  std::shared_ptr<State> mState;  // shared with the thread
};

}  // namespace WorkerThread

template <typename Result>
class WorkerJob {
 public:
  explicit WorkerJob(qint64 generation = 0) : mGeneration(generation) {}

  // The window's generation when the step started.
  qint64 Generation() const { return mGeneration; }

  // Worker: the one result; a body that threw finishes without one. A notice asked for is
  // posted to its owner's thread once the result is in place.
  void Finish(std::optional<Result> result) {
    QMutexLocker lock(&mLock);
    mResult = std::move(result);
    mFinished = true;
    if (mNoticeOwner) QMetaObject::invokeMethod(mNoticeOwner, std::move(mNotice), Qt::QueuedConnection);
    mNoticeOwner = nullptr;
  }

  // Main thread, before the body starts: ended runs on owner's thread once the job has finished,
  // so its owner need not wait for a poll. The owner drops the notice (DropNotice) before it goes;
  // one posted already goes with the owner.
  void NoticeWhenFinished(QObject* owner, std::function<void()> ended) {
    QMutexLocker lock(&mLock);
    mNoticeOwner = owner;
    mNotice = std::move(ended);
  }
  void DropNotice() {
    QMutexLocker lock(&mLock);
    mNoticeOwner = nullptr;
    mNotice = nullptr;
  }

  // Main thread.
  bool IsFinished() const {
    QMutexLocker lock(&mLock);
    return mFinished;
  }
  // The result, moved out once the body has finished (nullopt before, after a first Take, or
  // when the body threw).
  std::optional<Result> Take() {
    QMutexLocker lock(&mLock);
    if (!mFinished) return std::nullopt;
    return std::exchange(mResult, std::nullopt);
  }

  // Starts body (returning Result) on a worker of its own, or on kept when that is idle.
  // Everything the body captures stays with the worker: the window keeps only the job.
  template <typename Body>
  static std::shared_ptr<WorkerJob> Start(qint64 generation, Body body, WorkerThread::Kept* kept = nullptr) {
    auto job = std::make_shared<WorkerJob>(generation);
    std::function<void()> run = Runner(job, std::move(body));
    if (kept)
      kept->Start(std::move(run));
    else
      WorkerThread::Start(std::move(run));
    return job;
  }

  // The thread body of job: runs body and finishes the job with what it returned, for an owner
  // that starts the thread itself.
  template <typename Body>
  static std::function<void()> Runner(std::shared_ptr<WorkerJob> job, Body body) {
    return [job = std::move(job), body = std::move(body)]() mutable {
      std::optional<Result> result;
      try {
        result = body();
      } catch (...) {
        // No result: the poll sees a finished job with nothing to take.
      }
      job->Finish(std::move(result));
    };
  }

 private:
  mutable QMutex mLock;
  bool mFinished = false;
  std::optional<Result> mResult;
  QObject* mNoticeOwner = nullptr;
  std::function<void()> mNotice;
  const qint64 mGeneration;
};

namespace WorkerThread {

// A polling timer owned by context that takes the job's result once it has finished and hands
// it to done (nullopt when the body threw). Nothing runs once context is gone: the timer goes
// with it and the result with the job.
template <typename Result, typename Done>
void PollJob(std::shared_ptr<WorkerJob<Result>> job, QObject* context, int intervalMilliseconds, Done done) {
  auto* timer = new QTimer(context);
  timer->setInterval(intervalMilliseconds);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, job = std::move(job), done = std::move(done)]() mutable {
    if (!job || !job->IsFinished()) return;
    timer->stop();
    timer->deleteLater();
    std::optional<Result> result = job->Take();
    job.reset();
    done(std::move(result));
  });
  timer->start();
}

}  // namespace WorkerThread
