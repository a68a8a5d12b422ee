/*
 * Feeds queued tickets to a limited number of worker threads and collects the finished ones,
 * driven by a timer that runs only while there is work. Wake starts the timer, and each tick of
 * Pump finishes ended workers, starts waiting tickets and reports failed actions. RequestStop
 * cancels what is queued or running, and Shutdown does so for good and empties the caches. All of
 * them share the one State from Module(), and ticket callbacks may call back in at several points,
 * so counters and lists are updated before callbacks run.
 */
#include <QTimer>

#include "metadata/AsyncFileMetadata.h"
#include "core/RuntimeException.h"
#include "metadata/AsyncFileMetadataTicket.h"
#include "metadata/AsyncFileMetadataWorker.h"
#include "metadata/MetadataInternal.h"
#include "prefs/CoreBasicUI.h"

namespace AsyncFileMetadata {
namespace {

using Internal::Lower;
using Internal::MessageOf;

// An empty function means that StartWorker calls the thread's own start.
std::function<void(AsyncFileMetadataWorker&)>& StarterSlot() {
  static std::function<void(AsyncFileMetadataWorker&)> starter;
  return starter;
}

// Clears a flag however the scope ends.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : mFlag(flag) { mFlag = true; }
  // The flag is set to false, not to its earlier value, so callers must return early when it is
  // already true, as Pump and RequestStop do.
  ~FlagScope() { mFlag = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& mFlag;
};

// Compares the ticket and not just the key, since another ticket may have taken the key over.
bool CachedUnder(const State& state, const TicketPtr& ticket) {
  if (!state.mCache) return false;
  const auto found = state.mCache->constFind(ticket->Key);
  return found != state.mCache->constEnd() && *found == ticket;
}

// A ticket taken from the queue that will not run: cancelled, stale or a quit pending.
void DropTicket(State& state, const TicketPtr& ticket) {
  if (ticket->IsAction) Lower(state.mActionCount, 1);
  // Removed before the callback runs, so a callback that looks the key up again does not find the
  // dropped ticket.
  if (CachedUnder(state, ticket)) RemoveCache(ticket->Key);
  try {
    ticket->Complete(nullptr, true);
  } catch (const std::exception& error) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("File metadata cancellation callback: ") + MessageOf(error));
  }
}

void StartWorker(State& state, const TicketPtr& ticket) {
  auto worker = std::make_shared<AsyncFileMetadataWorker>();
  worker->Ticket = ticket;
  worker->Path = ticket->Path;
  worker->BookmarkXML = ticket->BookmarkXML;
  worker->Pixels = ticket->Pixels;
  worker->IsAction = ticket->IsAction;
  worker->IconOnly = ticket->IconOnly;
  worker->Generation = ticket->Generation;
  // Listed before the start so that the list holds the worker while its thread runs; the failure
  // path below relies on it being the last element.
  state.mActive.push_back(worker);
  try {
    if (const auto& starter = StarterSlot())
      starter(*worker);
    else
      worker->start();
    // QThread::start reports a failure only by leaving the thread not running.
    if (!worker->isRunning() && !worker->isFinished() && !worker->HasEntered())
      throw RuntimeException(QStringLiteral("The system could not create a thread."));
  } catch (const std::exception& error) {
    // Only a worker that never entered its run is finished here, through the same path as the
    // others, so its ticket completes and action counts stay right. Otherwise the thread may be at
    // work: it is asked to cancel and stays in mActive for Pump to collect.
    if (!worker->HasEntered() && !worker->isRunning()) {
      state.mActive.pop_back();
      auto failed = std::make_shared<FileMetadataResult>();
      failed->Error = QStringLiteral("The file worker could not start. ") + MessageOf(error);
      worker->Result = failed;
      FinishWorker(*worker);
    } else {
      worker->RequestCancel();
      CoreBasicUI::DebugLogBRV(QStringLiteral("File worker startup: ") + MessageOf(error));
    }
  }
}

// The list must not be empty. Three errors give the first text, then a line that begins "2 more
// file actions".
QString ReportText(const QStringList& errors) {
  if (errors.size() == 1) return errors.first();
  return errors.first() + QLatin1Char('\n') + QString::number(errors.size() - 1) +
         QStringLiteral(" more file actions could not be completed. See Debug Log for details.");
}

void ReleaseTimer(State& state) {
  state.mTimer->stop();
  QObject::disconnect(state.mTimer, nullptr, nullptr, nullptr);
  // Pump may be running inside this timer's own timeout signal, so the object is deleted later
  // from the event loop and not here.
  state.mTimer->deleteLater();
  state.mTimer = nullptr;
}

}  // namespace

void SetThreadStarter(std::function<void(AsyncFileMetadataWorker&)> starter) { StarterSlot() = std::move(starter); }

