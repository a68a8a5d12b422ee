/*
 * Runs the background work of a JSON window: opening a source, filling the tree, preparing the
 * text pane, searching, editing and saving. StartContentWorker puts one request at a time into
 * mContentThread; PollContentWorker collects its result on a timer and Dispatch hands it to the
 * matching Finish method. Work that has to wait for that slot is queued in members, and
 * PumpViewerWork, on a faster timer, starts it and inserts finished rows in small batches so that
 * the main thread stays responsive. Three counters, for content, tree and details, are copied into
 * requests; a result whose number is no longer current is dropped. mApplyingTreeRows,
 * mRollingBackTree and mContentDialogOpen keep callbacks and timers from re-entering a step in
 * progress.
 */
#include "viewers/json/JSONViewerWork.h"

#include "core/GlobalHelpers.h"

#include <algorithm>
#include "core/RuntimeException.h"
#include "docengine/StructuredSourceTask.h"
#include "prefs/CoreBasicUI.h"
#include "viewers/json/JSONNodeTexts.h"

#include <system_error>
#include <thread>

namespace {

// Operation, purpose and action names are compared without regard to letter case.
bool Same(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// Differences of this clock are compared with kBatchMicroseconds, so it counts in microseconds.
double Now() { return CoreBasicUI::WindowActionClock(); }

QString Lines(const QString& first, const QString& second) { return first + QLatin1Char('\n') + second; }

// Rethrows the exception being handled to read its text, so it may be called only inside a catch
// block; with no exception active, the bare throw ends the program. An exception of an unknown
// type gives an empty string, so an empty text does not mean that nothing failed.
QString ExceptionMessage() {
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

// Freeing hundreds of thousands of prepared rows takes longer than a frame; a large list is
// released on a short-lived thread of its own instead of the main thread.
void ReleaseRows(QList<SourceNodeRow>&& rows) {
  // A list that shares its data with another only gives up its reference here, which costs
  // nothing, so a thread is started only for a large list that is the sole owner.
  if (rows.size() < 4096 || !rows.isDetached()) {
    rows = QList<SourceNodeRow>();
    return;
  }
  try {
    std::thread([doomed = std::move(rows)]() mutable { doomed = QList<SourceNodeRow>(); }).detach();
  } catch (const std::system_error&) {
    // The rows had already moved into the closure, which frees them on this thread when the thread
    // cannot be created; the assignment just leaves the caller's list in a known empty state.
    rows = QList<SourceNodeRow>();
  }
}

// A request that has no task counts as not cancelled.
bool TaskCancelled(const ContentWorkerEditRequest& request) { return request.task && request.task->IsCancelled(); }

}  // namespace

JSONViewerWork::JSONViewerWork(JSONTreeRows& tree, JSONViewerHost& host, QObject* parent)
    : QObject(parent), mTree(tree), mHost(host) {
  tmrContent.setInterval(60);
  tmrViewerWork.setInterval(16);
  // Each timer slot catches everything itself, because an exception must not travel out of a slot
  // into Qt's event loop. A failed tick is logged and the timer goes on.
  connect(&tmrContent, &QTimer::timeout, this, [this] {
    try {
      PollContentWorker();
    } catch (...) {
      CoreBasicUI::DebugLogBRV(QStringLiteral("JSON content poll: ") + ExceptionMessage());
    }
  });
  connect(&tmrViewerWork, &QTimer::timeout, this, [this] {
    try {
      PumpViewerWork();
    } catch (...) {
      CoreBasicUI::DebugLogBRV(QStringLiteral("JSON work pump: ") + ExceptionMessage());
    }
  });
  connect(&tmrDeferredActions, &QTimer::timeout, this, [this] {
    try {
      RunDeferredAction();
    } catch (...) {
      CoreBasicUI::DebugLogBRV(QStringLiteral("JSON deferred action: ") + ExceptionMessage());
    }
  });
  // These callbacks hold a bare this. The tree is only referenced and may live longer, so the
  // destructor takes them out again.
  mTree.RowExpanded = [this](int row) { RowExpanded(row); };
  mTree.RowCollapsed = [this](int row) { RowCollapsed(row); };
  mTree.SelectionChanged = [this] { SelectionChanged(); };
}

JSONViewerWork::~JSONViewerWork() {
  // Never wait for the worker: cancel it and let it finish on its own; it holds its request.
  if (mContentThread && mContentThread->Request()->task) mContentThread->Request()->task->Cancel();
  mTree.RowExpanded = nullptr;
  mTree.RowCollapsed = nullptr;
  mTree.SelectionChanged = nullptr;
}

// Destroys the batch's request along with its rows: a caller that still has to roll the branch
// back copies the request first.
void JSONViewerWork::DropChildBatch() {
  if (!mChildBatch) return;
  ReleaseRows(std::move(mChildBatch->Rows));
  mChildBatch.reset();
}

// An active timer is left alone, since starting it again would begin its interval anew and
// frequent calls could keep it from firing.
void JSONViewerWork::StartRepeating(QTimer& timer) {
  timer.setSingleShot(false);
  if (!timer.isActive()) timer.start();
}

std::shared_ptr<ContentWorkerEditRequest> JSONViewerWork::RunningRequest() const {
  return mContentThread ? mContentThread->Request() : nullptr;
}

QString JSONViewerWork::WorkerOperation() const {
  return mContentThread ? mContentThread->Request()->operation : QString();
}

// False as well when no mode is selected (-1), whereas ClearDetails and FinishTreeEdit treat -1
// like mode 0.
bool JSONViewerWork::IsSelectedValueMode() const { return mHost.ContentMode() == 0; }

// Only asks the task to stop. The thread keeps the worker slot until PollContentWorker sees that
// it has ended, so nothing new can be started right after this call.
void JSONViewerWork::CancelRunningIf(std::initializer_list<const char*> operations) {
  if (!mContentThread) return;
  const auto& request = mContentThread->Request();
  for (const char* op : operations) {
    if (Same(request->operation, op)) {
      if (request->task) request->task->Cancel();
      return;
    }
  }
}

// ---- Opening ------------------------------------------------------------------------------

void JSONViewerWork::BeginOpenSource(bool showErrors, const QByteArray& initialBytes) {
  // Needs a file or bytes already in hand, and refuses while other work, a close or a quit is
  // under way.
  if ((SourceFile.isEmpty() && initialBytes.isEmpty()) || IsBusy() || mCloseWhenContentStopped || mHost.IsQuitPending())
    return;
  CancelViewerWork(false);
  // From here on, results of requests made for the previous document no longer match and are
  // dropped.
  ++mContentGeneration;
  mContentPending = false;
  mContentValid = false;
  mFormattedSourceReady = false;
  mTreeSourceBytes.clear();
  mSourceSignature.clear();
  // Until FinishSourceOpen sets this again, details, search, whole-document modes and saving all
  // refuse to start, so none of them can work on the emptied state.
  HasOriginalSource = false;
  OriginalSourceBytes.clear();
  mSourceIdentity.clear();
  mInitialRootDisplay.clear();
  mInitialRootDisplayReady = false;
  mSourceLoading = true;

  mHost.StopSearchTimer();
  mTree.RemoveAllRows();
  JSONRoot = JSONValue();
  mHost.SetContentText(QStringLiteral("Opening JSON source…"));

  auto request = std::make_shared<ContentWorkerEditRequest>();
  request->operation = QStringLiteral("LOAD");
  request->kind = QStringLiteral("JSON");
  request->generation = mContentGeneration;
  request->source = SourceFile;
  request->showErrors = showErrors;
  if (!initialBytes.isEmpty()) request->initialBytes = initialBytes;
  StartContentWorker(request);
}

void JSONViewerWork::FinishSourceOpen(const ContentWorkerEditRequest& request, const ContentWorkerEditResult& result) {
  // Cleared before the checks below, so that a load which was stopped or overtaken still gives the
  // tree and the search field back to the user.
  mSourceLoading = false;
  if (request.generation != mContentGeneration || mCloseWhenContentStopped || TaskCancelled(request)) return;
  if (!result.error.isEmpty()) {
    const QString text = Lines(QStringLiteral("The JSON source could not be opened."), result.error);
    mHost.SetContentText(text);
    CoreBasicUI::DebugLogBRV(QStringLiteral("JSON source open: ") + result.error);
    if (request.showErrors) {
      // While this is set, PollContentWorker and PumpViewerWork return at once, so timers firing
      // while the message is up cannot change the window's state. The catch clears it again, or
      // both would stay idle for good.
      mContentDialogOpen = true;
      UpdateContentActions();  // withdraws the work-progress sheet
      try {
        mHost.ShowMessage(text);
      } catch (...) {
        mContentDialogOpen = false;
        throw;
      }
      mContentDialogOpen = false;
    }
    return;
  }
  OriginalSourceBytes = result.bytes.value_or(QByteArray());
  OriginalSourceEncoding = result.encoding.value_or(QString());
  mSourceIdentity = result.identity.value_or(QString());
  mSourceSignature = result.signature.value_or(QString());
  // Has to be set before the tree is built: selecting the root row can ask for details, and
  // QueueViewerDetails refuses without a source.
  HasOriginalSource = true;
  if (!SourceFile.isEmpty()) mHost.SourceOpened(SourceFile);
  ApplySourceTree(result);
  RefreshContentMode();
}

void JSONViewerWork::ApplySourceTree(const ContentWorkerEditResult& result) {
  CancelViewerWork(false);
  // The tree's bytes follow every edit, while OriginalSourceBytes stays at what was last opened or
  // saved.
  mTreeSourceBytes = result.bytes.value_or(QByteArray());
  mFormattedSourceReady = false;
  mInitialRootDisplay = result.rootDisplay.value_or(QString());
  // The worker's text for the root must be in place before the tree is loaded, because selecting
  // row 0 there makes ShowNodeDetails look for it.
  mInitialRootDisplayReady = true;
  LoadAndDisplayJSON(result.root.value<JSONValue>());
}

// Also used to rebuild the tree from the present JSONRoot, when a search is left or when an edited
// place is not among the visible rows.
void JSONViewerWork::LoadAndDisplayJSON(const JSONValue& root) {
  JSONRoot = root;
  // Has to come before the root is expanded: QueueChildRows ignores requests as long as a search
  // query is set.
  mSearchQuery.clear();
  mHost.StopSearchTimer();
  ClearDetails();
  mTree.RemoveAllRows();
  auto tag = std::make_shared<JSONNodeTagBRV>();
  tag->Label = QStringLiteral("#root");
  tag->Path = QStringLiteral("$");
  tag->Value = root;
  AddNodeRow(tag, -1);
  // A root with more children than the limit stays closed until the user opens it, so opening a
  // huge document does not start by listing it.
  if (JSONNodeTexts::NodeShouldBeExpandable(root) && JSONNodeTexts::NodeChildCount(root) <= kAutoExpandLimit)
    mTree.SetExpanded(0, true);
  mTree.SelectRow(0);
  mTree.AdjustColumnWidths(false, false);
}

// Appends the row at the very end of the tree; parentRow only sets the depth, so it suits a parent
// whose branch is the last one. With -1 the row becomes a root at depth 0.
void JSONViewerWork::AddNodeRow(const JSONNodeTag& tag, int parentRow) {
  if (!tag) return;
  JSONTreeRow row;
  row.Depth = parentRow >= 0 ? mTree.RowAt(parentRow).Depth + 1 : 0;
  row.Label = tag->Label;
  row.Expandable = JSONNodeTexts::NodeShouldBeExpandable(tag->Value);
  row.Tag = tag;
  row.Type = JSONNodeTexts::NodeTypeName(tag->Value);
  row.Size = JSONNodeTexts::NodeCountText(tag->Value);
  row.Preview = JSONNodeTexts::NodeValuePreview(tag->Value);
  mTree.InsertRow(mTree.RowCount(), row);
}

// ---- Worker -------------------------------------------------------------------------------

void JSONViewerWork::StartContentWorker(std::shared_ptr<ContentWorkerEditRequest> request) {
  // Each start gets a fresh task. FinishExportPreparation passes a copy of a finished request,
  // which would otherwise bring its old task, already started and ended, along.
  request->task = std::make_shared<StructuredSourceEditTask>();
  auto thread = std::make_unique<JSONContentThread>(request);
  JSONContentThread* started = thread.get();
  // Stored before Start is called, so the slot already counts as taken and the thread has an owner
  // should Start throw halfway.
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
    // If the worker got going before the failure, its thread cannot simply be dropped: it is
    // cancelled and left for PollContentWorker to collect. Only a thread that never began is
    // released here.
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
    // A worker that did not start still gets a result, sent through the usual Finish method. That
    // is what clears the state set for the request, such as mSourceLoading, mTreeEditBusy or
    // mActiveChildRequest; without it the window would stay busy.
    ContentWorkerEditResult result;
    result.error = QStringLiteral("The operation could not start. ") + message;
    const QString& op = request->operation;
    if (Same(op, "SEARCH") || Same(op, "CHILDREN") || Same(op, "DETAILS") || Same(op, "LOAD") || Same(op, "EXPORT") ||
        Same(op, "EXPORT_PREPARE") || Same(op, "TREE_EDIT")) {
      // Without a snapshot there is nothing to confirm, so this goes straight to the step that
      // reports the error and resets the save flags.
      if (Same(op, "EXPORT_PREPARE")) {
        FinishContentExport(*request, result);
      } else {
        Dispatch(*request, result);
      }
    } else {
      // Only DISPLAY gets here, and it leaves no flag to clear beyond the validity of the pane.
      mContentValid = false;
      mHost.SetContentText(QStringLiteral("The source view could not be prepared. ") + message);
    }
  }
  UpdateContentActions();
}

// Both callers have emptied mContentThread by now, so a Finish method may start the next worker
// itself. A result with an unknown operation name is dropped.
void JSONViewerWork::Dispatch(const ContentWorkerEditRequest& request, const ContentWorkerEditResult& result) {
  const QString& op = request.operation;
  if (Same(op, "SEARCH")) {
    FinishViewerSearch(request, result);
  } else if (Same(op, "CHILDREN")) {
    FinishChildPreparation(request, result);
  } else if (Same(op, "DETAILS")) {
    FinishViewerDetails(request, result);
  } else if (Same(op, "LOAD")) {
    FinishSourceOpen(request, result);
  } else if (Same(op, "EXPORT_PREPARE")) {
    FinishExportPreparation(request, result);
  } else if (Same(op, "EXPORT")) {
    FinishContentExport(request, result);
  } else if (Same(op, "TREE_EDIT")) {
    FinishTreeEdit(request, result);
  } else if (Same(op, "DISPLAY")) {
    ApplyDisplayResult(request, result);
  }
}

void JSONViewerWork::PollContentWorker() {
  if (mContentDialogOpen) return;
  // A close that was waiting for the worker is carried out here once no worker is left.
  if (!mContentThread) {
    tmrContent.stop();
    if (mCloseWhenContentStopped) {
      CancelViewerWork(false);
      mCloseWhenContentStopped = false;
      mHost.CloseWindow();
    }
    return;
  }
  // Keeps the request alive past the reset of the thread below; the result is read from its task.
  const std::shared_ptr<ContentWorkerEditRequest> request = mContentThread->Request();
  // Asked before IsRunning, so that a thread which has not begun yet is not taken for one that has
  // finished.
  if (!request->task || !request->task->HasStarted()) return;
  if (mContentThread->IsRunning()) return;
  // The slot is freed before the result is handed out, because FinishExportPreparation starts the
  // EXPORT worker from inside Dispatch.
  mContentThread.reset();
  // The worker body publishes only edit results, so the cast is exact.
  std::shared_ptr<ContentWorkerEditResult> result = std::static_pointer_cast<ContentWorkerEditResult>(request->task->Result());
  // A worker that ended without publishing a result is treated as failed, so the Finish method
  // still runs and clears its state.
  if (!result) {
    result = std::make_shared<ContentWorkerEditResult>();
    result->error = QStringLiteral("The operation ended before a result was available.");
  }
  Dispatch(*request, *result);

  // Looked at after Dispatch, so an operation that was running still ends properly before the
  // window closes.
  if (mCloseWhenContentStopped) {
    CancelViewerWork(false);
    tmrContent.stop();
    mCloseWhenContentStopped = false;
    mHost.CloseWindow();
  } else if (mContentThread) {
    // Dispatch has started a follow-up worker, so polling goes on.
    StartRepeating(tmrContent);
    UpdateContentActions();
  } else if (mContentPending) {
    // A whole-document view was requested while the slot was taken; RefreshContentMode left it
    // pending for this moment.
    StartContentDisplay();
  } else {
    tmrContent.stop();
    UpdateContentActions();
  }
  if (HasViewerWork()) StartRepeating(tmrViewerWork);
}

void JSONViewerWork::ApplyDisplayResult(const ContentWorkerEditRequest& request, const ContentWorkerEditResult& result) {
  if (request.generation != mContentGeneration || TaskCancelled(request) || mCloseWhenContentStopped) return;
  if (!result.error.isEmpty()) {
    mContentValid = false;
    mHost.SetContentText(Lines(QStringLiteral("The source view could not be prepared."), result.error));
    return;
  }
  const QString text = result.text.value_or(QString());
  // Only the formatted text is kept for later. RefreshContentMode starts a new generation on each
  // call, so a result that passes the check above belongs to the latest request.
  if (request.mode == 1) {
    mFormattedSource = text;
    mFormattedSourceReady = true;
  }
  mHost.SetContentText(text);
  mContentValid = true;
}

void JSONViewerWork::PumpViewerWork() {
  // Row insertion can call back into the window; a tick arriving during that must not touch the
  // batch being applied.
  if (mContentDialogOpen || mApplyingTreeRows) return;
  if (mCloseWhenContentStopped) {
    CancelViewerWork(false);
    if (mContentThread) return;
    mCloseWhenContentStopped = false;
    tmrViewerWork.stop();
    mHost.CloseWindow();
    return;
  }
  // One rollback per tick, and new child rows wait until all rollbacks are done, so no branch is
  // filled while others are still to be closed.
  if (!mRollbackChildren.isEmpty()) {
    const ChildRequest request = mRollbackChildren.takeFirst();
    RollbackChildRequest(&request);
  } else {
    ApplyChildRows();
  }
  ApplyViewerSearch();

  // Waiting work is started only with the slot free and no child batch half shown. Details that
  // are due go first, then a search, then branches in the order they were opened, and a reveal
  // last, when no branch request is left that could still add the rows it looks for.
  if (!mContentThread && !mChildBatch) {
    if (mPendingDetails && Now() >= mDetailsDue) {
      auto request = std::move(mPendingDetails);
      mPendingDetails.reset();
      StartContentWorker(request);
    } else if (mPendingSearch) {
      auto request = std::move(mPendingSearch);
      mPendingSearch.reset();
      StartContentWorker(request);
    } else if (mPendingChildren.isEmpty()) {
      if (!mTreeRevealPaths.isEmpty()) AdvanceTreeReveal();
    } else {
      ChildRequest queued = mPendingChildren.takeFirst();
      const int row = FindViewerRow(queued.Parent, queued.ParentRow);
      // A branch that was closed or left behind by a newer tree generation while waiting is
      // dropped without troubling the worker.
      if (queued.Request.treeGeneration == mTreeGeneration && row >= 0 && mTree.IsExpanded(row)) {
        auto copy = std::make_shared<ContentWorkerEditRequest>(queued.Request);
        // The worker's copy carries no reference to a row; FinishChildPreparation takes the row
        // from mActiveChildRequest instead.
        copy->parent = QVariant();
        copy->parentRow = -1;
        // Set before the start, because a worker that fails to start reports to
        // FinishChildPreparation at once, and that returns without an active request.
        mActiveChildRequest = queued;
        StartContentWorker(copy);
      }
    }
  }
  UpdateContentActions();
  if (!HasViewerWork()) tmrViewerWork.stop();
}

// Pass true when the present rows stay: branches that were opened but not yet filled are then
// queued to be closed again, so that opening them later asks anew. Pass false when the rows are
// about to be removed or the window closes.
void JSONViewerWork::CancelViewerWork(bool keepChildRequests) {
  mTreeRevealPaths.clear();
  mSearchSelectPath.clear();
  // Child, search and detail requests made before this carry the old numbers, so their results are
  // ignored even if the worker finishes before it notices the cancel.
  ++mTreeGeneration;
  ++mDetailsGeneration;
  mPendingDetails.reset();
  mPendingSearch.reset();
  mSearchBatch.reset();
  if (keepChildRequests) {
    // The batch's request has to be copied here, since DropChildBatch below destroys it.
    if (mChildBatch) mRollbackChildren.append(mChildBatch->Request);
    if (mActiveChildRequest) mRollbackChildren.append(*mActiveChildRequest);
    mRollbackChildren.append(mPendingChildren);
  } else {
    mRollbackChildren.clear();
  }
  DropChildBatch();
  mActiveChildRequest.reset();
  mPendingChildren.clear();
  // A running load, document view, edit or export is not viewer work and carries on.
  CancelRunningIf({"CHILDREN", "DETAILS", "SEARCH"});
}

// Any running worker counts, a load or save included, so an active child request needs no test of
// its own.
bool JSONViewerWork::HasViewerWork() const {
  return !mTreeRevealPaths.isEmpty() || !mRollbackChildren.isEmpty() || mContentThread || mPendingDetails ||
         !mPendingChildren.isEmpty() || mChildBatch || mPendingSearch || mSearchBatch;
}

// Stops whatever is running but leaves the shown rows in place. The Finish methods drop cancelled
// or outdated results without a word, so the texts explaining the stop are set here.
void JSONViewerWork::RequestStop() {
  CancelViewerWork(true);
  // A display, load or edit result that still arrives is now outdated.
  ++mContentGeneration;
  mContentPending = false;
  if (!mSearchQuery.isEmpty()) mHost.SetSearchStatus(QStringLiteral("Search stopped"));
  if (mContentThread) {
    const auto& request = mContentThread->Request();
    if (request->task) request->task->Cancel();
    if (Same(request->operation, "LOAD")) {
      mContentValid = false;
      mHost.SetContentText(QStringLiteral("Opening stopped. Open the source again to retry."));
    } else if (Same(request->operation, "DETAILS")) {
      if (IsSelectedValueMode()) mHost.SetContentText(QStringLiteral("Value preparation stopped. Select a value to try again."));
    } else if (Same(request->operation, "DISPLAY")) {
      mContentValid = false;
      mHost.SetContentText(QStringLiteral("Source preparation stopped. Choose a source mode to try again."));
    }
  }
  UpdateContentActions();
}

// Derives the whole control state anew each time, so it can be called after any change without
// knowing which one it was.
void JSONViewerWork::UpdateContentActions() {
  const bool work = HasViewerWork();
  const bool closing = mCloseWhenContentStopped;
  JSONViewerControlState state;
  state.TrackWork = work && !mContentDialogOpen && !closing;
  state.WorkCaption = mSourceLoading ? QStringLiteral("Opening JSON…") : QStringLiteral("Preparing JSON…");
  if (TreeActionsChanged) TreeActionsChanged();
  // The tree is locked during an edit because ApplyEditedTreeRows patches the rows that are
  // visible when the result comes back.
  state.TreeEnabled = !mSourceLoading && !mTreeEditBusy && !closing;
  state.SearchEnabled = !mSourceLoading && !closing;
  state.ContentModeEnabled = HasOriginalSource && !work && !closing;
  state.UpdateToolbar = mToolbarReady && !mToolbarClosed;
  if (state.UpdateToolbar) {
    const bool idle = !work && !mContentDialogOpen && !closing;
    // A document without a file can be saved even when unchanged; one with a file only after a
    // change.
    state.SaveEnabled = idle && HasOriginalSource && (SourceFile.isEmpty() || IsChanged());
    // Export writes what a whole-document mode shows, so it needs such a mode and a pane whose
    // text is complete.
    state.ExportEnabled = idle && mContentValid && mHost.ContentMode() > 0;
  }
  mHost.ApplyControlState(state);
}

// ---- Tree rows ----------------------------------------------------------------------------

JSONNodeTag JSONViewerWork::RowTag(int row) const {
  // Null for a row out of range, so callers can pass SelectedRow() without checking for an empty
  // selection.
  if (row < 0 || row >= mTree.RowCount()) return nullptr;
  return mTree.TagAt(row);
}

// Rows shift as others are inserted or removed, so a remembered row number is only a hint; when
// another tag is found there, all rows are searched. Gives -1 when the row is gone.
int JSONViewerWork::FindViewerRow(const JSONNodeTag& tag, int hint) const {
  if (!tag) return -1;
  if (hint >= 0 && hint < mTree.RowCount() && RowTag(hint) == tag) return hint;
  for (int row = 0; row < mTree.RowCount(); ++row) {
    if (RowTag(row) == tag) return row;
  }
  return -1;
}

JSONValue JSONViewerWork::ResolveViewerNode(const QVariantList& parts) const {
  // The first of duplicate members answers, as the worker's rows and paths do.
  return StructuredSourceTask::ResolveJSONParts(JSONRoot, parts);
}

void JSONViewerWork::QueueChildRows(int row) {
  // Search results are a flat list without branches, and an expansion seen during a rollback must
  // not queue new work.
  if (mSourceLoading || mCloseWhenContentStopped || mRollingBackTree || !mSearchQuery.isEmpty()) return;
  const JSONNodeTag tag = RowTag(row);
  if (!tag || tag->ChildrenLoaded) return;
  // A branch has at most one request, whether running, being shown or waiting. A second one would
  // insert its children twice.
  if (mActiveChildRequest && mActiveChildRequest->Parent == tag) return;
  if (mChildBatch && mChildBatch->Request.Parent == tag) return;
  for (const ChildRequest& queued : mPendingChildren) {
    if (queued.Parent == tag) return;
  }
  ChildRequest request;
  request.Request.operation = QStringLiteral("CHILDREN");
  request.Request.kind = QStringLiteral("JSON");
  // Lets the pump and the Finish step recognise a request that CancelViewerWork has overtaken
  // since.
  request.Request.treeGeneration = mTreeGeneration;
  request.Request.bytes = mTreeSourceBytes;
  request.Request.path = tag->Path;
  request.Request.parts = tag->Parts;
  request.Parent = tag;
  request.ParentRow = row;
  mPendingChildren.append(request);
  StartRepeating(tmrViewerWork);
  UpdateContentActions();
}

// Closes a branch whose children could not be shown and marks it unloaded, so the user can open it
// again. Does nothing if the row has gone.
void JSONViewerWork::RollbackChildRequest(const ChildRequest* request) {
  if (!request || mRollingBackTree) return;
  const int row = FindViewerRow(request->Parent, request->ParentRow);
  if (row < 0) return;
  // Closing the row calls RowCollapsed, which would cancel all other viewer work; this flag makes
  // it return early, and the one below also keeps selection changes from queuing details. Both are
  // released on the exception path too.
  mRollingBackTree = true;
  mApplyingTreeRows = true;
  try {
    if (mTree.IsExpanded(row)) mTree.SetExpanded(row, false);
    request->Parent->ChildrenLoaded = false;
  } catch (...) {
    mApplyingTreeRows = false;
    mRollingBackTree = false;
    throw;
  }
  mApplyingTreeRows = false;
  mRollingBackTree = false;
  ClearDetails();
}

void JSONViewerWork::FinishChildPreparation(const ContentWorkerEditRequest& request, const ContentWorkerEditResult& result) {
  // CancelViewerWork has already cleared the active request, and queued its rollback where the
  // rows stay, so a cancelled result ends here.
  if (!mActiveChildRequest) return;
  const ChildRequest active = *mActiveChildRequest;
  mActiveChildRequest.reset();
  const int row = FindViewerRow(active.Parent, active.ParentRow);
  if (TaskCancelled(request) || active.Request.treeGeneration != mTreeGeneration || row < 0 || mCloseWhenContentStopped ||
      !mTree.IsExpanded(row)) {
    RollbackChildRequest(&active);
  } else if (!result.error.isEmpty()) {
    // Rolled back before the message is set: the rollback clears the details pane and would wipe
    // the message out.
    RollbackChildRequest(&active);
    CoreBasicUI::DebugLogBRV(QStringLiteral("JSON branch preparation: ") + result.error);
    if (IsSelectedValueMode()) mHost.SetContentText(Lines(QStringLiteral("The branch could not be opened."), result.error));
  } else if (result.rows) {
    // Nothing is inserted yet; ApplyChildRows adds the rows from the pump, a batch per tick.
    mChildBatch = ChildBatch{active, *result.rows, 0};
  }
  StartRepeating(tmrViewerWork);
}

void JSONViewerWork::ApplyChildRows() {
  if (!mChildBatch) return;
  // Looked up again on each tick, since the parent may have moved or gone since the last one.
  const int parentRow = FindViewerRow(mChildBatch->Request.Parent, mChildBatch->Request.ParentRow);
  if (mChildBatch->Request.Request.treeGeneration != mTreeGeneration || parentRow < 0 || !mTree.IsExpanded(parentRow)) {
    const ChildRequest request = mChildBatch->Request;
    DropChildBatch();
    RollbackChildRequest(&request);
    return;
  }
  // Keeps the hint fresh, so the next tick finds the parent without a search.
  mChildBatch->Request.ParentRow = parentRow;
  int i = mChildBatch->Next;
  const int depth = mTree.RowAt(parentRow).Depth + 1;
  // Insertion may move the selection while SelectionChanged is being ignored; comparing tags, not
  // row numbers, afterwards shows whether a different node is selected.
  const JSONNodeTag selectedBefore = RowTag(mTree.SelectedRow());
  const double start = Now();
  mApplyingTreeRows = true;
  bool failed = false;
  QString message;
  int added = 0;
  try {
    // A tick ends at the row limit or the time limit, whichever comes first, and the rest waits
    // for the next one.
    while (i < mChildBatch->Rows.size() && added < kBatchRows && Now() - start < kBatchMicroseconds) {
      // Child i belongs i + 1 rows below the parent: with the parent at row 4 and 200 children in
      // place, the next goes in at row 205. This holds because PumpViewerWork fetches no other
      // branch while a batch is open, so no grandchildren lie in between.
      AddPreparedViewerRow(mChildBatch->Rows.at(i), parentRow + i + 1, depth, false);
      ++i;
      ++added;
    }
  } catch (...) {
    failed = true;
    message = ExceptionMessage();
  }
  mApplyingTreeRows = false;
  const JSONNodeTag selectedNow = RowTag(mTree.SelectedRow());
  if (selectedNow != selectedBefore) {
    if (selectedNow) {
      ShowNodeDetails(std::nullopt);
    } else {
      ClearDetails();
    }
  }
  if (failed) {
    // An exception without a message rolls back like any other failure.
    const ChildRequest request = mChildBatch->Request;
    DropChildBatch();
    RollbackChildRequest(&request);
    CoreBasicUI::DebugLogBRV(QStringLiteral("JSON branch display: ") + message);
    if (IsSelectedValueMode()) mHost.SetContentText(Lines(QStringLiteral("The branch could not be displayed."), message));
    return;
  }
  if (i < mChildBatch->Rows.size()) {
    mChildBatch->Next = i;
  } else {
    // Marked loaded only with the last row in, so a half-filled branch is not taken for a complete
    // one. A branch without any rows gets here on its first tick.
    mChildBatch->Request.Parent->ChildrenLoaded = true;
    DropChildBatch();
  }
}

// Adds a row whose texts the worker has prepared; only the value is looked up here, in JSONRoot,
// which must therefore match the bytes the worker read. leafOnly takes the disclosure triangle
// away, as search results need.
void JSONViewerWork::AddPreparedViewerRow(const SourceNodeRow& source, int index, int depth, bool leafOnly) {
  auto tag = std::make_shared<JSONNodeTagBRV>();
  tag->Label = source.label;
  tag->Path = source.path;
  tag->Value = ResolveViewerNode(source.parts);
  // Only a step by position needs the parts; every other row is found by its path.
  if (std::any_of(source.parts.cbegin(), source.parts.cend(), [](const QVariant& p) { return p.typeId() == QMetaType::UInt; }))
    tag->Parts = source.parts;
  JSONTreeRow row;
  row.Label = source.label;
  row.Depth = depth;
  row.Expandable = !leafOnly && source.expandable;
  row.Tag = tag;
  row.Type = source.type;
  row.Size = JSONNodeTexts::CountText(source.count, source.countKind);
  row.Preview = source.preview;
  mTree.InsertRow(index, row);
}

void JSONViewerWork::RowCollapsed(int row) {
  // Done even for collapses the code itself causes: the next expansion must ask for the children
  // again.
  if (const JSONNodeTag tag = RowTag(row)) tag->ChildrenLoaded = false;
  if (mRollingBackTree || mApplyingTreeRows) return;
  // Other branches still waiting for their children are rolled back too, one per tick, which is
  // why the pump is started below.
  CancelViewerWork(true);
  ClearDetails();
  StartRepeating(tmrViewerWork);
  UpdateContentActions();
}

void JSONViewerWork::SelectionChanged() {
  // Code that changes rows under this flag brings the details pane up to date itself once it is
  // done.
  if (mApplyingTreeRows) return;
  if (TreeActionsChanged) TreeActionsChanged();
  if (!RowTag(mTree.SelectedRow())) {
    ClearDetails();
  } else {
    ShowNodeDetails(std::nullopt);
  }
}

// ---- Details and content modes --------------------------------------------------------------

void JSONViewerWork::QueueViewerDetails(int row, const QString& purpose) {
  // Purpose DISPLAY fills the text pane; any other purpose copies the prepared text to the
  // clipboard.
  if (mApplyingTreeRows || mSourceLoading || mCloseWhenContentStopped || !HasOriginalSource) return;
  const JSONNodeTag tag = RowTag(row);
  if (!tag) return;
  ++mDetailsGeneration;
  CancelRunningIf({"DETAILS"});
  auto request = std::make_shared<ContentWorkerEditRequest>();
  request->operation = QStringLiteral("DETAILS");
  request->kind = QStringLiteral("JSON");
  request->bytes = mTreeSourceBytes;
  request->treeGeneration = mTreeGeneration;
  request->detailsGeneration = mDetailsGeneration;
  request->purpose = purpose;
  request->path = tag->Path;
  request->parts = tag->Parts;
  if (!Same(purpose, "DISPLAY")) {
    // The pasteboard's change count is noted now and compared when the text is ready. If it was 41
    // here and is 42 then, something else has been copied meanwhile and must not be overwritten.
    // Without a count, no copy is started.
    const std::optional<qint64> change = mHost.PasteboardChangeCount();
    if (!change) return;
    request->pasteboardChange = *change;
    mDetailsDue = Now();
  } else {
    // The delay lets a selection that moves quickly through the rows prepare only the value it
    // rests on, because each new request replaces the waiting one.
    mDetailsDue = Now() + kDetailsDelay;
  }
  mPendingDetails = request;
  StartRepeating(tmrViewerWork);
  UpdateContentActions();
}

// Covers a request at every stage: one still waiting is dropped, one running is cancelled, and a
// result already finished fails the generation check.
void JSONViewerWork::InvalidateViewerDetails() {
  ++mDetailsGeneration;
  mPendingDetails.reset();
  CancelRunningIf({"DETAILS"});
}

void JSONViewerWork::ClearDetails() {
  InvalidateViewerDetails();
  // In the whole-document modes the pane holds the document, which a change of selection must not
  // clear.
  if (mHost.ContentMode() <= 0) mHost.SetContentText(QString());
}

void JSONViewerWork::FinishViewerDetails(const ContentWorkerEditRequest& request, const ContentWorkerEditResult& result) {
  if (TaskCancelled(request) || request.treeGeneration != mTreeGeneration ||
      request.detailsGeneration != mDetailsGeneration || mCloseWhenContentStopped)
    return;
  // A request without a purpose counts as a display.
  const QString purpose = request.purpose.value_or(QStringLiteral("DISPLAY"));
  const bool copy = !Same(purpose, "DISPLAY");
  if (!result.error.isEmpty()) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("Selected value preparation: ") + result.error);
    if (!copy && IsSelectedValueMode())
      mHost.SetContentText(Lines(QStringLiteral("The selected value could not be prepared."), result.error));
  } else if (copy) {
    const std::optional<qint64> change = mHost.PasteboardChangeCount();
    if (change && *change == request.pasteboardChange) mHost.CopyToClipboard(result.text.value_or(QString()));
  } else if (IsSelectedValueMode() && result.text) {
    mHost.SetContentText(*result.text);
  }
  // A copy takes the slot of a DISPLAY request that was still waiting; ask for the pane's text
  // again so that it does not keep "Preparing selected value…".
  if (copy && IsSelectedValueMode() && mHost.ContentText() == QStringLiteral("Preparing selected value…"))
    ShowNodeDetails(std::nullopt);
}

