/*
 * Runs the XML tree viewer: it opens a document, lists its nodes as rows, shows the selected
 * node's text and attributes, and searches and edits the tree. Slow work is queued as requests for
 * a content worker; the Finish methods take the results and drop the ones overtaken by newer work.
 * A row is known by the address of its descriptor, whose index path ResolveViewerNode turns into a
 * node of mSourceDocument. What the window should show goes out through Hand and HandXML. While
 * mApplyingTreeRows is set, row events are ignored so that an edit can rearrange rows.
 */
#include "xml/XMLViewerWork.h"

#include <algorithm>

#include "core/FreedMemory.h"
#include "core/GlobalHelpers.h"
#include "core/RuntimeException.h"
#include "xml/XMLNodeRows.h"
#include "xml/XMLRowPath.h"
#include "xml/model/XMLMovedNodes.h"
#include "prefs/CoreBasicUI.h"
#include "tree/ViewerBatchSlice.h"

#include <system_error>
#include <thread>

using GlobalMethods::Same;

namespace {

// A node without a Dom pointer keeps its text in Content(). For the others libxml2 allocates a new
// string, which must go back through xmlFree once QString has copied it.
QString NodeText(const XMLNodeRef& node) {
  if (!node) return QString();
  if (!node.Dom()) return QString::fromUtf8(node.Content());
  xmlChar* content = xmlNodeGetContent(node.Dom());
  if (!content) return QString();
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(content));
  xmlFree(content);
  return text;
}

// Makes a new object on each call. Because rows are compared by pointer, two descriptors made from
// the same row are not equal.
XMLRowDescriptor MakeDescriptor(const SourceNodeRow& row) { return std::make_shared<SourceNodeRow>(row); }

// Visits each child, so the cost grows with the width of the node. It is used after an edit;
// elsewhere ChildAt with a small index answers the question without a full walk.
qint64 ChildCount(const XMLNodeRef& node) {
  qint64 n = 0;
  for (XMLNodeRef child = node.FirstChild(); child; child = child.Next()) ++n;
  return n;
}

// Freeing the tree of a large document takes longer than a frame; the last reference is
// dropped on a short-lived thread of its own.
void ReleaseDocument(XMLDocumentHandle& document) {
  // The caller's handle is emptied before the thread starts, so the member never refers to a tree
  // that is being freed.
  if (!document.IsValid()) return;
  XMLDocumentHandle doomed = document;
  document = XMLDocumentHandle();
  try {
    // The closure owns the handle and captures nothing of the viewer, so the detached thread may
    // outlive it. If the thread cannot start, the closure is destroyed during the throw and its
    // reference goes with it.
    std::thread([doomed = std::move(doomed)]() mutable {
      doomed = XMLDocumentHandle();
      ReturnFreedMemory();
    }).detach();
  } catch (const std::system_error&) {
    // freed here instead
  }
}

}  // namespace

// The same rows object goes to the base class and is kept here under its XML type, for the calls
// that deal in descriptors.
XMLViewerWork::XMLViewerWork(XMLTreeRows& rows, SourceViewerHost& host, XMLViewerHost& xmlHost, QObject* parent)
    : SourceViewerWork(ContentWork::SourceKind::XML, rows, host, parent), mXMLRows(rows), mXMLHost(xmlHost) {
  mRows.RowExpanded = [this](int row) { QueueChildRows(row); };
  mRows.RowCollapsed = [this](int row) { RowCollapsed(row); };
  mRows.SelectionChanged = [this] { SelectionChanged(); };
}

// Closing the viewer does not wait for a large tree to be freed.
XMLViewerWork::~XMLViewerWork() { ReleaseDocument(mSourceDocument); }

// ---- Opening ------------------------------------------------------------------------------

void XMLViewerWork::BeginOpenSource(bool showErrors, const QByteArray& initialBytes) {
  // Needs a file name or initial bytes, and does nothing while other work runs or the window is
  // closing.
  if ((SourceFile.isEmpty() && initialBytes.isEmpty()) || IsBusy() || mCloseWhenContentStopped || mHost.IsQuitPending())
    return;
  CancelViewerWork(false);
  ++mContentGeneration;
  ResetSource();
  Hand(SourceViewerOutcome::Changed{false});
  mRootRow.reset();
  mRootDetails.reset();
  // Set before the rows are removed: QueueViewerDetails returns while it is true, so a selection
  // change caused by the clearing asks the worker for nothing.
  mSourceLoading = true;
  Hand(SourceViewerOutcome::SearchTimer{false});
  mRows.RemoveAllRows();
  // A node reference does not own its tree, so it is cleared before the document behind it is
  // released.
  XMLDoc = XMLNodeRef();
  ReleaseDocument(mSourceDocument);
  Hand(SourceViewerOutcome::Content{QStringLiteral("Opening XML source…")});

  StartLoad(showErrors, initialBytes);
}

void XMLViewerWork::FinishSourceOpen(const ContentWorkerRequest& request, const ContentWork::Load& load,
                                     const ContentWork::LoadResult& result) {
  // When KeepOpenedSource turns the result down, the current rows and document stay as they are.
  if (!KeepOpenedSource(request, load, result)) return;
  ApplySourceTree(result);
}

// Installs a parsed source: bytes, encoding and root row first, then the document.
// LoadAndDisplayXML comes last because it adds no row while mRootRow is empty.
void XMLViewerWork::ApplySourceTree(const ContentWork::ParsedSource& result) {
  CancelViewerWork(false);
  SetTreeSource(result.bytes.value_or(QByteArray()));
  mTreeSourceEncoding = result.encoding.value_or(QString());
  mRootRow = result.rootRow ? MakeDescriptor(*result.rootRow) : nullptr;
  mRootDetails = result.rootDetails;
  ReleaseDocument(mSourceDocument);
  mSourceDocument = result.Root<XMLDocumentHandle>();
  LoadAndDisplayXML(mSourceDocument.Root());
}

// Resets the view to the unfiltered tree with the document element as its first row. That row
// opens by itself when it has at most kAutoExpandLimit children: ChildAt counts from zero, so a
// child at that index is already one too many.
void XMLViewerWork::LoadAndDisplayXML(XMLNodeRef node) {
  XMLDoc = node;
  mSearchQuery.clear();
  Hand(SourceViewerOutcome::SearchTimer{false});
  ClearDetails();
  mRows.RemoveAllRows();
  if (!node || !mRootRow) return;
  // A fresh descriptor object: rows are found by identity, and the old one may still be
  // referenced by stale requests.
  mRootRow = MakeDescriptor(*mRootRow);
  // AddPreparedViewerRow copies the row once more, so the descriptor given to the list is not the
  // mRootRow object itself.
  AddPreparedViewerRow(*mRootRow, 0, 0, false);
  // Counting stops past the limit: a root with a million children is not walked here.
  if (mRootRow->expandable && !node.ChildAt(kAutoExpandLimit)) mRows.SetExpanded(0, true);
  mRows.SelectRow(0);
}

