#pragma once

#include "core/CancelTokenRef.h"
#include "core/DocumentClosing.h"
#include "core/HandOnQueue.h"
#include "core/ToolbarActionLatch.h"
#include "core/WorkerJob.h"
#include "tree/ContentWorkerRequest.h"
#include "tree/SourceEngine.h"
#include "tree/base/SourceNodeRow.h"
#include "tree/StructuredSourceTask.h"
#include "tree/edit/SourcePieces.h"
#include "prefs/WindowActionEntry.h"
#include "tree/SourceViewerOutcome.h"
#include "tree/ViewerTreeRows.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

// The body of a document window's content worker and the one thread that runs it. The request
// is complete before the thread starts and is only read from then on; the answer is the job's
// result, of the type the operation names (Op::Result).
namespace ViewerContentWorker {

// The thread body: marks the task started, runs the request's operation unless the task is
// already cancelled, turns a failure into "error" and answers exactly once.
ContentWork::Reply RunContentWorker(const ContentWorkerRequest& request);

}  // namespace ViewerContentWorker

// One started worker thread. It runs detached: nothing ever waits on it, and it keeps its
// request (and so the document bytes) alive until its body returns.
class ViewerContentThread {
 public:
  explicit ViewerContentThread(std::shared_ptr<ContentWorkerRequest> request);

  // Starts the body. Throws RuntimeException with the system's message when no thread can be
  // made; the body has then not run.
  void Start();
  // False before Start and once the body has returned.
  bool IsRunning() const;
  const std::shared_ptr<ContentWorkerRequest>& Request() const { return mRequest; }
  // The body's answer once it has returned; nullopt before, after a first Take, or when the
  // body ended without one.
  std::optional<ContentWork::Reply> Take();

  // Tests: the next Start fails with this message before any thread exists.
  static void FailNextStartForTesting(const QString& message);

 private:
  std::shared_ptr<ContentWorkerRequest> mRequest;
  std::shared_ptr<WorkerJob<ContentWork::Reply>> mJob;
};

// What every tree window's controls show of its work state; each kind's state adds its own.
struct SourceViewerControlState {
  bool TrackWork = false;      // the stoppable work-progress sheet is tracked
  QString WorkCaption;         // the work sheet's words: "Opening …", "Preparing …"
  bool TreeEnabled = false;
  bool SearchEnabled = false;
  bool UpdateToolbar = false;  // the toolbar is built and not closed
  bool SaveEnabled = false;    // "save-document"
  bool ExportEnabled = false;  // "export-source"
};

// The window side that a document window's shared work reaches: what the work reads of the
// window (the preview's and search field's texts, the clipboard's change count, a pending quit)
// and the outcomes it hands over (SourceViewerOutcome), which the window applies; a save's two
// questions are outcomes too, answered by a call into the work. Implemented by the window;
// tests use a fake. A kind's own controls are reached through a host of the kind's, beside this
// one (JSONViewerHost, XMLViewerHost).
class SourceViewerHost {
 public:
  virtual ~SourceViewerHost() = default;

  virtual QString ContentText() const = 0;
  virtual QString SearchText() const = 0;
  // The general pasteboard's change count; nullopt when there is no pasteboard.
  virtual std::optional<qint64> PasteboardChangeCount() = 0;
  virtual bool IsQuitPending() const = 0;

  // Shows or does what the work handed over, at once. A copy raises the change count.
  virtual void Apply(const SourceViewerOutcome::Outcome& outcome) = 0;
};

// The work side every tree document window shares: its one content worker and the poll that
// collects it (60 ms), the generations that drop stale results, the work pump (16 ms) with
// its time-sliced child-row and search-hit batches, deferred window actions, toolbar commands
// and the two-step save and export. A kind (JSON, XML) derives from it and supplies its rows,
// details and texts through the hooks below. Main thread only; the worker sees nothing but its
// own request.
class SourceViewerWork : public QObject {
  Q_OBJECT

