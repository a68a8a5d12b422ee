#include "json/JSONViewerWork.h"

#include "core/DocumentText.h"
#include "core/GlobalHelpers.h"
#include "core/RuntimeException.h"
#include "json/JSONRowPath.h"
#include "json/JSONSourceTask.h"
#include "files/FileSnapshot.h"
#include "files/FolderItemExtension.h"
#include "prefs/CoreBasicUI.h"
#include "tree/MovedChildRows.h"

#include <algorithm>
#include <utility>
#include <system_error>
#include <thread>

namespace JSONNodeTexts {

namespace {

// The plain text a scalar shows and is measured by. Numbers keep their source lexeme, as every
// other view of the tree does, so the root row reads like the rows the worker prepares.
QString ScalarText(const JSONValue& value) {
  const JSONTree& tree = *value.tree;
  switch (value.Kind()) {
    case JSONTree::Kind::String: return DocumentText::FromUtf8(tree.StringBytes(value.index));
    case JSONTree::Kind::Number: return QString::fromUtf8(tree.RawValue(value.index));
    default: return QString();
  }
}

qint64 ScalarByteLength(const JSONValue& value) {
  const JSONTree& tree = *value.tree;
  switch (value.Kind()) {
    case JSONTree::Kind::Boolean:
      // Sized as its display text "Yes" or "No".
      return tree.BooleanValue(value.index) ? 3 : 2;
    case JSONTree::Kind::String: return tree.StringBytes(value.index).size();
    case JSONTree::Kind::Number: return tree.RawValue(value.index).size();
    default: return 0;
  }
}

}  // namespace

QString OneLine(const QString& text) {
  QString line;
  line.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == u'\r') {
      if (i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
      line.append(u' ');
    } else if (c == u'\n') {
      line.append(u' ');
    } else {
      line.append(c);
    }
  }
  line = line.trimmed();
  if (line.size() > 80) {
    qsizetype cut = 77;
    // Never split a surrogate pair.
    if (line.at(cut - 1).isHighSurrogate()) --cut;
    line = line.left(cut) + QStringLiteral("...");
  }
  return line;
}

QString NodeTypeName(const JSONValue& value) {
  if (value.IsNull()) return QStringLiteral("Null");
  switch (value.Kind()) {
    case JSONTree::Kind::Object: return QStringLiteral("Dictionary");
    case JSONTree::Kind::Array: return QStringLiteral("Array");
    case JSONTree::Kind::String: return QStringLiteral("String");
    case JSONTree::Kind::Boolean: return QStringLiteral("Boolean");
    case JSONTree::Kind::Number: return QStringLiteral("Number");
    case JSONTree::Kind::Null: break;
  }
  return QStringLiteral("Null");
}

qint64 NodeChildCount(const JSONValue& value) {
  if (value.IsNull() || !value.tree->IsContainer(value.index)) return 0;
  return value.tree->ChildCount(value.index);
}

QString NodeCountText(const JSONValue& value) {
  if (value.IsNull()) return QString();
  switch (value.Kind()) {
    case JSONTree::Kind::Object: return CountText(NodeChildCount(value), QStringLiteral("entries"));
    case JSONTree::Kind::Array: return CountText(NodeChildCount(value), QStringLiteral("items"));
    default: return CountText(ScalarByteLength(value), QStringLiteral("bytes"));
  }
}

QString NodeValuePreview(const JSONValue& value) {
  if (value.IsNull()) return QStringLiteral("null");
  switch (value.Kind()) {
    case JSONTree::Kind::Object: return QStringLiteral("{dictionary}");
    case JSONTree::Kind::Array: return QStringLiteral("[array]");
    case JSONTree::Kind::Boolean:
      return value.tree->BooleanValue(value.index) ? QStringLiteral("true") : QStringLiteral("false");
    default: break;
  }
  const JSONTree& tree = *value.tree;
  if (value.Kind() == JSONTree::Kind::String && !tree.StringEscaped(value.index)) {
    // A long string previews from its head; a head of white space needs more of the text.
    const JSONTree::Node& n = tree.At(value.index);
    const qsizetype raw = static_cast<qsizetype>(n.valueEnd - n.valueStart) - 2;
    if (raw > 4096) {
      const QString head = OneLine(DocumentText::FromUtf8(tree.Text().constData() + n.valueStart + 1, 4096));
      if (head.size() == 80) return head;
    }
  }
  return OneLine(ScalarText(value));
}

bool NodeShouldBeExpandable(const JSONValue& value) { return NodeChildCount(value) > 0; }

QString CountText(qint64 count, const QString& countKind) {
  if (countKind.compare(QLatin1String("entries"), Qt::CaseInsensitive) == 0)
    return QString::number(count) + GlobalMethods::PluralizeBRV(static_cast<double>(count), QStringLiteral(" entry"), QStringLiteral(" entries"));
  if (countKind.compare(QLatin1String("items"), Qt::CaseInsensitive) == 0)
    return QString::number(count) + GlobalMethods::PluralizeBRV(static_cast<double>(count), QStringLiteral(" item"), QStringLiteral(" items"));
  if (countKind.compare(QLatin1String("bytes"), Qt::CaseInsensitive) == 0)
    return FolderItemExtension::FormatFileSize(static_cast<double>(count), 0, true);
  return QString();
}

}  // namespace JSONNodeTexts

using GlobalMethods::Same;