// ---- Rows ---------------------------------------------------------------------------------

XMLRowDescriptor XMLViewerWork::RowDescriptor(int row) const {
  // Callers pass SelectedRow() unchecked; -1 for no selection ends here as a null descriptor.
  if (row < 0 || row >= mRows.RowCount()) return nullptr;
  return mXMLRows.DescriptorAt(row);
}

// Follows a path of zero-based child positions down from the root; an empty path is the root
// itself. It throws when the path does not fit the tree. Although const, it updates the mResolved
// members, so two threads must not call it on one viewer at the same time.
XMLNodeRef XMLViewerWork::ResolveViewerNode(const QList<qint64>& indices) const {
  if (!mSourceDocument.IsValid()) return XMLNodeRef();
  const std::shared_ptr<const XMLTree>& tree = mSourceDocument.Tree();
  // Neither side ordering before the other means both pointers share one control block. Unlike
  // comparing addresses, this cannot mistake a new tree for an old one that lived at the same
  // place.
  const bool sameTree = tree && !mResolvedTree.owner_before(tree) && !tree.owner_before(mResolvedTree) &&
                        mResolvedNode != XMLTree::kNone;
  // The shortcut needs the same parent path and a last index that is not smaller, since the walk
  // only goes forward. After {2,5}, a request for {2,7} qualifies, while {2,4} and {3,0} start
  // from the root.
  if (sameTree && !indices.isEmpty() && indices.size() == mResolvedIndices.size() &&
      indices.last() >= mResolvedIndices.last() &&
      std::equal(indices.begin(), indices.end() - 1, mResolvedIndices.begin())) {
    // The same row or a later sibling: on from the node resolved last.
    quint32 node = mResolvedNode;
    // Listing neighbouring rows in order costs one step each instead of a walk from the first
    // child. From {2,5} to {2,7} this takes two steps.
    for (qint64 i = mResolvedIndices.last(); node != XMLTree::kNone && i < indices.last(); ++i) node = tree->NextSibling(node);
    // Thrown before the remembered position is updated, so a failed lookup leaves the last good
    // one in place.
    if (node == XMLTree::kNone) throw RuntimeException(QStringLiteral("The selected XML node is unavailable."));
    mResolvedIndices = indices;
    mResolvedNode = node;
    return XMLNodeRef(tree.get(), node);
  }
  XMLNodeRef node = mSourceDocument.Root();
  for (qint64 index : indices) {
    // Walks no further than the index: a parent may have a million children.
    const XMLNodeRef child = node && index >= 0 ? node.ChildAt(index) : XMLNodeRef();
    if (!child) throw RuntimeException(QStringLiteral("The selected XML node is unavailable."));
    node = child;
  }
  if (!node) throw RuntimeException(QStringLiteral("The selected XML node is unavailable."));
  // Remembered only for documents that have an XMLTree; the others walk from the root each time.
  if (tree) {
    mResolvedTree = tree;
    mResolvedIndices = indices;
    mResolvedNode = node.TreeNode();
  }
  return node;
}

// A row without a descriptor gives an empty node, but a path that no longer fits throws. Event
// handlers use NodeAt, which turns that failure into an empty node too.
XMLNodeRef XMLViewerWork::RowNode(int row) const {
  const XMLRowDescriptor descriptor = RowDescriptor(row);
  if (!descriptor) return XMLNodeRef();
  return ResolveViewerNode(descriptor->indices);
}

XMLNodeRef XMLViewerWork::NodeAt(int row) const {
  // A row whose path no longer fits (the tree changed under a late event) is no node at all;
  // the failure must not reach the event loop, which would end the process with the edits.
  try {
    return RowNode(row);
  } catch (...) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("XML node lookup: ") + ExceptionMessage());
    return XMLNodeRef();
  }
}

QString XMLViewerWork::NodeLabel(const XMLNodeRef& node) {
  if (!node) return QString();
  return XMLNodeRows::Label(node);
}

// These kinds are edited through their text alone. The same test decides whether a double press is
// accepted, whether the edit control is enabled and which prompt BeginTreeEdit shows, so a change
// here reaches all three.
bool XMLViewerWork::IsEditableLeaf(const XMLNodeRef& node) {
  if (!node) return false;
  const int kind = node.Kind();
  return kind == 3 || kind == 4 || kind == 7 || kind == 8;
}

// A flat row is inserted as not expandable even when its node has children; the descriptor still
// keeps the node's own expandable value.
void XMLViewerWork::AddPreparedViewerRow(const SourceNodeRow& row, int index, int depth, bool flat) {
  mXMLRows.InsertRow(index, MakeDescriptor(row), depth, !flat && row.expandable, flat);
}

// A null return makes AddPreparedViewerRows fall back to the base class, which adds the rows from
// the batch itself.
std::shared_ptr<const SourceViewerWork::ChildViews> XMLViewerWork::ChildViewsOf(const ContentWork::ChildrenResult& result) const {
  if (!result.childRows) return nullptr;
  return std::make_shared<const HeldChildViews<XMLChildRows>>(result.ViewsAs<XMLChildRows>());
}

void XMLViewerWork::AddPreparedViewerRows(const ChildBatch& batch, int first, int count, int index, int depth) {
  if (!batch.Views) {
    SourceViewerWork::AddPreparedViewerRows(batch, first, count, index, depth);
    return;
  }
  // The cast is unchecked and relies on ChildViewsOf wrapping the views as HeldChildViews of
  // XMLChildRows. The two must change together.
  mXMLRows.InsertViewRows(index, depth, static_cast<const HeldChildViews<XMLChildRows>&>(*batch.Views).Rows, first, count);
}

// Hands the row a new descriptor object, so a pointer to the earlier one, such as mExpandAllRoot,
// no longer identifies the row.
void XMLViewerWork::SetPreparedRow(int row, const SourceNodeRow& source) {
  mXMLRows.SetPreparedRow(row, MakeDescriptor(source), false);
}

bool XMLViewerWork::ChildrenShown(int row, const ViewerRowKey&) const { return RowHasVisibleChildren(row); }

void XMLViewerWork::SelectionMoved(bool) { ShowNodeDetails(); }

// ---- Details ------------------------------------------------------------------------------

