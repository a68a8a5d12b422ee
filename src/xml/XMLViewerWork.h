#pragma once

#include "xml/model/XMLDocumentHandle.h"
#include "xml/model/XMLNodeDetails.h"
#include "xml/edit/XMLSourceEditTask.h"
#include "tree/SourceViewerWork.h"
#include "xml/XMLTreeRows.h"
#include "xml/XMLViewerOutcome.h"

#include <libxml/tree.h>

#include <QString>

#include <optional>

// What the XML window's controls show of its work state; UpdateContentActions derives it and
// the window applies it to its controls.
struct XMLViewerControlState : SourceViewerControlState {
  bool PreviewEnabled = false;  // the Text / XML switch
  // The tree-action bar's add, edit and remove segments.
  bool AddEnabled = false;
  bool EditEnabled = false;
  bool RemoveEnabled = false;
};

// The answer of the window's field prompt.
struct XMLFieldAnswer {
  QString name;
  QString value;
};

// What the XML work asks of its window besides the shared host: the path line it shows, the
// outcomes of its own controls (XMLViewerOutcome, the edit prompts among them) and its control
// state. Implemented by the window.
class XMLViewerHost {
 public:
  virtual ~XMLViewerHost() = default;

  // The path line's whole text, as last handed over.
  virtual QString NodePath() const = 0;
  // Shows what the work handed over, at once; never inside another apply.
  virtual void ApplyXML(const XMLViewerOutcome::Outcome& outcome) = 0;
  virtual void ApplyControlState(const XMLViewerControlState& state) = 0;
};

// The work side of an XML document window on the shared viewer work: the document as read and
// as edited, row descriptors resolved against the kept parse, the details pane with its
// attribute batches and two preview modes, copies, search, expand-all, tree edits and their
// row patching. Main thread only.
class XMLViewerWork : public SourceViewerWork {
  Q_OBJECT

 public:
  static constexpr int kExpandAllRowsPerPass = 32;

  XMLViewerWork(XMLTreeRows& rows, SourceViewerHost& host, XMLViewerHost& xmlHost, QObject* parent = nullptr);
  ~XMLViewerWork() override;

  // Document.
  XMLDocumentHandle mSourceDocument;
  XMLNodeRef XMLDoc;
  QString mTreeSourceEncoding;
  XMLRowDescriptor mRootRow;
  std::optional<XMLNodeDetails> mRootDetails;
  bool mPreviewXML = true;

  // Opening.
  void BeginOpenSource(bool showErrors, const QByteArray& initialBytes);
  void ApplySourceTree(const ContentWork::ParsedSource& result);
  void LoadAndDisplayXML(XMLNodeRef node);

  // Rows. RowNode and ResolveViewerNode raise "The selected XML node is unavailable." for a
  // path that no longer fits; NodeAt is the form for event handlers: it logs that and
  // answers none.
  XMLRowDescriptor RowDescriptor(int row) const;
  XMLNodeRef ResolveViewerNode(const QList<qint64>& indices) const;
  // The last node resolved in the compact tree (not holding the tree), so that the steps that
  // ask for the same row, or a later sibling of it, walk no long branch again.
  mutable std::weak_ptr<const XMLTree> mResolvedTree;
  mutable QList<qint64> mResolvedIndices;
  mutable quint32 mResolvedNode = XMLTree::kNone;
  XMLNodeRef RowNode(int row) const;
  XMLNodeRef NodeAt(int row) const;
  static QString NodeLabel(const XMLNodeRef& node);
  static bool IsEditableLeaf(const XMLNodeRef& node);
  bool RowHasVisibleChildren(int row) const { return ViewerRows::RowHasVisibleChildren(mRows, row); }

  // Details.
  void SelectionChanged();
  void ShowNodeDetails();
  void ClearDetails() override;
  void InvalidateViewerDetails();
  void QueueViewerDetails(int row, ContentWork::DetailsPurpose purpose, bool includeNodeInfo);
  void DisplayNodeDetails(const XMLNodeDetails& details);
  void ApplyViewerAttributes();
  // The preview switch: true shows markup, false the text content.
  void SetPreviewMode(bool xml);
  bool HasPendingCopy() const { return mPendingCopy != nullptr; }
  bool HasAttributeBatch() const { return mAttributeBatch.has_value(); }

  // Copies: the text goes to the clipboard unless it is blank.
  void CopyText(const QString& text);

  // Search.
  void BeginSearch(const std::optional<QString>& selectPath);
  void RevealSearchRow(int row);

  // Expand all, collapse all.
  void ExpandAllFromRow(int row);
  void CollapseAllFromRow(int row);
  void PumpExpandAll();
  bool ExpandingAll() const { return mExpandAllRoot != nullptr; }

