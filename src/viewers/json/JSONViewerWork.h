#pragma once

#include "docengine/edit/ContentWorkerEditRequest.h"
#include "docengine/edit/ContentWorkerEditResult.h"
#include "viewers/json/JSONContentWorker.h"
#include "viewers/json/JSONNodeTagBRV.h"
#include "viewers/json/JSONTreeRows.h"
#include "viewers/json/JSONViewerHost.h"
#include "prefs/WindowActionEntry.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

// The work side of a JSON document window: its one content worker, the generations that drop
// stale results, the row and detail queues, the time-sliced row batches and the content pane's
// three modes. It owns the content poll (60 ms) and the work pump (16 ms) and reaches the window
// only through JSONTreeRows and JSONViewerHost, so every rule here runs without widgets.
// Main thread only; the worker sees nothing but its own request.
class JSONViewerWork : public QObject {
  Q_OBJECT

 public:
  // A queued child-row request: the worker's request plus the row it is for, which never
  // leaves the main thread.
  struct ChildRequest {
    ContentWorkerEditRequest Request;
    JSONNodeTag Parent;
    int ParentRow = -1;
  };
  struct ChildBatch {
    ChildRequest Request;
    QList<SourceNodeRow> Rows;
    int Next = 0;
  };
  struct SearchBatch {
    QList<SourceNodeRow> Rows;
    bool Limited = false;
    qint64 Generation = 0;
    int Next = 0;
  };

  static constexpr int kBatchRows = 64;
  static constexpr double kBatchMicroseconds = 8000;
  static constexpr double kDetailsDelay = 150000;
  static constexpr int kAutoExpandLimit = 250;

  JSONViewerWork(JSONTreeRows& tree, JSONViewerHost& host, QObject* parent = nullptr);
  ~JSONViewerWork() override;

  // Document.
  QString SourceFile;
  bool HasOriginalSource = false;
  QByteArray OriginalSourceBytes;
  QString OriginalSourceEncoding;
  JSONValue JSONRoot;
  QString SourceIdentity() const { return mSourceIdentity; }
  QString SourceSignature() const { return mSourceSignature; }
  const QByteArray& TreeSourceBytes() const { return mTreeSourceBytes; }
  bool IsChanged() const { return mTreeSourceBytes != OriginalSourceBytes; }
  QString DocumentTitle() const;

  // Worker, generations and dialogs.
  qint64 mContentGeneration = 0;
  bool mCloseWhenContentStopped = false;
  bool mContentDialogOpen = false;
  bool mTreeEditBusy = false;
  bool mToolbarReady = false;
  bool mToolbarClosed = false;

  // Content pane.
  bool mContentPending = false;
  bool mContentValid = false;
  QString mFormattedSource;
  bool mFormattedSourceReady = false;
  bool mSettingContentMode = false;

  // Search.
  QString mSearchQuery;
  int mSearchMatches = 0;

  // Opening.
  void BeginOpenSource(bool showErrors, const QByteArray& initialBytes);
  void FinishSourceOpen(const ContentWorkerEditRequest& request, const ContentWorkerEditResult& result);
  void ApplySourceTree(const ContentWorkerEditResult& result);
  void LoadAndDisplayJSON(const JSONValue& root);

  // Worker.
  void StartContentWorker(std::shared_ptr<ContentWorkerEditRequest> request);
  void PollContentWorker();
  void PumpViewerWork();
  void SearchNextBatch() { PumpViewerWork(); }
  void CancelViewerWork(bool keepChildRequests);
  bool HasViewerWork() const;
  bool IsBusy() const { return HasViewerWork() || mContentDialogOpen; }
  bool WorkerRunning() const { return mContentThread != nullptr; }
  QString WorkerOperation() const;
  void RequestStop();
  void UpdateContentActions();

  // Tree rows.
  JSONNodeTag RowTag(int row) const;
  int FindViewerRow(const JSONNodeTag& tag, int hint) const;
  JSONValue ResolveViewerNode(const QVariantList& parts) const;
  void QueueChildRows(int row);
  void RollbackChildRequest(const ChildRequest* request);
  void FinishChildPreparation(const ContentWorkerEditRequest& request, const ContentWorkerEditResult& result);
  void ApplyChildRows();
  void AddNodeRow(const JSONNodeTag& tag, int parentRow);
  void AddPreparedViewerRow(const SourceNodeRow& row, int index, int depth, bool leafOnly);