 public:
  // A queued child-row request: the worker's request plus the row it is for, which never
  // leaves the main thread.
  struct ChildRequest {
    ContentWork::Children Request;
    qint64 TreeGeneration = 0;
    ViewerRowKey Parent;
    int ParentRow = -1;
  };
  // Views into the kind's parsed tree that a worker answered a branch with: the kind makes
  // them from the result (ChildViewsOf) and lists them as its own.
  struct ChildViews {
    virtual ~ChildViews() = default;
    virtual int Size() const = 0;
    // Row i as a list of rows holds it.
    virtual SourceNodeRow Row(int i) const = 0;
  };
  // A kind's own views (any type with Size() and Row(i)), held as ChildViews.
  template <class KindViews>
  struct HeldChildViews final : ChildViews {
    explicit HeldChildViews(std::shared_ptr<const KindViews> rows) : Rows(std::move(rows)) {}
    int Size() const override { return static_cast<int>(Rows->Size()); }
    SourceNodeRow Row(int i) const override { return Rows->Row(i); }
    std::shared_ptr<const KindViews> Rows;
  };
  // Child rows on their way into the tree: a list of rows, or views into the kind's parsed tree.
  struct ChildBatch {
    ChildRequest Request;
    QList<SourceNodeRow> Rows;
    std::shared_ptr<const ChildViews> Views;
    int Next = 0;
    int Size() const { return Views ? Views->Size() : static_cast<int>(Rows.size()); }
    // Row i as a list of rows holds it.
    SourceNodeRow RowAt(int i) const { return Views ? Views->Row(i) : Rows.at(i); }
  };
  struct SearchBatch {
    QList<SourceNodeRow> Rows;
    bool Limited = false;
    qint64 Generation = 0;
    int Next = 0;
    // Each row's node in the kind's tree the worker searched, when it gave them.
    std::shared_ptr<const void> Tree;
    std::vector<quint32> Nodes;
  };

  static constexpr int kBatchRows = 64;
  static constexpr double kBatchMicroseconds = 8000;
  // Child rows go into the tree in slices, one a tick: the first kFixedSlices of kBatchRows (a
  // short branch appears as it always did), then each as large as the last slice's measured
  // cost per row lets it be within kChildSliceMicroseconds, at most twice the last. A tick is
  // the longest the window does not answer; one insertion of many rows costs about what one row
  // does, so the larger the slice, the sooner a long branch is complete. A listed row costs the
  // table a slot, so most of a slice is the view's own bookkeeping of the new rows, and the paint
  // after it walks every row's position: the slice stays small to leave the paint its share.
  static constexpr int kFixedSlices = 3;
  static constexpr int kPumpInterval = 16;  // milliseconds
  static constexpr double kChildSliceMicroseconds = 5000;
  static constexpr double kDetailsDelay = 150000;
  static constexpr int kAutoExpandLimit = 250;
  static constexpr int kDigestAsideDelay = 1000;  // milliseconds
  static constexpr int kDigestIdleLooks = 4;       // looks at the window within that delay

  // kind: "JSON" or "XML", the requests' "kind" and the start of the kind's log lines.
  SourceViewerWork(ContentWork::SourceKind kind, ViewerTreeRows& rows, SourceViewerHost& host, QObject* parent = nullptr);
  ~SourceViewerWork() override;

  ContentWork::SourceKind Kind() const { return mKind; }
  // The message of the exception being handled; empty when it has none.
  static QString ExceptionMessage();

  // Document.
  QString SourceFile;
  bool HasOriginalSource = false;
  // The file's bytes as last loaded or saved, while held whole; empty once edits hold them as the
  // spans they replaced in the tree's source (OriginalSource).
  QByteArray OriginalSourceBytes;
  // The file's bytes as last loaded or saved, however held.
  SourcePieces OriginalSource() const {
    return mOriginalPieces ? *mOriginalPieces : SourcePieces(OriginalSourceBytes);
  }
  QString OriginalSourceEncoding;
  // The file as last loaded or saved: its identity and the hex of its bytes.
  const Files::FileSnapshot& SourceBaseline() const;
  const QByteArray& TreeSourceBytes() const { return mTreeSourceBytes; }
  // Bytes that share one buffer are equal without comparing them: an unchanged 100 MB source
  // would otherwise be read through on every idle update of the toolbar. Once edited, the file's
  // bytes are held against the edited ones (OriginalSourceBytes is then empty), and the answer
  // is kept for the bytes it was worked out for.
  bool IsChanged() const;
  // The file's name, or "Untitled." + the kind's extension.
  QString DocumentTitle() const;

  // Worker, generations and dialogs.
  qint64 mContentGeneration = 0;
  bool mCloseWhenContentStopped = false;
  bool mContentDialogOpen = false;
  bool mTreeEditBusy = false;
  bool mToolbarReady = false;
  bool mToolbarClosed = false;

  // Search.
  QString mSearchQuery;
  int mSearchMatches = 0;
  // The keys of the search field went on into the hits before they were listed: the first one
  // is selected once they are.
  bool SelectFirstHit = false;

