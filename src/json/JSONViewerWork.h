#pragma once

#include "tree/ContentWorkerRequest.h"
#include "json/model/JSONMovedNodes.h"
#include "json/model/JSONTree.h"
#include "json/edit/JSONSourceEditTask.h"
#include "tree/SourceViewerWork.h"
#include "tree/ViewerTreeRows.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A branch's rows as they stand after the edits since they were listed as views: a row made
// later takes its label and path from here, so that an edit renumbers or moves the rows of a
// long branch without making them. Main thread, and the row makers it hands this to.
struct JSONListedRowsBRV {
  // The parent's path now.
  QString ParentPath;
  // Items removed since the listing, by their index in it, ascending.
  std::vector<qint64> Removed;

  // The index now of the item listed at listed.
  qint64 Now(qint64 listed) const {
    return listed - (std::lower_bound(Removed.cbegin(), Removed.cend(), listed) - Removed.cbegin());
  }
  // Records the removal of the item at index now.
  void Remove(qint64 now) {
    qint64 listed = now;
    auto at = Removed.cbegin();
    for (; at != Removed.cend() && *at <= listed; ++at) ++listed;
    Removed.insert(at, listed);
  }
};

// The tag of one row of a JSON window's tree: a new object for every row added. Rows are
// found again by the identity of their tag, never by comparing fields.
struct JSONNodeTagBRV {
  QString Label;
  QString Path;
  JSONValue Value;
  // The steps the worker gave the row; they locate a member of a repeated name by position.
  // Empty: the path locates the row.
  QVariantList Parts;
  bool ChildrenLoaded = false;
  // Its child rows listed as views, while they stand; null for rows listed whole.
  std::shared_ptr<JSONListedRowsBRV> Listed;
};

using JSONNodeTag = std::shared_ptr<JSONNodeTagBRV>;