// Shows the selected row's value. A given text is shown as it is; otherwise the worker prepares
// it, except for the root of an unedited document, whose text came with the load.
void JSONViewerWork::ShowNodeDetails(const std::optional<QString>& text) {
  if (mApplyingTreeRows) return;
  // Runs before the early returns, so details of the previous selection are dropped even when
  // nothing new is shown.
  ClearDetails();
  const int selected = mTree.SelectedRow();
  const JSONNodeTag tag = RowTag(selected);
  if (!tag) return;
  if (mHost.ContentMode() > 0) return;
  if (text) {
    mHost.SetContentText(*text);
    return;
  }
  if (tag->Path == QLatin1String("$") && mInitialRootDisplayReady) {
    mHost.SetContentText(mInitialRootDisplay);
    return;
  }
  mHost.SetContentText(QStringLiteral("Preparing selected value…"));
  QueueViewerDetails(selected, QStringLiteral("DISPLAY"));
}

// Fills the pane for the mode now chosen. The worker is not started directly, since a cancelled
// one may still hold the slot; the pending flag lets PollContentWorker start the view once that
// worker has ended.
void JSONViewerWork::RefreshContentMode() {
  if (mSourceLoading) return;
  ++mContentGeneration;
  mContentPending = false;
  mContentValid = false;
  if (mContentThread && mContentThread->Request()->task) mContentThread->Request()->task->Cancel();
  switch (mHost.ContentMode()) {
    case 0:
      if (RowTag(mTree.SelectedRow())) {
        ShowNodeDetails(std::nullopt);
      } else {
        ClearDetails();
      }
      break;
    case 1:
      if (mFormattedSourceReady) {
        mHost.SetContentText(mFormattedSource);
        mContentValid = true;
      } else if (HasOriginalSource) {
        mContentPending = true;
        mHost.SetContentText(QStringLiteral("Preparing formatted document…"));
      }
      break;
    case 2:
      if (HasOriginalSource) {
        mContentPending = true;
        mHost.SetContentText(QStringLiteral("Preparing source…"));
      } else {
        mHost.SetContentText(QStringLiteral("The document source is unavailable."));
      }
      break;
    default: break;
  }
  if (!mContentThread && mContentPending) StartContentDisplay();
  UpdateContentActions();
}