  // Worker.
  void StartContentWorker(std::shared_ptr<ContentWorkerRequest> request);
  void PollContentWorker();
  void PumpViewerWork();
  void SearchNextBatch() { PumpViewerWork(); }
  void CancelViewerWork(bool keepChildRequests);
  bool HasViewerWork() const;
  bool IsBusy() const { return HasViewerWork() || mContentDialogOpen; }
  bool WorkerRunning() const { return mContentThread != nullptr; }
  // The running request's operation is one of Ops.
  template <typename... Ops>
  bool WorkerRuns() const {
    return mContentThread && ContentWork::Is<Ops...>(mContentThread->Request()->operation);
  }
  std::shared_ptr<ContentWorkerRequest> RunningRequest() const;
  virtual void RequestStop();
  virtual void UpdateContentActions() = 0;

  // Tree rows.
  int FindViewerRow(const ViewerRowKey& key, int hint) const { return ViewerRows::FindViewerRow(mRows, key, hint); }
  // The first row at or after startRow whose tag has exactly this path; -1 when none.
  int FindTreePath(const QString& path, int startRow = 0) const { return ViewerRows::FindTreePath(mRows, path, startRow); }
  // The row just after the row's visible branch.
  int EndOfTreeBranch(int row) const { return ViewerRows::EndOfTreeBranch(mRows, row); }
  void QueueChildRows(int row);
  virtual void RollbackChildRequest(const ChildRequest* request);
  void FinishChildPreparation(const ContentWorkerRequest& request, const ContentWork::ChildrenResult& result);
  void ApplyChildRows();

  // Search.
  void FinishViewerSearch(const ContentWorkerRequest& request, const ContentWork::Search& search,
                          const ContentWork::SearchResult& result);
  void ApplyViewerSearch();
  // Leaves search mode and reveals the hit's node in the tree: every ancestor from the root
  // down, then the node, one level a tick.
  void RevealTreePaths(const QStringList& paths);

  // Toolbar commands and deferred actions. A toolbar press is not carried out inside its event:
  // it waits about 1 ms in the window's deferred-action queue and then runs only while the
  // content generation and the file are unchanged and the window is idle.
  void QueueToolbarAction(const QString& identifier);
  void PerformToolbarAction();
  void QueueWindowAction(qint64 delayMilliseconds, const QString& name, const QVariant& payload = QVariant());
  void RunDeferredAction();
  // Closing: no queued action runs any more and no toolbar action is accepted.
  void CloseWindowActions();
  void OpenWindowActions() { mWindowActionsClosed = false; }
  ToolbarActionLatch mToolbarLatch;
  bool mWindowActionsClosed = false;
  WindowActionQueue mDeferredActions;
  QTimer tmrDeferredActions;

  // Tree edits. A prompt asks (again), opening with the name and value the edit holds, and fills
  // the edit from the answer; false when it was cancelled or asks for nothing.
  using TreeEditPrompt = std::function<bool(ContentWork::TreeEdit& edit)>;
  // A tree edit from a prompt's answer: when the edit is refused, the refusal is shown and the
  // prompt opens again with what was typed, until it is cancelled or the edit goes through
  // (no prompt: the refusal is shown once).
  void StartPromptedTreeEdit(ContentWork::TreeEdit edit, TreeEditPrompt prompt);
  // A tree edit on the current source and generation, with what the kind's requests carry;
  // nothing starts while the document may not be changed (it may have changed while a prompt
  // was open).
  void StartTreeEdit(ContentWork::TreeEdit edit);

  // Saving and exporting.
  bool CanSaveDocument() const;
  // Saves (save True, in place unless saveAs or untitled) or exports the document; true when
  // its worker started. formatted asks the kind for a re-indented export. Another destination
  // is asked for (AskSaveDestination) and the step goes on in SaveDestinationChosen.
  bool BeginSourceOutputStep(bool save, bool saveAs, bool formatted = false);
  // The save dialog's answer: nullopt when it was cancelled; failure, when it could not be
  // opened, is shown.
  void SaveDestinationChosen(const std::optional<QString>& chosen, const QString& failure = QString());
  // The replace question's answer (true: replace).
  void ReplaceAnswered(bool replace);
  // A question of a save is out, waiting for its answer.
  bool SaveQuestionOpen() const { return mPendingOutput || mPendingReplace; }
  void FinishExportPreparation(const ContentWorkerRequest& request, const ContentWork::ExportPrepare& output,
                               const ContentWork::ExportPrepareResult& result);
  void FinishContentExport(const ContentWork::ExportPrepare& output, const ContentWork::ExportResult& result);
  void ShowSourceError(const QString& title, const QString& detail);
  // Runs show with the dialog flag set and the work-progress sheet withdrawn; the flag is
  // cleared however show ends.
  template <typename F>
  auto InDialog(F&& show) -> decltype(show()) {
    mContentDialogOpen = true;
    DialogOpening();
    try {
      auto answer = show();
      mContentDialogOpen = false;
      DialogClosed();
      return answer;
    } catch (...) {
      mContentDialogOpen = false;
      DialogClosed();
      throw;
    }
  }
  bool mSavingDocument = false;
  AfterSave mAfterSave;