JSONViewerWork::JSONViewerWork(JSONTreeRows& tree, SourceViewerHost& host, JSONViewerHost& jsonHost, QObject* parent)
    : SourceViewerWork(ContentWork::SourceKind::JSON, tree, host, parent), mTree(tree), mJSONHost(jsonHost) {
  mTree.RowExpanded = [this](int row) { RowExpanded(row); };
  mTree.RowCollapsed = [this](int row) { RowCollapsed(row); };
  mTree.SelectionChanged = [this] { SelectionChanged(); };
}

bool JSONViewerWork::IsSelectedValueMode() const { return mJSONHost.ContentMode() == 0; }

void JSONViewerWork::KeepFormattedDocument(const QString& shown, bool fromTokens) {
  mFormattedSource = shown;
  mFormattedFromTokens = fromTokens;
  mFormattedSourceReady = true;
}

void JSONViewerWork::DropFormattedDocument() {
  mFormattedSourceReady = false;
  mFormattedSource.clear();
}

// ---- Opening ------------------------------------------------------------------------------

void JSONViewerWork::BeginOpenSource(bool showErrors, const QByteArray& initialBytes) {
  if ((SourceFile.isEmpty() && initialBytes.isEmpty()) || IsBusy() || mCloseWhenContentStopped || mHost.IsQuitPending())
    return;
  CancelViewerWork(false);
  ++mContentGeneration;
  mContentPending = false;
  mContentValid = false;
  DropFormattedDocument();
  mTreeSourceBytes.clear();
  mSourceBaseline = Files::FileSnapshot();
  HasOriginalSource = false;
  HoldOriginalSource(QByteArray());
  mInitialRootDisplay.clear();
  mInitialRootDisplayReady = false;
  mSourceLoading = true;

  Hand(SourceViewerOutcome::SearchTimer{false});
  mTree.RemoveAllRows();
  JSONRoot = JSONValue();
  Hand(SourceViewerOutcome::Content{QStringLiteral("Opening JSON source…")});

  StartLoad(showErrors, initialBytes);
}

void JSONViewerWork::FinishSourceOpen(const ContentWorkerRequest& request, const ContentWork::Load& load,
                                      const ContentWork::LoadResult& result) {
  if (!KeepOpenedSource(request, load, result)) return;
  ApplySourceTree(result);
  RefreshContentMode();
}

void JSONViewerWork::ApplySourceTree(const ContentWork::ParsedSource& result) {
  CancelViewerWork(false);
  mTreeSourceBytes = result.bytes.value_or(QByteArray());
  DropFormattedDocument();
  mInitialRootDisplay = result.rootDisplay.value_or(QString());
  mInitialRootDisplayReady = true;
  LoadAndDisplayJSON(result.Root<JSONValue>());
}

void JSONViewerWork::LoadAndDisplayJSON(const JSONValue& root) {
  JSONRoot = root;
  mSearchQuery.clear();
  Hand(SourceViewerOutcome::SearchTimer{false});
  ClearDetails();
  mTree.RemoveAllRows();
  auto tag = std::make_shared<JSONNodeTagBRV>();
  tag->Label = QStringLiteral("#root");
  tag->Path = QStringLiteral("$");
  tag->Value = root;
  AddNodeRow(tag, -1);
  mFitWhenListed.reset();
  if (JSONNodeTexts::NodeShouldBeExpandable(root) && JSONNodeTexts::NodeChildCount(root) <= kAutoExpandLimit) {
    mTree.SetExpanded(0, true);
    // The children come in batches after this: the document is loaded when they are listed.
    if (!tag->ChildrenLoaded) mFitWhenListed = tag;
  }
  mTree.SelectRow(0);
  mTree.AdjustColumnWidths(false, false);
}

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

void JSONViewerWork::FinishDisplay(const ContentWorkerRequest& request, const ContentWork::Display& display,
                                   const ContentWork::DisplayResult& result) {
  if (request.generation != mContentGeneration || TaskCancelled(request) || mCloseWhenContentStopped) return;
  if (!result.error.isEmpty()) {
    mContentValid = false;
    Hand(SourceViewerOutcome::Content{Lines(QStringLiteral("The source view could not be prepared."), result.error)});
    return;
  }
  const QString text = result.text.value_or(QString());
  if (display.mode == 1) KeepFormattedDocument(text, false);
  Hand(SourceViewerOutcome::Content{text});
  mContentValid = true;
}

void JSONViewerWork::RequestStop() {
  mContentPending = false;
  SourceViewerWork::RequestStop();
}

void JSONViewerWork::StoppedRequest(const ContentWork::Operation& operation) {
  if (std::holds_alternative<ContentWork::Load>(operation)) {
    mContentValid = false;
    Hand(SourceViewerOutcome::Content{QStringLiteral("Opening stopped. Open the source again to retry.")});
  } else if (std::holds_alternative<ContentWork::Details>(operation)) {
    if (IsSelectedValueMode())
      Hand(SourceViewerOutcome::Content{QStringLiteral("Value preparation stopped. Select a value to try again.")});
  } else if (std::holds_alternative<ContentWork::Display>(operation)) {
    mContentValid = false;
    Hand(SourceViewerOutcome::Content{QStringLiteral("Source preparation stopped. Choose a source mode to try again.")});
  }
}

void JSONViewerWork::DisplayNotStarted(const QString& message) {
  mContentValid = false;
  Hand(SourceViewerOutcome::Content{QStringLiteral("The source view could not be prepared. ") + message});
}

