/*
 * Runs the work behind a tree window: loading, child rows, searches, edits and saves. A request
 * goes to a single worker thread, and a poll timer takes its reply to a finish step chosen by the
 * operation's type. A second timer, the pump, feeds arrived rows into the tree in slices and
 * starts the next queued request once the worker and the child batch are gone. Results reach the
 * window as outcomes through Hand. Generation counters, copied into requests when they are made,
 * let a finish step recognise an answer that came too late and drop it.
 */
#include "tree/SourceViewerWork.h"
#include "tree/edit/SourceFileSnapshots.h"

#include "core/CancelToken.h"
#include "core/GlobalHelpers.h"
#include "core/RuntimeException.h"
#include "core/WorkerJob.h"
#include "files/FileSnapshot.h"
#include "tree/SourceSnapshotCache.h"
#include "tree/base/StepCancelled.h"
#include "tree/StructuredSourceTask.h"
#include "tree/edit/SourceEditing.h"
#include "prefs/CoreBasicUI.h"
#include "tree/ViewerBatchSlice.h"

#include <QMutex>
#include <QScopeGuard>

#include <system_error>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <unistd.h>

using GlobalMethods::Same;

namespace {

// Freeing hundreds of thousands of prepared rows takes longer than a frame; a large list is
// released on a short-lived thread of its own instead of the main thread.
void ReleaseRows(QList<SourceNodeRow>&& rows) {
  // Only a list that is both large and unshared is worth a thread. If another list shares the
  // rows, letting go here merely lowers a reference count and frees nothing, so 4096 rows or more
  // with a second holder still take this short way.
  if (rows.size() < 4096 || !rows.isDetached()) {
    rows = QList<SourceNodeRow>();
    return;
  }
  try {
    std::thread([doomed = std::move(rows)]() mutable { doomed = QList<SourceNodeRow>(); }).detach();
  } catch (const std::system_error&) {
    // The rows had already moved into the closure, so when no thread can be made they are freed on
    // this thread as the closure goes. This line just leaves the caller with an empty list in
    // either case.
    rows = QList<SourceNodeRow>();
  }
}

}  // namespace

// Slice timing and the due time of a details request are both measured on this clock, so a time
// compared with them has to come from here too.
double SourceViewerWork::Now() { return CoreBasicUI::WindowActionClock(); }

// Rethrows the exception being handled in order to sort it by type, so it may be called only from
// inside a catch block; with no exception in flight the bare throw ends the program. The text can
// be empty, for a foreign exception type or an empty message, which is why callers keep a separate
// failed flag instead of testing the message.
QString SourceViewerWork::ExceptionMessage() {
  try {
    throw;
  } catch (const RuntimeException& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
  } catch (...) {
    return QString();
  }
}

SourceViewerWork::SourceViewerWork(ContentWork::SourceKind kind, ViewerTreeRows& rows, SourceViewerHost& host, QObject* parent)
    : QObject(parent),
      mKind(kind),
      mKindName(ContentWork::KindName(kind)),
      mRows(rows),
      mHost(host) {
  tmrContent.setInterval(60);
  tmrViewerWork.setInterval(kPumpInterval);
  // Each timer callback catches everything and logs it, because an exception must not travel
  // through Qt's event loop. A tick that fails is therefore lost, but the timer stays as it was
  // and the next tick tries again.
  connect(&tmrContent, &QTimer::timeout, this, [this] {
    try {
      PollContentWorker();
    } catch (...) {
      CoreBasicUI::DebugLogBRV(mKindName + QStringLiteral(" content poll: ") + ExceptionMessage());
    }
  });
  connect(&tmrViewerWork, &QTimer::timeout, this, [this] {
    try {
      PumpViewerWork();
    } catch (...) {
      CoreBasicUI::DebugLogBRV(mKindName + QStringLiteral(" work pump: ") + ExceptionMessage());
    }
  });
  connect(&tmrDeferredActions, &QTimer::timeout, this, [this] {
    try {
      RunDeferredAction();
    } catch (...) {
      CoreBasicUI::DebugLogBRV(mKindName + QStringLiteral(" deferred action: ") + ExceptionMessage());
    }
  });
  // The delay is divided into equal looks, so the timer fires several times within it and
  // StartDigestAside can check at each look that the window is still idle, not just at the end.
  tmrDigestAside.setInterval(kDigestAsideDelay / kDigestIdleLooks);
  connect(&tmrDigestAside, &QTimer::timeout, this, [this] { StartDigestAside(); });
}

SourceViewerWork::~SourceViewerWork() {
  StopDigestAside();
  // Never wait for the worker: cancel it and let it finish on its own; it holds its request.
  if (mContentThread && mContentThread->Request()->task) mContentThread->Request()->task->Cancel();
  // The trees parsed for this window's document serve no other window: the snapshot cache
  // would otherwise keep the last few closed documents, bytes and trees, for the session.
  SourceSnapshotCache::Release({mTreeSourceBytes, OriginalSourceBytes});
  // The rows are held by reference and can outlive this object, so their callbacks are emptied
  // here; otherwise a later expand, collapse or selection would call into a destroyed object.
  mRows.RowExpanded = nullptr;
  mRows.RowCollapsed = nullptr;
  mRows.SelectionChanged = nullptr;
}

// A path such as "/a/b/list.xml" gives "list.xml". Without a slash lastIndexOf answers -1, so the
// cut starts at 0 and the whole name is kept. A document without a file is named after its kind,
// as in "Untitled.json".
QString SourceViewerWork::DocumentTitle() const {
  if (SourceFile.isEmpty()) return QStringLiteral("Untitled.") + mKindName.toLower();
  return SourceFile.mid(SourceFile.lastIndexOf(QLatin1Char('/')) + 1);
}

// Forgets the branch being filled, finished or not. The parent is looked up again because rows may
// have shifted or gone since the last slice; if it still exists, its announced child count is
// withdrawn with -1. Callers that need the batch's request afterwards must copy it first, since it
// goes with the batch.
void SourceViewerWork::DropChildBatch() {
  if (!mChildBatch) return;
  const int parentRow = FindViewerRow(mChildBatch->Request.Parent, mChildBatch->Request.ParentRow);
  if (parentRow >= 0) mRows.SetArrivingChildCount(parentRow, -1);
  ReleaseRows(std::move(mChildBatch->Rows));
  mChildBatch.reset();
}

// An active timer is left alone on purpose: starting it again would begin its interval anew, and
// frequent callers could keep pushing the next tick away.
void SourceViewerWork::StartRepeating(QTimer& timer) {
  timer.setSingleShot(false);
  if (!timer.isActive()) timer.start();
}

std::shared_ptr<ContentWorkerRequest> SourceViewerWork::RunningRequest() const {
  return mContentThread ? mContentThread->Request() : nullptr;
}

// Puts the document back to having no source. The digest thread is told to stop first because it
// works for the baseline being dropped, and with HasOriginalSource false CanSaveDocument refuses
// saves and edits until KeepSource has run for a new load.
void SourceViewerWork::ResetSource() {
  StopDigestAside();
  mTreeSourceBytes.clear();
  mSourceBaseline = Files::FileSnapshot();
  HasOriginalSource = false;
  HoldOriginalSource(QByteArray());
}