void XMLViewerWork::SelectionChanged() {
  if (mApplyingTreeRows) return;
  const int row = mRows.SelectedRow();
  // A waiting edit belongs to one row. Moving the selection elsewhere drops it, so the prompt
  // cannot open for a node the user has left.
  if (RowDescriptor(row) != mPendingNodeEdit) mPendingNodeEdit.reset();
  UpdateContentActions();
  if (row < 0) {
    ClearDetails();
  } else {
    ShowNodeDetails();
  }
}

// Empties the details, then fills them from the prepared root details or asks the worker. If the
// selected row has no node any more, they stay empty.
void XMLViewerWork::ShowNodeDetails() {
  if (mApplyingTreeRows) return;
  ClearDetails();
  const int selected = mRows.SelectedRow();
  if (!NodeAt(selected)) return;
  const XMLRowDescriptor descriptor = RowDescriptor(selected);
  if (!descriptor) return;
  // An empty path is the document element. Its XML preview came with the parsed document, so no
  // worker run is needed; the other preview mode still needs one.
  if (mPreviewXML && descriptor->path.isEmpty() && mRootDetails) {
    DisplayNodeDetails(*mRootDetails);
    return;
  }
  QueueViewerDetails(selected, ContentWork::DetailsPurpose::Display, true);
}

// Invalidating comes first, so a result already on its way cannot refill what is cleared here.
void XMLViewerWork::ClearDetails() {
  InvalidateViewerDetails();
  HandXML(XMLViewerOutcome::AttributesCleared{});
  HandXML(XMLViewerOutcome::NodePath{QString()});
  Hand(SourceViewerOutcome::Content{QString()});
}

// Raising the generation makes earlier display results stale even when the worker has already
// finished them.
void XMLViewerWork::InvalidateViewerDetails() {
  ++mDetailsGeneration;
  mPendingDetails.reset();
  mAttributeBatch.reset();
  if (mContentThread) {
    const auto& request = mContentThread->Request();
    const auto* details = std::get_if<ContentWork::Details>(&request->operation);
    // Only a running display request is cancelled. A copy in progress does not depend on the
    // selection and goes on.
    if (details && details->purpose == ContentWork::DetailsPurpose::Display && request->task) request->task->Cancel();
  }
}

// Builds the request for showing or copying a node's value. A display request waits a short delay
// and is replaced by the next one; a copy request is remembered with the pasteboard's change
// count.
void XMLViewerWork::QueueViewerDetails(int row, ContentWork::DetailsPurpose purpose, bool includeNodeInfo) {
  if (mApplyingTreeRows || mSourceLoading || mCloseWhenContentStopped || !HasOriginalSource) return;
  const XMLRowDescriptor descriptor = RowDescriptor(row);
  if (!descriptor) return;
  ContentWork::Details details;
  details.bytes = mTreeSourceBytes;
  details.path = descriptor->path;
  details.purpose = purpose;
  details.includeNodeInfo = includeNodeInfo;
  details.previewXML = mPreviewXML;
  auto request = std::make_shared<ContentWorkerRequest>();
  request->operation = std::move(details);
  request->treeGeneration = mTreeGeneration;
  if (purpose == ContentWork::DetailsPurpose::Display) {
    // Must come before the stamp and the assignment below: it raises the generation and clears
    // mPendingDetails, so calling it later would make the new request stale or drop it.
    InvalidateViewerDetails();
    request->detailsGeneration = mDetailsGeneration;
    // Each new selection sets the delay again, so moving quickly through rows leaves one request,
    // for the last row.
    mDetailsDue = Now() + kDetailsDelay;
    mPendingDetails = request;
  } else {
    // Without a change count there is no way to tell later whether the pasteboard was used in
    // between, so nothing is copied.
    const std::optional<qint64> change = mHost.PasteboardChangeCount();
    if (!change) return;
    request->pasteboardChange = *change;
    if (mContentThread) {
      const auto& running = mContentThread->Request();
      const auto* copying = std::get_if<ContentWork::Details>(&running->operation);
      // A newer copy replaces one that is still being prepared, while a running display request is
      // left alone.
      if (copying && copying->purpose != ContentWork::DetailsPurpose::Display && running->task) running->task->Cancel();
    }
    mPendingCopy = request;
  }
  StartRepeating(tmrViewerWork);
  UpdateContentActions();
}

void XMLViewerWork::FinishViewerDetails(const ContentWorkerRequest& request, const ContentWork::Details& asked,
                                        const ContentWork::DetailsResult& result) {
  // The tree generation rejects results read from a document that has since been replaced; the
  // details generation further down rejects those for an earlier selection.
  if (TaskCancelled(request) || request.treeGeneration != mTreeGeneration || mCloseWhenContentStopped) return;
  const bool display = asked.purpose == ContentWork::DetailsPurpose::Display;
  if (display && request.detailsGeneration != mDetailsGeneration) return;
  if (!result.error.isEmpty()) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("Selected value preparation: ") + result.error);
    if (display)
      Hand(SourceViewerOutcome::Content{Lines(QStringLiteral("The selected value could not be prepared."), result.error)});
    else if (result.told)
      Hand(SourceViewerOutcome::Message{result.error});
    return;
  }
  if (display) {
    XMLNodeDetails details;
    details.text = result.text;
    details.displayPath = result.displayPath;
    details.attributes = result.attributes;
    DisplayNodeDetails(details);
    return;
  }
  const std::optional<qint64> change = mHost.PasteboardChangeCount();
  // The text is copied only if the pasteboard is as it was when asked. With a count of 41 then and
  // 42 now, something else was copied meanwhile and is kept.
  if (change && *change == request.pasteboardChange) CopyText(result.text.value_or(QString()));
}

// A field without a value leaves what is on screen alone, which lets a change of preview mode
// replace the text and keep the path and attributes.
void XMLViewerWork::DisplayNodeDetails(const XMLNodeDetails& details) {
  if (details.text) Hand(SourceViewerOutcome::Content{*details.text});
  if (details.displayPath) HandXML(XMLViewerOutcome::NodePath{*details.displayPath});
  if (details.attributes && !details.attributes->isEmpty()) {
    // Attributes are handed out in slices by ApplyViewerAttributes. The stamped generation ends
    // the batch once the selection changes.
    mAttributeBatch = AttributeBatch{*details.attributes, 0, mDetailsGeneration};
    StartRepeating(tmrViewerWork);
  }
}

void XMLViewerWork::ApplyViewerAttributes() {
  if (!mAttributeBatch) return;
  if (mAttributeBatch->Generation != mDetailsGeneration) {
    mAttributeBatch.reset();
    return;
  }
  int index = mAttributeBatch->Next;
  // The slice ends at a number of rows or a time limit, whichever is first, so a node with very
  // many attributes does not block the event loop. The index then stands at the next attribute to
  // hand out.
  ViewerBatchSlice::AddTimed(index, mAttributeBatch->Rows.size(), kBatchRows, kBatchMicroseconds, Now, [this](int i) {
    const XMLNodeDetails::Attribute& attribute = mAttributeBatch->Rows.at(i);
    HandXML(XMLViewerOutcome::Attribute{attribute.name, attribute.value, attribute.whole.value_or(QString())});
  });
  if (index >= mAttributeBatch->Rows.size()) {
    mAttributeBatch.reset();
  } else {
    mAttributeBatch->Next = index;
  }
}