  // Tree edits.
  void BeginTreeEdit(ContentWork::TreeEditAction action);
  // The answers of a tree edit's prompts (AskTreeFields: nullopt when cancelled;
  // ConfirmTreeRemoval: true to remove), which the edit goes on with.
  void TreeFieldsAnswered(const std::optional<XMLFieldAnswer>& fields);
  void RemovalAnswered(bool remove);
  bool RequestNodeEdit(int row);
  const XMLRowDescriptor& PendingNodeEdit() const { return mPendingNodeEdit; }

  // Commands of the tree: the row's double-click, keys and context menu entries.
  void RowDoublePressed(int row);
  void RowCollapsed(int row);

  void UpdateContentActions() override;
  XMLViewerControlState TreeActionState() const;

 protected:
  void FillTreeEdit(ContentWork::TreeEdit& edit) const override;
  void FinishSourceOpen(const ContentWorkerRequest& request, const ContentWork::Load& load,
                        const ContentWork::LoadResult& result) override;
  void FinishViewerDetails(const ContentWorkerRequest& request, const ContentWork::Details& asked,
                           const ContentWork::DetailsResult& result) override;
  void FinishTreeEdit(const ContentWorkerRequest& request, const ContentWork::TreeEdit& edit,
                      const ContentWork::TreeEditResult& result) override;
  void AddPreparedViewerRow(const SourceNodeRow& row, int index, int depth, bool flat) override;
  void AddPreparedViewerRows(const ChildBatch& batch, int first, int count, int index, int depth) override;
  std::shared_ptr<const ChildViews> ChildViewsOf(const ContentWork::ChildrenResult& result) const override;
  bool ChildrenShown(int row, const ViewerRowKey& key) const override;
  void SelectionMoved(bool rolledBack) override;
  void ShowBranchFailure(const QString& text) override { Hand(SourceViewerOutcome::Content{text}); }
  void ShowSearchFailure(const QString& text) override { Hand(SourceViewerOutcome::Content{text}); }
  void AdvanceTreeReveal() override;
  SourceEngine MakeTask() const override { return std::make_shared<XMLSourceEditTask>(); }
  void PumpKindBatches() override { ApplyViewerAttributes(); }
  bool StartPriorityJob() override;
  void PumpIdleJob() override { PumpExpandAll(); }
  void ViewerWorkDone() override;
  void CancelKindWork() override;
  bool HasKindWork() const override;
  void StoppedRequest(const ContentWork::Operation& operation) override;
  bool KnowsToolbarCommand(const QString& identifier) const override;
  void RunKindAction(const WindowAction& action) override;
  QString OutputTitle(bool save, bool formatted) const override;
  void SetOutputFormat(ContentWork::ExportPrepare& request, bool formatted) const override { request.formatXML = formatted; }
  bool TellsFormattedExport(const ContentWork::ExportPrepare& request) const override { return request.formatXML; }

 private:
  // Hands an outcome of the XML window's own, in order with the shared ones.
  void HandXML(const XMLViewerOutcome::Outcome& outcome) {
    HandKind([this, outcome] { mXMLHost.ApplyXML(outcome); });
  }
  // A field prompt: the question it asks for an edit, and how it fills the edit from the answer
  // (false when there is nothing to do, a refusal shown).
  using FieldsQuestion = std::function<XMLViewerOutcome::AskTreeFields(const ContentWork::TreeEdit& edit)>;
  using FieldsFill = std::function<bool(ContentWork::TreeEdit& edit, const XMLFieldAnswer& fields)>;
  // The edit's prompt as the shared work opens it (again): it asks, and the answer goes on with
  // the edit, so the prompt itself starts nothing.
  TreeEditPrompt FieldsPrompt(FieldsQuestion question, FieldsFill fill);
  // Asks the question with the dialog flag set; the flag is cleared if the apply failed before
  // the answer came.
  void AskEditQuestion(const XMLViewerOutcome::Outcome& question);
  struct FieldsAsking {
    ContentWork::TreeEdit Edit;
    FieldsQuestion Question;
    FieldsFill Fill;
  };
  std::optional<FieldsAsking> mFieldsAsking;
  std::optional<ContentWork::TreeEdit> mRemovalAsking;
  struct AttributeBatch {
    QList<XMLNodeDetails::Attribute> Rows;
    int Next = 0;
    qint64 Generation = 0;
  };

  void UpdateEditedRows(const ContentWork::TreeEdit& request, const ContentWork::TreeEditResult& result, int editedRow,
                        const QString& target);
  void RemoveEditedBranch(int removedRow, int parentRow, const ContentWork::TreeEditResult& result);
  void RemoveVisibleBranch(int row);
  void SetPreparedRow(int row, const SourceNodeRow& source);

  XMLTreeRows& mXMLRows;
  XMLViewerHost& mXMLHost;
  std::shared_ptr<ContentWorkerRequest> mPendingCopy;
  std::optional<AttributeBatch> mAttributeBatch;
  XMLRowDescriptor mExpandAllRoot;
  qint64 mExpandAllNext = 0;
  XMLRowDescriptor mPendingNodeEdit;
};