void JSONViewerWork::StartContentDisplay() {
  if (!mContentPending || mContentThread || mCloseWhenContentStopped) return;
  mContentPending = false;
  auto request = std::make_shared<ContentWorkerEditRequest>();
  request->operation = QStringLiteral("DISPLAY");
  request->generation = mContentGeneration;
  // Read at the start and not when the view was asked for, so the latest choice counts.
  request->mode = mHost.ContentMode();
  request->bytes = mTreeSourceBytes;
  request->encoding = OriginalSourceEncoding;
  StartContentWorker(request);
}

// ---- Search -------------------------------------------------------------------------------

void JSONViewerWork::BeginSearch(const QString& selectPath) {
  // Also the way out of a search: an empty query brings the tree back. A non-empty selectPath
  // names the node to select afterwards.
  if (mSourceLoading || mCloseWhenContentStopped || !HasOriginalSource) return;
  mHost.StopSearchTimer();
  // The edit in progress will replace the bytes to be searched, so the search tries again when the
  // timer fires.
  if (mTreeEditBusy) {
    mHost.StartSearchTimer();
    return;
  }
  // Read before the rows are removed, because afterwards there is no position left to read.
  const int scroll = mTree.ScrollPosition();
  CancelViewerWork(false);
  // Set after CancelViewerWork, which clears it.
  mSearchSelectPath = selectPath;
  mSearchQuery = mHost.SearchText().trimmed();
  mSearchMatches = 0;
  mHost.SetSearchStatus(QString());
  mTree.RemoveAllRows();
  ClearDetails();
  if (mSearchQuery.isEmpty()) {
    LoadAndDisplayJSON(JSONRoot);
    if (!selectPath.isEmpty() && selectPath != QLatin1String("$")) {
      // Back in the tree: every ancestor from the root down, then the node, one level a tick.
      StructuredSourceTask paths;
      const QVariantList parts = paths.JSONPathParts(selectPath);
      QString path = QStringLiteral("$");
      mTreeRevealPaths << path;
      // Every step but the last yields one ancestor path. A node with steps p0, p1 and p2 gives
      // four entries: $, $[p0], $[p0][p1] and finally selectPath. The text must match the tags'
      // paths exactly, as FindTreePath compares whole strings.
      for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QVariant& part = parts.at(i);
        path += QLatin1Char('[') +
                (part.typeId() == QMetaType::QString ? StructuredSourceTask::JSONKeyLiteral(part.toString())
                                                     : QString::number(part.toLongLong())) +
                QLatin1Char(']');
        mTreeRevealPaths << path;
      }
      mTreeRevealPaths << selectPath;
      StartRepeating(tmrViewerWork);
    }
    UpdateContentActions();
    return;
  }
  mSearchScrollRow = scroll;
  auto request = std::make_shared<ContentWorkerEditRequest>();
  request->operation = QStringLiteral("SEARCH");
  request->kind = QStringLiteral("JSON");
  request->query = mSearchQuery;
  request->bytes = mTreeSourceBytes;
  request->treeGeneration = mTreeGeneration;
  // Replaces a search that has not started yet; the pump starts this one when the slot is free.
  mPendingSearch = request;
  mHost.SetSearchStatus(QStringLiteral("Searching…"));
  StartRepeating(tmrViewerWork);
  UpdateContentActions();
}