// Switches between the two forms of the selected node's text, reloading no more than that when the
// path and attributes are already complete.
void XMLViewerWork::SetPreviewMode(bool xml) {
  if (xml == mPreviewXML) return;
  mPreviewXML = xml;
  HandXML(XMLViewerOutcome::PreviewFont{xml});
  const int selected = mRows.SelectedRow();
  if (selected < 0) return;
  // With no path shown, or attributes still being handed out, asking for the text alone would
  // invalidate the unfinished part and leave it missing. Everything is requested again instead.
  if (mXMLHost.NodePath().isEmpty() || mAttributeBatch) {
    ShowNodeDetails();
    return;
  }
  Hand(SourceViewerOutcome::Content{QString()});
  const XMLRowDescriptor descriptor = RowDescriptor(selected);
  if (xml && descriptor && descriptor->path.isEmpty() && mRootDetails) {
    InvalidateViewerDetails();
    Hand(SourceViewerOutcome::Content{mRootDetails->text.value_or(QString())});
    UpdateContentActions();
    return;
  }
  // The false asks for the text without path and attributes, which are already on screen.
  QueueViewerDetails(selected, ContentWork::DetailsPurpose::Display, false);
}

// Text made up only of white space would replace the pasteboard with nothing visible, so it is
// ignored. Other text is copied with its outer spaces kept.
void XMLViewerWork::CopyText(const QString& text) {
  if (text.trimmed().isEmpty()) return;
  Hand(SourceViewerOutcome::Copied{text});
}

// ---- Pump hooks ---------------------------------------------------------------------------

bool XMLViewerWork::StartPriorityJob() {
  // The pending copy is taken out of its member before the worker starts, so it cannot be started
  // twice. True reports that a worker was started.
  if (!mPendingCopy) return false;
  auto request = std::move(mPendingCopy);
  mPendingCopy.reset();
  StartContentWorker(request);
  return true;
}

// Opens the edit asked for by RequestNodeEdit once other work has ended, provided its row is still
// selected.
void XMLViewerWork::ViewerWorkDone() {
  const XMLRowDescriptor pending = std::move(mPendingNodeEdit);
  mPendingNodeEdit.reset();
  // The first test matters: with no edit waiting and no row selected, both sides would be null and
  // compare equal.
  if (pending && pending == RowDescriptor(mRows.SelectedRow())) BeginTreeEdit(ContentWork::TreeEditAction::Edit);
}

void XMLViewerWork::CancelKindWork() {
  mPendingNodeEdit.reset();
  mPendingCopy.reset();
  mAttributeBatch.reset();
  mExpandAllRoot.reset();
}

// A waiting node edit is not counted, because it starts when the work is done and would otherwise
// wait for itself.
bool XMLViewerWork::HasKindWork() const { return mPendingCopy || mAttributeBatch || mExpandAllRoot; }

// A stopped copy gets no message, since the details on screen are still those of the selected
// node.
void XMLViewerWork::StoppedRequest(const ContentWork::Operation& operation) {
  const auto* details = std::get_if<ContentWork::Details>(&operation);
  if (std::holds_alternative<ContentWork::Load>(operation)) {
    Hand(SourceViewerOutcome::Content{QStringLiteral("Opening stopped. Open the source again to retry.")});
  } else if (details && details->purpose == ContentWork::DetailsPurpose::Display) {
    Hand(SourceViewerOutcome::Content{QStringLiteral("Preview stopped. Select a node to try again.")});
  }
}

bool XMLViewerWork::KnowsToolbarCommand(const QString& identifier) const {
  return SourceViewerWork::KnowsToolbarCommand(identifier) || Same(identifier, "export-formatted");
}

void XMLViewerWork::RunKindAction(const WindowAction& action) {
  // The action carries the descriptor and not a row number, which may have shifted while the
  // action was queued. If the row is gone, RevealSearchRow finds no descriptor and returns.
  if (Same(action.Name, "RevealSearchRow"))
    RevealSearchRow(FindViewerRow(action.Payload.value<XMLRowDescriptor>(), -1));
}

QString XMLViewerWork::OutputTitle(bool save, bool formatted) const {
  if (save) return QStringLiteral("Save XML Document");
  return formatted ? QStringLiteral("Export Formatted XML") : QStringLiteral("Export Original XML");
}

// ---- Enablement ---------------------------------------------------------------------------

XMLViewerControlState XMLViewerWork::TreeActionState() const {
  XMLViewerControlState state;
  const int row = mRows.SelectedRow();
  // While the document cannot be saved the node stays empty, and the state is returned as
  // constructed.
  const XMLNodeRef node = CanSaveDocument() ? NodeAt(row) : XMLNodeRef();
  if (!node) return state;
  const XMLRowDescriptor descriptor = RowDescriptor(row);
  const bool element = node.IsElement();
  // Every node below the document element has an element for its parent.
  const bool parentElement = descriptor && !descriptor->indices.isEmpty();
  // A leaf also allows adding: BeginTreeEdit then puts the new element into the leaf's parent.
  state.AddEnabled = element || parentElement;
  state.EditEnabled = element || IsEditableLeaf(node);
  // The document element has an empty path and cannot be removed.
  state.RemoveEnabled = element && descriptor && !descriptor->path.isEmpty();
  return state;
}

void XMLViewerWork::UpdateContentActions() {
  const bool work = HasViewerWork();
  const bool closing = mCloseWhenContentStopped;
  XMLViewerControlState state = TreeActionState();
  state.TrackWork = work && !mContentDialogOpen && !closing;
  state.WorkCaption = mSourceLoading ? QStringLiteral("Opening XML…") : QStringLiteral("Preparing XML…");
  state.TreeEnabled = !mSourceLoading && !mTreeEditBusy && !closing;
  state.SearchEnabled = !mSourceLoading && !closing;
  state.PreviewEnabled = HasOriginalSource && !mTreeEditBusy && !mContentDialogOpen && !closing;
  state.UpdateToolbar = mToolbarReady && !mToolbarClosed;
  if (state.UpdateToolbar) {
    const bool idle = !work && !mContentDialogOpen && !closing && mToolbarLatch.IsFree();
    // A source without a file can be saved even when unchanged, as it has not been stored under a
    // name yet.
    state.SaveEnabled = idle && HasOriginalSource && (SourceFile.isEmpty() || IsChanged());
    state.ExportEnabled = idle && HasOriginalSource;
  }
  if (TreeActionsChanged) TreeActionsChanged();
  // The state is captured by value, so the closure does not depend on this local variable.
  HandKind([this, state] { mXMLHost.ApplyControlState(state); });
}