  std::function<void()> TreeActionsChanged;
  // A document saved to another file no longer holds the old file's grant.
  std::function<void()> GrantDropped;

  QTimer tmrContent;
  QTimer tmrViewerWork;

  // State visible to tests and the window.
  const QList<ChildRequest>& PendingChildren() const { return mPendingChildren; }
  const std::optional<ChildBatch>& CurrentChildBatch() const { return mChildBatch; }
  // Child rows or search rows are on their way; a column-header press is swallowed meanwhile.
  bool ListingRows() const { return mChildBatch || mActiveChildRequest || !mPendingChildren.isEmpty() || mSearchBatch; }
  bool HasPendingDetails() const { return mPendingDetails != nullptr; }
  double DetailsDue() const { return mDetailsDue; }
  qint64 TreeGeneration() const { return mTreeGeneration; }
  qint64 DetailsGeneration() const { return mDetailsGeneration; }
  bool SourceLoading() const { return mSourceLoading; }
  bool ApplyingTreeRows() const { return mApplyingTreeRows; }
  void SetTreeSourceForTest(const QByteArray& bytes) { mTreeSourceBytes = bytes; }
  // From this size on the file's bytes are held against the edited ones; a smaller document
  // keeps them whole, and its parsed tree at hand for an edit back to them. Tests lower it;
  // answers the size it replaces.
  static qint64 SetPiecesFrom(qint64 bytes);

 protected:
  // ---- What each kind supplies -------------------------------------------------------------
  // Finish handlers of the kind's own operations.
  virtual void FinishSourceOpen(const ContentWorkerRequest& request, const ContentWork::Load& load,
                                const ContentWork::LoadResult& result) = 0;
  virtual void FinishViewerDetails(const ContentWorkerRequest& request, const ContentWork::Details& details,
                                   const ContentWork::DetailsResult& result) = 0;
  // Reached only with an edit that applies (TreeEditApplies): the window's, and succeeded.
  virtual void FinishTreeEdit(const ContentWorkerRequest& request, const ContentWork::TreeEdit& edit,
                              const ContentWork::TreeEditResult& result) = 0;
  // The kind's DISPLAY (JSON's content modes).
  virtual void FinishDisplay(const ContentWorkerRequest&, const ContentWork::Display&, const ContentWork::DisplayResult&) {}
  // A DISPLAY that could not start.
  virtual void DisplayNotStarted(const QString& /*message*/) {}
  // The engine of the window's kind; each worker request runs on one of its own.
  virtual SourceEngine MakeTask() const = 0;
  // After a poll that started nothing new: true when the kind started follow-up work itself.
  virtual bool StartFollowUpWork() { return false; }

  // Rows.
  virtual void AddPreparedViewerRow(const SourceNodeRow& row, int index, int depth, bool flat) = 0;
  // Rows first … first + count - 1 of a child batch, inserted from index on; one row at a time
  // unless the kind inserts them at once.
  virtual void AddPreparedViewerRows(const ChildBatch& batch, int first, int count, int index, int depth);
  // The views a branch's result holds, for a kind whose worker answers with them.
  virtual std::shared_ptr<const ChildViews> ChildViewsOf(const ContentWork::ChildrenResult& result) const { return nullptr; }
  // Match i of a search batch, added at the end of the flat list of matches.
  virtual void AddSearchRow(const SearchBatch& batch, int i) { AddPreparedViewerRow(batch.Rows.at(i), mRows.RowCount(), 0, true); }
  // The children of the row are already shown (or loaded).
  virtual bool ChildrenShown(int row, const ViewerRowKey& key) const = 0;
  virtual void ChildrenLoaded(const ViewerRowKey& /*key*/, bool /*loaded*/) {}
  // The selected row changed while rows were added or a branch was withdrawn.
  virtual void SelectionMoved(bool rolledBack) = 0;
  // A branch could not be opened (stage "preparation") or displayed ("display").
  virtual void ShowBranchFailure(const QString& text) = 0;
  virtual void ShowSearchFailure(const QString& text) = 0;
  virtual void AdvanceTreeReveal();
  virtual void ClearDetails() = 0;