bool JSONViewerWork::StartFollowUpWork() {
  if (!mContentPending) return false;
  StartContentDisplay();
  return true;
}

bool JSONViewerWork::ChildrenShown(int, const ViewerRowKey& key) const {
  return key && std::static_pointer_cast<JSONNodeTagBRV>(key)->ChildrenLoaded;
}

void JSONViewerWork::ChildrenLoaded(const ViewerRowKey& key, bool loaded) {
  if (key) std::static_pointer_cast<JSONNodeTagBRV>(key)->ChildrenLoaded = loaded;
  if (key && key == mFitWhenListed) {
    mFitWhenListed.reset();
    if (loaded) mTree.AdjustColumnWidths(false, false);
  }
}

void JSONViewerWork::SelectionMoved(bool) {
  if (RowTag(mTree.SelectedRow())) {
    ShowNodeDetails(std::nullopt);
  } else {
    ClearDetails();
  }
}

void JSONViewerWork::ShowBranchFailure(const QString& text) {
  if (IsSelectedValueMode()) Hand(SourceViewerOutcome::Content{text});
}

void JSONViewerWork::RunToolbarCommand(const QString& identifier) {
  if (BeginSourceOutput) BeginSourceOutput(Same(identifier, "save-document"), false);
}

bool JSONViewerWork::ExportAllowed(bool) const { return mJSONHost.ContentMode() > 0 && mContentValid; }

QByteArray JSONViewerWork::ExportBytes(bool formatted) const {
  // The pane may show only the first lines of a long formatted document: its export formats
  // the whole source on the worker.
  if (formatted || mJSONHost.ContentMode() == 2) return mTreeSourceBytes;
  return mHost.ContentText().toUtf8();
}

QString JSONViewerWork::OutputTitle(bool save, bool) const {
  if (save) return QStringLiteral("Save JSON Document");
  return mJSONHost.ContentMode() == 2 ? QStringLiteral("Export Source") : QStringLiteral("Export Formatted Document");
}

QString JSONViewerWork::SuggestedOutputName(bool save) const {
  const QString name = DocumentTitle();
  if (save || SourceFile.isEmpty()) return name;
  // An export may not replace the document's own file: offer a name beside it.
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot <= 0) return name + QStringLiteral(" copy");
  return name.left(dot) + QStringLiteral(" copy") + name.mid(dot);
}

void JSONViewerWork::UpdateContentActions() {
  const bool work = HasViewerWork();
  const bool closing = mCloseWhenContentStopped;
  JSONViewerControlState state;
  state.TrackWork = work && !mContentDialogOpen && !closing;
  state.WorkCaption = mSourceLoading ? QStringLiteral("Opening JSON…") : QStringLiteral("Preparing JSON…");
  if (TreeActionsChanged) TreeActionsChanged();
  state.TreeEnabled = !mSourceLoading && !mTreeEditBusy && !closing;
  state.SearchEnabled = !mSourceLoading && !closing;
  // A formatted document or source being prepared does not hold the popup: choosing another
  // mode stops it (RefreshContentMode cancels the running task).
  // Nor does the selected value's preview that each row move asks for: the popup would be turned
  // off and on again at every move, and a reader told so each time.
  const auto preview = [](const std::shared_ptr<ContentWorkerRequest>& request) {
    const auto* details = request ? std::get_if<ContentWork::Details>(&request->operation) : nullptr;
    return details && details->purpose == ContentWork::DetailsPurpose::Display;
  };
  const bool onlyDisplay = work && (WorkerRuns<ContentWork::Display>() || preview(RunningRequest()) ||
                                    (!WorkerRunning() && preview(mPendingDetails)));
  state.ContentModeEnabled = HasOriginalSource && (!work || onlyDisplay) && !closing;
  state.UpdateToolbar = mToolbarReady && !mToolbarClosed;
  if (state.UpdateToolbar) {
    const bool idle = !work && !mContentDialogOpen && !closing;
    state.SaveEnabled = idle && HasOriginalSource && (SourceFile.isEmpty() || IsChanged());
    state.ExportEnabled = idle && mContentValid && mJSONHost.ContentMode() > 0;
    // A selected value is not exported: say so where Export stands greyed.
    if (mJSONHost.ContentMode() <= 0)
      state.ExportHelp = QStringLiteral("Choose Formatted document or Source to export.");
  }
  HandKind([this, state] { mJSONHost.ApplyControlState(state); });
}

// ---- Tree rows ----------------------------------------------------------------------------

JSONNodeTag JSONViewerWork::RowTag(int row) const {
  if (row < 0 || row >= mTree.RowCount()) return nullptr;
  return mTree.TagAt(row);
}

JSONValue JSONViewerWork::ResolveViewerNode(const QVariantList& parts) const {
  // The first of duplicate members answers, as the worker's rows and paths do.
  return JSONRowPath::Resolve(JSONRoot, parts);
}

void JSONViewerWork::RollbackChildRequest(const ChildRequest* request) {
  if (!request || mRollingBackTree) return;
  const int row = FindViewerRow(request->Parent, request->ParentRow);
  if (row < 0) return;
  RollBackTree([&] {
    if (mTree.IsExpanded(row)) mTree.SetExpanded(row, false);
    ChildrenLoaded(request->Parent, false);
  });
  ClearDetails();
}

void JSONViewerWork::AddPreparedViewerRow(const SourceNodeRow& prepared, int index, int depth, bool leafOnly) {
  AddViewerRow(prepared, index, depth, leafOnly, nullptr);
}