// ---- Search -------------------------------------------------------------------------------

void XMLViewerWork::BeginSearch(const std::optional<QString>& requestedPath) {
  // Handles both a new query and the return to the full tree when the query is empty. In either
  // case the requested or currently selected path is the one to select afterwards.
  if (mSourceLoading || mCloseWhenContentStopped || !HasOriginalSource) return;
  Hand(SourceViewerOutcome::SearchTimer{false});
  if (mTreeEditBusy) {
    // An edit is being applied and will replace the tree, so the timer is started again and the
    // search is tried later.
    Hand(SourceViewerOutcome::SearchTimer{true});
    return;
  }
  // Read here, with the selected path, because both are lost once the rows are removed below.
  const int scroll = mRows.ScrollPosition();
  std::optional<QString> selectPath = requestedPath;
  if (!selectPath) {
    if (const XMLRowDescriptor descriptor = RowDescriptor(mRows.SelectedRow())) selectPath = descriptor->path;
  }
  CancelViewerWork(false);
  mSearchSelectPath = selectPath.value_or(QString());
  mSearchQuery = mHost.SearchText().trimmed();
  HandXML(XMLViewerOutcome::TreeHeading{mSearchQuery.isEmpty() ? QStringLiteral("Node") : QStringLiteral("Path")});
  mSearchMatches = 0;
  Hand(SourceViewerOutcome::SearchStatus{QString()});
  mRows.RemoveAllRows();
  ClearDetails();
  if (mSearchQuery.isEmpty()) {
    mSearchSelectPath.clear();
    LoadAndDisplayXML(XMLDoc);
    if (selectPath && !selectPath->isEmpty()) {
      // Every prefix of the path, shortest first: the document element, then one index more.
      const QList<qint64> parts = XMLRowPath::Parts(*selectPath);
      // Starts with the document element's empty path. For "2/0" the list becomes "", "2", "2/0",
      // and AdvanceTreeReveal opens these one at a time.
      QStringList paths{QString()};
      QString path;
      for (qint64 part : parts) {
        // The first index is added without a slash in front; later ones are joined to the prefix
        // so far.
        path = path.isEmpty() && paths.size() == 1 ? QString::number(part) : path + QLatin1Char('/') + QString::number(part);
        paths << path;
      }
      RevealTreePaths(paths);
    }
    UpdateContentActions();
    return;
  }
  QueueSearch(scroll);
}

void XMLViewerWork::RevealSearchRow(int row) {
  if (mSearchQuery.isEmpty() || mTreeEditBusy) return;
  const XMLRowDescriptor descriptor = RowDescriptor(row);
  if (!descriptor) return;
  const QString path = descriptor->path;
  // BeginSearch reads the query from the host, so the field has to be emptied first; otherwise the
  // same search would run again instead of showing the tree.
  HandXML(XMLViewerOutcome::SearchText{QString()});
  BeginSearch(path);
}

// ---- Expand all and reveal ----------------------------------------------------------------

void XMLViewerWork::ExpandAllFromRow(int row) {
  // Starts opening a whole branch. The work is done by PumpExpandAll in small steps, because
  // children arrive from the worker. Search results are refused, and so are rows that cannot
  // expand.
  if (row < 0 || row >= mRows.RowCount() || !mSearchQuery.isEmpty() || mCloseWhenContentStopped) return;
  const XMLRowDescriptor descriptor = RowDescriptor(row);
  if (!descriptor || !mRows.ExpandableAt(row)) return;
  mExpandAllRoot = descriptor;
  mExpandAllNext = row;
  if (!mRows.IsExpanded(row)) mRows.SetExpanded(row, true);
  StartRepeating(tmrViewerWork);
  UpdateContentActions();
}

void XMLViewerWork::CollapseAllFromRow(int row) {
  if (row < 0 || row >= mRows.RowCount()) return;
  // Cleared before collapsing, so the pump cannot open the branch again.
  mExpandAllRoot.reset();
  if (mRows.IsExpanded(row)) mRows.SetExpanded(row, false);
}

void XMLViewerWork::PumpExpandAll() {
  // Waits until the children asked for earlier have been inserted; scanning sooner would pass over
  // rows that are not there yet.
  if (!mExpandAllRoot || mContentThread || !mPendingChildren.isEmpty() || mChildBatch) return;
  // Looked up again on each pass, since rows inserted or removed above may have moved the branch.
  const int e = FindViewerRow(mExpandAllRoot, -1);
  if (e < 0) {
    mExpandAllRoot.reset();
    return;
  }
  const int depth = mRows.DepthAt(e);
  int i = static_cast<int>(std::max<qint64>(e, mExpandAllNext));
  int looked = 0;
  while (i < mRows.RowCount() && looked < kExpandAllRowsPerPass) {
    // A row at the root's depth or above no longer belongs to the branch.
    if (i > e && mRows.DepthAt(i) <= depth) break;
    // Set before expanding, so the next pass begins with the new children. If row 6 is opened
    // here, its first child becomes row 7, where the scan goes on.
    mExpandAllNext = i + 1;
    ++looked;
    if (mRows.ExpandableAt(i) && !mRows.IsExpanded(i)) {
      mRows.SetExpanded(i, true);
      return;  // its children come first
    }
    ++i;
  }
  // Leaving the loop at the limit of rows per pass is not the end. The root is kept and the next
  // pass continues, unless the scan has passed the last row of the branch.
  if (i >= mRows.RowCount() || (i > e && mRows.DepthAt(i) <= depth)) mExpandAllRoot.reset();
}

// Takes one step along the revealed path. Each ancestor is expanded and its children must be
// listed before the next path can be found, so the last path, the target, is selected in a later
// call.
void XMLViewerWork::AdvanceTreeReveal() {
  if (mTreeRevealPaths.isEmpty()) return;
  const int row = FindTreePath(mTreeRevealPaths.first(), 0);
  // A missing ancestor means the rest cannot be reached, so the whole reveal is given up.
  if (row < 0) {
    mTreeRevealPaths.clear();
    return;
  }
  mTreeRevealPaths.removeFirst();
  if (mTreeRevealPaths.isEmpty()) {
    mRows.SelectRow(row);
    // For example row 9 scrolls to 7, and row 1 stays at 0.
    mRows.SetScrollPosition(std::max(0, row - 2));  // the target as the third visible row
    return;
  }
  if (mRows.ExpandableAt(row) && !mRows.IsExpanded(row)) mRows.SetExpanded(row, true);
}