  // Pump: a kind's own batches, a job before every other, a job when nothing else waits, and
  // what runs once the work is done.
  virtual void PumpKindBatches() {}
  virtual bool StartPriorityJob() { return false; }
  virtual void PumpIdleJob() {}
  virtual void ViewerWorkDone() {}
  virtual void CancelKindWork() {}
  virtual bool HasKindWork() const { return false; }
  // Texts shown when the running request is stopped.
  virtual void StoppedRequest(const ContentWork::Operation& operation) = 0;

  // Toolbar and window actions.
  virtual bool KnowsToolbarCommand(const QString& identifier) const;
  virtual void RunToolbarCommand(const QString& identifier);
  virtual void RunKindAction(const WindowAction& /*action*/) {}

  // Exporting: whether an export may start and the bytes it writes; the title of the save or
  // export dialog.
  virtual bool ExportAllowed(bool /*formatted*/) const { return true; }
  virtual QByteArray ExportBytes(bool formatted) const;
  virtual QString OutputTitle(bool save, bool formatted) const = 0;
  // The file name the save dialog offers: the document's own.
  virtual QString SuggestedOutputName(bool /*save*/) const { return DocumentTitle(); }
  // An export of the formatted document: how the worker formats the bytes it writes.
  virtual void SetOutputFormat(ContentWork::ExportPrepare& request, bool formatted) const {}
  // Whether a finished export's message calls what it wrote the formatted document.
  virtual bool TellsFormattedExport(const ContentWork::ExportPrepare& request) const { return false; }
  // Right before each modal dialog: the work-progress sheet goes.
  virtual void DialogOpening() { UpdateContentActions(); }
  // After it: what the dialog disabled comes back.
  virtual void DialogClosed() { UpdateContentActions(); }

  // Shared helpers for kinds.
  // Hands the outcome to the window, which applies it before this returns, unless the window
  // is applying another: then it is applied once that apply has returned, in order.
  void Hand(const SourceViewerOutcome::Outcome& outcome);
  // A kind's own outcome, as the kind's host applies it, handed in the same order and on the
  // same terms as the shared ones.
  void HandKind(std::function<void()> apply);
  // The window is applying an outcome.
  bool HandingOn() const { return mHanded.HandingOn(); }
  void StartRepeating(QTimer& timer);
  void DropChildBatch();
  // Cancels the running request when its operation is one of Ops.
  template <typename... Ops>
  void CancelRunningIf() {
    if (!WorkerRuns<Ops...>()) return;
    if (const auto& task = mContentThread->Request()->task) task->Cancel();
  }
  bool TaskCancelled(const ContentWorkerRequest& request) const { return request.task && request.task->IsCancelled(); }
  void SetTreeSource(const QByteArray& bytes) { mTreeSourceBytes = bytes; }
  // The bytes an edit of edited (the source it was asked on) made; changed says where they
  // differ, and then the file's bytes are held against them instead of as a second whole copy.
  void KeepEditedSource(const QByteArray& bytes, const QByteArray& edited,
                        const std::optional<ContentWork::ChangedSpan>& changed);
  // The file's bytes as loaded or saved, held whole.
  void HoldOriginalSource(const QByteArray& bytes);

  void ResetSource();
  void KeepSource(const ContentWork::LoadResult& result);
  // The opened bytes' digest, which a first edit or save would otherwise wait for, is worked
  // out on a thread of its own once the window has been idle kDigestAsideDelay after the open;
  // it gives way to a step that needs it (which goes on with it) and stops when the source goes.
  void StartDigestAside();
  void StopDigestAside();
  // The LOAD result of the window's own request: kept (and the window told) when it holds the
  // source; a failure shows in the preview, the log and, when the open asked for it, a message.
  // False when there is nothing to apply.
  bool KeepOpenedSource(const ContentWorkerRequest& request, const ContentWork::Load& load,
                        const ContentWork::LoadResult& result);
  // The search request for mSearchQuery, started on the next pump; scroll is the row the tree
  // shows again when the search ends.
  void QueueSearch(int scroll);
  // What the kind's tree edits carry beside the edit itself (JSON: the row's steps; XML: the
  // source's encoding and the preview form), read as each edit starts.
  virtual void FillTreeEdit(ContentWork::TreeEdit& /*edit*/) const {}
  // Runs step with the tree marked as rolling back and rows being applied; both are clear
  // afterwards however it ends.
  template <typename F>
  void RollBackTree(F&& step) {
    mRollingBackTree = true;
    mApplyingTreeRows = true;
    try {
      step();
    } catch (...) {
      mApplyingTreeRows = false;
      mRollingBackTree = false;
      throw;
    }
    mApplyingTreeRows = false;
    mRollingBackTree = false;
  }
  static QString Lines(const QString& first, const QString& second) { return first + QLatin1Char('\n') + second; }
  static double Now();
  // The LOAD request of the window's file, or of a new document's text, started at once.
  void StartLoad(bool showErrors, const QByteArray& initialBytes);