void JSONViewerWork::AddSearchRow(const SearchBatch& batch, int i) {
  const JSONValue root = JSONRoot;
  if (root.tree && batch.Tree == root.tree && static_cast<size_t>(i) < batch.Nodes.size() &&
      batch.Nodes[static_cast<size_t>(i)] != ContentWorkerResult::kNoNode) {
    const JSONValue value{root.tree, batch.Nodes[static_cast<size_t>(i)]};
    AddViewerRow(batch.Rows.at(i), mTree.RowCount(), 0, true, &value);
  } else {
    SourceViewerWork::AddSearchRow(batch, i);
  }
}

void JSONViewerWork::AddViewerRow(const SourceNodeRow& prepared, int index, int depth, bool leafOnly, const JSONValue* value) {
  const SourceNodeRow& source = prepared;
  // The tag keeps the member's own name, which edits and Copy Name use; only the shown label of
  // a search hit is its path.
  auto tag = std::make_shared<JSONNodeTagBRV>();
  tag->Label = source.label;
  tag->Path = source.path;
  tag->Value = value ? *value : ResolveViewerNode(source.parts);
  // Only a step by position needs the parts; every other row is found by its path.
  if (std::any_of(source.parts.cbegin(), source.parts.cend(), [](const QVariant& p) { return p.typeId() == QMetaType::UInt; }))
    tag->Parts = source.parts;
  JSONTreeRow row;
  row.Label = leafOnly ? source.path : source.label;  // in search mode the path stands in for the name
  row.Depth = depth;
  row.Expandable = !leafOnly && source.expandable;
  row.Tag = tag;
  row.Type = source.type;
  row.Size = JSONNodeTexts::CountText(source.count, source.countKind);
  row.Preview = source.preview;
  mTree.InsertRow(index, row);
}

std::shared_ptr<const SourceViewerWork::ChildViews> JSONViewerWork::ChildViewsOf(const ContentWork::ChildrenResult& result) const {
  if (!result.childRows) return nullptr;
  return std::make_shared<const HeldChildViews<JSONChildRows>>(result.ViewsAs<JSONChildRows>());
}

void JSONViewerWork::AddPreparedViewerRows(const ChildBatch& batch, int first, int count, int index, int depth) {
  if (!batch.Views) {
    SourceViewerWork::AddPreparedViewerRows(batch, first, count, index, depth);
    return;
  }
  const std::shared_ptr<const JSONChildRows> held = static_cast<const HeldChildViews<JSONChildRows>&>(*batch.Views).Rows;
  const JSONChildRows& views = *held;
  const auto byPosition = [](const QVariant& p) { return p.typeId() == QMetaType::UInt; };
  const bool parentByPosition = std::any_of(views.ParentParts.cbegin(), views.ParentParts.cend(), byPosition);
  // The views' nodes are this tree's when the worker read the tree the window shows (the usual
  // case: one parse per source); any other tree is reached through the parts, as rows are.
  const JSONValue root = JSONRoot;
  const bool ownTree = root.tree && views.Tree == root.tree;
  std::erase_if(mListedSources, [](const std::weak_ptr<ListedSource>& source) { return source.expired(); });
  const auto source = std::make_shared<ListedSource>(ListedSource{held, root});
  mListedSources.push_back(source);
  // The branch's first slice starts its listing; the later ones join it.
  std::shared_ptr<JSONListedRowsBRV> listed;
  if (const JSONNodeTag parent = RowTag(batch.Request.ParentRow); parent && parent.get() == batch.Request.Parent.get()) {
    if (first == 0 || !parent->Listed) parent->Listed = std::make_shared<JSONListedRowsBRV>(JSONListedRowsBRV{views.ParentPath, {}});
    listed = parent->Listed;
  }
  // Any thread while they are inserted, and later on the main thread while the rows stand: it
  // reads only the immutable views and tree it holds, and the listing as the edits left it.
  mTree.InsertRows(index, count, depth, [source, ownTree, parentByPosition, first, depth, listed, edits = mTreeEdits,
                                         inserted = mTreeEdits->load()](int k, JSONTreeRow& row) {
    const std::shared_ptr<const JSONChildRows> held = source->Views;
    const JSONChildRows& views = *held;
    const JSONValue root = source->Root;
    const int i = first + k;
    auto tag = std::make_shared<JSONNodeTagBRV>();
    const QString listedLabel = views.Label(i);
    QVariantList parts;
    if (!ownTree || parentByPosition || views.StepsByPosition(i)) {
      parts.reserve(views.ParentParts.size() + 1);
      parts.append(views.ParentParts);
      parts.append(views.Step(i, listedLabel));
    }
    if (!listed || (listed->Removed.empty() && listed->ParentPath == views.ParentPath)) {
      tag->Label = listedLabel;
      tag->Path = views.Path(i, tag->Label);
    } else {
      // Items removed before it moved it up; an edit above moved the parent.
      tag->Label = views.Members ? listedLabel : JSONChildRows::IndexLabel(static_cast<quint32>(listed->Now(i)));
      tag->Path = listed->ParentPath + views.Path(i, tag->Label).mid(views.ParentPath.size());
    }
    // The first of duplicate members answers, as the worker's rows and paths do.
    tag->Value = ownTree ? JSONValue{root.tree, views.Nodes[static_cast<size_t>(i)]}
                         : JSONRowPath::Resolve(root, parts);
    // Only a step by position needs the parts; every other row is found by its path.
    if ((parentByPosition || views.StepsByPosition(i)) && edits->load() == inserted) tag->Parts = std::move(parts);
    SourceNodeRow texts;  // fresh: a null value leaves its count kind as it finds it
    JSONSourceTask::FillJSONRow(texts, views.Value(i));
    // Neighbours mostly share their size text: one string for a run of them, per thread.
    thread_local QString size;
    thread_local qint64 sizeCount = -1;
    thread_local QString sizeKind;
    if (texts.count != sizeCount || texts.countKind != sizeKind) {
      size = JSONNodeTexts::CountText(texts.count, texts.countKind);
      sizeCount = texts.count;
      sizeKind = texts.countKind;
    }
    row.Label = tag->Label;
    row.Depth = depth;
    row.Expandable = texts.expandable;
    row.Type = std::move(texts.type);
    row.Size = size;
    row.Preview = std::move(texts.preview);
    row.Tag = std::move(tag);
  });
}

