#pragma once

#include "docengine/ContentWorkerRequest.h"
#include "docengine/edit/JSONSourceEditTask.h"
#include "viewers/common/SourceViewerWork.h"
#include "viewers/json/JSONTreeRows.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What the JSON window's controls show of its work state; UpdateContentActions derives it and
// the window applies it to its controls.
struct JSONViewerControlState : SourceViewerControlState {
  bool ContentModeEnabled = false;
};

// The JSON window's side of the host: the content-mode popup and its control state.
// Implemented by the window; tests use a fake.
class JSONViewerHost : public virtual SourceViewerHost {
 public:
  // Selected row of the content-mode popup: 0 Selected value, 1 Formatted document, 2 Source;
  // -1 when none is selected.
  virtual int ContentMode() const = 0;
  virtual void ApplyControlState(const JSONViewerControlState& state) = 0;
};

// The work side of a JSON document window on the shared viewer work: the parsed root, row
// tags resolved against it, the content pane's three modes, search and tree edits with their
// row patching. It reaches the window only through JSONTreeRows and JSONViewerHost, so every
// rule here runs without widgets. Main thread only.
class JSONViewerWork : public SourceViewerWork {
  Q_OBJECT

 public:
  JSONViewerWork(JSONTreeRows& tree, JSONViewerHost& host, QObject* parent = nullptr);

  // Document.
  JSONValue JSONRoot;

  // Content pane.
  bool mContentPending = false;
  bool mContentValid = false;
  // What the pane shows of the formatted document: a long document's view is cut
  // (StructuredSourceTask::DocumentView); its export formats the whole source on the worker.
  QString mFormattedSource;
  bool mFormattedSourceReady = false;
  // It is a tree edit's preview, written from the source tokens (escapes as stored).
  bool mFormattedFromTokens = false;
  bool mSettingContentMode = false;

  // Opening.
  void BeginOpenSource(bool showErrors, const QByteArray& initialBytes);
  void FinishSourceOpen(const ContentWorkerRequest& request, const ContentWork::Load& load,
                        const ContentWork::LoadResult& result) override;
  void ApplySourceTree(const ContentWork::ParsedSource& result);
  void LoadAndDisplayJSON(const JSONValue& root);

  void RequestStop() override;
  void UpdateContentActions() override;

  // Tree rows.
  JSONNodeTag RowTag(int row) const;
  JSONValue ResolveViewerNode(const QVariantList& parts) const;
  void RollbackChildRequest(const ChildRequest* request) override;
  void AddNodeRow(const JSONNodeTag& tag, int parentRow);
  void AddPreparedViewerRow(const SourceNodeRow& row, int index, int depth, bool leafOnly) override;
  // value: the row's node when known, else it is found by the row's steps.
  void AddViewerRow(const SourceNodeRow& row, int index, int depth, bool leafOnly, const JSONValue* value);
  // A match whose node the worker gave in the tree this window shows needs no walk to it:
  // walking to a far item of a long array costs tens of milliseconds.
  void AddSearchRow(const SearchBatch& batch, int i) override;
  // Rows given as views into the tree are made here, straight into one insertion: each row's
  // texts exactly as AddPreparedViewerRow makes them from the row the views stand for.
  void AddPreparedViewerRows(const ChildBatch& batch, int first, int count, int index, int depth) override;

  // Details and content modes.
  void QueueViewerDetails(int row, ContentWork::DetailsPurpose purpose);
  void InvalidateViewerDetails();
  void ClearDetails() override;
  void FinishViewerDetails(const ContentWorkerRequest& request, const ContentWork::Details& details,
                           const ContentWork::DetailsResult& result) override;
  void ShowNodeDetails(const std::optional<QString>& text);
  void RefreshContentMode();
  void StartContentDisplay();

  // Search.
  void BeginSearch(const QString& selectPath);

  // Tree events, as the window's table raises them.
  void RowExpanded(int row) { QueueChildRows(row); }
  void RowCollapsed(int row);
  void SelectionChanged();

  // Starts saving (save True) or exporting the document; true when its worker started.
  std::function<bool(bool save, bool saveAs)> BeginSourceOutput = [this](bool save, bool saveAs) {
    return BeginSourceOutputStep(save, saveAs, !save && mJSONHost.ContentMode() == 1);
  };

  // Tree edits.
  void FinishTreeEdit(const ContentWorkerRequest& request, const ContentWork::TreeEdit& edit,
                      const ContentWork::TreeEditResult& result) override;
  // reveal: the paths from the root down to the edited row; revealParts: the last one's steps.
  void ApplyEditedTreeRows(const ContentWork::TreeEdit& request, const QStringList& reveal,
                           const QVariantList& revealParts);
  void AdvanceTreeReveal() override { SourceViewerWork::AdvanceTreeReveal(); }
  void RebaseVisibleBranch(int row, const QString& newPath, const QString& newLabel);

 protected:
  void FinishDisplay(const ContentWorkerRequest& request, const ContentWork::Display& display,
                     const ContentWork::DisplayResult& result) override;
  void DisplayNotStarted(const QString& message) override;
  // The edit carries the row's steps (read once from its path unless given) and the content mode.
  void FillTreeEdit(ContentWork::TreeEdit& edit) const override;
  std::shared_ptr<StructuredSourceEditTask> MakeTask() const override { return std::make_shared<JSONSourceEditTask>(); }
  bool StartFollowUpWork() override;
  bool ChildrenShown(int row, const ViewerRowKey& key) const override;
  void ChildrenLoaded(const ViewerRowKey& key, bool loaded) override;
  void SelectionMoved(bool rolledBack) override;
  void ShowBranchFailure(const QString& text) override;
  void ShowSearchFailure(const QString& text) override { ShowBranchFailure(text); }
  void StoppedRequest(const ContentWork::Operation& operation) override;
  void RunToolbarCommand(const QString& identifier) override;
  bool ExportAllowed(bool formatted) const override;
  QByteArray ExportBytes(bool formatted) const override;
  QString OutputTitle(bool save, bool formatted) const override;
  void SetOutputFormat(ContentWork::ExportPrepare& request, bool formatted) const override {
    request.formatJSON = formatted;
    request.formatJSONTokens = formatted && mFormattedFromTokens;
  }

 private:
  bool IsSelectedValueMode() const;
  void KeepFormattedDocument(const QString& shown, bool fromTokens);
  void DropFormattedDocument();

  JSONTreeRows& mTree;
  JSONViewerHost& mJSONHost;

  QString mInitialRootDisplay;
  bool mInitialRootDisplayReady = false;
  // The root of a document just loaded whose children are still being listed: once they are in,
  // the columns are fitted to them.
  JSONNodeTag mFitWhenListed;
  // Counts the tree edits: a row made after an edit since its insertion keeps no steps by
  // position, as the rows made before the edit lose theirs.
  std::shared_ptr<std::atomic<quint64>> mTreeEdits = std::make_shared<std::atomic<quint64>>(0);
};
