/*
 * Drives the metadata pump, its tickets and its workers through waiting, running, cancellation, a
 * failed start and shutdown. Tickets enter through Submit; a test then either calls Pump itself to
 * examine one step, or lets PumpUntil process events so that the module's timer moves the work on.
 * The checks read the module's shared State directly, so a ServiceFixture has to reset it before a
 * test touches it. Tests that hold workers mid-read install GateBookmarks and must release one
 * permit for each held worker before they wait for collection.
 */
#include <QSemaphore>
#include <QTimer>
#include <gtest/gtest.h>

#include "common/TestEnvironment.h"
#include "core/RuntimeException.h"
#include "files/SmartFolderItemBRV.h"
#include "metadata/AsyncFileMetadata.h"
#include "metadata/AsyncFileMetadataTicket.h"
#include "metadata/AsyncFileMetadataWorker.h"
#include "prefs/DebugLog.h"
#include "support/MetadataSubmitter.h"
#include "support/MetadataTestSupport.h"

using namespace AsyncFileMetadata;
using namespace MetadataTestSupport;

namespace {

// The defaults ask for a plain read, which the submitter enters in the cache; with the last flag
// set it becomes a file action, which stays out of the cache.
TicketPtr Submit(const QString& path, const QString& xml = QString(), qint64 pixels = 0, bool iconOnly = false,
                 bool action = false) {
  MetadataSubmitter::Request request;
  request.Path = path;
  request.BookmarkXML = xml;
  request.Pixels = pixels;
  request.IconOnly = iconOnly;
  request.IsAction = action;
  return MetadataSubmitter::Submit(request);
}

}  // namespace

namespace {

// Holds every bookmark resolution until released, so a worker can be caught mid-work.
class GateBookmarks : public FakeBookmarks {
 public:
  // Both semaphores start at zero: Entered gains one for each worker that arrives, and each worker
  // needs one permit from Release to go on.
  QSemaphore Entered, Release;
  bool Resolve(const QByteArray& data, QString& location, bool& stale, Error& error) override {
    // Arrival is announced before blocking, so a test that acquires two from Entered knows that
    // both workers are inside Resolve.
    Entered.release();
    Release.acquire();
    return FakeBookmarks::Resolve(data, location, stale, error);
  }
};

// The fake has no entry under this name, so Resolve returns false once released; the bookmark
// serves only to bring a worker to the gate.
QString GatedXML() {
  SmartFolderItemBRV reference;
  reference.LocateMacBookmarkData = "gate";
  return XMLForSmart(&reference);
}

// True only after the pump has taken finished workers off the active list, which is later than the
// threads' own end tested by WorkersEnded.
bool AllCollected() {
  const State& state = Module();
  return state.mActive.empty() && state.mQueue.empty();
}

// Needs the thread to have stopped as well as the work to be marked finished. It leaves the
// workers in the active list, and an empty list counts as ended.
bool WorkersEnded() {
  for (const WorkerPtr& worker : Module().mActive)
    if (!worker->HasFinished() || worker->isRunning()) return false;
  return true;
}

// Gives each test three existing files, one more than the number of workers the pump runs at once,
// so a third ticket has to wait. The service member is built before SetUp, so the module is
// already reset when the files are written.
class Pumping : public ::testing::Test {
 protected:
  void SetUp() override {
    mFolder = TestEnvironment::NewScratchFolder(QStringLiteral("pump"));
    for (int i = 0; i < 3; ++i) {
      mFiles << mFolder + QStringLiteral("/f%1.txt").arg(i);
      WriteFile(mFiles.last(), "x");
    }
    // One test counts log lines, so those of earlier tests must be gone.
    GlobalMethods::ClearDebugLog();
  }
  ServiceFixture mService;
  QString mFolder;
  QStringList mFiles;
};

// A worker whose action raises.
class RaisingWorker : public AsyncFileMetadataWorker {
 protected:
  SnapshotPtr RunAction() override { throw RuntimeException(QStringLiteral("M")); }
};

}  // namespace

// Runs workers without the pump, starting and joining the threads directly. A worker cancelled
// beforehand must still mark its entry and finish, or WorkersEnded would wait for it in vain, but
// it leaves no result. An exception from the action must not leave the thread: it becomes a result
// whose error ends in the exception's message, here M.
TEST(MetadataWorker, CancelledBeforeItsRunAndAnActionThatRaises) {
  ServiceFixture service;
  AsyncFileMetadataWorker cancelled;
  cancelled.RequestCancel();
  cancelled.start();
  cancelled.wait();
  EXPECT_TRUE(cancelled.HasEntered() && cancelled.HasFinished());
  EXPECT_FALSE(cancelled.Result);

  RaisingWorker raising;
  raising.start();
  raising.wait();
  ASSERT_TRUE(raising.Result);
  EXPECT_EQ(raising.Result->ErrorValue(), QStringLiteral("The file could not be read. M"));
  EXPECT_FALSE(raising.Result->Exists);
  EXPECT_TRUE(raising.HasFinished());
}