void JSONViewerWork::FinishViewerSearch(const ContentWorkerEditRequest& request, const ContentWorkerEditResult& result) {
  // Results for a query the user has since replaced are dropped.
  if (TaskCancelled(request) || request.treeGeneration != mTreeGeneration || request.query != mSearchQuery ||
      mCloseWhenContentStopped)
    return;
  if (!result.error.isEmpty()) {
    mHost.SetSearchStatus(QStringLiteral("Search unavailable"));
    CoreBasicUI::DebugLogBRV(QStringLiteral("Document search: ") + result.error);
    if (IsSelectedValueMode()) mHost.SetContentText(Lines(QStringLiteral("The source could not be searched."), result.error));
    return;
  }
  if (result.rows) {
    mSearchBatch = SearchBatch{*result.rows, result.limited.value_or(false), mTreeGeneration, 0};
    StartRepeating(tmrViewerWork);
  }
}

void JSONViewerWork::ApplyViewerSearch() {
  if (!mSearchBatch) return;
  // The rows were found in a tree that has since been replaced.
  if (mSearchBatch->Generation != mTreeGeneration) {
    mSearchBatch.reset();
    return;
  }
  int next = mSearchBatch->Next;
  const double start = Now();
  mApplyingTreeRows = true;
  int count = 0;
  bool failed = false;
  QString message;
  try {
    while (next < mSearchBatch->Rows.size() && count < kBatchRows && Now() - start < kBatchMicroseconds) {
      // Copied because the label is changed for display, while the prepared row stays as it was.
      SourceNodeRow row = mSearchBatch->Rows.at(next);
      row.label = row.path;  // in search mode the path stands in for the name
      // Matches form a flat list: each is appended at depth 0 without a triangle.
      AddPreparedViewerRow(row, mTree.RowCount(), 0, true);
      ++next;
      ++count;
    }
  } catch (...) {
    failed = true;
    message = ExceptionMessage();
  }
  mApplyingTreeRows = false;
  // Counts the rows shown so far, so the status can rise while batches are still coming.
  mSearchMatches = next;
  if (failed) {
    mSearchBatch.reset();
    mHost.SetSearchStatus(QStringLiteral("Search display interrupted"));
    CoreBasicUI::DebugLogBRV(QStringLiteral("Document search display: ") + message);
    if (IsSelectedValueMode())
      mHost.SetContentText(Lines(QStringLiteral("Search results could not be displayed."), message));
    return;
  }
  if (next < mSearchBatch->Rows.size()) {
    mSearchBatch->Next = next;
    mHost.SetSearchStatus(QStringLiteral("Searching… ") + QString::number(mSearchMatches) + QStringLiteral(" matches"));
    return;
  }
  if (mSearchBatch->Limited) {
    mHost.SetSearchStatus(QStringLiteral("First 500 matches"));
  } else {
    mHost.SetSearchStatus(QString::number(mSearchMatches) +
                          GlobalMethods::PluralizeBRV(mSearchMatches, QStringLiteral(" match"), QStringLiteral(" matches")));
  }
  mSearchBatch.reset();
  // Waits for the last batch, since the wanted match may not have a row before that.
  if (!mSearchSelectPath.isEmpty()) {
    // The list stays where it was before the search unless the selected match lies above it.
    const int row = FindTreePath(mSearchSelectPath, 0);
    if (row >= 0) {
      mTree.SelectRow(row);
      // With the old scroll position at 40, a match at row 12 scrolls the list to 12, while one at
      // row 60 leaves it at 40.
      mTree.SetScrollPosition(std::min(mSearchScrollRow, row));
    }
    mSearchSelectPath.clear();
  }
}