// Compares the shown source with the one last loaded or saved. While the original is held whole,
// equal buffers answer without reading. While it is held as pieces, the comparison runs once for
// each shown buffer and its answer is kept.
bool SourceViewerWork::IsChanged() const {
  if (!mOriginalPieces) {
    if (mTreeSourceBytes.size() == OriginalSourceBytes.size() && mTreeSourceBytes.constData() == OriginalSourceBytes.constData())
      return false;
    return mTreeSourceBytes != OriginalSourceBytes;
  }
  if (mChangedFor.constData() != mTreeSourceBytes.constData() || mChangedFor.size() != mTreeSourceBytes.size()) {
    mChangedAnswer = !mOriginalPieces->Equals(mTreeSourceBytes);
    // Holding the bytes, and not just their address, keeps the buffer alive, so the address test
    // above cannot mistake a new buffer allocated at the same place for the one already compared.
    mChangedFor = mTreeSourceBytes;
  }
  return mChangedAnswer;
}

// The original is held in one form at a time, either whole in OriginalSourceBytes or as
// mOriginalPieces. Setting it whole must also drop the pieces and the remembered comparison, or
// IsChanged would go on answering for the earlier original.
void SourceViewerWork::HoldOriginalSource(const QByteArray& bytes) {
  OriginalSourceBytes = bytes;
  mOriginalPieces.reset();
  mChangedFor.clear();
}

namespace {
// 16 << 20 is 16,777,216 bytes. A shown source of at least this size may have its original kept as
// pieces over the edited bytes; below it both versions are simply held whole.
qint64 gPiecesFrom = qint64(16) << 20;
}  // namespace

// Answers the threshold it replaces, so a caller can put the earlier one back. It is a plain
// global without a lock.
qint64 SourceViewerWork::SetPiecesFrom(qint64 bytes) { return std::exchange(gPiecesFrom, bytes); }

// Takes an edit's new bytes as the shown source. For a large document with a known changed span,
// the original is restated in terms of the new bytes, so that two nearly equal buffers need not
// both be kept. For a span of start 10, end 14 and length 6, everything from byte 14 on reappears
// two bytes later, and only the replaced part differs.
void SourceViewerWork::KeepEditedSource(const QByteArray& bytes, const QByteArray& edited,
                                        const std::optional<ContentWork::ChangedSpan>& changed) {
  // The span's offsets count in the bytes that were edited, so they can be used only when those
  // are still the shown buffer. Identity of the buffer is tested, not equality, which costs
  // nothing on a large document.
  const bool onShown = edited.constData() == mTreeSourceBytes.constData() && edited.size() == mTreeSourceBytes.size();
  std::optional<SourcePieces> original;
  if (changed && onShown && mTreeSourceBytes.size() >= gPiecesFrom) {
    if (mOriginalPieces) {
      original = mOriginalPieces->Rebased(bytes, changed->start, changed->end, changed->length);
    } else if (OriginalSourceBytes.constData() == mTreeSourceBytes.constData() &&
               OriginalSourceBytes.size() == mTreeSourceBytes.size()) {
      // The first edit since a load or save starts from the whole original, which at that point is
      // the very buffer shown. Later edits go through the branch above and rebase the pieces
      // already held.
      original = SourcePieces(OriginalSourceBytes).Rebased(bytes, changed->start, changed->end, changed->length);
    }
  }
  if (original) {
    // From here until the original is held whole again, OriginalSourceBytes is empty, so code that
    // wants the original must look at mOriginalPieces as well.
    OriginalSourceBytes.clear();
    mOriginalPieces = std::move(original);
    mChangedFor.clear();
  } else if (mOriginalPieces) {
    // Not known how the new bytes differ: the file's bytes are held whole again.
    HoldOriginalSource(mOriginalPieces->Whole());
  }
  // Assigned last: the tests above compare against the source shown before the edit, and rebasing
  // reads from it.
  mTreeSourceBytes = bytes;
}

// Makes a loaded source the original that later changes are measured against. It does not set
// mTreeSourceBytes, so IsChanged means something only once the shown bytes are set too. The old
// digest work is stopped before its baseline is replaced, and the idle timer starts only if the
// new baseline still lacks its digest.
void SourceViewerWork::KeepSource(const ContentWork::LoadResult& result) {
  HoldOriginalSource(result.bytes.value_or(QByteArray()));
  OriginalSourceEncoding = result.encoding.value_or(QString());
  StopDigestAside();
  mSourceBaseline = result.file.value_or(Files::FileSnapshot());
  HasOriginalSource = true;
  if (mSourceBaseline.HexPending()) {
    mDigestIdleTicks = 0;
    tmrDigestAside.start();
  }
}

const Files::FileSnapshot& SourceViewerWork::SourceBaseline() const { return mSourceBaseline; }

void SourceViewerWork::StartDigestAside() {
  // A stop token means a digest thread was already started for this baseline; the timer then has
  // nothing left to do.
  if (!mSourceBaseline.HexPending() || mDigestAsideStop) {
    tmrDigestAside.stop();
    return;
  }
  // Idle through the whole delay: no step of the window's own running or feeding the tree at
  // any look, so the open's last rows and what the user does next go first.
  if (WorkerRunning() || HasViewerWork()) {
    // The looks must be idle in a row. One busy look sends the count back to zero, so the full
    // delay has to pass again.
    mDigestIdleTicks = 0;
    return;
  }
  if (++mDigestIdleTicks < kDigestIdleLooks) return;
  tmrDigestAside.stop();
  CancelTokenRef stop = CancelToken::New();
  // The thread gets copies of the baseline, the token and the path, and does not capture this
  // object, so the window can close while the digest is still being worked out.
  const Files::FileSnapshot baseline = mSourceBaseline;
  try {
    WorkerThread::Start([baseline, stop, file = SourceFile] {
#ifdef __linux__
      // Behind every other thread of the machine: what it does is only ever ahead of need.
      ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), 19);
#endif
      // Beside it, the snapshot of the file the first edit would take (on threads at this
      // priority too), which reads the file and then takes this digest over; the file's state
      // is looked at again when it is used.
      SourceFileSnapshots::KeepAhead(file, stop);
      baseline.WorkOutHexAside([stop] { return stop->IsCancelled(); });
    });
    // Kept only once the thread has started. If the start throws, no token is left behind; the
    // timer is already stopped too, so there is no further attempt until KeepSource starts it
    // again.
    mDigestAsideStop = std::move(stop);
  } catch (...) {
    // no thread: whatever needs the digest works it out itself
  }
}

// Signals the thread and returns without waiting for it. Clearing the token is what lets
// StartDigestAside begin work for another baseline.
void SourceViewerWork::StopDigestAside() {
  tmrDigestAside.stop();
  CancelToken::Cancel(mDigestAsideStop);
  mDigestAsideStop.reset();
}

// Queues a search of the shown source. There is one pending slot, so a newer query replaces one
// that has not started yet. The scroll row is remembered for ApplyViewerSearch, which uses it when
// it selects a match again after the list has been rebuilt.
void SourceViewerWork::QueueSearch(int scroll) {
  mSearchScrollRow = scroll;
  auto request = std::make_shared<ContentWorkerRequest>();
  request->operation = ContentWork::Search{mTreeSourceBytes, mSearchQuery};
  request->treeGeneration = mTreeGeneration;
  mPendingSearch = request;
  Hand(SourceViewerOutcome::SearchStatus{QStringLiteral("Searching…")});
  StartRepeating(tmrViewerWork);
  UpdateContentActions();
}

void SourceViewerWork::StartTreeEdit(ContentWork::TreeEdit edit) { StartPromptedTreeEdit(std::move(edit), nullptr); }