TEST(MetadataTicket, CompletesOnceAndCancelsOnlyOnTheMainThread) {
  ServiceFixture service;
  AsyncFileMetadataTicket ticket;
  int completions = 0;
  ticket.Completed = [&] { ++completions; };
  ticket.ErrorText = QStringLiteral("kept");
  // The first completion carries no snapshot, so the error text already on the ticket stays.
  ticket.Complete(nullptr, false);
  EXPECT_TRUE(ticket.Ready);
  EXPECT_EQ(ticket.ErrorText, QStringLiteral("kept"));
  auto snapshot = std::make_shared<FileMetadataResult>();
  snapshot->Error = QStringLiteral("later");
  // A second completion changes nothing: neither the snapshot nor the cancelled flag is taken, and
  // the callback count stays at 1.
  ticket.Complete(snapshot, true);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(ticket.Snapshot);
  EXPECT_FALSE(ticket.Cancelled);

  AsyncFileMetadataTicket cancelled;
  cancelled.Complete(snapshot, true);
  EXPECT_EQ(cancelled.ErrorText, QStringLiteral("later"));
  EXPECT_TRUE(cancelled.Cancelled);

  AsyncFileMetadataTicket waiting;
  // OnWorker hands back the message of the exception, and the flag checked next shows that the
  // refusal came before any change.
  EXPECT_EQ(OnWorker([&] { waiting.RequestCancel(); }),
            QStringLiteral("Metadata ticket cancellation belongs on the main thread."));
  EXPECT_FALSE(waiting.Cancelled);
  waiting.RequestCancel();
  EXPECT_TRUE(waiting.Cancelled);
  // Cancelling wakes the pump, so the timer exists although nothing was submitted here.
  EXPECT_TRUE(Module().mTimer && Module().mTimer->isActive());
}

TEST_F(Pumping, NothingQueuedMakesNoTimerAndTheMainThreadRuleHolds) {
  RequestStop();
  Shutdown();
  RequestStop();
  Shutdown();
  EXPECT_EQ(Module().mTimer, nullptr);
  EXPECT_FALSE(IsBusy());
  const QString message = QStringLiteral("The metadata cache must be used on the main thread.");
  // Resets the module, clearing the shutdown flag set above; without that, the check below could
  // not show that Shutdown was refused on the worker thread.
  ServiceFixture fresh;
  for (auto fn : {Wake, RequestStop, Shutdown}) EXPECT_EQ(OnWorker(fn), message);
  EXPECT_FALSE(Module().mShutdown);
  EXPECT_EQ(Module().mTimer, nullptr);
}

// Submit queues the ticket and raises the counts before its last call, Wake. After a shutdown Wake
// therefore has to complete the ticket and bring the counts back to zero itself, without making a
// timer.
TEST_F(Pumping, ATicketAfterTheShutdownCompletesAtOnceAsCancelled) {
  Shutdown();
  for (bool action : {false, true}) {
    MetadataSubmitter::Request request;
    request.Path = mFiles[0];
    request.IsAction = action;
    const TicketPtr submitted = MetadataSubmitter::Submit(request);
    EXPECT_TRUE(submitted->Ready && submitted->Cancelled) << "action " << action;
    EXPECT_FALSE(IsBusy());
    EXPECT_EQ(Module().mActionCount, 0);
    EXPECT_EQ(Module().mPendingCount, 0);
    EXPECT_EQ(Module().mTimer, nullptr);
  }
}