// ---- Toolbar and deferred actions ---------------------------------------------------------

void JSONViewerWork::QueueToolbarAction(const QString& identifier) {
  if (!mToolbarReady || mToolbarClosed || mCloseWhenContentStopped || mHost.IsQuitPending()) return;
  // One action at a time: a second click while the first is waiting or running is ignored.
  if (!mToolbarAction.isEmpty() || mToolbarDispatching) return;
  if (!Same(identifier, "export-source") && !Same(identifier, "save-document")) return;
  mToolbarAction = identifier;
  // The generation and file are noted so that the action is carried out only on the document it
  // was chosen for.
  mToolbarActionGeneration = mContentGeneration;
  mToolbarSourceFile = SourceFile;
  // Runs from a timer, outside the toolbar's own callback.
  QueueWindowAction(1, QStringLiteral("PerformToolbarAction"));
  UpdateContentActions();
}

void JSONViewerWork::PerformToolbarAction() {
  const QString action = mToolbarAction;
  const QString file = mToolbarSourceFile;
  // Cleared before any check, so the toolbar accepts a new action whichever way this one ends.
  mToolbarAction.clear();
  mToolbarSourceFile.clear();
  if (action.isEmpty() || mToolbarClosed || mCloseWhenContentStopped || mHost.IsQuitPending()) return;
  if (mToolbarActionGeneration != mContentGeneration || SourceFile != file || IsBusy()) {
    UpdateContentActions();
    return;
  }
  // Blocks further toolbar actions while the output step runs, which may show dialogs.
  mToolbarDispatching = true;
  UpdateContentActions();
  try {
    if (BeginSourceOutput) BeginSourceOutput(Same(action, "save-document"), false);
  } catch (...) {
    mToolbarDispatching = false;
    throw;
  }
  mToolbarDispatching = false;
  // The step may have led to CloseWindowActions, after which the toolbar must be left alone.
  if (!mToolbarClosed) UpdateContentActions();
}