// Collapsing by hand ends a running reveal or expand-all, either of which could open the row
// again.
void XMLViewerWork::RowCollapsed(int row) {
  if (mRollingBackTree || mApplyingTreeRows) return;
  mTreeRevealPaths.clear();
  mExpandAllRoot.reset();
  const XMLRowDescriptor descriptor = RowDescriptor(row);
  // Children still being added under this row are dropped, as they would be inserted below a
  // closed parent.
  if (mChildBatch && descriptor && mChildBatch->Request.Parent == descriptor) DropChildBatch();
  ShowNodeDetails();
  UpdateContentActions();
}

void XMLViewerWork::RowDoublePressed(int row) {
  if (mApplyingTreeRows || row < 0 || row >= mRows.RowCount()) return;
  if (!mSearchQuery.isEmpty()) {
    const XMLRowDescriptor descriptor = RowDescriptor(row);
    if (!descriptor) return;
    // Among search results a row without children is edited directly. A row with children, or a
    // leaf that cannot be edited now, is shown in the full tree instead.
    if (!descriptor->expandable && RequestNodeEdit(row)) return;
    // Queued because revealing removes the listed rows, including the one whose press is still
    // being handled.
    QueueWindowAction(1, QStringLiteral("RevealSearchRow"), QVariant::fromValue(descriptor));
    return;
  }
  RequestNodeEdit(row);
}

// ---- Tree edits ---------------------------------------------------------------------------

XMLViewerWork::TreeEditPrompt XMLViewerWork::FieldsPrompt(FieldsQuestion question, FieldsFill fill) {
  // Returns a function that asks the question and reports false, meaning there is no answer yet.
  // The edit continues in TreeFieldsAnswered with what is stored in mFieldsAsking.
  return [this, question, fill](ContentWork::TreeEdit& edit) {
    // Stored before asking, so an answer that arrives during the call already finds its edit.
    mFieldsAsking = FieldsAsking{edit, question, fill};
    AskEditQuestion(question(edit));
    return false;
  };
}

void XMLViewerWork::AskEditQuestion(const XMLViewerOutcome::Outcome& question) {
  mContentDialogOpen = true;
  DialogOpening();
  try {
    HandXML(question);
  } catch (...) {
    // If the question was answered before the failure, its record is already gone and the dialog
    // already closed. This test keeps DialogClosed from running twice for it.
    if (mFieldsAsking || mRemovalAsking) {
      mFieldsAsking.reset();
      mRemovalAsking.reset();
      mContentDialogOpen = false;
      DialogClosed();
    }
    throw;
  }
}

void XMLViewerWork::TreeFieldsAnswered(const std::optional<XMLFieldAnswer>& fields) {
  // A second answer to the same question finds nothing stored and is ignored.
  if (!mFieldsAsking) return;
  // Moved out and cleared before going on, because starting the edit may ask again and store a new
  // question in the same member.
  FieldsAsking asking = std::move(*mFieldsAsking);
  mFieldsAsking.reset();
  mContentDialogOpen = false;
  DialogClosed();
  if (!fields || !asking.Fill(asking.Edit, *fields)) return;
  // The edit now holds the entered values, so if this prompt is used again it shows them and not
  // the original ones.
  StartPromptedTreeEdit(std::move(asking.Edit), FieldsPrompt(std::move(asking.Question), std::move(asking.Fill)));
}

void XMLViewerWork::RemovalAnswered(bool remove) {
  if (!mRemovalAsking) return;
  ContentWork::TreeEdit edit = std::move(*mRemovalAsking);
  mRemovalAsking.reset();
  mContentDialogOpen = false;
  DialogClosed();
  if (remove) StartTreeEdit(std::move(edit));
}

// Turns the chosen action into a request for the selected node and asks for its fields. A leaf
// gets a text prompt, an element a name and perhaps a text, and a removal a confirmation.
void XMLViewerWork::BeginTreeEdit(ContentWork::TreeEditAction action) {
  if (!CanSaveDocument()) return;
  const int selected = mRows.SelectedRow();
  const XMLNodeRef node = NodeAt(selected);
  const XMLRowDescriptor descriptor = RowDescriptor(selected);
  if (!node || !descriptor) return;
  QString path = descriptor->path;
  if (action == ContentWork::TreeEditAction::Edit && IsEditableLeaf(node)) {
    const QString type = descriptor->type;
    const QString old = NodeText(node);
    ContentWork::TreeEdit request;
    request.action = ContentWork::TreeEditAction::EditLeaf;
    request.path = path;
    request.value = old;
    // Both functions run after this method has returned, so they hold their own copies of the type
    // and the old text.
    const TreeEditPrompt prompt = FieldsPrompt(
        [type](const ContentWork::TreeEdit& edit) {
          return XMLViewerOutcome::AskTreeFields{QStringLiteral("Edit XML ") + type, QString(), QString(), type,
                                                 edit.value.value_or(QString()), QStringLiteral("Apply")};
        },
        [this, old](ContentWork::TreeEdit& edit, const XMLFieldAnswer& fields) {
          if (fields.value == old) {
            // Applied as it was: the prompt closes saying so, not as though it had been cancelled.
            ShowSourceError(QStringLiteral("Nothing was changed."), QStringLiteral("The text is the same as before."));
            return false;
          }
          edit.value = fields.value;
          return true;
        });
    prompt(request);
    return;
  }
  if (!node.IsElement()) {
    // Past this point a node that is not an element can only serve to find the parent of a new
    // one.
    if (action != ContentWork::TreeEditAction::Add) return;
    if (descriptor->indices.isEmpty()) return;
    // Cuts off the last index to get the parent's path: "2/5" becomes "2", and "5" becomes empty,
    // which is the document element.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    path = slash < 0 ? QString() : path.left(slash);
  }
  ContentWork::TreeEdit request;
  request.action = action;
  request.path = path;
  TreeEditPrompt prompt;
  if (action == ContentWork::TreeEditAction::Add) {
    prompt = FieldsPrompt(
        [](const ContentWork::TreeEdit& edit) {
          return XMLViewerOutcome::AskTreeFields{QStringLiteral("Add Child Element"), QStringLiteral("Element name"),
                                                 edit.name, QStringLiteral("Text (optional)"),
                                                 edit.value.value_or(QString()), QStringLiteral("Add")};
        },
        [](ContentWork::TreeEdit& edit, const XMLFieldAnswer& fields) {
          edit.name = fields.name;
          edit.value = fields.value;
          return true;
        });
  } else if (action == ContentWork::TreeEditAction::Remove) {
    if (path.isEmpty()) return;
    mRemovalAsking = std::move(request);
    AskEditQuestion(XMLViewerOutcome::ConfirmTreeRemoval{});
    return;
  } else if (action == ContentWork::TreeEditAction::Edit) {
    // Text is offered only where replacing it cannot remove child elements. Two children are
    // enough to know; a root may have a million.
    const XMLNodeRef first = node.ChildAt(0);
    // Set when there is exactly one child.
    const XMLNodeRef only = first && !node.ChildAt(1) ? first : XMLNodeRef();
    // An empty element and one holding a single text node offer the text field. An element with
    // text and a child element does not, and its prompt asks for the name alone.
    const bool offered = !first || (only && only.Kind() == 3);
    const QString current = only && offered ? NodeText(only) : QString();
    const QString name = NodeLabel(node);
    request.name = name;
    request.value = current;
    prompt = FieldsPrompt(
        [offered](const ContentWork::TreeEdit& edit) {
          return XMLViewerOutcome::AskTreeFields{QStringLiteral("Edit XML Element"), QStringLiteral("Element name"),
                                                 edit.name, offered ? QStringLiteral("Text") : QString(),
                                                 edit.value.value_or(QString()), QStringLiteral("Apply")};
        },
        [this, offered, current, name](ContentWork::TreeEdit& edit, const XMLFieldAnswer& fields) {
          // Separates a rename from a change of text: if only the name differs, this stays false
          // and the content is not replaced.
          edit.replaceValue = offered && fields.value != current;
          if (!edit.replaceValue && fields.name.trimmed() == name) {
            ShowSourceError(QStringLiteral("Nothing was changed."),
                            offered ? QStringLiteral("The name and the text are the same as before.")
                                    : QStringLiteral("The name is the same as before."));
            return false;
          }
          edit.name = fields.name;
          edit.value = fields.value;
          return true;
        });
  } else {
    return;
  }
  prompt(request);
}