// Starts an edit and, when a prompt is given, keeps what is needed to ask again if the engine
// refuses it. The source bytes and file are set after FillTreeEdit, so they are the window's
// current ones whatever the caller or the kind put there.
void SourceViewerWork::StartPromptedTreeEdit(ContentWork::TreeEdit edit, TreeEditPrompt prompt) {
  if (!CanSaveDocument()) return;
  FillTreeEdit(edit);
  edit.treeBytes = mTreeSourceBytes;
  edit.source = SourceFile;
  auto request = std::make_shared<ContentWorkerRequest>();
  mPromptedEdit.reset();
  // The edit is copied here before it is moved into the request below. The request's address
  // serves only to recognise its answer and is not followed.
  if (prompt) mPromptedEdit = PromptedEdit{request.get(), edit, std::move(prompt)};
  request->operation = std::move(edit);
  request->generation = mContentGeneration;
  mTreeEditBusy = true;
  StartContentWorker(std::move(request));
}

// Decides whether the kind may apply an edit's result. The busy flag is cleared before any return,
// since a stale, cancelled or refused edit is over as well. The kept prompt is taken only if it
// belongs to this very request.
bool SourceViewerWork::TreeEditApplies(const ContentWorkerRequest& request, const ContentWork::TreeEditResult& result) {
  mTreeEditBusy = false;
  std::optional<PromptedEdit> prompted;
  if (mPromptedEdit && mPromptedEdit->Request == &request) prompted = std::exchange(mPromptedEdit, std::nullopt);
  if (request.generation != mContentGeneration || mCloseWhenContentStopped) return false;
  if (result.cancelled) return false;
  if (!result.error.isEmpty()) {
    if (prompted && !mHost.IsQuitPending() && !mWindowActionsClosed) {
      // The prompt opens again once this poll has ended, as a refused record form does.
      mRefusedEdit = std::move(prompted);
      mRefusal = result.error;
      QueueWindowAction(1, QStringLiteral("RetryTreeEdit"));
      return false;
    }
    ShowSourceError(QStringLiteral("The tree could not be changed."), result.error);
    return false;
  }
  return true;
}

// Shows the refusal and opens the prompt again with the values the user had entered. The kept edit
// is taken out first, so a second call finds nothing to do.
void SourceViewerWork::RetryTreeEdit() {
  std::optional<PromptedEdit> refused = std::exchange(mRefusedEdit, std::nullopt);
  if (!refused) return;
  ShowSourceError(QStringLiteral("The tree could not be changed."), mRefusal);
  // Checked after the message box, because the document's state can change while it is up.
  // StartPromptedTreeEdit checks again after the prompt for the same reason and fills in the
  // source as it then stands.
  if (!CanSaveDocument() || mHost.IsQuitPending() || mCloseWhenContentStopped) return;
  ContentWork::TreeEdit edit = refused->Edit;
  if (!refused->Prompt(edit)) return;
  StartPromptedTreeEdit(std::move(edit), std::move(refused->Prompt));
}

// Answers whether a finished load should be shown, and if so keeps its source. The loading flag is
// cleared even for an outdated or cancelled load; left set, it would make QueueChildRows ignore
// every expanded row.
bool SourceViewerWork::KeepOpenedSource(const ContentWorkerRequest& request, const ContentWork::Load& load,
                                        const ContentWork::LoadResult& result) {
  mSourceLoading = false;
  if (request.generation != mContentGeneration || mCloseWhenContentStopped || TaskCancelled(request)) return false;
  if (!result.error.isEmpty()) {
    // The reader's account where the engine gives one; the log keeps the parser's own.
    const QString text = Lines(QStringLiteral("The ") + mKindName + QStringLiteral(" source could not be opened."),
                               result.errorShown.value_or(result.error));
    Hand(SourceViewerOutcome::Content{text});
    CoreBasicUI::DebugLogBRV(mKindName + QStringLiteral(" source open: ") + result.error);
    if (load.showErrors) {
      InDialog([&] {
        Hand(SourceViewerOutcome::Message{text});
        return true;
      });
    }
    return false;
  }
  KeepSource(result);
  if (!SourceFile.isEmpty()) Hand(SourceViewerOutcome::Opened{SourceFile});
  return true;
}

void SourceViewerWork::StartLoad(bool showErrors, const QByteArray& initialBytes) {
  ContentWork::Load load;
  load.source = SourceFile;
  load.showErrors = showErrors;
  // An empty array leaves initialBytes absent, and absent means the file is read. A present but
  // empty value would instead be taken as the source of a new document.
  if (!initialBytes.isEmpty()) load.initialBytes = initialBytes;
  auto request = std::make_shared<ContentWorkerRequest>();
  request->operation = std::move(load);
  request->generation = mContentGeneration;
  StartContentWorker(request);
}

// ---- Worker -------------------------------------------------------------------------------

void SourceViewerWork::StartContentWorker(std::shared_ptr<ContentWorkerRequest> request) {
  // Every start gets a fresh engine object, since the started and cancelled flags belong to one
  // run. A request sent a second time, as an export is after its check, must not inherit the flags
  // of its first run.
  request->task = MakeTask();
  auto thread = std::make_unique<ViewerContentThread>(request);
  ViewerContentThread* started = thread.get();
  mContentThread = std::move(thread);
  QString message;
  bool failed = false;
  try {
    StartRepeating(tmrContent);
    started->Start();
  } catch (...) {
    failed = true;
    message = ExceptionMessage();
  }
  if (failed) {
    // Start can throw although the worker has already begun. Such a thread is cancelled but kept,
    // so that the poll collects it in the normal way; one that never began is dropped and reported
    // below.
    if (request->task->HasStarted() || started->IsRunning()) {
      request->task->Cancel();
      CoreBasicUI::DebugLogBRV(QStringLiteral("Source viewer worker startup: ") + message);
    } else {
      mContentThread.reset();
    }
  }
  if (mContentThread) {
    StartRepeating(tmrContent);
  } else {
    tmrContent.stop();
    const QString failure = QStringLiteral("The operation could not start. ") + message;
    // A failed start still goes through the operation's finish step, because that is where busy
    // flags such as mSavingDocument and mTreeEditBusy are cleared. The test matches the
    // ExportPrepare alternative alone: Export derives from it but is a separate alternative and
    // reaches FinishContentExport through Dispatch.
    if (const auto* output = std::get_if<ContentWork::ExportPrepare>(&request->operation)) {
      ContentWork::ExportResult result;
      result.error = failure;
      FinishContentExport(*output, result);
    } else if (std::holds_alternative<ContentWork::Display>(request->operation)) {
      DisplayNotStarted(message);
    } else {
      Dispatch(*request, std::nullopt, failure);
    }
  }
  UpdateContentActions();
}