void JSONViewerWork::QueueWindowAction(qint64 delayMilliseconds, const QString& name, const QVariant& payload) {
  if (mWindowActionsClosed) return;
  CoreBasicUI::ScheduleWindowAction(&tmrDeferredActions, mDeferredActions, delayMilliseconds, name, payload);
}

// Runs at most one queued action per timer tick; an unknown name is ignored.
void JSONViewerWork::RunDeferredAction() {
  const std::optional<WindowAction> action = CoreBasicUI::TakeWindowAction(&tmrDeferredActions, mDeferredActions);
  if (!action) return;
  if (Same(action->Name, "PerformToolbarAction")) {
    PerformToolbarAction();
  } else if (Same(action->Name, "CloseAfterDocumentSave")) {
    mHost.CloseWindow();
  } else if (Same(action->Name, "QuitAfterDocumentSave")) {
    mHost.RequestQuit();
  }
}

void JSONViewerWork::CloseWindowActions() {
  // Set first, so nothing can be queued again once the list is emptied.
  mWindowActionsClosed = true;
  tmrDeferredActions.stop();
  mDeferredActions.clear();
  mToolbarClosed = true;
  mToolbarReady = false;
  mToolbarAction.clear();
  mToolbarSourceFile.clear();
}

// ---- Tree edits ---------------------------------------------------------------------------

bool JSONViewerWork::CanSaveDocument() const {
  return HasOriginalSource && !IsBusy() && !mCloseWhenContentStopped && !mHost.IsQuitPending();
}

// The caller fills in what to change; the document state is added here, from the moment the edit
// really starts.
void JSONViewerWork::StartTreeEdit(std::shared_ptr<ContentWorkerEditRequest> request) {
  if (!CanSaveDocument()) return;  // the state may have changed while a prompt was open
  request->operation = QStringLiteral("TREE_EDIT");
  request->kind = QStringLiteral("JSON");
  request->generation = mContentGeneration;
  request->treeBytes = mTreeSourceBytes;
  // With no mode selected (-1) the edit is prepared as for the selected value.
  request->mode = std::max(0, mHost.ContentMode());
  // Set before the start: a worker that cannot start reports to FinishTreeEdit at once, and
  // setting the flag after that would leave the tree locked.
  mTreeEditBusy = true;
  StartContentWorker(std::move(request));
}