TEST_F(Pumping, ThreeTicketsOnTwoWorkers) {
  std::vector<TicketPtr> tickets;
  for (const QString& file : mFiles) tickets.push_back(Submit(file));
  State& state = Module();
  state.mTimer->stop();  // this test drives the pump by hand
  EXPECT_EQ(state.mPendingCount, 3);
  EXPECT_TRUE(IsBusy());
  // One step fills both worker places, so of three pending tickets 3 - 2 = 1 remains.
  Pump(state.mTimer);
  EXPECT_EQ(state.mActive.size(), 2u);
  EXPECT_EQ(state.mPendingCount, 1);
  // With the timer stopped, processing events collects nothing: both workers end but stay in the
  // active list for the next step.
  ASSERT_TRUE(PumpUntil(WorkersEnded));
  // A single step collects the two finished workers and then starts the third ticket in the room
  // they leave.
  Pump(state.mTimer);
  EXPECT_TRUE(tickets[0]->Ready && tickets[1]->Ready);
  EXPECT_EQ(state.mActive.size(), 1u);
  EXPECT_EQ(state.mActive.front()->Ticket, tickets[2]);
  EXPECT_EQ(state.mPendingCount, 0);
  EXPECT_EQ(state.mPendingBytes, 0);
  state.mTimer->start();
  ASSERT_TRUE(PumpUntil(AllCollected));
  ASSERT_TRUE(PumpUntil([&] { return !state.mTimer->isActive(); }));
  for (const TicketPtr& ticket : tickets) {
    EXPECT_TRUE(ticket->Ready);
    EXPECT_FALSE(ticket->Cancelled);
    ASSERT_TRUE(ticket->Snapshot);
    EXPECT_TRUE(ticket->Snapshot->ExistsValue());
    EXPECT_EQ(state.mCache->value(ticket->Key), ticket);
    // The result's fresh reference text makes its canonical key another key.
    EXPECT_EQ(state.mCache->value(RequestKey(ticket->Path, *ticket->Snapshot->BookmarkXML, 0)), ticket);
  }
  // Each of the three tickets is held under its request key and its canonical key, so 3 * 2 = 6
  // entries.
  EXPECT_EQ(state.mLRU.size(), 6);
  EXPECT_FALSE(IsBusy());
}

TEST_F(Pumping, TicketsThatWillNotRunAreDroppedWithoutAWorker) {
  State& state = Module();
  const TicketPtr cancelled = Submit(mFiles[0]);
  // Set directly, so the pump has to notice the flag when it reaches the ticket.
  cancelled->Cancelled = true;
  const TicketPtr stale = Submit(mFiles[1]);
  // RequestStop raises the generation by one, so a ticket one behind looks as if it was submitted
  // before a stop.
  stale->Generation = state.mGeneration - 1;
  const TicketPtr action = Submit(mFiles[2], QString(), 0, false, true);
  // Only the action is affected by this: it must not open a file once the host is quitting.
  mService.Host->QuitPending = true;
  Pump(state.mTimer);
  EXPECT_TRUE(state.mActive.empty());
  for (const TicketPtr& ticket : {cancelled, stale, action}) {
    EXPECT_TRUE(ticket->Ready && ticket->Cancelled);
    EXPECT_FALSE(ticket->Snapshot);
    EXPECT_FALSE(state.mCache->contains(ticket->Key));
  }
  EXPECT_EQ(state.mActionCount, 0);
  EXPECT_EQ(state.mPendingCount, 0);
  EXPECT_TRUE(state.mQueue.empty());
  EXPECT_EQ(state.mQueueHead, 0);
  EXPECT_FALSE(state.mTimer->isActive());
}

// The starter returns without starting a thread, so no finish would ever arrive. The pump has to
// see this within the same step, or the ticket would occupy a worker place for good.
TEST_F(Pumping, AFailedStartFinishesTheTicketAtOnce) {
  SetThreadStarter([](AsyncFileMetadataWorker&) {});  // as QThread::start does when it fails
  const TicketPtr ticket = Submit(mFiles[0]);
  Pump(Module().mTimer);
  EXPECT_TRUE(Module().mActive.empty());
  ASSERT_TRUE(ticket->Ready);
  EXPECT_EQ(ticket->ErrorText, QStringLiteral("The file worker could not start. The system could not create a thread."));
  EXPECT_FALSE(IsBusy());
}

TEST_F(Pumping, FailedFileActionsAreReportedTogetherOnceNoneIsPending) {
  RecordingHost& host = *mService.Host;
  // Sampled from inside ShowReport, because the module must still count as busy while a report is
  // being shown.
  bool busyDuringReport = false;
  host.DuringReport = [&] { busyDuringReport = IsBusy(); };
  const QString gone = mFolder + QStringLiteral("/gone.txt");
  Submit(gone, QString(), 0, false, true);
  Submit(gone + QStringLiteral("2"), QString(), 0, false, true);
  ASSERT_TRUE(PumpUntil([&] { return !host.Reports.isEmpty(); }));
  const QString unavailable = QStringLiteral("The file is unavailable. Reconnect its drive or choose it again.");
  // The first failure is spelled out and the others are counted: 2 failures give the text plus 2 -
  // 1 = 1 more. The log still gets both.
  EXPECT_EQ(host.Reports, QStringList{unavailable + QStringLiteral("\n1 more file actions could not be completed. "
                                                                   "See Debug Log for details.")});
  EXPECT_TRUE(busyDuringReport);
  EXPECT_EQ(GlobalMethods::DebugLog().count(QStringLiteral("File action: ") + unavailable), 2);

  Submit(gone, QString(), 0, false, true);
  // The first report stays in the list, so the second one makes two; a lone failure has no line
  // about others.
  ASSERT_TRUE(PumpUntil([&] { return host.Reports.size() == 2; }));
  EXPECT_EQ(host.Reports.last(), unavailable);
  EXPECT_EQ(Module().mModalDepth, 0);

  const TicketPtr open = Submit(mFiles[0], QString(), 0, false, true);
  ASSERT_TRUE(PumpUntil([&] { return open->Ready; }));
  EXPECT_EQ(host.Opened, QStringList{mFiles[0]});
}