void Wake() {
  RequireMain();
  State& state = Module();
  if (state.mShutdown) {
    // Nothing starts after the shutdown: what was queued since completes at once, cancelled,
    // instead of waiting for a pump that no longer takes from the queue.
    const std::vector<TicketPtr> late = std::move(state.mQueue);
    // Everything is reset before the callbacks below, so one that queues again and calls Wake
    // starts from an empty queue.
    state.mQueue.clear();
    state.mQueueHead = 0;
    state.mPendingCount = 0;
    state.mPendingBytes = 0;
    for (const TicketPtr& ticket : late) {
      if (!ticket) continue;
      ticket->Cancelled = true;
      DropTicket(state, ticket);
    }
    // Workers still running need the timer, or nobody would finish them.
    if (state.mActive.empty()) return;
  }
  if (!state.mTimer) {
    state.mTimer = new QTimer();
    state.mTimer->setInterval(kPumpPeriodMilliseconds);
    QTimer* timer = state.mTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
      // The event loop is never crossed by an exception.
      try {
        Pump(timer);
      } catch (const std::exception& error) {
        CoreBasicUI::DebugLogBRV(QStringLiteral("File metadata pump: ") + MessageOf(error));
      }
    });
  }
  state.mTimer->setSingleShot(false);
  // Starting an active timer would restart its interval, and frequent calls could then keep
  // putting off the tick.
  if (!state.mTimer->isActive()) state.mTimer->start();
}

void Pump(QTimer* timer) {
  Q_UNUSED(timer);
  State& state = Module();
  // A nested tick, for instance from an event loop run by a report, must not change mActive and
  // mQueue under the loops below.
  if (state.mTickActive) return;
  const FlagScope tick(state.mTickActive);

  // Runs from the end, so an erase shifts only workers already visited.
  for (qsizetype index = static_cast<qsizetype>(state.mActive.size()) - 1; index >= 0; --index) {
    const WorkerPtr worker = state.mActive[static_cast<size_t>(index)];
    if (worker->Ticket && worker->Ticket->Cancelled) worker->RequestCancel();
    if (worker->HasEntered() && worker->HasFinished() && !worker->isRunning()) {
      // Erased before FinishWorker, so if that throws, the next tick does not finish the same
      // worker again.
      state.mActive.erase(state.mActive.begin() + index);
      worker->wait();  // the run has returned; this only lets the thread object go
      FinishWorker(*worker);
    }
  }

  while (static_cast<int>(state.mActive.size()) < kMaximumWorkers &&
         state.mQueueHead < static_cast<qint64>(state.mQueue.size()) && !state.mShutdown) {
    TicketPtr ticket = std::move(state.mQueue[static_cast<size_t>(state.mQueueHead)]);
    state.mQueue[static_cast<size_t>(state.mQueueHead)].reset();
    // The head moves on before the ticket is dropped or started, so a callback that calls
    // RequestStop does not drop it twice.
    ++state.mQueueHead;
    if (!ticket) continue;
    Lower(state.mPendingCount, 1);
    Lower(state.mPendingBytes, ticket->PendingCost);
    bool drop = ticket->Cancelled || ticket->Generation != state.mGeneration;
    if (!drop) drop = Host().IsQuitPending();
    if (drop) {
      DropTicket(state, ticket);
      continue;
    }
    StartWorker(state, ticket);
  }

  // Used slots stay in front until the whole queue is taken: with 5 queued and 3 taken, the head
  // is 3 and the size still 5.
  if (state.mQueueHead == static_cast<qint64>(state.mQueue.size())) {
    state.mQueue.clear();
    state.mQueueHead = 0;
  }
  if (state.mActionCount == 0 && !state.mActionErrors.isEmpty() && !state.mShutdown && !Host().IsQuitPending()) {
    const QString text = ReportText(state.mActionErrors);
    // Cleared before the report is shown, so errors added meanwhile are kept for the next one.
    state.mActionErrors.clear();
    ++state.mModalDepth;
    try {
      Host().ShowReport(text);
    } catch (...) {
      Lower(state.mModalDepth, 1);
      throw;
    }
    Lower(state.mModalDepth, 1);
  }
  if (state.mActive.empty() && state.mQueue.empty() && state.mTimer) {
    state.mTimer->stop();
    if (state.mShutdown) ReleaseTimer(state);
  }
}

void RequestStop() {
  RequireMain();
  State& state = Module();
  if (state.mDraining) return;
  const FlagScope draining(state.mDraining);
  // Pump and FinishWorker compare against this number, so work begun before the stop counts as
  // stale from here on.
  ++state.mGeneration;
  state.mActionErrors.clear();
  // The size is read anew on each pass because a callback may add to the queue; such tickets are
  // dropped as well.
  for (size_t index = static_cast<size_t>(state.mQueueHead); index < state.mQueue.size(); ++index) {
    const TicketPtr ticket = state.mQueue[index];
    if (!ticket) continue;
    ticket->Cancelled = true;
    DropTicket(state, ticket);
  }
  state.mQueue.clear();
  state.mQueueHead = 0;
  state.mPendingBytes = 0;
  state.mPendingCount = 0;
  for (const WorkerPtr& worker : state.mActive) {
    worker->RequestCancel();
    if (worker->Ticket) worker->Ticket->Cancelled = true;
  }
  if (!state.mActive.empty()) Wake();
}

void Shutdown() {
  RequireMain();
  State& state = Module();
  // Set before RequestStop, so a callback that queues and wakes during the stop gets its ticket
  // completed as cancelled at once.
  state.mShutdown = true;
  RequestStop();
  if (state.mCache) state.mCache->clear();
  if (state.mPresentation) state.mPresentation->clear();
  state.mLRU.clear();
  state.mPresentationLRU.clear();
  state.mCacheBytes = 0;
  state.mPresentationBytes = 0;
  // With workers still active the timer stays, and Pump releases it after collecting the last one.
  if (state.mActive.empty() && state.mTimer) ReleaseTimer(state);
}

}  // namespace AsyncFileMetadata