void JSONViewerWork::FinishTreeEdit(const ContentWorkerEditRequest& request, const ContentWorkerEditResult& result) {
  // Cleared first, on every path: BeginSearch below puts itself off while an edit is marked as
  // running.
  mTreeEditBusy = false;
  if (request.generation != mContentGeneration || mCloseWhenContentStopped) return;
  if (result.cancelled) return;
  if (!result.error.isEmpty()) {
    ShowSourceError(QStringLiteral("The tree could not be changed."), result.error);
    return;
  }
  if (!result.bytes) return;
  mTreeSourceBytes = *result.bytes;
  // Positions among members may have moved with the edit: every row is found by its path again.
  for (int r = 0; r < mTree.RowCount(); ++r)
    if (const JSONNodeTag tag = RowTag(r)) tag->Parts.clear();
  // Replaced before any row is patched, because the rows take their values from it.
  JSONRoot = result.root.value<JSONValue>();
  mHost.SetChangedMark(IsChanged());
  // Both kept texts show the document before the edit.
  mInitialRootDisplayReady = false;
  mFormattedSourceReady = false;
  // The paths from the root down to the affected node, the last being the one to select; without
  // them the root stands in.
  const QStringList reveal = result.reveal.value_or(QStringList{QStringLiteral("$")});
  const QString target = reveal.isEmpty() ? QStringLiteral("$") : reveal.last();
  if (!mSearchQuery.isEmpty()) {
    // The match list may have changed with the edit, so it is built again from the new bytes, with
    // the affected node selected.
    BeginSearch(target);
  } else {
    ApplyEditedTreeRows(request, reveal);
  }
  const QString preview = result.preview.value_or(QString());
  const int mode = mHost.ContentMode();
  if (mode <= 0) {
    const JSONNodeTag tag = RowTag(mTree.SelectedRow());
    if (!tag) return;
    // The worker already sent the text for this node, so it is shown without another request.
    if (tag->Path == target) {
      ShowNodeDetails(preview);
    } else {
      ShowNodeDetails(std::nullopt);
    }
  } else {
    // In a whole-document mode the edit request carried that mode, and the preview is the new
    // content of the pane.
    mHost.SetContentText(preview);
    if (mode == 1) {
      mFormattedSource = preview;
      mFormattedSourceReady = true;
    }
    mContentValid = true;
  }
}

void JSONViewerWork::ApplyEditedTreeRows(const ContentWorkerEditRequest& request, const QStringList& reveal) {
  // The visible rows are patched in place so that expanded branches, the selection and the
  // scroll position survive the edit; only a place that is not shown rebuilds the tree.
  int row = FindTreePath(request.path, 0);
  if (row < 0) {
    CancelViewerWork(false);
    LoadAndDisplayJSON(JSONRoot);
    return;
  }
  const QStringList paths = reveal.isEmpty() ? QStringList{QStringLiteral("$")} : reveal;
  const QString target = paths.last();
  const int scroll = mTree.ScrollPosition();
  StructuredSourceTask task;
  // Holds mApplyingTreeRows for the rest of the method and releases it on any exit, exceptions
  // included. The selection made at the end therefore queues no details; FinishTreeEdit shows them
  // afterwards.
  struct Applying {
    bool& flag;
    explicit Applying(bool& f) : flag(f) { flag = true; }
    ~Applying() { flag = false; }
  } applying(mApplyingTreeRows);

  const QString& action = request.action;
  if (Same(action, "add")) {
    const JSONNodeTag container = RowTag(row);
    if (!mTree.RowAt(row).Expandable) {
      // The container was empty: it has all its children once the new one is in.
      container->ChildrenLoaded = true;
      mTree.SetExpandable(row, true);
      mTree.SetExpanded(row, true);
    }
    // The new row can be placed directly only if all its siblings are shown.
    if (container->ChildrenLoaded && mTree.IsExpanded(row)) {
      const QVariantList parts = task.JSONPathParts(target);
      const QVariant last = parts.isEmpty() ? QVariant() : parts.last();
      // A path ending in a text step names an object member, labelled by its key; any other step
      // is an array position, labelled like [3].
      const bool member = last.typeId() == QMetaType::QString;
      const QString label = member ? last.toString() : QLatin1Char('[') + QString::number(last.toLongLong()) + QLatin1Char(']');
      const int depth = mTree.RowAt(row).Depth + 1;
      int position = row + 1;
      // Members take their place in the order the child rows are listed in; items go last.
      while (position < mTree.RowCount()) {
        const JSONTreeRow at = mTree.RowAt(position);
        if (at.Depth < depth) break;
        // Only direct children are compared, and deeper rows are stepped over. Adding b between a
        // and c passes a together with its open branch and stops at c; an array item runs on to
        // the end of the container.
        if (member && at.Depth == depth && at.Tag && StructuredSourceTask::JSONKeyLess(label, at.Tag->Label)) break;
        ++position;
      }
      const SourceNodeRow source = task.JSONRow(ResolveViewerNode(parts), label, target);
      AddPreparedViewerRow(source, position, depth, false);
      row = position;
    } else {
      // The container is closed or still being filled, so the new row arrives with its children.
      // The pump turns to this path only when no child request or batch is left.
      mTreeRevealPaths.append(target);
      if (!mTree.IsExpanded(row)) mTree.SetExpanded(row, true);
      StartRepeating(tmrViewerWork);
    }
  } else if (Same(action, "edit")) {
    // Only a rename changes the path; a changed value is handled by the refresh below.
    if (request.path != target) RebaseVisibleBranch(row, target, request.name);
  } else if (Same(action, "remove")) {
    const int depth = mTree.RowAt(row).Depth;
    const int end = EndOfTreeBranch(row);
    // Removed from the bottom up, so the numbers of the rows still to go stay valid. Afterwards
    // row points at whatever followed the branch.
    for (int r = end - 1; r >= row; --r) mTree.RemoveRow(r);
    const int parentRow = FindTreePath(target, 0);
    const QVariantList removedParts = task.JSONPathParts(request.path);
    if (!removedParts.isEmpty() && removedParts.last().typeId() != QMetaType::QString) {
      // Later array items move up by one. When [2] of five items is removed, row now holds the old
      // [3]: it becomes [2], and the old [4] becomes [3]. The loop ends at the first shallower
      // row, the end of the array.
      qint64 n = removedParts.last().toLongLong();
      while (row < mTree.RowCount() && mTree.RowAt(row).Depth == depth) {
        const QString label = QLatin1Char('[') + QString::number(n) + QLatin1Char(']');
        RebaseVisibleBranch(row, target + label, label);
        // Jumps over the item's own descendants, whose paths were just rewritten, to the next
        // sibling.
        row = EndOfTreeBranch(row);
        ++n;
      }
    }
    row = parentRow;
  }

  // Every row from the root down to the target shows its new type, size and preview.
  int k = 0;
  for (const QString& path : paths) {
    // A descendant is listed below its ancestors, so each search begins just under the row found
    // last.
    k = FindTreePath(path, k);
    // A path without a row is inside a closed branch, and then the deeper ones have no rows
    // either.
    if (k < 0) break;
    const JSONNodeTag tag = RowTag(k);
    tag->Value = ResolveViewerNode(task.JSONPathParts(path));
    const bool expandable = JSONNodeTexts::NodeShouldBeExpandable(tag->Value);
    // A container emptied by the edit is closed before it loses its triangle.
    if (!expandable && mTree.IsExpanded(k)) mTree.SetExpanded(k, false);
    if (expandable != mTree.RowAt(k).Expandable) mTree.SetExpandable(k, expandable);
    mTree.SetCellText(k, 1, JSONNodeTexts::NodeTypeName(tag->Value));
    mTree.SetCellText(k, 2, JSONNodeTexts::NodeCountText(tag->Value));
    mTree.SetCellText(k, 3, JSONNodeTexts::NodeValuePreview(tag->Value));
    ++k;
  }
  mTree.SelectRow(row);
  // After an add, the list stays where selecting the new row has left it.
  if (!Same(action, "add")) mTree.SetScrollPosition(scroll);
}

// The first row with the path answers; -1 when none is shown. The search is linear, so callers
// give a start row where they know one.
int JSONViewerWork::FindTreePath(const QString& path, int startRow) const {
  for (int row = std::max(0, startRow); row < mTree.RowCount(); ++row) {
    const JSONNodeTag tag = RowTag(row);
    if (tag && tag->Path == path) return row;
  }
  return -1;
}

// Gives the row just past the branch. For depths 1, 2, 3, 2, 1 starting at row 0 that is row 4; a
// row without shown descendants gives the next row.
int JSONViewerWork::EndOfTreeBranch(int row) const {
  const int depth = mTree.RowAt(row).Depth;
  int end = row + 1;
  while (end < mTree.RowCount() && mTree.RowAt(end).Depth > depth) ++end;
  return end;
}