namespace {

// Whether the two hold the same version; the same buffer answers without reading it.
bool SameVersion(const QByteArray& a, const QByteArray& b) {
  return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

}  // namespace

// Hands a reply to the finish step of its operation. A missing reply, or one of another type than
// the operation answers with, becomes an empty result carrying the failure text, so each finish
// step has one error path. Finish steps may start the next worker, so the caller must have let go
// of the old one.
void SourceViewerWork::Dispatch(const ContentWorkerRequest& request, std::optional<ContentWork::Reply> reply,
                                const QString& failure) {
  // A version the window no longer holds after the step (an edit or a save replaced it, a new
  // load dropped it) leaves the snapshot cache: no window shows it now.
  const QByteArray shownTree = mTreeSourceBytes;
  const QByteArray shownOriginal = OriginalSourceBytes;
  // The guard runs when the function is left, also by an exception. Take a small document A edited
  // to B and then to C: the first edit releases nothing, as A is still the original; the second
  // releases B, which is neither shown nor the original.
  const auto releaseReplaced = qScopeGuard([&] {
    QList<QByteArray> replaced;
    for (const QByteArray& version : {shownTree, shownOriginal}) {
      if (version.isEmpty() || SameVersion(version, mTreeSourceBytes) || SameVersion(version, OriginalSourceBytes)) continue;
      if (!replaced.isEmpty() && SameVersion(version, replaced.first())) continue;
      replaced << version;
    }
    if (!replaced.isEmpty()) SourceSnapshotCache::Release(replaced);
  });
  std::visit(
      [&](const auto& operation) {
        using Operation = std::decay_t<decltype(operation)>;
        using Result = typename Operation::Result;
        Result result;
        if (Result* answer = reply ? std::get_if<Result>(&*reply) : nullptr) {
          result = std::move(*answer);
        } else {
          result.error = failure;
        }
        if constexpr (std::is_same_v<Operation, ContentWork::Load>) {
          FinishSourceOpen(request, operation, result);
        } else if constexpr (std::is_same_v<Operation, ContentWork::Children>) {
          FinishChildPreparation(request, result);
        } else if constexpr (std::is_same_v<Operation, ContentWork::Details>) {
          FinishViewerDetails(request, operation, result);
        } else if constexpr (std::is_same_v<Operation, ContentWork::Search>) {
          FinishViewerSearch(request, operation, result);
        } else if constexpr (std::is_same_v<Operation, ContentWork::TreeEdit>) {
          // The shared part decides whether the edit is the window's and succeeded; the kind
          // only applies one that is.
          if (TreeEditApplies(request, result)) FinishTreeEdit(request, operation, result);
        } else if constexpr (std::is_same_v<Operation, ContentWork::ExportPrepare>) {
          FinishExportPreparation(request, operation, result);
        } else if constexpr (std::is_same_v<Operation, ContentWork::Export>) {
          FinishContentExport(operation, result);
        } else if constexpr (std::is_same_v<Operation, ContentWork::Display>) {
          FinishDisplay(request, operation, result);
        } else {
          // The condition depends on the type, so it is evaluated only for an operation that
          // reaches this branch. An operation added to the variant without a finish step then
          // stops the build instead of being ignored.
          static_assert(sizeof(Operation) == 0, "an operation without a finish step");
        }
      },
      request.operation);
}

// Collects the worker's result on the window's thread. It does nothing while a dialog is open,
// because a dialog's own event loop keeps timers running and a result must not be applied
// underneath it.
void SourceViewerWork::PollContentWorker() {
  if (mContentDialogOpen) return;
  if (!mContentThread) {
    tmrContent.stop();
    if (mCloseWhenContentStopped) {
      CancelViewerWork(false);
      mCloseWhenContentStopped = false;
      Hand(SourceViewerOutcome::Close{});
    }
    return;
  }
  const std::shared_ptr<ContentWorkerRequest> request = mContentThread->Request();
  // A thread whose body has not begun also counts as not running, so without this test a worker
  // about to start would be taken for one that ended without a result.
  if (!request->task || !request->task->HasStarted()) return;
  if (mContentThread->IsRunning()) return;
  std::optional<ContentWork::Reply> reply = mContentThread->Take();
  // Released before Dispatch, since the finish step may put the next worker in its place.
  // Resetting afterwards would throw that one away.
  mContentThread.reset();
  Dispatch(*request, std::move(reply), QStringLiteral("The operation ended before a result was available."));

  if (mCloseWhenContentStopped) {
    CancelViewerWork(false);
    tmrContent.stop();
    mCloseWhenContentStopped = false;
    Hand(SourceViewerOutcome::Close{});
  } else if (mContentThread) {
    StartRepeating(tmrContent);
    UpdateContentActions();
  } else if (!StartFollowUpWork()) {
    tmrContent.stop();
    UpdateContentActions();
  }
  if (HasViewerWork()) StartRepeating(tmrViewerWork);
}

// One tick of the window's own work: a rollback or a slice of child rows, then the kind's batches,
// then a slice of search rows, and at most one new request. Adding rows can bring events that lead
// back here, which the mApplyingTreeRows test stops.
void SourceViewerWork::PumpViewerWork() {
  if (mContentDialogOpen || mApplyingTreeRows) return;
  if (mCloseWhenContentStopped) {
    CancelViewerWork(false);
    // While closing, the worker has to end before the window does. PollContentWorker sees that end
    // and closes the window; this path closes it only when no worker is left.
    if (mContentThread) return;
    mCloseWhenContentStopped = false;
    tmrViewerWork.stop();
    Hand(SourceViewerOutcome::Close{});
    return;
  }
  if (!mRollbackChildren.isEmpty()) {
    const ChildRequest request = mRollbackChildren.takeFirst();
    RollbackChildRequest(&request);
  } else {
    ApplyChildRows();
  }
  PumpKindBatches();
  ApplyViewerSearch();

  // A new request waits for the current branch to be filled completely, not just for the worker.
  // The order below is the priority: the kind's urgent job, details that are due, the search,
  // queued branches, the reveal, then idle work.
  if (!mContentThread && !mChildBatch) {
    if (StartPriorityJob()) {
      // started
    } else if (mPendingDetails && Now() >= mDetailsDue) {
      // Moved out of its slot before the start, because a start that fails runs the finish step at
      // once, and that step must not find the same request still pending.
      auto request = std::move(mPendingDetails);
      mPendingDetails.reset();
      StartContentWorker(request);
    } else if (mPendingSearch) {
      auto request = std::move(mPendingSearch);
      mPendingSearch.reset();
      StartContentWorker(request);
    } else if (!mPendingChildren.isEmpty()) {
      ChildRequest queued = mPendingChildren.takeFirst();
      const int row = FindViewerRow(queued.Parent, queued.ParentRow);
      // A branch collapsed while it waited, or queued for an earlier tree, is dropped here without
      // costing a worker run.
      if (queued.TreeGeneration == mTreeGeneration && row >= 0 && mRows.IsExpanded(row)) {
        auto request = std::make_shared<ContentWorkerRequest>();
        request->operation = queued.Request;
        request->treeGeneration = queued.TreeGeneration;
        // Has to be set before the start: if the thread cannot be made, FinishChildPreparation is
        // called straight away and returns without rolling the branch back when no request is
        // active.
        mActiveChildRequest = queued;
        StartContentWorker(request);
      }
    } else if (!mTreeRevealPaths.isEmpty()) {
      AdvanceTreeReveal();
    } else {
      PumpIdleJob();
    }
  }
  UpdateContentActions();
  // Past its first slices a long branch goes on right after the events that came meanwhile
  // (painting, input) instead of waiting out the interval; a short one keeps its pace.
  const bool longBranch = mChildBatch && mChildSlices >= kFixedSlices && mChildBatch->Size() - mChildBatch->Next > mChildSliceRows;
  const int interval = longBranch ? 0 : kPumpInterval;
  // Changing the interval of a running QTimer restarts it, so it is set only when it differs.
  if (tmrViewerWork.interval() != interval) tmrViewerWork.setInterval(interval);
  if (!HasViewerWork()) {
    tmrViewerWork.stop();
    ViewerWorkDone();
  }
}

// Drops pending viewing work and makes running answers outdated by raising both generations. With
// keepChildRequests, branches still waiting for rows are queued to be collapsed again by the pump;
// without it, as when closing, they are forgotten. Only a running child, details or search request
// is cancelled, so a load, edit or save goes on.
void SourceViewerWork::CancelViewerWork(bool keepChildRequests) {
  CancelKindWork();
  mTreeRevealPaths.clear();
  mSearchSelectPath.clear();
  SelectFirstHit = false;
  ++mTreeGeneration;
  ++mDetailsGeneration;
  mPendingDetails.reset();
  mPendingSearch.reset();
  mSearchBatch.reset();
  if (keepChildRequests) {
    // Collected before DropChildBatch and the resets below, which destroy the requests being
    // copied here.
    if (mChildBatch) mRollbackChildren.append(mChildBatch->Request);
    if (mActiveChildRequest) mRollbackChildren.append(*mActiveChildRequest);
    mRollbackChildren.append(mPendingChildren);
  } else {
    mRollbackChildren.clear();
  }
  DropChildBatch();
  mActiveChildRequest.reset();
  mPendingChildren.clear();
  CancelRunningIf<ContentWork::Children, ContentWork::Details, ContentWork::Search>();
}

bool SourceViewerWork::HasViewerWork() const {
  return !mTreeRevealPaths.isEmpty() || !mRollbackChildren.isEmpty() || mContentThread || mPendingDetails ||
         !mPendingChildren.isEmpty() || mChildBatch || mPendingSearch || mSearchBatch || HasKindWork();
}

void SourceViewerWork::RequestStop() {
  CancelViewerWork(true);
  // Loads, edits and save checks compare this number and discard their result when it has moved
  // on. FinishContentExport does not compare it, so a file already written is still recorded as
  // saved after a stop.
  ++mContentGeneration;
  if (!mSearchQuery.isEmpty()) Hand(SourceViewerOutcome::SearchStatus{QStringLiteral("Search stopped")});
  if (mContentThread) {
    const auto& request = mContentThread->Request();
    if (request->task) request->task->Cancel();
    StoppedRequest(request->operation);
  }
  UpdateContentActions();
}

// ---- Child rows ---------------------------------------------------------------------------

void SourceViewerWork::QueueChildRows(int row) {
  // Queues the reading of a row's children. While a search is active the table holds matches
  // instead of the tree, so nothing is queued. The tests below look for the same parent in the
  // three places a request can be: with the worker, being filled in, or waiting.
  if (mSourceLoading || mCloseWhenContentStopped || mRollingBackTree || !mSearchQuery.isEmpty()) return;
  const ViewerRowKey key = mRows.KeyAt(row);
  if (!key || ChildrenShown(row, key)) return;
  if (mActiveChildRequest && mActiveChildRequest->Parent == key) return;
  if (mChildBatch && mChildBatch->Request.Parent == key) return;
  for (const ChildRequest& queued : mPendingChildren) {
    if (queued.Parent == key) return;
  }
  ChildRequest request;
  request.TreeGeneration = mTreeGeneration;
  request.Request.bytes = mTreeSourceBytes;
  request.Request.path = mRows.PathAt(row);
  request.Request.parts = mRows.PartsAt(row);
  request.Request.rowViews = true;  // a kind without views gets its list of rows
  // The key identifies the parent, while the row number is where it stood when queued. Rows added
  // or removed above it make the number outdated, so later steps pass both to FindViewerRow.
  request.Parent = key;
  request.ParentRow = row;
  mPendingChildren.append(request);
  StartRepeating(tmrViewerWork);
  UpdateContentActions();
}

// Collapses a branch whose children did not arrive and marks them as not loaded, so that opening
// it again asks anew. If the user has already collapsed it, only the mark is set. Collapsing can
// move the selection, which is compared by key because row numbers change.
void SourceViewerWork::RollbackChildRequest(const ChildRequest* request) {
  if (!request || mRollingBackTree) return;
  const int row = FindViewerRow(request->Parent, request->ParentRow);
  if (row < 0 || !mRows.IsExpanded(row)) {
    if (row >= 0) ChildrenLoaded(request->Parent, false);
    return;
  }
  const ViewerRowKey selectedBefore = mRows.KeyAt(mRows.SelectedRow());
  RollBackTree([&] {
    mRows.SetExpanded(row, false);
    ChildrenLoaded(request->Parent, false);
  });
  if (!mCloseWhenContentStopped && mRows.KeyAt(mRows.SelectedRow()) != selectedBefore) SelectionMoved(true);
}

void SourceViewerWork::FinishChildPreparation(const ContentWorkerRequest& request, const ContentWork::ChildrenResult& result) {
  if (!mActiveChildRequest) return;
  // Copied before the reset, which would destroy it. The active request must be cleared on every
  // outcome, or QueueChildRows would refuse this parent from then on.
  const ChildRequest active = *mActiveChildRequest;
  mActiveChildRequest.reset();
  const int row = FindViewerRow(active.Parent, active.ParentRow);
  if (TaskCancelled(request) || active.TreeGeneration != mTreeGeneration || row < 0 || mCloseWhenContentStopped ||
      !mRows.IsExpanded(row)) {
    RollbackChildRequest(&active);
  } else if (!result.error.isEmpty()) {
    RollbackChildRequest(&active);
    CoreBasicUI::DebugLogBRV(mKindName + QStringLiteral(" branch preparation: ") + result.error);
    ShowBranchFailure(Lines(QStringLiteral("The branch could not be opened."), result.error));
  } else if (std::shared_ptr<const ChildViews> views = ChildViewsOf(result)) {
    mChildBatch = ChildBatch{active, {}, std::move(views), 0};
  } else if (result.rows) {
    mChildBatch = ChildBatch{active, *result.rows, nullptr, 0};
  }
  // A reader told of the row as its first slice comes hears how many rows it holds.
  if (mChildBatch) mRows.SetArrivingChildCount(row, mChildBatch->Size());
  mChildSliceRows = kBatchRows;
  mChildSlices = 0;
  StartRepeating(tmrViewerWork);
}

// Adds one slice of the arrived rows below their parent. The tree generation and the parent's
// state are checked at each slice, since the user can collapse it or the tree can change between
// ticks. An empty branch adds nothing and is marked loaded on its first slice.
void SourceViewerWork::ApplyChildRows() {
  if (!mChildBatch) return;
  const int parentRow = FindViewerRow(mChildBatch->Request.Parent, mChildBatch->Request.ParentRow);
  if (mChildBatch->Request.TreeGeneration != mTreeGeneration || parentRow < 0 || !mRows.IsExpanded(parentRow)) {
    const ChildRequest request = mChildBatch->Request;
    DropChildBatch();
    RollbackChildRequest(&request);
    return;
  }
  mChildBatch->Request.ParentRow = parentRow;
  int i = mChildBatch->Next;
  const int depth = mRows.DepthAt(parentRow) + 1;
  const ViewerRowKey selectedBefore = mRows.KeyAt(mRows.SelectedRow());
  const int count = std::min(mChildSliceRows, mChildBatch->Size() - i);
  const double start = Now();
  mApplyingTreeRows = true;
  bool failed = false;
  QString message;
  try {
    // Rows of this batch already added sit directly below the parent. With the parent at row 10
    // and 200 rows in place, the next slice starts at row 10 + 200 + 1 = 211.
    if (count > 0) AddPreparedViewerRows(*mChildBatch, i, count, parentRow + i + 1, depth);
    i += count;
  } catch (...) {
    failed = true;
    message = ExceptionMessage();
  }
  // Once a few slices have run at the fixed size, the next size follows the measured pace. If 200
  // rows took 2000 units, a row costs 10, and a budget of 6000 would allow 600 rows; the clamp
  // holds that to 400, twice the last slice, so one lucky measurement cannot cause a long stall.
  // The lower limit of 1 keeps the branch moving.
  const double spent = Now() - start;
  // A slice the clock did not see take any time tells nothing about the next one.
  if (!failed && count > 0 && ++mChildSlices >= kFixedSlices && spent > 0)
    mChildSliceRows = static_cast<int>(std::clamp(kChildSliceMicroseconds / (spent / count), 1.0, 2.0 * count));
  mApplyingTreeRows = false;
  if (mRows.KeyAt(mRows.SelectedRow()) != selectedBefore) SelectionMoved(false);
  if (failed) {
    // An exception without a message rolls back like any other failure.
    const ChildRequest request = mChildBatch->Request;
    DropChildBatch();
    RollbackChildRequest(&request);
    CoreBasicUI::DebugLogBRV(mKindName + QStringLiteral(" branch display: ") + message);
    ShowBranchFailure(Lines(QStringLiteral("The branch could not be displayed."), message));
    return;
  }
  if (i < mChildBatch->Size()) {
    mChildBatch->Next = i;
  } else {
    ChildrenLoaded(mChildBatch->Request.Parent, true);
    DropChildBatch();
  }
}

void SourceViewerWork::AddPreparedViewerRows(const ChildBatch& batch, int first, int count, int index, int depth) {
  for (int k = 0; k < count; ++k) AddPreparedViewerRow(batch.RowAt(first + k), index + k, depth, false);
}

// ---- Search -------------------------------------------------------------------------------

void SourceViewerWork::FinishViewerSearch(const ContentWorkerRequest& request, const ContentWork::Search& search,
                                          const ContentWork::SearchResult& result) {
  // The query is compared besides the generation, so matches for text the user has since replaced
  // are not shown. An outdated answer is dropped without touching the status line, which by then
  // may describe the newer search.
  if (TaskCancelled(request) || request.treeGeneration != mTreeGeneration || search.query != mSearchQuery ||
      mCloseWhenContentStopped)
    return;
  if (!result.error.isEmpty()) {
    Hand(SourceViewerOutcome::SearchStatus{QStringLiteral("Search unavailable")});
    CoreBasicUI::DebugLogBRV(QStringLiteral("Document search: ") + result.error);
    ShowSearchFailure(Lines(QStringLiteral("The source could not be searched."), result.error));
    return;
  }
  if (result.rows) {
    mSearchBatch = SearchBatch{*result.rows, result.limited.value_or(false), mTreeGeneration, 0, result.rowTree, result.rowNodes};
    StartRepeating(tmrViewerWork);
  }
}

void SourceViewerWork::ApplyViewerSearch() {
  if (!mSearchBatch) return;
  // The tree was changed or cancelled after these matches were found, so the rest must not be
  // added to rows that now show something else.
  if (mSearchBatch->Generation != mTreeGeneration) {
    mSearchBatch.reset();
    return;
  }
  int next = mSearchBatch->Next;
  mApplyingTreeRows = true;
  bool failed = false;
  QString message;
  try {
    ViewerBatchSlice::AddTimed(next, mSearchBatch->Rows.size(), kBatchRows, kBatchMicroseconds, Now,
                               [this](int row) { AddSearchRow(*mSearchBatch, row); });
  } catch (...) {
    failed = true;
    message = ExceptionMessage();
  }
  mApplyingTreeRows = false;
  // Counts the matches already in the table, which makes it the running number shown while slices
  // remain and the total once they are all in.
  mSearchMatches = next;
  if (failed) {
    // Also a failure without a message ends the display: retrying the same row every tick
    // would never finish.
    mSearchBatch.reset();
    Hand(SourceViewerOutcome::SearchStatus{QStringLiteral("Search display interrupted")});
    CoreBasicUI::DebugLogBRV(QStringLiteral("Document search display: ") + message);
    ShowSearchFailure(Lines(QStringLiteral("Search results could not be displayed."), message));
    return;
  }
  if (next < mSearchBatch->Rows.size()) {
    mSearchBatch->Next = next;
    Hand(SourceViewerOutcome::SearchStatus{QStringLiteral("Searching… ") + QString::number(mSearchMatches) +
                                           QStringLiteral(" matches")});
    return;
  }
  if (mSearchBatch->Limited) {
    Hand(SourceViewerOutcome::SearchStatus{QStringLiteral("First 500 matches")});
  } else {
    Hand(SourceViewerOutcome::SearchStatus{
        QString::number(mSearchMatches) +
        GlobalMethods::PluralizeBRV(mSearchMatches, QStringLiteral(" match"), QStringLiteral(" matches"))});
  }
  mSearchBatch.reset();
  if (!mSearchSelectPath.isEmpty()) {
    // The list stays where it was before the search unless the selected match lies above it.
    const int row = FindTreePath(mSearchSelectPath, 0);
    if (row >= 0) {
      mRows.SelectRow(row);
      // With an old scroll row of 120, a match at row 300 leaves the list at 120, while a match at
      // row 80 moves it up to 80.
      mRows.SetScrollPosition(std::min(mSearchScrollRow, row));
    }
    mSearchSelectPath.clear();
  } else if (SelectFirstHit && mRows.SelectedRow() < 0 && mRows.RowCount() > 0) {
    mRows.SelectRow(0);
  }
  SelectFirstHit = false;
}

void SourceViewerWork::RevealTreePaths(const QStringList& paths) {
  mTreeRevealPaths << paths;
  if (!mTreeRevealPaths.isEmpty()) StartRepeating(tmrViewerWork);
}

// Opens the tree along a list of paths ordered from the outermost node to the target, the last of
// which is selected. Levels already open are passed in one tick; a closed one ends the tick, as
// its rows must arrive first. If a path cannot be found the rest is given up.
void SourceViewerWork::AdvanceTreeReveal() {
  while (!mTreeRevealPaths.isEmpty()) {
    const QString path = mTreeRevealPaths.first();
    const int row = FindTreePath(path, 0);
    if (row < 0) {
      mTreeRevealPaths.clear();
      return;
    }
    if (mTreeRevealPaths.size() == 1) {
      mTreeRevealPaths.clear();
      mRows.SelectRow(row);
      // A target at row 50 scrolls to row 48; at row 1 the result would be -1 and is held at 0.
      mRows.SetScrollPosition(std::max(0, row - 2));  // the target as the third visible row
      return;
    }
    const ViewerRowKey key = mRows.KeyAt(row);
    if (mRows.IsExpanded(row) && key && ChildrenShown(row, key)) {
      mTreeRevealPaths.removeFirst();
      continue;  // already open: go one level deeper in this tick
    }
    // The path can go before its rows exist, because the pump comes back here only when no worker,
    // child batch or queued branch is left. By then the next path's row has arrived, or its branch
    // was rolled back and the lookup ends the reveal.
    mTreeRevealPaths.removeFirst();
    if (!mRows.IsExpanded(row)) mRows.SetExpanded(row, true);  // queues the children
    return;
  }
}

// ---- Toolbar and deferred actions ---------------------------------------------------------

bool SourceViewerWork::KnowsToolbarCommand(const QString& identifier) const {
  return Same(identifier, "export-source") || Same(identifier, "save-document");
}

void SourceViewerWork::RunToolbarCommand(const QString& identifier) {
  BeginSourceOutputStep(Same(identifier, "save-document"), false, Same(identifier, "export-formatted"));
}

// Accepts one press at a time and runs it from the deferred timer, after the toolbar's own event
// has returned. The file and generation are noted with the press so PerformToolbarAction can drop
// it if the document has changed meanwhile.
void SourceViewerWork::QueueToolbarAction(const QString& identifier) {
  if (!mToolbarReady || mToolbarClosed || mCloseWhenContentStopped || mHost.IsQuitPending()) return;
  if (!mToolbarLatch.IsFree()) return;
  if (!KnowsToolbarCommand(identifier)) return;
  mToolbarLatch.Hold(identifier, SourceFile, mContentGeneration);
  QueueWindowAction(1, QStringLiteral("PerformToolbarAction"));
  UpdateContentActions();
}

void SourceViewerWork::PerformToolbarAction() {
  const ToolbarActionLatch::Press press = mToolbarLatch.Take();
  if (press.Identifier.isEmpty() || mToolbarClosed || mCloseWhenContentStopped || mHost.IsQuitPending()) return;
  if (!ToolbarActionLatch::StillCurrent(press, SourceFile, mContentGeneration) || IsBusy()) {
    UpdateContentActions();
    return;
  }
  mToolbarLatch.Dispatch(
      [&] {
        UpdateContentActions();
        RunToolbarCommand(press.Identifier);
      },
      [this] {
        if (!mToolbarClosed) UpdateContentActions();
      });
}

void SourceViewerWork::QueueWindowAction(qint64 delayMilliseconds, const QString& name, const QVariant& payload) {
  if (mWindowActionsClosed) return;
  CoreBasicUI::ScheduleWindowAction(&tmrDeferredActions, mDeferredActions, delayMilliseconds, name, payload);
}

void SourceViewerWork::RunDeferredAction() {
  const std::optional<WindowAction> action = CoreBasicUI::TakeWindowAction(&tmrDeferredActions, mDeferredActions);
  if (!action) return;
  if (Same(action->Name, "PerformToolbarAction")) {
    PerformToolbarAction();
  } else if (Same(action->Name, "CloseAfterDocumentSave")) {
    Hand(SourceViewerOutcome::Close{});
  } else if (Same(action->Name, "QuitAfterDocumentSave")) {
    Hand(SourceViewerOutcome::Quit{});
  } else if (Same(action->Name, "RetryTreeEdit")) {
    RetryTreeEdit();
  } else {
    // Names not known here belong to the document's kind, so a new shared action needs its own
    // branch above or it ends up there.
    RunKindAction(*action);
  }
}

void SourceViewerWork::CloseWindowActions() {
  // Set before the queue is emptied, so that QueueWindowAction refuses anything that would fill it
  // again.
  mWindowActionsClosed = true;
  tmrDeferredActions.stop();
  mDeferredActions.clear();
  mToolbarClosed = true;
  mToolbarReady = false;
  mToolbarLatch.Clear();
}

// ---- Saving -------------------------------------------------------------------------------

bool SourceViewerWork::CanSaveDocument() const {
  // Also the gate for tree edits, which replace the same source a save would be writing.
  return HasOriginalSource && !IsBusy() && !mCloseWhenContentStopped && !mHost.IsQuitPending();
}

// The outcome is captured by value because it may be applied later: when called from inside
// another apply, this returns first and the outcome waits its turn. Callers must not count on its
// effect being there yet.
void SourceViewerWork::Hand(const SourceViewerOutcome::Outcome& outcome) {
  HandKind([this, outcome] { mHost.Apply(outcome); });
}

void SourceViewerWork::HandKind(std::function<void()> apply) {
  mHanded.Add(std::move(apply));
  mHanded.HandOn([](const std::function<void()>& next) { next(); });
}

void SourceViewerWork::ShowSourceError(const QString& title, const QString& detail) {
  InDialog([&] {
    // A message box shows what stands before the blank line as its header.
    Hand(SourceViewerOutcome::Message{title + QStringLiteral("\n\n") + detail});
    return true;
  });
}

QByteArray SourceViewerWork::ExportBytes(bool) const { return mTreeSourceBytes; }

// Starts a save or an export, first asking for a destination unless the document is saved to its
// own file. An untitled document always gets the question. The answer tells only whether a worker
// is running on return, so false can also mean that the question is still open.
bool SourceViewerWork::BeginSourceOutputStep(bool save, bool saveAs, bool formatted) {
  if (!CanSaveDocument() || (!save && !ExportAllowed(formatted))) return false;
  ContentWork::ExportPrepare output;
  // A save writes the document as it stands; only an export asks the kind what it writes.
  if (save) {
    output.bytes = mTreeSourceBytes;
  } else {
    output.bytes = ExportBytes(formatted);
    SetOutputFormat(output, formatted);
  }
  output.source = SourceFile;
  output.sourceBaseline = mSourceBaseline;
  output.saveDocument = save;
  const bool inPlace = save && !saveAs && !SourceFile.isEmpty();
  if (!inPlace) {
    // Stored before the question is handed over, because the window may answer from within that
    // call and SaveDestinationChosen ignores an answer with nothing pending.
    mPendingOutput = PendingOutput{std::move(output), mContentGeneration, SourceFile, save};
    AskSaveQuestion(SourceViewerOutcome::AskSaveDestination{OutputTitle(save, formatted), SuggestedOutputName(save)});
    return mContentThread != nullptr;
  }
  if (mHost.IsQuitPending()) return false;
  output.inPlace = true;
  output.destination = SourceFile;
  auto request = std::make_shared<ContentWorkerRequest>();
  request->operation = std::move(output);
  request->generation = mContentGeneration;
  mSavingDocument = save;
  StartContentWorker(request);
  return mContentThread != nullptr;
}

void SourceViewerWork::AskSaveQuestion(const SourceViewerOutcome::Outcome& question) {
  // Holds back both the poll and the pump while the question is open, so no result is applied and
  // no request started beneath it. The answering method clears it.
  mContentDialogOpen = true;
  DialogOpening();
  try {
    Hand(question);
  } catch (...) {
    // The window may have answered before it threw. The state is undone only if the question still
    // stands; otherwise a save that is already under way would lose its own.
    if (SaveQuestionOpen()) {
      mPendingOutput.reset();
      mPendingReplace.reset();
      mContentDialogOpen = false;
      DialogClosed();
    }
    throw;
  }
}

void SourceViewerWork::SaveDestinationChosen(const std::optional<QString>& chosen, const QString& failure) {
  if (!mPendingOutput) return;
  PendingOutput pending = std::move(*mPendingOutput);
  mPendingOutput.reset();
  mContentDialogOpen = false;
  DialogClosed();
  if (!failure.isEmpty()) ShowSourceError(QStringLiteral("The save dialog could not be opened."), failure);
  const QString destination = chosen.value_or(QString());
  // The dialog can stay open for a long time. An empty choice is a cancel, and a document that was
  // stopped, reloaded or given another file since is not written to the chosen place.
  if (destination.isEmpty() || mContentGeneration != pending.Generation || SourceFile != pending.File ||
      mHost.IsQuitPending())
    return;
  pending.Output.inPlace = false;
  pending.Output.destination = destination;
  auto request = std::make_shared<ContentWorkerRequest>();
  request->operation = std::move(pending.Output);
  request->generation = pending.Generation;
  mSavingDocument = pending.Save;
  StartContentWorker(request);
}

void SourceViewerWork::FinishExportPreparation(const ContentWorkerRequest& request,
                                               const ContentWork::ExportPrepare& output,
                                               const ContentWork::ExportPrepareResult& result) {
  if (TaskCancelled(request) || request.generation != mContentGeneration || mCloseWhenContentStopped ||
      mHost.IsQuitPending()) {
    // An empty result has neither an error nor a saved mark, so FinishContentExport shows nothing
    // and only clears the saving state.
    FinishContentExport(output, ContentWork::ExportResult());
    return;
  }
  if (!result.error.isEmpty() || !result.snapshot) {
    ContentWork::ExportResult failed;
    failed.error = result.error;
    FinishContentExport(output, failed);
    return;
  }
  // The request is copied because the one passed in belongs to the poll that is now ending, while
  // the question can outlast it. The snapshot stays with it, so the write is made against the
  // destination exactly as it was checked.
  mPendingReplace = PendingReplace{std::make_shared<ContentWorkerRequest>(request), output, result.snapshot};
  if (!output.inPlace && result.snapshot->Exists()) {
    AskSaveQuestion(SourceViewerOutcome::AskReplace{output.destination.mid(output.destination.lastIndexOf(QLatin1Char('/')) + 1)});
    return;
  }
  ExportAfterReplace(true);
}

void SourceViewerWork::ReplaceAnswered(bool replace) {
  if (!mPendingReplace) return;
  mContentDialogOpen = false;
  DialogClosed();
  ExportAfterReplace(replace);
}

void SourceViewerWork::ExportAfterReplace(bool goOn) {
  PendingReplace pending = std::move(*mPendingReplace);
  mPendingReplace.reset();
  const ContentWork::ExportPrepare& output = pending.Output;
  // Everything is compared again after the question. A different baseline identity means the
  // document was loaded or saved in between, and the bytes prepared earlier are then no longer
  // what the user would expect to write.
  if (goOn && pending.Request->generation == mContentGeneration && output.source == SourceFile &&
      output.sourceBaseline.Identity() == mSourceBaseline.Identity() && !mCloseWhenContentStopped && !mHost.IsQuitPending()) {
    auto next = pending.Request;
    next->operation = ContentWork::Export{output, pending.Snapshot};
    StartContentWorker(next);
    return;
  }
  FinishContentExport(output, ContentWork::ExportResult());
}

// The common end of every save and export, including failed and cancelled ones. A document save
// that reached the disk updates the file, the baseline and the original; an export leaves all
// three alone and only reports success.
void SourceViewerWork::FinishContentExport(const ContentWork::ExportPrepare& request, const ContentWork::ExportResult& result) {
  const bool save = request.saveDocument;
  const QString& error = result.error;
  if (!error.isEmpty()) CoreBasicUI::DebugLogBRV(QStringLiteral("Source output: ") + error);
  mSavingDocument = false;
  // A result both published and cancelled (Stop after publishing began) is a save: the file on
  // disk is the new one, so identity, signature and mark follow it.
  const bool saved = save && result.saved.value_or(false);
  if (!saved) {
    if (mCloseWhenContentStopped) {
      // nothing to show while the window closes
    } else if (!error.isEmpty()) {
      ShowSourceError(save ? QStringLiteral("The ") + mKindName + QStringLiteral(" document could not be saved.")
                           : QStringLiteral("The source could not be exported."),
                      error);
    } else if (result.saved.value_or(false)) {
      InDialog([&] {
        // A formatted export wrote a re-indented copy, not the source itself.
        Hand(SourceViewerOutcome::Message{TellsFormattedExport(request)
                                              ? QStringLiteral("The formatted ") + mKindName +
                                                    QStringLiteral(" was exported successfully.")
                                              : QStringLiteral("The source was exported successfully.")});
        return true;
      });
    }
  } else {
    SourceFile = request.destination;
    if (!request.inPlace && GrantDropped) GrantDropped();
    mSourceBaseline = result.file.value_or(Files::FileSnapshot());
    // The bytes that were written become the original, not the ones shown now. If the two differ,
    // IsChanged stays true, the changed mark remains and the close after saving below does not
    // happen.
    HoldOriginalSource(request.bytes);
    Hand(SourceViewerOutcome::Opened{SourceFile});
    Hand(SourceViewerOutcome::Changed{IsChanged()});
    if (mAfterSave.close && !IsChanged() && !mHost.IsQuitPending())
      QueueWindowAction(1, mAfterSave.quit ? QStringLiteral("QuitAfterDocumentSave") : QStringLiteral("CloseAfterDocumentSave"));
  }
  // Cleared on failure too, so a close or quit tied to this save is not carried out by a later,
  // unrelated one.
  mAfterSave = AfterSave{};
}

// ---- The content worker ----
// The body the work starts on its one thread, and that thread: it sees nothing of the work
// above but its own request.

namespace {

QMutex gStartLock;
QString gFailNextStart;

QString kCouldNotFinish() { return QStringLiteral("The source operation could not finish."); }

}  // namespace

namespace ViewerContentWorker {

// Runs on the worker thread and reads nothing but its request. Exceptions from a step become an
// error text, or nothing for a stop, so the caller gets a result of the operation's own type.
ContentWork::Reply RunContentWorker(const ContentWorkerRequest& request) {
  return std::visit(
      [&](const auto& operation) -> ContentWork::Reply {
        using Operation = std::decay_t<decltype(operation)>;
        typename Operation::Result result;
        const SourceEngine task = request.task;
        if (!task) {
          result.error = kCouldNotFinish();
          return result;
        }
        // Marked before the cancel test, because the poll waits for this flag. A request cancelled
        // before it began would otherwise never be collected.
        task->MarkStarted();
        try {
          if (!task->IsCancelled()) {
            if constexpr (std::is_same_v<Operation, ContentWork::Load>) {
              task->ReadSource(operation, result);
            } else if constexpr (std::is_same_v<Operation, ContentWork::Children>) {
              task->PrepareChildren(operation, result);
            } else if constexpr (std::is_same_v<Operation, ContentWork::Details>) {
              task->PrepareDetails(operation, result);
            } else if constexpr (std::is_same_v<Operation, ContentWork::Search>) {
              task->PrepareSearch(operation, result);
            } else if constexpr (std::is_same_v<Operation, ContentWork::TreeEdit>) {
              task.Editing().PrepareTreeEdit(operation, result);
            } else if constexpr (std::is_same_v<Operation, ContentWork::ExportPrepare>) {
              task.Editing().Writer().PrepareDestination(operation, result);
            } else if constexpr (std::is_same_v<Operation, ContentWork::Export>) {
              task.Editing().Writer().WriteSource(operation, result);
            } else if constexpr (std::is_same_v<Operation, ContentWork::Display>) {
              task.Editing().PrepareDisplay(operation, result);
            } else {
              static_assert(sizeof(Operation) == 0, "an operation without a step");
            }
          }
        } catch (const StepCancelled&) {
          // stopped with nothing to report
        } catch (const RuntimeException& e) {
          result.error = e.Message().isEmpty() ? kCouldNotFinish() : e.Message();
        } catch (...) {
          result.error = kCouldNotFinish();
        }
        // Read after the step has ended, so a result can be complete and cancelled at once. For an
        // export that means the file was published before the stop, and FinishContentExport treats
        // it as saved.
        result.cancelled = task->IsCancelled();
        return result;
      },
      request.operation);
}

}  // namespace ViewerContentWorker

ViewerContentThread::ViewerContentThread(std::shared_ptr<ContentWorkerRequest> request)
    : mRequest(std::move(request)) {}

bool ViewerContentThread::IsRunning() const { return mJob && !mJob->IsFinished(); }

std::optional<ContentWork::Reply> ViewerContentThread::Take() { return mJob ? mJob->Take() : std::nullopt; }

// Makes the next Start throw this message, once. The text is shared by all content threads, hence
// the lock, and an empty message arms nothing.
void ViewerContentThread::FailNextStartForTesting(const QString& message) {
  QMutexLocker lock(&gStartLock);
  gFailNextStart = message;
}

void ViewerContentThread::Start() {
  {
    QMutexLocker lock(&gStartLock);
    if (!gFailNextStart.isEmpty()) {
      const QString message = gFailNextStart;
      gFailNextStart.clear();
      throw RuntimeException(message);
    }
  }
  // An exception outside the body's protected region leaves the job without a result; the poll
  // reports the missing result.
  auto request = mRequest;
  // The job holds its own reference to the request, so the window can drop this thread object
  // while the body still runs without taking the request away from it.
  mJob = WorkerJob<ContentWork::Reply>::Start(0, [request] { return ViewerContentWorker::RunContentWorker(*request); });
}