// Accepts an edit without opening the prompt yet. The row is selected and remembered, and
// ViewerWorkDone begins the edit. False tells RowDoublePressed that nothing will be edited.
bool XMLViewerWork::RequestNodeEdit(int row) {
  if (mSourceLoading || mTreeEditBusy || mContentDialogOpen || mCloseWhenContentStopped || mHost.IsQuitPending() ||
      !HasOriginalSource)
    return false;
  const XMLNodeRef node = NodeAt(row);
  if (!node) return false;
  if (!node.IsElement() && !IsEditableLeaf(node)) return false;
  if (mRows.SelectedRow() != row) mRows.SelectRow(row);
  mPendingNodeEdit = RowDescriptor(row);
  StartRepeating(tmrViewerWork);
  return true;
}

void XMLViewerWork::FillTreeEdit(ContentWork::TreeEdit& edit) const {
  edit.treeEncoding = mTreeSourceEncoding;
  edit.previewXML = mPreviewXML;
}

// Installs the edited document and updates the listed rows in place where possible, so that open
// branches stay open.
void XMLViewerWork::FinishTreeEdit(const ContentWorkerRequest& request, const ContentWork::TreeEdit& edit,
                                   const ContentWork::TreeEditResult& result) {
  if (!result.reveal || result.reveal->isEmpty()) return;
  // Looked up before any row changes, since the path in the request belongs to the old document.
  const int edited = FindTreePath(edit.path, 0);
  const QString target = result.reveal->last();
  ReleaseDocument(mSourceDocument);
  mSourceDocument = result.Root<XMLDocumentHandle>();
  XMLDoc = mSourceDocument.Root();
  // This form of any_cast gives null for an empty or different value instead of throwing.
  const auto* moved = std::any_cast<ContentWork::MovedXMLNodes>(&result.moved);
  if (moved && mSourceDocument.Tree()) mXMLRows.MoveListedOntoTree(*moved, mSourceDocument.Tree());
  KeepEditedSource(result.bytes.value_or(QByteArray()), edit.treeBytes, result.changed);
  Hand(SourceViewerOutcome::Changed{IsChanged()});
  // These details describe the document before the edit; keeping them would show old text for the
  // root.
  mRootDetails.reset();
  mRootRow = result.rootRow ? MakeDescriptor(*result.rootRow) : nullptr;
  if (!mSearchQuery.isEmpty()) {
    BeginSearch(target);
  } else if (edited < 0) {
    LoadAndDisplayXML(XMLDoc);
  } else {
    // The rows of the new document, read as the worker reads them.
    UpdateEditedRows(edit, result, edited, target);
  }
  // Selection events were ignored while the rows were being changed, so the details are refreshed
  // here.
  ClearDetails();
  const XMLRowDescriptor selected = RowDescriptor(mRows.SelectedRow());
  if (!selected) return;
  // The worker's details belong to the target. When another row is selected, as after adding to a
  // closed element, its own are requested.
  if (selected->path == target && result.details) {
    DisplayNodeDetails(*result.details);
  } else {
    ShowNodeDetails();
  }
}