  ContentWork::SourceKind mKind;
  QString mKindName;  // as messages and the untitled name say it
  ViewerTreeRows& mRows;
  SourceViewerHost& mHost;

  std::unique_ptr<ViewerContentThread> mContentThread;
  qint64 mTreeGeneration = 0;
  qint64 mDetailsGeneration = 0;
  bool mSourceLoading = false;
  Files::HeldSnapshot mSourceBaseline;
  QByteArray mTreeSourceBytes;
  // The file's bytes held against mTreeSourceBytes after an edit; none while held whole.
  std::optional<SourcePieces> mOriginalPieces;
  // IsChanged's answer for the tree's source it was worked out for, while pieces are held.
  mutable QByteArray mChangedFor;
  mutable bool mChangedAnswer = false;
  QTimer tmrDigestAside;
  int mDigestIdleTicks = 0;  // looks in a row that found the window idle
  CancelTokenRef mDigestAsideStop;

  QList<ChildRequest> mPendingChildren;
  std::optional<ChildRequest> mActiveChildRequest;
  std::optional<ChildBatch> mChildBatch;
  int mChildSliceRows = kBatchRows;
  int mChildSlices = 0;
  QList<ChildRequest> mRollbackChildren;
  bool mApplyingTreeRows = false;
  bool mRollingBackTree = false;

  std::shared_ptr<ContentWorkerRequest> mPendingDetails;
  double mDetailsDue = 0;
  std::shared_ptr<ContentWorkerRequest> mPendingSearch;
  std::optional<SearchBatch> mSearchBatch;
  QStringList mTreeRevealPaths;
  QString mSearchSelectPath;
  int mSearchScrollRow = 0;

 private:
  // The prompt of the running tree edit, with its request.
  struct PromptedEdit {
    const ContentWorkerRequest* Request = nullptr;
    ContentWork::TreeEdit Edit;
    TreeEditPrompt Prompt;
  };
  std::optional<PromptedEdit> mPromptedEdit;
  // Each outcome waiting, as the apply that hands it to its host.
  HandOnQueue<std::function<void()>> mHanded;
  // A save or export waiting for its destination.
  struct PendingOutput {
    ContentWork::ExportPrepare Output;
    qint64 Generation = 0;
    QString File;
    bool Save = false;
  };
  std::optional<PendingOutput> mPendingOutput;
  // An export waiting for the replace question's answer: the preparation's request and result.
  struct PendingReplace {
    std::shared_ptr<ContentWorkerRequest> Request;
    ContentWork::ExportPrepare Output;
    Files::Held<DestinationSnapshotInfo> Snapshot;
  };
  std::optional<PendingReplace> mPendingReplace;
  // Hands a question of a save out with the dialog flag set; the flag is cleared if the apply
  // failed before the answer came.
  void AskSaveQuestion(const SourceViewerOutcome::Outcome& question);
  // Starts the export the pending replace is for when goOn and nothing changed meanwhile;
  // finishes it unsaved otherwise.
  void ExportAfterReplace(bool goOn);
  // A refused prompted edit, waiting for its prompt to open again.
  std::optional<PromptedEdit> mRefusedEdit;
  QString mRefusal;
  void RetryTreeEdit();
  // The edit's result is the window's and succeeded; a failure is shown. The edit is no longer
  // busy either way.
  bool TreeEditApplies(const ContentWorkerRequest& request, const ContentWork::TreeEditResult& result);

  // Hands the reply to the finish step of the request's operation; a reply missing or of
  // another operation finishes it with failure.
  void Dispatch(const ContentWorkerRequest& request, std::optional<ContentWork::Reply> reply, const QString& failure);
};