TEST_F(Pumping, DrainCancelsWaitingAndRunningWork) {
  auto gate = std::make_shared<GateBookmarks>();
  FileBookmarkProvider::SetCurrent(gate);
  State& state = Module();
  std::vector<TicketPtr> tickets;
  // The fourth ticket takes file 3 % 3 = 0 again, but its pixel count of 3 gives it another key
  // than the first. Two tickets will run and two will wait.
  for (int i = 0; i < 4; ++i) tickets.push_back(Submit(mFiles[i % 3], GatedXML(), i));
  Pump(state.mTimer);
  gate->Entered.acquire(2);  // both workers are inside their reads
  const qint64 generation = state.mGeneration;
  // Waiting tickets complete at once. Running ones are only marked cancelled and become ready when
  // their workers are collected.
  RequestStop();
  EXPECT_EQ(state.mGeneration, generation + 1);
  EXPECT_TRUE(state.mQueue.empty());
  EXPECT_EQ(state.mQueueHead, 0);
  EXPECT_EQ(state.mPendingCount, 0);
  EXPECT_EQ(state.mPendingBytes, 0);
  for (int i = 2; i < 4; ++i) EXPECT_TRUE(tickets[i]->Ready && tickets[i]->Cancelled);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(tickets[i]->Cancelled && !tickets[i]->Ready);
  EXPECT_TRUE(IsBusy());
  gate->Release.release(2);
  ASSERT_TRUE(PumpUntil(AllCollected));
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(tickets[i]->Ready);
    EXPECT_FALSE(tickets[i]->Icon);
    // A result that arrives after the cancellation must not stay in the cache, where a later
    // request with the same key would find it.
    EXPECT_FALSE(state.mCache->contains(tickets[i]->Key));
  }
  EXPECT_EQ(state.mCacheBytes, 0);
  // Turned round: waits up to 100 ms for the module to become busy again and expects that it does
  // not.
  EXPECT_FALSE(PumpUntil([] { return IsBusy(); }, 100));
  FileBookmarkProvider::SetCurrent(nullptr);
}

// The timer must outlive Shutdown while workers run, since its ticks collect them; the last
// collection removes it. A Wake after that must not bring it back.
TEST_F(Pumping, ShutdownMidWorkKeepsThePumpUntilTheWorkerIsCollected) {
  auto gate = std::make_shared<GateBookmarks>();
  FileBookmarkProvider::SetCurrent(gate);
  State& state = Module();
  const TicketPtr ticket = Submit(mFiles[0], GatedXML(), 32);
  Submit(mFiles[1], GatedXML(), 16);
  Pump(state.mTimer);
  gate->Entered.acquire(2);
  Shutdown();
  EXPECT_TRUE(state.mShutdown);
  EXPECT_TRUE(state.mCache->isEmpty());
  // Asked for meanwhile: answered at once, cancelled, never queued behind the shutdown.
  const TicketPtr late = Submit(mFiles[2]);
  EXPECT_TRUE(late->Ready && late->Cancelled);
  EXPECT_TRUE(state.mQueue.empty());
  EXPECT_TRUE(state.mCache->isEmpty());
  ASSERT_NE(state.mTimer, nullptr);
  EXPECT_TRUE(state.mTimer->isActive());
  gate->Release.release(2);
  ASSERT_TRUE(PumpUntil([&] { return state.mTimer == nullptr; }));
  EXPECT_TRUE(state.mActive.empty());
  EXPECT_TRUE(ticket->Ready && ticket->Cancelled);
  EXPECT_TRUE(state.mCache->isEmpty());
  Wake();
  EXPECT_EQ(state.mTimer, nullptr);
  FileBookmarkProvider::SetCurrent(nullptr);
}