void XMLViewerWork::UpdateEditedRows(const ContentWork::TreeEdit& request, const ContentWork::TreeEditResult& result,
                                     int editedRow, const QString& target) {
  const int scroll = mRows.ScrollPosition();
  const ContentWork::TreeEditAction action = request.action;
  int anchor = -1;
  // When a row disappears, the target is the row that held it. It is found now, while the row
  // numbers still fit, and without it the tree is rebuilt from the root.
  if (action == ContentWork::TreeEditAction::Remove || (action == ContentWork::TreeEditAction::EditLeaf && result.leafHidden.value_or(false))) {
    anchor = FindTreePath(target, 0);
    if (anchor < 0) {
      LoadAndDisplayXML(XMLDoc);
      return;
    }
  }
  // Clears the flag on every way out, exceptions included. It holds a reference to the member, so
  // lowering the flag for a moment below acts on the same value.
  struct Applying {
    bool& flag;
    explicit Applying(bool& f) : flag(f) { flag = true; }
    ~Applying() { flag = false; }
  } applying(mApplyingTreeRows);

  int select = editedRow;
  const std::optional<SourceNodeRow>& newRow = result.selectedRow;
  if (action == ContentWork::TreeEditAction::Add) {
    if (result.parentRow) SetPreparedRow(editedRow, *result.parentRow);
    mRows.SetExpandable(editedRow, true);
    if (mRows.IsExpanded(editedRow)) {
      // The end of the branch is the place after the last listed descendant, so the new element
      // appears as the last child.
      const int at = EndOfTreeBranch(editedRow);
      if (newRow) AddPreparedViewerRow(*newRow, at, mRows.DepthAt(editedRow) + 1, false);
      select = at;
    } else {
      // The children of a closed element must be loaded first. The new row is selected by
      // AdvanceTreeReveal once it is listed; until then the parent stays selected.
      mTreeRevealPaths.append(target);
      mApplyingTreeRows = false;  // the expansion must queue the children
      mRows.SetExpanded(editedRow, true);
      mApplyingTreeRows = true;
      StartRepeating(tmrViewerWork);
    }
  } else if (action == ContentWork::TreeEditAction::Edit) {
    if (newRow) SetPreparedRow(editedRow, *newRow);
    if (RowHasVisibleChildren(editedRow) && request.replaceValue) {
      if (result.valueRow) {
        // The text can be replaced only in an element with no child or one text child, so a child
        // row, if there is one, is directly below.
        SetPreparedRow(editedRow + 1, *result.valueRow);
      } else {
        mRows.SetExpanded(editedRow, false);
      }
    }
    if (newRow) {
      if (!newRow->expandable && mRows.IsExpanded(editedRow)) mRows.SetExpanded(editedRow, false);
      mRows.SetExpandable(editedRow, newRow->expandable);
    }
  } else if (action == ContentWork::TreeEditAction::EditLeaf) {
    if (!result.leafHidden.value_or(false)) {
      if (newRow) SetPreparedRow(editedRow, *newRow);
    } else {
      if (newRow) SetPreparedRow(anchor, *newRow);
      const XMLNodeRef parent = NodeAt(anchor);
      // With equal counts, say three before and three after, the leaf still exists and merely has
      // no row, so its siblings keep their indices. Any other result, including an unknown old
      // count, goes through the renumbering below.
      if (parent && result.oldChildCount.value_or(-1) == ChildCount(parent)) {
        RemoveVisibleBranch(editedRow);
        if (newRow) {
          if (!newRow->expandable && mRows.IsExpanded(anchor)) mRows.SetExpanded(anchor, false);
          mRows.SetExpandable(anchor, newRow->expandable);
        }
      } else {
        RemoveEditedBranch(editedRow, anchor, result);
      }
      // Searched again because removing rows may have changed the row numbers.
      select = FindTreePath(target, 0);
    }
  } else if (action == ContentWork::TreeEditAction::Remove) {
    if (newRow) SetPreparedRow(anchor, *newRow);
    RemoveEditedBranch(editedRow, anchor, result);
    select = FindTreePath(target, 0);
  }
  mRows.SelectRow(select);
  // Puts the view back where it was, except after adding, when the new row may lie outside it.
  if (action != ContentWork::TreeEditAction::Add) mRows.SetScrollPosition(scroll);
}

void XMLViewerWork::RemoveVisibleBranch(int row) {
  if (row < 0 || row >= mRows.RowCount()) return;
  // Goes from the bottom up, so the numbers of the rows still to be removed stay valid.
  for (int r = EndOfTreeBranch(row) - 1; r >= row; --r) mRows.RemoveRow(r);
}

// Removes one child's rows and renumbers the siblings after it, which keeps their open branches.
// The parent node is read from the new document, while the row descriptors still carry the old
// indices.
void XMLViewerWork::RemoveEditedBranch(int removedRow, int parentRow, const ContentWork::TreeEditResult& result) {
  const XMLRowDescriptor removed = RowDescriptor(removedRow);
  const XMLRowDescriptor parentDescriptor = RowDescriptor(parentRow);
  if (!removed || !parentDescriptor || removed->indices.isEmpty()) return;
  const qint64 removedIndex = removed->indices.last();
  const XMLNodeRef parent = NodeAt(parentRow);
  const qint64 removedCount = parent ? result.oldChildCount.value_or(0) - ChildCount(parent) : 0;
  const QString prefix = parentDescriptor->path.isEmpty() ? QString() : parentDescriptor->path + QLatin1Char('/');
  // Removing a node between two texts can join them. With text 0, element 1 and text 2, removing 1
  // leaves a single text at 0, so two children are gone.
  const bool merged = removedCount == 2 && result.adjacentText.value_or(false);
  const bool expandable = result.selectedRow ? result.selectedRow->expandable : false;
  if (!parent || !expandable || (removedCount != 1 && !merged)) {
    // The remaining children cannot be renumbered safely: load them again.
    mRows.SetExpanded(parentRow, false);
    mRows.SetExpandable(parentRow, expandable);
    if (expandable) {
      // Lowered so that the expansion queues the children, then raised again for the rest of the
      // edit.
      mApplyingTreeRows = false;
      mRows.SetExpanded(parentRow, true);
      mApplyingTreeRows = true;
    }
    return;
  }
  const auto joinedRow = [&](const QString& path) {
    return XMLNodeRows::Row(parent.ChildAt(removedIndex - 1), path, QString());
  };
  const QString previousPath = prefix + QString::number(removedIndex - 1);
  // The text before the removed node may have no row; -1 then makes the row after it take the
  // joined text.
  int previous = merged ? FindTreePath(previousPath, parentRow + 1) : -1;
  if (previous >= 0) SetPreparedRow(previous, joinedRow(previousPath));
  RemoveVisibleBranch(FindViewerRow(removed, removedRow));

  const int depth = mRows.DepthAt(parentRow) + 1;
  int row = parentRow + 1;
  while (row < mRows.RowCount() && mRows.DepthAt(row) == depth) {
    const XMLRowDescriptor child = RowDescriptor(row);
    if (!child || child->indices.isEmpty()) {
      // Steps over all rows below this child, so the loop visits direct children only.
      row = EndOfTreeBranch(row);
      continue;
    }
    const qint64 old = child->indices.last();
    if (merged && previous >= 0 && old == removedIndex + 1) {
      // The joined text is already shown in the previous row. The position stays the same because
      // the next sibling moves up into it.
      RemoveVisibleBranch(row);
      continue;
    }
    if (old > removedIndex) {
      const QString oldPath = child->path;
      // With one child gone, index 5 becomes 4. After a join two are gone, so with removed index 1
      // the sibling at 3 becomes 1.
      const QString newPath = prefix + QString::number(old - removedCount);
      const int end = EndOfTreeBranch(row);
      for (int r = row; r < end; ++r) {
        const XMLRowDescriptor d = RowDescriptor(r);
        if (!d) continue;
        // Changes the descriptor in place, so pointers to the row remain valid. Only the prefix is
        // replaced: moving "5" to "4" turns "5/1" into "4/1", and the indices are read back from
        // the path so that both agree.
        d->path = newPath + d->path.mid(oldPath.size());
        d->indices = XMLRowPath::Parts(d->path);
      }
      // The earlier text had no row, so this one now stands for the joined text. Its new index,
      // removedIndex - 1, is the one joinedRow reads.
      if (merged && previous < 0 && old == removedIndex + 1) SetPreparedRow(row, joinedRow(newPath));
    }
    row = EndOfTreeBranch(row);
  }
}