  // Details and content modes.
  void QueueViewerDetails(int row, const QString& purpose);
  void InvalidateViewerDetails();
  void ClearDetails();
  void FinishViewerDetails(const ContentWorkerEditRequest& request, const ContentWorkerEditResult& result);
  void ShowNodeDetails(const std::optional<QString>& text);
  void RefreshContentMode();
  void StartContentDisplay();

  // Search.
  void BeginSearch(const QString& selectPath);
  void FinishViewerSearch(const ContentWorkerEditRequest& request, const ContentWorkerEditResult& result);
  void ApplyViewerSearch();

  // Tree events, as the window's table raises them.
  void RowExpanded(int row) { QueueChildRows(row); }
  void RowCollapsed(int row);
  void SelectionChanged();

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
  QString mToolbarAction;
  qint64 mToolbarActionGeneration = 0;
  QString mToolbarSourceFile;
  bool mToolbarDispatching = false;
  bool mWindowActionsClosed = false;
  WindowActionQueue mDeferredActions;
  QTimer tmrDeferredActions;
  // Starts saving (save True) or exporting the document; true when its worker started.
  std::function<bool(bool save, bool saveAs)> BeginSourceOutput = [this](bool save, bool saveAs) {
    return BeginSourceOutputStep(save, saveAs);
  };

  // Tree edits: the request carries the action's own keys ("action", "path", "name", …).
  bool CanSaveDocument() const;
  void StartTreeEdit(std::shared_ptr<ContentWorkerEditRequest> request);
  void FinishTreeEdit(const ContentWorkerEditRequest& request, const ContentWorkerEditResult& result);
  void ApplyEditedTreeRows(const ContentWorkerEditRequest& request, const QStringList& reveal);
  void AdvanceTreeReveal();
  // The first row at or after startRow whose tag has exactly this path; -1 when none.
  int FindTreePath(const QString& path, int startRow = 0) const;
  // The row just after the row's visible branch.
  int EndOfTreeBranch(int row) const;
  void RebaseVisibleBranch(int row, const QString& newPath, const QString& newLabel);

  // Saving and exporting.
  bool BeginSourceOutputStep(bool save, bool saveAs);
  void FinishExportPreparation(const ContentWorkerEditRequest& request, const ContentWorkerEditResult& result);
  void FinishContentExport(const ContentWorkerEditRequest& request, const ContentWorkerEditResult& result);
  void ShowSourceError(const QString& title, const QString& detail);
  bool mSavingDocument = false;
  bool mCloseAfterSave = false;
  bool mQuitAfterSave = false;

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
  std::shared_ptr<ContentWorkerEditRequest> RunningRequest() const;

 private:
  bool IsSelectedValueMode() const;
  void Dispatch(const ContentWorkerEditRequest& request, const ContentWorkerEditResult& result);
  void ApplyDisplayResult(const ContentWorkerEditRequest& request, const ContentWorkerEditResult& result);
  void CancelRunningIf(std::initializer_list<const char*> operations);
  void StartRepeating(QTimer& timer);
  void DropChildBatch();

  JSONTreeRows& mTree;
  JSONViewerHost& mHost;

  std::unique_ptr<JSONContentThread> mContentThread;
  qint64 mTreeGeneration = 0;
  qint64 mDetailsGeneration = 0;
  bool mSourceLoading = false;
  QString mSourceIdentity;
  QString mSourceSignature;
  QByteArray mTreeSourceBytes;

  QList<ChildRequest> mPendingChildren;
  std::optional<ChildRequest> mActiveChildRequest;
  std::optional<ChildBatch> mChildBatch;
  QList<ChildRequest> mRollbackChildren;
  bool mApplyingTreeRows = false;
  bool mRollingBackTree = false;

  std::shared_ptr<ContentWorkerEditRequest> mPendingDetails;
  double mDetailsDue = 0;
  std::shared_ptr<ContentWorkerEditRequest> mPendingSearch;
  std::optional<SearchBatch> mSearchBatch;
  QStringList mTreeRevealPaths;
  QString mSearchSelectPath;
  int mSearchScrollRow = 0;

  QString mInitialRootDisplay;
  bool mInitialRootDisplayReady = false;
};