void JSONViewerWork::RowCollapsed(int row) {
  if (const JSONNodeTag tag = RowTag(row)) {
    tag->ChildrenLoaded = false;
    tag->Listed.reset();
  }
  if (mRollingBackTree || mApplyingTreeRows) return;
  CancelViewerWork(true);
  ClearDetails();
  StartRepeating(tmrViewerWork);
  UpdateContentActions();
}

void JSONViewerWork::SelectionChanged() {
  if (mApplyingTreeRows) return;
  if (TreeActionsChanged) TreeActionsChanged();
  if (!RowTag(mTree.SelectedRow())) {
    ClearDetails();
  } else {
    ShowNodeDetails(std::nullopt);
  }
}

// ---- Details and content modes --------------------------------------------------------------

void JSONViewerWork::QueueViewerDetails(int row, ContentWork::DetailsPurpose purpose) {
  if (mApplyingTreeRows || mSourceLoading || mCloseWhenContentStopped || !HasOriginalSource) return;
  const JSONNodeTag tag = RowTag(row);
  if (!tag) return;
  ++mDetailsGeneration;
  CancelRunningIf<ContentWork::Details>();
  ContentWork::Details details;
  details.bytes = mTreeSourceBytes;
  details.purpose = purpose;
  details.path = tag->Path;
  details.parts = tag->Parts;
  auto request = std::make_shared<ContentWorkerRequest>();
  request->operation = std::move(details);
  request->treeGeneration = mTreeGeneration;
  request->detailsGeneration = mDetailsGeneration;
  if (purpose != ContentWork::DetailsPurpose::Display) {
    const std::optional<qint64> change = mHost.PasteboardChangeCount();
    if (!change) return;
    request->pasteboardChange = *change;
    mDetailsDue = Now();
  } else {
    mDetailsDue = Now() + kDetailsDelay;
  }
  mPendingDetails = request;
  StartRepeating(tmrViewerWork);
  UpdateContentActions();
}

void JSONViewerWork::InvalidateViewerDetails() {
  ++mDetailsGeneration;
  mPendingDetails.reset();
  CancelRunningIf<ContentWork::Details>();
}

void JSONViewerWork::ClearDetails() {
  InvalidateViewerDetails();
  if (mJSONHost.ContentMode() <= 0) Hand(SourceViewerOutcome::Content{QString()});
}

void JSONViewerWork::FinishViewerDetails(const ContentWorkerRequest& request, const ContentWork::Details& details,
                                         const ContentWork::DetailsResult& result) {
  if (TaskCancelled(request) || request.treeGeneration != mTreeGeneration ||
      request.detailsGeneration != mDetailsGeneration || mCloseWhenContentStopped)
    return;
  const bool copy = details.purpose != ContentWork::DetailsPurpose::Display;
  if (!result.error.isEmpty()) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("Selected value preparation: ") + result.error);
    if (!copy && IsSelectedValueMode())
      Hand(SourceViewerOutcome::Content{Lines(QStringLiteral("The selected value could not be prepared."), result.error)});
  } else if (copy) {
    const std::optional<qint64> change = mHost.PasteboardChangeCount();
    if (change && *change == request.pasteboardChange) Hand(SourceViewerOutcome::Copied{result.text.value_or(QString())});
  } else if (IsSelectedValueMode() && result.text) {
    Hand(SourceViewerOutcome::Content{*result.text});
  }
  // A copy takes the slot of a DISPLAY request that was still waiting; ask for the pane's text
  // again so that it does not keep "Preparing selected value…".
  if (copy && IsSelectedValueMode() && mHost.ContentText() == QStringLiteral("Preparing selected value…"))
    ShowNodeDetails(std::nullopt);
}

void JSONViewerWork::ShowNodeDetails(const std::optional<QString>& text) {
  if (mApplyingTreeRows) return;
  ClearDetails();
  const int selected = mTree.SelectedRow();
  const JSONNodeTag tag = RowTag(selected);
  if (!tag) return;
  if (mJSONHost.ContentMode() > 0) return;
  if (text) {
    Hand(SourceViewerOutcome::Content{*text});
    return;
  }
  if (tag->Path == QLatin1String("$") && mInitialRootDisplayReady) {
    Hand(SourceViewerOutcome::Content{mInitialRootDisplay});
    return;
  }
  Hand(SourceViewerOutcome::Content{QStringLiteral("Preparing selected value…")});
  QueueViewerDetails(selected, ContentWork::DetailsPurpose::Display);
}