void JSONViewerWork::RebaseVisibleBranch(int row, const QString& newPath, const QString& newLabel) {
  const JSONNodeTag tag = RowTag(row);
  if (!tag) return;
  // Paths are compared as UTF-8 bytes; the old path is a byte prefix of every descendant's.
  const qsizetype oldLength = tag->Path.toUtf8().size();
  // Overwritten only after the old length is taken, since the loop below cuts that many bytes off
  // each descendant's path.
  tag->Path = newPath;
  tag->Label = newLabel;
  mTree.SetCellText(row, 0, newLabel);
  const QByteArray prefix = newPath.toUtf8();
  const int end = EndOfTreeBranch(row);
  for (int r = row + 1; r < end; ++r) {
    const JSONNodeTag child = RowTag(r);
    if (!child) continue;
    // When $[3] becomes $[2], four bytes are cut from $[3][0] and the rest, [0], is put after the
    // new path: $[2][0]. Descendants keep their labels, as only the steps above them changed.
    child->Path = QString::fromUtf8(prefix + child->Path.toUtf8().mid(oldLength));
  }
}

// Opens one closed level per call and returns; the pump calls it again when the children of that
// level are in. Levels already open are passed in the same call.
void JSONViewerWork::AdvanceTreeReveal() {
  while (!mTreeRevealPaths.isEmpty()) {
    const QString path = mTreeRevealPaths.first();
    const int row = FindTreePath(path, 0);
    // The way is not there, perhaps because a branch failed to load, so the reveal is given up
    // instead of being tried on each tick.
    if (row < 0) {
      mTreeRevealPaths.clear();
      return;
    }
    if (mTreeRevealPaths.size() == 1) {
      mTreeRevealPaths.clear();
      mTree.SelectRow(row);
      mTree.SetScrollPosition(std::max(0, row - 2));  // the target as the third visible row
      return;
    }
    const JSONNodeTag tag = RowTag(row);
    if (mTree.IsExpanded(row) && tag && tag->ChildrenLoaded) {
      mTreeRevealPaths.removeFirst();
      continue;  // already open: go one level deeper in this tick
    }
    // Taken off before the row is expanded, so the next call looks for the child and not for this
    // row again.
    mTreeRevealPaths.removeFirst();
    if (!mTree.IsExpanded(row)) mTree.SetExpanded(row, true);  // queues the children
    return;
  }
}

// ---- Saving -------------------------------------------------------------------------------

QString JSONViewerWork::DocumentTitle() const {
  if (SourceFile.isEmpty()) return QStringLiteral("Untitled.json");
  // Without a slash the index is -1 and the whole name is used.
  return SourceFile.mid(SourceFile.lastIndexOf(QLatin1Char('/')) + 1);
}

void JSONViewerWork::ShowSourceError(const QString& title, const QString& detail) {
  mContentDialogOpen = true;
  UpdateContentActions();
  try {
    mHost.ShowMessage(Lines(title, detail));
  } catch (...) {
    mContentDialogOpen = false;
    throw;
  }
  mContentDialogOpen = false;
}

// Starts a save or an export and tells whether a worker is now running for it. The work has two
// parts: EXPORT_PREPARE looks at the destination, then FinishExportPreparation asks about
// replacing and starts EXPORT.
bool JSONViewerWork::BeginSourceOutputStep(bool save, bool saveAs) {
  if (!CanSaveDocument()) return false;
  const int mode = mHost.ContentMode();
  // An export needs a whole-document mode with finished text; a save works in any mode.
  if (!save && (mode <= 0 || !mContentValid)) return false;
  auto request = std::make_shared<ContentWorkerEditRequest>();
  request->operation = QStringLiteral("EXPORT_PREPARE");
  request->kind = QStringLiteral("JSON");
  // A save writes the document's own bytes whatever the pane shows. Only the export of the
  // formatted view takes its text from the pane, as UTF-8.
  request->bytes = (save || mode == 2) ? mTreeSourceBytes : mHost.ContentText().toUtf8();
  request->source = SourceFile;
  request->sourceIdentity = mSourceIdentity;
  request->saveDocument = save;
  const bool inPlace = save && !saveAs && !SourceFile.isEmpty();
  // Noted before the dialog, since the document may be replaced or changed while it is open; the
  // check below then gives up.
  const qint64 generation = mContentGeneration;
  const QString file = SourceFile;
  QString destination;
  if (inPlace) {
    request->sourceSignature = mSourceSignature;
    destination = SourceFile;
  } else {
    const QString title = save ? QStringLiteral("Save JSON Document")
                               : (mode == 2 ? QStringLiteral("Export Source") : QStringLiteral("Export Formatted Document"));
    mContentDialogOpen = true;
    UpdateContentActions();
    QString message;
    std::optional<QString> chosen;
    try {
      chosen = mHost.AskSaveDestination(title, DocumentTitle());
    } catch (...) {
      message = ExceptionMessage();
    }
    mContentDialogOpen = false;
    if (!message.isEmpty()) ShowSourceError(QStringLiteral("The save dialog could not be opened."), message);
    destination = chosen.value_or(QString());
  }
  // An empty destination means the dialog was cancelled or failed.
  if (destination.isEmpty() || mContentGeneration != generation || SourceFile != file || mHost.IsQuitPending()) return false;
  request->inPlace = inPlace;
  request->destination = destination;
  request->generation = generation;
  mSavingDocument = save;
  StartContentWorker(request);
  return mContentThread != nullptr;
}

void JSONViewerWork::FinishExportPreparation(const ContentWorkerEditRequest& request, const ContentWorkerEditResult& result) {
  if (TaskCancelled(request) || request.generation != mContentGeneration || mCloseWhenContentStopped ||
      mHost.IsQuitPending()) {
    // An empty result, with neither error nor success, makes the closing step reset its flags
    // without a message.
    FinishContentExport(request, ContentWorkerEditResult());
    return;
  }
  if (!result.error.isEmpty() || !result.snapshot) {
    FinishContentExport(request, result);
    return;
  }
  bool goOn = true;
  // Writing back to the open file needs no question; any other existing file does.
  if (!request.inPlace && result.snapshot->exists) {
    mContentDialogOpen = true;
    UpdateContentActions();
    try {
      goOn = mHost.AskReplace(request.destination.mid(request.destination.lastIndexOf(QLatin1Char('/')) + 1));
    } catch (...) {
      mContentDialogOpen = false;
      throw;
    }
    mContentDialogOpen = false;
  }
  // Everything is checked again, because the window may have moved on while the question was open.
  if (goOn && request.generation == mContentGeneration && request.source == SourceFile &&
      request.sourceIdentity == mSourceIdentity && !mCloseWhenContentStopped && !mHost.IsQuitPending()) {
    // The copy keeps the bytes, destination and signatures of the first part; only the operation
    // and the snapshot differ.
    auto next = std::make_shared<ContentWorkerEditRequest>(request);
    next->operation = QStringLiteral("EXPORT");
    next->snapshot = result.snapshot;
    StartContentWorker(next);
    return;
  }
  FinishContentExport(request, ContentWorkerEditResult());
}

// Every save or export that got a worker ends here, whether done, failed, declined or overtaken,
// so the save flags are reset in one place.
void JSONViewerWork::FinishContentExport(const ContentWorkerEditRequest& request, const ContentWorkerEditResult& result) {
  const bool save = request.saveDocument;
  const QString& error = result.error;
  if (!error.isEmpty()) CoreBasicUI::DebugLogBRV(QStringLiteral("Source output: ") + error);
  mSavingDocument = false;
  const bool saved = save && result.saved.value_or(false);
  if (!saved) {
    if (mCloseWhenContentStopped) {
      // nothing to show while the window closes
    } else if (!error.isEmpty()) {
      ShowSourceError(save ? QStringLiteral("The JSON document could not be saved.") : QStringLiteral("The source could not be exported."),
                      error);
    } else if (result.saved.value_or(false)) {
      mContentDialogOpen = true;
      UpdateContentActions();
      try {
        mHost.ShowMessage(QStringLiteral("The source was exported successfully."));
      } catch (...) {
        mContentDialogOpen = false;
        throw;
      }
      mContentDialogOpen = false;
    }
  } else {
    // After a save under a new name the window belongs to the new file.
    SourceFile = request.destination;
    if (!request.inPlace && GrantDropped) GrantDropped();
    mSourceIdentity = result.identity.value_or(QString());
    mSourceSignature = result.signature.value_or(QString());
    // The bytes that were written, taken from the request, become the state against which later
    // edits are compared.
    OriginalSourceBytes = request.bytes;
    mHost.SourceOpened(SourceFile);
    mHost.SetChangedMark(IsChanged());
    if (mCloseAfterSave && !mHost.IsQuitPending())
      QueueWindowAction(1, mQuitAfterSave ? QStringLiteral("QuitAfterDocumentSave") : QStringLiteral("CloseAfterDocumentSave"));
  }
  // Reset after a failure too: the window then stays open, and a later save does not close it
  // unexpectedly.
  mCloseAfterSave = false;
  mQuitAfterSave = false;
}