// A shared pointer moves as its bytes: a variant then holds it in place, without an allocation
// of its own for every row's tag.
Q_DECLARE_TYPEINFO(JSONNodeTag, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(JSONNodeTag)

// One row as the JSON window adds it to its tree.
struct JSONTreeRow {
  QString Label;
  int Depth = 0;
  bool Expandable = false;
  JSONNodeTag Tag;
  QString Type;
  QString Size;
  QString Preview;
};

// The rows of a JSON window's tree: the shared tree rows (display order, depth, expansion,
// selection) with each row's label, type, size and preview and its JSONNodeTagBRV. The window's
// table control implements this.
class JSONTreeRows : public ViewerTreeRows {
 public:
  virtual JSONTreeRow RowAt(int row) const = 0;
  virtual JSONNodeTag TagAt(int row) const { return RowAt(row).Tag; }
  // Whether the row and its tag are made; rows inserted to be made as they are first shown
  // answer false until then.
  virtual bool RowMade(int /*row*/) const { return true; }
  // Inserts at index (rows at and after it move down by one).
  virtual void InsertRow(int index, const JSONTreeRow& row) = 0;
  // Inserts count rows at depth from index on, row k as make(k, row) fills it from an empty row; one at
  // a time unless the rows insert a batch at once. make may be called for different rows from
  // several threads at once, and, where rows are made as they are first shown, for as long as
  // the rows stand: it holds what it reads.
  using RowMaker = std::function<void(int k, JSONTreeRow& row)>;
  virtual void InsertRows(int index, int count, int depth, const RowMaker& make) {
    for (int k = 0; k < count; ++k) {
      JSONTreeRow row;
      make(k, row);
      row.Depth = depth;
      InsertRow(index + k, row);
    }
  }
  // Columns: 0 label, 1 type, 2 size, 3 preview.
  virtual void SetCellText(int row, int column, const QString& text) = 0;
  virtual void AdjustColumnWidths(bool /*shrink*/, bool /*scrollLeft*/) {}

  int DepthAt(int row) const override { return RowAt(row).Depth; }
  bool ExpandableAt(int row) const override { return RowAt(row).Expandable; }
  ViewerRowKey KeyAt(int row) const override {
    if (row < 0 || row >= RowCount()) return nullptr;
    return TagAt(row);
  }
  QString PathAt(int row) const override {
    const JSONNodeTag tag = row >= 0 && row < RowCount() ? TagAt(row) : nullptr;
    return tag ? tag->Path : QString();
  }
  QVariantList PartsAt(int row) const override {
    const JSONNodeTag tag = row >= 0 && row < RowCount() ? TagAt(row) : nullptr;
    return tag ? tag->Parts : QVariantList();
  }
};

// The texts of one JSON tree row, made from the node's value alone: its type, its size and a
// one-line preview, and whether it gets a disclosure triangle. Main-thread or worker; pure.
namespace JSONNodeTexts {

QString NodeTypeName(const JSONValue& value);
QString NodeCountText(const JSONValue& value);
QString NodeValuePreview(const JSONValue& value);
bool NodeShouldBeExpandable(const JSONValue& value);

// Number of children of an object or array; 0 for anything else.
qint64 NodeChildCount(const JSONValue& value);

// The size column of a worker-prepared row: "entries", "items" or "bytes" (letter case ignored);
// empty for any other kind.
QString CountText(qint64 count, const QString& countKind);

// A text cut to one line: line ends become one space, ends trimmed, longer than 80 characters
// cut to 77 and "...".
QString OneLine(const QString& text);

}  // namespace JSONNodeTexts

// What the JSON window's controls show of its work state; UpdateContentActions derives it and
// the window applies it to its controls.
struct JSONViewerControlState : SourceViewerControlState {
  bool ContentModeEnabled = false;
  QString ExportHelp;  // the help of "export-source"; empty: its caption
};

// What the JSON work asks of its window besides the shared host: the content-mode popup and
// its control state. Implemented by the window; tests use a fake.
class JSONViewerHost {
 public:
  virtual ~JSONViewerHost() = default;

  // Selected row of the content-mode popup: 0 Selected value, 1 Formatted document, 2 Source;
  // -1 when none is selected.
  virtual int ContentMode() const = 0;
  // The controls' state, an outcome handed as the shared ones are: never inside another apply.
  virtual void ApplyControlState(const JSONViewerControlState& state) = 0;
};

// The work side of a JSON document window on the shared viewer work: the parsed root, row
// tags resolved against it, the content pane's three modes, search and tree edits with their
// row patching. It reaches the window only through JSONTreeRows and its two hosts, so every
// rule here runs without widgets. Main thread only.
class JSONViewerWork : public SourceViewerWork {
  Q_OBJECT

 public:
  JSONViewerWork(JSONTreeRows& tree, SourceViewerHost& host, JSONViewerHost& jsonHost, QObject* parent = nullptr);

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
  std::shared_ptr<const ChildViews> ChildViewsOf(const ContentWork::ChildrenResult& result) const override;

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
  // Why the row cannot be edited (removal False) or removed: it is, or lies below, a member of
  // a name its object repeats. Empty when it can, with the steps the edit goes by put in parts:
  // the row's path read into steps, or for the removal of a member whose place among those of
  // its name the row still knows, the row's own steps.
  QString RepeatedNameRefusal(const JSONNodeTag& tag, bool removal, std::optional<QVariantList>& parts) const;

 protected:
  void FinishDisplay(const ContentWorkerRequest& request, const ContentWork::Display& display,
                     const ContentWork::DisplayResult& result) override;
  void DisplayNotStarted(const QString& message) override;
  // The edit carries the row's steps (read once from its path unless given); the window puts the
  // content mode in it.
  void FillTreeEdit(ContentWork::TreeEdit& edit) const override;
  SourceEngine MakeTask() const override { return std::make_shared<JSONSourceEditTask>(); }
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
  QString SuggestedOutputName(bool save) const override;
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
  // The row a finished edit took by its steps, found before the rows forget them; -1: by path.
  int mEditedRow = -1;
  // What rows listed as views read as they are made, for as long as they stand: an edit moves
  // it onto the new tree, so that the tree before the edit, and its text, can go.
  struct ListedSource {
    std::shared_ptr<const JSONChildRows> Views;
    JSONValue Root;
  };
  std::vector<std::weak_ptr<ListedSource>> mListedSources;
  // Every row's value in moved.from, and every listing of it, onto tree as moved numbers its
  // nodes; a value or listing of a node the edit took stays where it is.
  void MoveRowsOntoTree(const ContentWork::MovedNodes& moved, const std::shared_ptr<const JSONTree>& tree);
};