void JSONViewerWork::RefreshContentMode() {
  if (mSourceLoading) return;
  ++mContentGeneration;
  mContentPending = false;
  mContentValid = false;
  if (mContentThread && mContentThread->Request()->task) mContentThread->Request()->task->Cancel();
  switch (mJSONHost.ContentMode()) {
    case 0:
      if (RowTag(mTree.SelectedRow())) {
        ShowNodeDetails(std::nullopt);
      } else {
        ClearDetails();
      }
      break;
    case 1:
      if (mFormattedSourceReady) {
        Hand(SourceViewerOutcome::Content{mFormattedSource});
        mContentValid = true;
      } else if (HasOriginalSource) {
        mContentPending = true;
        Hand(SourceViewerOutcome::Content{QStringLiteral("Preparing formatted document…")});
      }
      break;
    case 2:
      if (HasOriginalSource) {
        mContentPending = true;
        Hand(SourceViewerOutcome::Content{QStringLiteral("Preparing source…")});
      } else {
        Hand(SourceViewerOutcome::Content{QStringLiteral("The document source is unavailable.")});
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
  auto request = std::make_shared<ContentWorkerRequest>();
  request->operation = ContentWork::Display{mTreeSourceBytes, mJSONHost.ContentMode(), OriginalSourceEncoding};
  request->generation = mContentGeneration;
  StartContentWorker(request);
}

// ---- Search -------------------------------------------------------------------------------

void JSONViewerWork::BeginSearch(const QString& selectPath) {
  if (mSourceLoading || mCloseWhenContentStopped || !HasOriginalSource) return;
  Hand(SourceViewerOutcome::SearchTimer{false});
  if (mTreeEditBusy) {
    Hand(SourceViewerOutcome::SearchTimer{true});
    return;
  }
  const int scroll = mTree.ScrollPosition();
  CancelViewerWork(false);
  mSearchSelectPath = selectPath;
  mSearchQuery = mHost.SearchText().trimmed();
  mSearchMatches = 0;
  Hand(SourceViewerOutcome::SearchStatus{QString()});
  mTree.RemoveAllRows();
  ClearDetails();
  if (mSearchQuery.isEmpty()) {
    LoadAndDisplayJSON(JSONRoot);
    if (!selectPath.isEmpty() && selectPath != QLatin1String("$")) {
      // Back in the tree: every ancestor from the root down, then the node, one level a tick.
      const QVariantList parts = JSONRowPath::Parts(selectPath);
      QString path = QStringLiteral("$");
      mTreeRevealPaths << path;
      for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        path += JSONRowPath::Step(parts.at(i));
        mTreeRevealPaths << path;
      }
      mTreeRevealPaths << selectPath;
      StartRepeating(tmrViewerWork);
    }
    UpdateContentActions();
    return;
  }
  QueueSearch(scroll);
}

// ---- Toolbar and deferred actions ---------------------------------------------------------

// ---- Tree edits ---------------------------------------------------------------------------

void JSONViewerWork::FillTreeEdit(ContentWork::TreeEdit& edit) const {
  // The row's path as the worker wrote it always reads back; where it would not, the engine
  // reads it and refuses the edit with the reason.
  if (!edit.parts) {
    try {
      edit.parts = JSONRowPath::Parts(edit.path);
    } catch (const RuntimeException&) {
      edit.parts.reset();
    }
  }
}

void JSONViewerWork::FinishTreeEdit(const ContentWorkerRequest& request, const ContentWork::TreeEdit& edit,
                                    const ContentWork::TreeEditResult& result) {
  if (!result.bytes) return;
  KeepEditedSource(*result.bytes, edit.treeBytes, result.changed);
  // A member of a repeated name shares its path with the others of that name: its row is the
  // one whose steps the edit took.
  mEditedRow = -1;
  const auto byPosition = [](const QVariant& p) { return p.typeId() == QMetaType::UInt; };
  if (edit.parts && std::any_of(edit.parts->cbegin(), edit.parts->cend(), byPosition)) {
    for (int r = 0; r < mTree.RowCount() && mEditedRow < 0; ++r)
      if (mTree.RowMade(r))
        if (const JSONNodeTag tag = RowTag(r); tag && tag->Path == edit.path && tag->Parts == *edit.parts) mEditedRow = r;
  }
  // Positions among members may have moved with the edit: every row is found by its path again.
  // A row not made yet is not made for it: it leaves out its steps when it is made.
  ++*mTreeEdits;
  for (int r = 0; r < mTree.RowCount(); ++r)
    if (mTree.RowMade(r))
      if (const JSONNodeTag tag = RowTag(r)) tag->Parts.clear();
  JSONRoot = result.Root<JSONValue>();
  const auto* moved = std::any_cast<ContentWork::MovedNodes>(&result.moved);
  if (moved && JSONRoot.tree) MoveRowsOntoTree(*moved, JSONRoot.tree);
  Hand(SourceViewerOutcome::Changed{IsChanged()});
  mInitialRootDisplayReady = false;
  DropFormattedDocument();
  const QStringList reveal = result.reveal.value_or(QStringList{QStringLiteral("$")});
  const QString target = reveal.isEmpty() ? QStringLiteral("$") : reveal.last();
  if (!mSearchQuery.isEmpty()) {
    BeginSearch(target);
  } else {
    ApplyEditedTreeRows(edit, reveal, result.revealParts);
  }
  const QString preview = result.preview.value_or(QString());
  // The preview was made for the mode the edit was asked in; the popup stays put while it runs.
  const int mode = edit.mode;
  if (mode <= 0) {
    const JSONNodeTag tag = RowTag(mTree.SelectedRow());
    if (!tag) return;
    if (tag->Path == target) {
      ShowNodeDetails(preview);
    } else {
      ShowNodeDetails(std::nullopt);
    }
  } else {
    Hand(SourceViewerOutcome::Content{preview});
    if (mode == 1) KeepFormattedDocument(preview, true);
    mContentValid = true;
  }
}

void JSONViewerWork::MoveRowsOntoTree(const ContentWork::MovedNodes& moved, const std::shared_ptr<const JSONTree>& tree) {
  const int count = mTree.RowCount();
  for (int r = 0; r < count; ++r) {
    if (!mTree.RowMade(r)) continue;
    const JSONNodeTag tag = mTree.TagAt(r);
    if (!tag || tag->Value.tree != moved.from) continue;
    if (const std::optional<quint32> node = moved.Moved(tag->Value.index)) tag->Value = JSONValue{tree, *node};
  }
  for (const std::weak_ptr<ListedSource>& held : mListedSources) {
    const std::shared_ptr<ListedSource> source = held.lock();
    if (!source || source->Root.tree != moved.from || !source->Views || source->Views->Tree != moved.from) continue;
    const std::optional<quint32> root = moved.Moved(source->Root.index);
    if (!root) continue;
    std::shared_ptr<JSONChildRows> views = MovedChildRows(*source->Views, moved, tree);
    if (!views) continue;
    source->Views = std::move(views);
    source->Root = JSONValue{tree, *root};
  }
}

void JSONViewerWork::ApplyEditedTreeRows(const ContentWork::TreeEdit& request, const QStringList& reveal,
                                         const QVariantList& revealParts) {
  // The visible rows are patched in place so that expanded branches, the selection and the
  // scroll position survive the edit; only a place that is not shown rebuilds the tree.
  int row = std::exchange(mEditedRow, -1);
  if (row < 0) row = FindTreePath(request.path, 0);
  if (row < 0) {
    CancelViewerWork(false);
    LoadAndDisplayJSON(JSONRoot);
    return;
  }
  const QStringList paths = reveal.isEmpty() ? QStringList{QStringLiteral("$")} : reveal;
  const QString target = paths.last();
  const int scroll = mTree.ScrollPosition();
  struct Applying {
    bool& flag;
    explicit Applying(bool& f) : flag(f) { flag = true; }
    ~Applying() { flag = false; }
  } applying(mApplyingTreeRows);

  const ContentWork::TreeEditAction action = request.action;
  if (action == ContentWork::TreeEditAction::Add) {
    const JSONNodeTag container = RowTag(row);
    if (!mTree.RowAt(row).Expandable) {
      // The container was empty: it has all its children once the new one is in.
      container->ChildrenLoaded = true;
      mTree.SetExpandable(row, true);
      mTree.SetExpanded(row, true);
    }
    if (container->ChildrenLoaded && mTree.IsExpanded(row)) {
      const QVariantList& parts = revealParts;
      const QVariant last = parts.isEmpty() ? QVariant() : parts.last();
      const bool member = last.typeId() == QMetaType::QString;
      const QString label = member ? last.toString() : QLatin1Char('[') + QString::number(last.toLongLong()) + QLatin1Char(']');
      const int depth = mTree.RowAt(row).Depth + 1;
      int position = row + 1;
      // Members take their place in the order the child rows are listed in; items go last.
      while (position < mTree.RowCount()) {
        const JSONTreeRow at = mTree.RowAt(position);
        if (at.Depth < depth) break;
        if (member && at.Depth == depth && at.Tag && JSONSourceTask::JSONKeyLess(label, at.Tag->Label)) break;
        ++position;
      }
      const SourceNodeRow source = JSONSourceTask::JSONRow(ResolveViewerNode(parts), label, target);
      AddPreparedViewerRow(source, position, depth, false);
      row = position;
    } else {
      mTreeRevealPaths.append(target);
      if (!mTree.IsExpanded(row)) mTree.SetExpanded(row, true);
      StartRepeating(tmrViewerWork);
    }
  } else if (action == ContentWork::TreeEditAction::Edit) {
    if (request.path != target) RebaseVisibleBranch(row, target, request.name);
  } else if (action == ContentWork::TreeEditAction::Remove) {
    const int depth = mTree.DepthAt(row);
    const int end = EndOfTreeBranch(row);
    for (int r = end - 1; r >= row; --r) mTree.RemoveRow(r);
    // The parent is the nearest row above at a lower depth: looking it up by its path would
    // make every row before it.
    int parentRow = row - 1;
    while (parentRow >= 0 && mTree.DepthAt(parentRow) >= depth) --parentRow;
    if (parentRow < 0 || !mTree.RowHasPath(parentRow, target)) parentRow = FindTreePath(target, 0);
    const QVariantList removedParts = request.parts.value_or(QVariantList());
    if (!removedParts.isEmpty() && removedParts.last().typeId() == QMetaType::LongLong) {
      qint64 n = removedParts.last().toLongLong();
      // The items after it move up by one: rows not made yet take their new index from the
      // listing when they are made, made rows are renumbered here.
      if (const JSONNodeTag parent = RowTag(parentRow); parent && parent->Listed) parent->Listed->Remove(n);
      const int count = mTree.RowCount();
      while (row < count && mTree.DepthAt(row) == depth) {
        if (mTree.RowMade(row)) {
          const QString label = JSONChildRows::IndexLabel(static_cast<quint32>(n));
          RebaseVisibleBranch(row, target + label, label);
        }
        row = row + 1 < count && mTree.DepthAt(row + 1) > depth ? EndOfTreeBranch(row) : row + 1;
        ++n;
      }
    }
    row = parentRow;
  }

  // Every row from the root down to the target shows its new type, size and preview.
  int k = 0;
  for (qsizetype level = 0; level < paths.size(); ++level) {
    k = FindTreePath(paths.at(level), k);
    if (k < 0) break;
    const JSONNodeTag tag = RowTag(k);
    tag->Value = ResolveViewerNode(revealParts.mid(0, level));
    const bool expandable = JSONNodeTexts::NodeShouldBeExpandable(tag->Value);
    if (!expandable && mTree.IsExpanded(k)) mTree.SetExpanded(k, false);
    if (expandable != mTree.RowAt(k).Expandable) mTree.SetExpandable(k, expandable);
    mTree.SetCellText(k, 1, JSONNodeTexts::NodeTypeName(tag->Value));
    mTree.SetCellText(k, 2, JSONNodeTexts::NodeCountText(tag->Value));
    mTree.SetCellText(k, 3, JSONNodeTexts::NodeValuePreview(tag->Value));
    ++k;
  }
  mTree.SelectRow(row);
  if (action != ContentWork::TreeEditAction::Add) mTree.SetScrollPosition(scroll);
}

QString JSONViewerWork::RepeatedNameRefusal(const JSONNodeTag& tag, bool removal, std::optional<QVariantList>& parts) const {
  if (!tag || tag->Path == QLatin1String("$") || JSONRoot.IsNull()) return QString();
  QVariantList steps;
  try {
    steps = JSONRowPath::Parts(tag->Path);
  } catch (const RuntimeException&) {
    return QString();  // the engine reads the path and says why
  }
  // The edit goes by these steps unless the row's own tell which member of a repeated name it is.
  parts = steps;
  // Down the path by name, counting at each object the members that share the step's name.
  JSONValue at = JSONRoot;
  const JSONTree& tree = *at.tree;
  for (qsizetype i = 0; i < steps.size(); ++i) {
    const QVariant& step = steps.at(i);
    const bool last = i + 1 == steps.size();
    if (step.typeId() != QMetaType::QString) {
      const qint64 n = step.toLongLong();
      if (at.Kind() != JSONTree::Kind::Array || n < 0 || n >= qint64(tree.ChildCount(at.index))) return QString();
      at.index = tree.ChildAt(at.index, quint32(n));
      continue;
    }
    if (at.Kind() != JSONTree::Kind::Object) return QString();
    const QByteArray key = step.toString().toUtf8();
    int same = 0;
    quint32 found = 0;
    quint32 child = tree.FirstChild(at.index);
    for (quint32 k = 0; k < tree.ChildCount(at.index); ++k, child = tree.NextSibling(child)) {
      if (!tree.KeyEquals(child, key)) continue;
      if (same++ == 0) found = child;
    }
    if (same == 0) return QString();
    if (same > 1) {
      const QString name = u'“' + step.toString() + u'”';
      if (!last)
        return QStringLiteral("This value lies inside a property named %1, and its object has more than one property "
                              "of that name. Remove the others, or give the properties unique names in a text editor, "
                              "before changing it here.")
            .arg(name);
      // The row's own steps tell which member of the name it is, as long as no edit since moved
      // the members: a removal takes that one.
      const auto byPosition = [](const QVariant& p) { return p.typeId() == QMetaType::UInt; };
      const bool known = tag->Parts.size() == steps.size() && byPosition(tag->Parts.last()) &&
                         std::none_of(tag->Parts.cbegin(), tag->Parts.cend() - 1, byPosition);
      if (removal && known) {
        parts = tag->Parts;
        return QString();
      }
      if (removal)
        return QStringLiteral("This object has more than one property named %1, and since the last change the tree "
                              "can no longer tell which of them this row is. Save the document and open it again to "
                              "remove it here.")
            .arg(name);
      return QStringLiteral("This object has more than one property named %1. Remove the ones you do not need, or give "
                            "the properties unique names in a text editor, before changing it here.")
          .arg(name);
    }
    at.index = found;
  }
  return QString();
}

void JSONViewerWork::RebaseVisibleBranch(int row, const QString& newPath, const QString& newLabel) {
  const JSONNodeTag tag = RowTag(row);
  if (!tag) return;
  // The old path is a prefix of every descendant's, in code units as in bytes: the rest is kept
  // as it stands, never passed through another encoding.
  const qsizetype oldLength = tag->Path.size();
  tag->Path = newPath;
  tag->Label = newLabel;
  mTree.SetCellText(row, 0, newLabel);
  if (tag->Listed) tag->Listed->ParentPath = newPath;
  const int end = EndOfTreeBranch(row);
  for (int r = row + 1; r < end; ++r) {
    // A row not made yet takes its path from its parent's listing when it is made.
    if (!mTree.RowMade(r)) continue;
    const JSONNodeTag child = RowTag(r);
    if (!child) continue;
    child->Path = newPath + child->Path.mid(oldLength);
    if (child->Listed) child->Listed->ParentPath = child->Path;
  }
}

// ---- Saving -------------------------------------------------------------------------------

