/*
 * Shows one JSON document as an expandable tree beside a preview pane, and turns keys, buttons and
 * menus on the tree into copies and edits. JSONTableRows translates between the table's cells and
 * the rows that mWork deals in, so mWork reaches the tree through it. Edits are not made here:
 * BeginTreeEdit reads the selected row's tag, asks the user what is needed and hands a finished
 * request to mWork. In return mWork calls the window back through its host methods and the
 * callbacks set in the constructor. Opening a file goes through CommandOpenJSONFile, which shares
 * one set of hooks with the windows.
 */
#include "json/ui/wndJSONViewer.h"
#include "core/DocumentText.h"

#include "controls/PopupMenuBRV.h"
#include "controls/PreviewTextView.h"
#include "controls/SegmentedButtonBRV.h"
#include "controls/StatusLabel.h"
#include "controls/split/BRVAutoSplitManager.h"
#include "controls/toolbar/CrossToolbarBRV.h"
#include "controls/toolbar/NSToolbarItemBRV.h"
#include "controls/toolbar/NativeSearchFieldBRV.h"
#include "controls/table/DesktopTableBRV.h"
#include "core/GlobalHelpers.h"
#include "json/JSONRowPath.h"
#include "json/JSONSourceTask.h"
#include "graphics/ExtensionMenu.h"
#include "prefs/CoreBasicUI.h"
#include "windows/CoreFileTypes.h"
#include "tree/ui/ViewerOpener.h"
#include "tree/ui/ViewerTreeActions.h"
#include "windows/AccessibleNotify.h"
#include "windows/AccessibleQuiet.h"
#include "windows/AccessibleSwitch.h"
#include "windows/MessageBoxes.h"
#include "windows/wndPrompt.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>

namespace {

// One set of hooks for the whole process, made on first use. The setters in CommandOpenJSONFile
// change what OpenHooks hands to windows that are already open too.
ViewerOpenHooks& Hooks() {
  static ViewerOpenHooks hooks;
  return hooks;
}

// The column order set here is a contract: RowAt, InsertRow and InsertRows address Node, Type,
// Size and Value as cells 0 to 3. Reordering by the user is turned off as well.
DesktopTableBRV* MakeTree(QWidget* parent) {
  auto* table = new DesktopTableBRV(parent);
  table->setObjectName(QStringLiteral("lstJSON"));
  table->SetColumnCount(4);
  const QStringList headers{QStringLiteral("Node"), QStringLiteral("Type "), QStringLiteral("Size"), QStringLiteral("Value")};
  for (int c = 0; c < headers.size(); ++c) table->SetColumnHeaderAt(c, headers.at(c));
  table->SetHasColumnHeader(true);
  table->SetAllowColumnReordering(false);
  table->SetDefaultRowHeight(22);
  table->DefaultFirstColumnMinimumWidthBRV = 100;
  table->QuickLookOnSpace = false;
  table->SetHasBorder(false);
  table->setFrameShape(QFrame::NoFrame);
  return table;
}

}  // namespace

// The window's rows on its tree table.
JSONTableRows::JSONTableRows(DesktopTableBRV* table) : TableTreeRows(table, QStringLiteral("JSON window")) {
  // A row holds texts and a tag of plain values: a long branch collapsed or a tree cleared for a
  // search is freed beside the window instead of holding it.
  mTable->RowModel()->SetFreeRowsAside(true);
}

// Reads back what InsertRow or a pending row's Fill stored. Label and Preview are the texts on
// display; the node itself is reached through Tag.
JSONTreeRow JSONTableRows::RowAt(int row) const {
  JSONTreeRow data;
  data.Label = mTable->CellTextAt(row, 0);
  data.Type = mTable->CellTextAt(row, 1);
  data.Size = mTable->CellTextAt(row, 2);
  data.Preview = mTable->CellTextAt(row, 3);
  data.Depth = mTable->RowDepthAt(row);
  data.Expandable = mTable->RowExpandableAt(row);
  data.Tag = mTable->RowTagAt(row).value<JSONNodeTag>();
  return data;
}

JSONNodeTag JSONTableRows::TagAt(int row) const { return mTable->RowTagAt(row).value<JSONNodeTag>(); }

bool JSONTableRows::RowMade(int row) const { return mTable->RowModel()->RowMade(row); }

int JSONTableRows::DepthAt(int row) const { return mTable->RowDepthAt(row); }

bool JSONTableRows::ExpandableAt(int row) const { return mTable->RowExpandableAt(row); }

// An empty key matches no row, not even one whose tag is empty. The RowMade test stands before
// TagAt so that looking for a key does not ask pending rows for their tags.
bool JSONTableRows::RowHasKey(int row, const ViewerRowKey& key) const {
  if (row < 0 || row >= RowCount() || !key || !mTable->RowModel()->RowMade(row)) return false;
  return TagAt(row) == key;
}

void JSONTableRows::InsertRow(int index, const JSONTreeRow& row) {
  mTable->AddRowAt(index, {row.Label, row.Type, row.Size, row.Preview}, row.Depth);
  // The row count already includes the new row here. With five rows before and an index of 9, the
  // count is now 6 and the clamp gives 5, the last row, so the flag and the tag land on the row
  // just added rather than past the end.
  const int at = std::clamp(index, 0, RowCount() - 1);
  mTable->SetRowExpandableAt(at, row.Expandable);
  mTable->SetRowTagAt(at, QVariant::fromValue(row.Tag));
}

// Hands the table two callbacks instead of finished rows. Both hold their own copy of make,
// because the table calls them long after this method has returned; whatever make captures must
// live as long as the pending rows do.
void JSONTableRows::InsertRows(int index, int count, int depth, const RowMaker& make) {
  if (count <= 0) return;
  // Until a row is drawn or asked for it costs its slot: a branch of millions of items costs
  // little more than the tree's own views of them.
  TablePendingRows rows;
  // The same clamp is repeated in Fill, so a row keeps its depth when it goes from pending to
  // made.
  rows.Depth = std::max(0, depth);
  rows.Fill = [make, depth](int64_t k, TableRow& row) {
    JSONTreeRow data;
    make(static_cast<int>(k), data);
    QString* texts[] = {&data.Label, &data.Type, &data.Size, &data.Preview};
    // The smaller of four and the row's own cell count bounds the loop. The texts can be moved out
    // because data is thrown away after each fill.
    for (qsizetype c = 0; c < std::min<qsizetype>(4, row.Cells.size()); ++c) row.Cells[c].Text = std::move(*texts[c]);
    row.Depth = std::max(0, depth);
    row.Expandable = data.Expandable;
    row.Tag = QVariant::fromValue(std::move(data.Tag));
  };
  // Answers for a row that has not been filled. It runs make in full and keeps just the flag, so
  // make has to give the same answer here as it later gives in Fill.
  rows.Expandable = [make](int64_t k) {
    JSONTreeRow data;
    make(static_cast<int>(k), data);
    return data.Expandable;
  };
  mTable->InsertPendingRows(index, count, std::move(rows));
}

void JSONTableRows::AdjustColumnWidths(bool shrink, bool scrollLeft) {
  mTable->AdjustColumnWidths(shrink, scrollLeft);
  // A shrinking pass has already fitted the columns, so the check below would add nothing.
  if (shrink) return;
  // Widening alone keeps the Node column at the width it took to fill the tree before the rows
  // came, which pushes Value out of sight: when the columns no longer fit, fit them anew.
  int total = 0;
  for (int column = 0; column < mTable->ColumnCount(); ++column)
    if (mTable->ColumnVisibleAt(column)) total += mTable->columnWidth(column);
  // For example, visible columns of 300, 60, 60 and 100 add up to 520; in a viewport 400 wide they
  // are fitted again with shrinking on, while in one 600 wide the widened columns stay.
  if (total > mTable->viewport()->width()) mTable->AdjustColumnWidths(true, scrollLeft);
}

// A row outside the table is ignored, so a late text for a row that has since gone does no harm.
void JSONTableRows::SetCellText(int row, int column, const QString& text) {
  if (row < 0 || row >= RowCount()) return;
  mTable->SetCellTextAt(row, column, text);
}

// The tree is made without a parent and given to the base class, whose mTree then feeds mRows.
// mWork takes mRows by reference, so mRows must stay declared before it. The geometry given here
// is the starting layout that Relayout and LayoutTreeActions later recompute, and
// FinishConstruction comes last, once every control and callback is in place.
wndJSONViewer::wndJSONViewer(QWidget* parent)
    : SourceViewerWindow(QStringLiteral("JSON"), MakeTree(nullptr), parent), mRows(mTree), mWork(mRows, *this, *this) {
  AttachWork(mWork);
  QWidget* central = BuildContentArea(QStringLiteral("Untitled.json"), QRect(0, 0, 406, 468), QRect(406, 0, 12, 500));
  // The strip under the tree (buttons, search status, search field) is one control to the split
  // manager, laid out inside by the window, so nothing there overlaps or shrinks away.
  mTreeFooter = new QWidget(central);
  mTreeFooter->setObjectName(QStringLiteral("treeFooter"));
  mTreeFooter->setGeometry(0, 468, 406, 72);
  BRVAutoSplitManager::MarkContainer(mTreeFooter);
  BRVAutoSplitManager::SetLocks(mTreeFooter, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
  segTreeActions = new SegmentedButtonBRV(mTreeFooter);
  segTreeActions->setObjectName(QStringLiteral("segTreeActions"));
  segTreeActions->setGeometry(12, 8, 96, 24);
  mContent = new PreviewTextView(central);
  mContent->setObjectName(QStringLiteral("txtContent"));
  mContent->setGeometry(418, 40, 382, 460);
  BRVAutoSplitManager::SetLocks(mContent, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
  mContent->setReadOnly(true);
  mContent->setFrameShape(QFrame::NoFrame);
  // Tab moves the focus on from the pane; otherwise the text edit would keep the key to itself.
  mContent->setTabChangesFocus(true);
  mContent->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  mSearch = new NativeSearchFieldBRV(mTreeFooter);
  mSearch->setObjectName(QStringLiteral("txtSearch"));
  mSearch->setGeometry(12, 40, 210, 26);
  mSearch->setPlaceholderText(QStringLiteral("Search JSON"));
  mSearch->setToolTip(QStringLiteral("Search names, paths, and values"));
  mSearch->setClearButtonEnabled(true);
  mSearchResults = new StatusLabel(mTreeFooter);
  mSearchResults->setObjectName(QStringLiteral("lblSearchResults"));
  mSearchResults->setGeometry(120, 12, 274, 17);
  // Text that looks like markup is shown literally instead of being taken for rich text.
  mSearchResults->setTextFormat(Qt::PlainText);
  // A status line is never a target: presses go through to what lies under it.
  mSearchResults->setAttribute(Qt::WA_TransparentForMouseEvents);
  mContentMode = new PopupMenuBRV(central);
  mContentMode->setObjectName(QStringLiteral("popContentMode"));
  mContentMode->setGeometry(450, 8, 330, 22);
  BRVAutoSplitManager::SetLocks(mContentMode, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
  mContentMode->setToolTip(QStringLiteral("Choose what to preview."));
  mTree->setAccessibleName(QStringLiteral("Nodes"));
  mContent->setAccessibleName(QStringLiteral("Preview"));
  BuildKindMenu(QStringLiteral("&JSON"), segTreeActions,
                {QStringLiteral("Add Node\u2026"), QStringLiteral("Edit Node\u2026"), QStringLiteral("Remove Node")},
                {{QStringLiteral("export-source"), QStringLiteral("Export\u2026")}});

  // The control drops any segment it holds when it opens, so the segments are built then.
  connect(segTreeActions, &SegmentedButtonBRV::Opening, this, [this] { Guard("tree buttons", [this] { segTreeActions_Opening(); }); });
  // The one route into BeginTreeEdit for the three buttons and the Delete command, so that a
  // failure in any of them is reported in the same words. The slots below copy the lambda, since
  // this local ends with the constructor.
  const auto treeEdit = [this](ContentWork::TreeEditAction action) {
    Guard("tree edit", [&] { BeginTreeEdit(action); }, [this](const QString& message) {
      ShowMessage(QStringLiteral("The tree could not be changed.\n\n") + message);
    });
  };
  connect(segTreeActions, &SegmentedButtonBRV::AddPressed, this, [treeEdit] { treeEdit(ContentWork::TreeEditAction::Add); });
  connect(segTreeActions, &SegmentedButtonBRV::EditPressed, this, [treeEdit] { treeEdit(ContentWork::TreeEditAction::Edit); });
  connect(segTreeActions, &SegmentedButtonBRV::RemovePressed, this, [treeEdit] { treeEdit(ContentWork::TreeEditAction::Remove); });
  // Edit > Delete on the focused tree is the remove segment, enabled by its state.
  mTree->CanDeleteSelection = [this] { return segTreeActions->RemoveEnabled() && !mWork.ApplyingTreeRows(); };
  mTree->DeleteSelection = [treeEdit] { treeEdit(ContentWork::TreeEditAction::Remove); };
  // Edit > Copy and its key copy the selected value whole, as the tree's own Copy key does: the
  // row's cells hold only its cut preview.
  mTree->CopySelection = [this] { Guard("copy", [this] { CopySelectedValue(); }); };
  // The index also changes while SetupContentModes fills the popup. The flag keeps those changes
  // from refreshing the pane for a mode that nobody chose.
  connect(mContentMode, &QComboBox::currentIndexChanged, this, [this] {
    Guard("content mode", [this] {
      if (!mWork.mSettingContentMode) mWork.RefreshContentMode();
    });
  });
  mTree->Events.ColumnHeaderPressed = [this](int) { return GuardAnswer("column header", [this] { return mWork.ListingRows(); }); };
  mWork.TreeActionsChanged = [this] { UpdateTreeActions(); };
  mWork.GrantDropped = [this] { DocumentGrant.reset(); };
  FinishConstruction();
}

// The segments have to exist before UpdateTreeActions runs, because it enables them by tag.
void wndJSONViewer::segTreeActions_Opening() {
  ViewerTreeActions::AddSegments(segTreeActions, QStringLiteral("Add node"), QStringLiteral("Edit node"), QStringLiteral("Remove node"));
  UpdateTreeActions();
}

// The explicit refresh at the end is needed: SetupContentModes holds back the one that the popup's
// change of index would have caused.
void wndJSONViewer::SetupOnce() {
  mRows.AdjustColumnWidths(true, false);
  mContent->clear();
  SetupContentModes();
  mWork.RefreshContentMode();
}

// The row order is the mode number, because ContentMode returns the popup's current index: 0 is
// the selected value, 1 the formatted document, 2 the source. A new mode has to keep tag and
// position equal.
void wndJSONViewer::SetupContentModes() {
  mWork.mSettingContentMode = true;
  try {
    auto* popup = static_cast<PopupMenuBRV*>(mContentMode);
    popup->RemoveAllRows();
    popup->AddRowWithTagBRV(QStringLiteral("Selected value"), 0);
    popup->AddRowWithTagBRV(QStringLiteral("Formatted document"), 1);
    popup->AddRowWithTagBRV(QStringLiteral("Source"), 2);
    mContentMode->setCurrentIndex(0);
  } catch (...) {
    // The flag must come down on failure too, or later choices in the popup would be ignored.
    mWork.mSettingContentMode = false;
    throw;
  }
  mWork.mSettingContentMode = false;
  mWork.UpdateContentActions();
}

// A new document starts as an empty object, not as empty text, so its root is a container and can
// take a first node.
void wndJSONViewer::ConfigureNewDocument() { mWork.BeginOpenSource(true, QByteArray("{}\n")); }

// True means the key is used up. Delete and Return count as used even when BeginTreeEdit finds
// nothing it may do, so they do not go on to another handler. Copying without a tagged row
// selected returns false and leaves the key to others. With Shift held, Ctrl+C copies the node's
// path instead of its value.
bool wndJSONViewer::TreeKey(int key, Qt::KeyboardModifiers modifiers) {
  if (!(modifiers & Qt::ControlModifier)) {
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
      BeginTreeEdit(ContentWork::TreeEditAction::Remove);
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      BeginTreeEdit(ContentWork::TreeEditAction::Edit);
      return true;
    }
    return false;
  }
  if (key == Qt::Key_F) {
    FocusSearchField();
    return true;
  }
  if (key == Qt::Key_C) {
    const JSONNodeTag tag = mWork.RowTag(mRows.SelectedRow());
    if (!tag) return false;
    if (modifiers & Qt::ShiftModifier) {
      CopyToClipboard(tag->Path);
    } else {
      CopySelectedValue();
    }
    return true;
  }
  return false;
}

void wndJSONViewer::CopySelectedValue() {
  const int row = mRows.SelectedRow();
  if (mWork.RowTag(row)) mWork.QueueViewerDetails(row, ContentWork::DetailsPurpose::CopyValue);
}

bool wndJSONViewer::lstJSON_ConstructContextualMenu(QMenu* menu, const QPoint& point) {
  if (!menu || mWork.ApplyingTreeRows()) return false;
  int row = mTree->rowAt(point.y());
  // A point below the last row has no row under it, so the menu falls back to the selected one.
  if (row < 0) row = mRows.SelectedRow();
  if (!mWork.RowTag(row)) return false;
  // The choice arrives in a later call, which finds its node through this row. Selecting the row
  // as well shows the user which node the menu is about.
  mContextRow = row;
  mRows.SelectRow(row);
  ExtensionMenu::AppendBRV(menu, QStringLiteral("Copy Name"), QStringLiteral("copy_name"));
  ExtensionMenu::AppendBRV(menu, QStringLiteral("Copy Path"), QStringLiteral("copy_path"));
  ExtensionMenu::AppendBRV(menu, QStringLiteral("Copy Value"), QStringLiteral("copy_value"));
  ExtensionMenu::AppendBRV(menu, QStringLiteral("Copy JSON"), QStringLiteral("copy_json"));
  return true;
}

// While rows are being applied, the choice is swallowed: mContextRow is just a position, and the
// row there may be about to change. Otherwise false means that the item is none of ours or the row
// has no tag. Name and path are copied at once from the tag, while value and JSON are queued and
// reach the clipboard later.
bool wndJSONViewer::lstJSON_ContextualMenuItemSelected(QAction* item) {
  if (mWork.ApplyingTreeRows()) return true;
  const JSONNodeTag tag = mWork.RowTag(mContextRow);
  if (!item || !tag) return false;
  const QString chosen = item->data().toString();
  const auto is = [&](const char* name) { return GlobalMethods::Same(chosen, name); };
  if (is("copy_name")) {
    CopyToClipboard(tag->Label);
  } else if (is("copy_path")) {
    CopyToClipboard(tag->Path);
  } else if (is("copy_value")) {
    mWork.QueueViewerDetails(mContextRow, ContentWork::DetailsPurpose::CopyValue);
  } else if (is("copy_json")) {
    mWork.QueueViewerDetails(mContextRow, ContentWork::DetailsPurpose::CopyJSON);
  } else {
    return false;
  }
  return true;
}

// ---- Host ---------------------------------------------------------------------------------

int wndJSONViewer::ContentMode() const { return mContentMode->currentIndex(); }

const ViewerOpenHooks& wndJSONViewer::OpenHooks() const { return Hooks(); }

const FileType* wndJSONViewer::DocumentFileType() const { return CoreFileTypes::JSONFile(); }

// The export item may be missing from the toolbar, and the toolbar itself may not exist; either
// way the help text is left out.
void wndJSONViewer::ApplyControlState(const JSONViewerControlState& state) {
  ApplySharedState(state);
  AccessibleSwitch::SetEnabled(mContentMode, state.ContentModeEnabled);
  if (state.UpdateToolbar && xViewerToolbar)
    if (NSToolbarItemBRV* item = xViewerToolbar->GetToolbarItemMac(QStringLiteral("export-source")))
      item->setToolTip(state.ExportHelp);
}

// Takes the strip off the area's height and gives the rest to the tree. For an area 540 high with
// the search field in the strip, the tree gets 540 - 72 = 468, the splitter 500 and the content
// pane 460, the same figures the constructor starts from. The lower bound of 1 keeps a tiny window
// from producing negative heights. LayoutTreeActions runs last because it reads the tree geometry
// settled by then.
void wndJSONViewer::Relayout() {
  // The split manager moves the controls across; their heights follow the bottom edge here.
  QWidget* area = centralWidget();
  if (!area) return;
  const int strip = mSearchInToolbar ? 42 : 72;
  const int treeHeight = std::max(1, area->height() - strip);
  mTree->setGeometry(mTree->x(), 0, mTree->width(), treeHeight);
  splitLeft->setGeometry(splitLeft->x(), 0, splitLeft->width(), treeHeight + 32);
  mContent->setGeometry(mContent->x(), 40, mContent->width(), std::max(1, treeHeight + 32 - 40));
  if (mSplitMgr) mSplitMgr->WindowResizedOrResizing();
  LayoutTreeActions();
}

void wndJSONViewer::LayoutTreeActions() {
  // The strip follows the tree wherever the split manager has put it.
  const QRect tree = mTree->geometry();
  const int strip = mSearchInToolbar ? 42 : 72;
  // QRect::bottom is the last row of pixels inside the tree, hence the 1: a tree 468 high from 0
  // ends at 467 and the strip starts at 468.
  mTreeFooter->setGeometry(tree.left(), tree.bottom() + 1, tree.width(), strip);
  const QSize buttons = segTreeActions->sizeHint().expandedTo(QSize(96, 24));
  segTreeActions->setGeometry(12, 8, buttons.width(), 24);
  const int labelLeft = segTreeActions->x() + buttons.width() + 12;
  // With buttons 96 wide the label starts at 12 + 96 + 12 = 120, and in a tree 406 wide it gets
  // 406 - 120 - 12 = 274. A narrow tree leaves it a width of 0, not less.
  mSearchResults->setGeometry(labelLeft, 12, std::max(0, tree.width() - labelLeft - 12), mSearchResults->height());
  // The field is placed only while the strip really is its parent; inside the toolbar its position
  // is not ours to set.
  if (!mSearchInToolbar && mSearch->parentWidget() == mTreeFooter)
    mSearch->setGeometry(12, 8 + 24 + 8, std::max(0, tree.width() - 24), mSearch->height());
}

// ---- Tree edits ---------------------------------------------------------------------------

namespace {

// Tells a member of an object from an array item by the end of its path: $["name"] ends in a quote
// and a bracket and has a name to edit, while $[0] does not. The root has no name either.
bool PropertyRow(const JSONNodeTag& tag) {
  const QString& path = tag->Path;
  return path != QLatin1String("$") && path.size() >= 3 && path.endsWith(QLatin1String("\"]"));
}

// Gives the caption of the value field, and an empty text when the node has no value to type:
// objects, arrays and JSON null. BeginTreeEdit also compares these captions to tell the kinds
// apart, so changing the wording here means changing it there.
QString ValueField(const JSONValue& value) {
  if (value.IsNull()) return QString();
  switch (value.Kind()) {
    case JSONTree::Kind::Object:
    case JSONTree::Kind::Array:
    case JSONTree::Kind::Null: return QString();
    case JSONTree::Kind::Boolean: return QStringLiteral("Boolean value (true or false)");
    case JSONTree::Kind::String: return QStringLiteral("String value");
    case JSONTree::Kind::Number: return QStringLiteral("Number");
  }
  return QString();
}

bool IsContainer(const JSONValue& value) { return !value.IsNull() && value.tree->IsContainer(value.index); }

}  // namespace

std::optional<PromptFields> wndJSONViewer::AskTreeFields(const QString& title, const QString& nameLabel,
                                                         const QString& nameValue, const QString& valueLabel,
                                                         const QString& value, const QString& okCaption,
                                                         const QString& kind) {
  return mWork.InDialog([&] {
    if (FieldsPrompt) return FieldsPrompt(title, nameLabel, nameValue, valueLabel, value, okCaption, kind);
    return wndPrompt::AskFields(this, title, nameLabel, nameValue, valueLabel, value, okCaption, kind);
  });
}

// The root cannot be removed, and takes a new node only if it is a container. Any other row allows
// Add, since a scalar passes the new node on to its parent. Edit needs a name or a typed value: a
// null at $["a"] can be renamed, but a null at $[0] offers nothing to edit.
void wndJSONViewer::UpdateTreeActions() {
  if (!segTreeActions) return;
  const JSONNodeTag tag = mWork.RowTag(mRows.SelectedRow());
  bool add = false, remove = false, edit = false;
  if (tag && mWork.CanSaveDocument()) {
    const bool root = tag->Path == QLatin1String("$");
    add = !root || IsContainer(mWork.JSONRoot);
    remove = !root;
    edit = PropertyRow(tag) || !ValueField(tag->Value).isEmpty();
  }
  segTreeActions->SetEnabledByTag(SegmentedButtonBRV::kAddTag, add);
  segTreeActions->SetEnabledByTag(SegmentedButtonBRV::kRemoveTag, remove);
  segTreeActions->SetEnabledByTag(SegmentedButtonBRV::kEditTag, edit);
  UpdateKindMenu();
}

QList<QWidget*> wndJSONViewer::TabOrder() const { return {mTree, segTreeActions, mContent, mSearch, mContentMode}; }

// Works in three steps: a request naming the node, a prompt where there is something to ask, then
// the hand-over to mWork. It checks its own conditions again because keys reach it without passing
// the buttons' enabled state. Every early return leaves the document as it was.
void wndJSONViewer::BeginTreeEdit(ContentWork::TreeEditAction action) {
  if (!mWork.CanSaveDocument()) return;
  const JSONNodeTag tag = mWork.RowTag(mRows.SelectedRow());
  if (!tag) return;
  ContentWork::TreeEdit request;
  request.action = action;
  request.path = tag->Path;
  // The preview the edit answers with is for the mode the pane shows.
  request.mode = std::max(0, ContentMode());
  // Followed only after ValueField has given a caption, which it does for no null value, and only
  // to read the offered text. The prompts capture that text, not this pointer.
  const JSONTree* tree = tag->Value.tree.get();
  SourceViewerWork::TreeEditPrompt prompt;
  // A member of a name its object repeats is refused before anything is asked, unless the row
  // still knows which of them it is.
  if (action != ContentWork::TreeEditAction::Add) {
    std::optional<QVariantList> parts;
    const QString refusal = mWork.RepeatedNameRefusal(tag, action == ContentWork::TreeEditAction::Remove, parts);
    if (!refusal.isEmpty()) {
      ShowMessage(QStringLiteral("The tree could not be changed.\n\n") + refusal);
      return;
    }
    request.parts = parts;
  }
  if (action == ContentWork::TreeEditAction::Remove) {
    if (tag->Path == QLatin1String("$")) return;
    const bool confirmed = mWork.InDialog([&] {
      if (RemovalQuestion) return RemovalQuestion();
      return CoreBasicUI::MsgDialogBRV(2, QStringLiteral("Remove the selected node?"),
                                       QStringLiteral("The removal will be applied to your draft."), true,
                                       QStringLiteral("Remove"), true, QStringLiteral("Cancel"), false, QString()) == 1;
    });
    if (!confirmed) return;
  } else if (action == ContentWork::TreeEditAction::Edit) {
    const QString valueLabel = ValueField(tag->Value);
    const bool property = PropertyRow(tag);
    // An array item that is itself an object, an array or null has neither a name nor a value to
    // change.
    if (!property && valueLabel.isEmpty()) return;
    QString offered, kind;
    if (valueLabel.startsWith(QLatin1String("Boolean"))) {
      offered = tree->BooleanValue(tag->Value.index) ? QStringLiteral("true") : QStringLiteral("false");
      kind = QStringLiteral("Boolean");
    } else if (valueLabel == QLatin1String("String value")) {
      offered = DocumentText::FromUtf8(tree->StringBytes(tag->Value.index));
      kind = QStringLiteral("String");
    } else if (valueLabel == QLatin1String("Number")) {
      // The number is offered as its raw text, without a conversion that could round it. Leaving
      // the field alone then compares equal below and counts as no change.
      offered = QString::fromUtf8(tree->RawValue(tag->Value.index));
      kind = QStringLiteral("Number");
    }
    request.name = tag->Label;
    request.value = offered;
    request.nodeType = kind;
    // The dialog opens with what edit holds, so a second run shows what the user last typed. The
    // changes are measured against the captured label and offered text instead: edit has been
    // overwritten by then, and comparing with it would lose the first answer's change.
    prompt = [this, property, label = tag->Label, valueLabel, offered, kind](ContentWork::TreeEdit& edit) {
      const std::optional<PromptFields> fields =
          AskTreeFields(QStringLiteral("Edit JSON Node"), property ? QStringLiteral("Property name") : QString(), edit.name,
                        valueLabel, edit.value.value_or(QString()), QStringLiteral("Apply"), kind);
      if (!fields) return false;
      edit.name = fields->name;
      edit.value = fields->value;
      edit.rename = property && fields->name != label;
      edit.replaceValue = !valueLabel.isEmpty() && fields->value != offered;
      // Pressing Apply with nothing changed is treated like Cancel, so no edit is started.
      return edit.rename || edit.replaceValue;
    };
  } else if (action == ContentWork::TreeEditAction::Add) {
    bool intoObject = false;
    if (IsContainer(tag->Value)) {
      intoObject = tag->Value.Kind() == JSONTree::Kind::Object;
    } else {
      if (tag->Path == QLatin1String("$")) return;
      // Into the parent: its steps, and its path to find its row again.
      const QVariantList parts = JSONRowPath::Parts(tag->Path);
      request.parts = parts.mid(0, parts.size() - 1);
      request.path = JSONRowPath::Of(*request.parts);
      intoObject = PropertyRow(tag);
    }
    // The answer is the kind stored with the menu item, not its caption: Object comes back as
    // Dictionary. Closing the menu without a choice gives no value and ends the edit.
    const std::optional<QString> chosen = mWork.InDialog([&]() -> std::optional<QString> {
      if (ChildKindChooser) return ChildKindChooser(intoObject);
      QMenu menu(this);
      const QList<std::pair<QString, QString>> kinds{{QStringLiteral("Object"), QStringLiteral("Dictionary")},
                                                     {QStringLiteral("Array"), QStringLiteral("Array")},
                                                     {QStringLiteral("-"), QString()},
                                                     {QStringLiteral("String"), QStringLiteral("String")},
                                                     {QStringLiteral("Number"), QStringLiteral("Number")},
                                                     {QStringLiteral("Boolean"), QStringLiteral("Boolean")},
                                                     {QStringLiteral("Null"), QStringLiteral("Null")}};
      for (const auto& [text, tagText] : kinds) {
        if (text == QLatin1String("-")) {
          menu.addSeparator();
          continue;
        }
        menu.addAction(text)->setData(tagText);
      }
      // The menu opens on its first kind, and a reader is told it: the framework tells an item
      // only once an arrow reaches one.
      QTimer::singleShot(0, &menu, [&menu] {
        const QList<QAction*> items = menu.actions();
        // An item the user has already reached is left alone.
        if (!menu.isVisible() || menu.activeAction() || items.isEmpty()) return;
        {
          AccessibleQuiet quiet;
          menu.setActiveAction(items.first());
        }
        QAccessibleEvent focus(&menu, QAccessible::Focus);
        focus.setChild(0);
        AccessibleNotify::Send(focus);
      });
      QAction* picked = menu.exec(segTreeActions->mapToGlobal(QPoint(0, segTreeActions->height())));
      if (!picked) return std::nullopt;
      return picked->data().toString();
    });
    if (!chosen) return;
    const QString kind = *chosen;
    // Object, Array and Null keep an empty label, because they have no value to type. A string
    // starts out empty, a number as 0 and a Boolean as false.
    QString valueLabel, defaultValue;
    if (kind == QLatin1String("String")) {
      valueLabel = QStringLiteral("String value");
    } else if (kind == QLatin1String("Number")) {
      valueLabel = QStringLiteral("Number");
      defaultValue = QStringLiteral("0");
    } else if (kind == QLatin1String("Boolean")) {
      valueLabel = QStringLiteral("Boolean value (true or false)");
      defaultValue = QStringLiteral("false");
    }
    request.nodeType = kind;
    request.name = QString();
    request.value = defaultValue;
    // An object, array or null added to an array needs neither name nor value, so no prompt is
    // made and it is added at once. The same kinds added to an object still ask for a property
    // name.
    if (intoObject || !valueLabel.isEmpty()) {
      const QString caption = kind == QLatin1String("Dictionary") ? QStringLiteral("Object") : kind;
      prompt = [this, caption, intoObject, valueLabel, kind](ContentWork::TreeEdit& edit) {
        const std::optional<PromptFields> fields =
            AskTreeFields(QStringLiteral("Add ") + caption, intoObject ? QStringLiteral("Property name") : QString(),
                          edit.name, valueLabel, edit.value.value_or(QString()), QStringLiteral("Add"), kind);
        if (!fields) return false;
        edit.name = fields->name;
        edit.value = fields->value;
        return true;
      };
    } else {
      request.value = QString();
    }
  } else {
    return;
  }
  // Removals and additions with nothing to ask go straight to the work side.
  if (!prompt) {
    mWork.StartTreeEdit(std::move(request));
    return;
  }
  // The first run of the prompt fills in the request, and a false answer drops it. The prompt then
  // travels with the request, so the question can be put again with the typed values still in it.
  if (!prompt(request)) return;
  mWork.StartPromptedTreeEdit(std::move(request), prompt);
}

// ---- Opening files ------------------------------------------------------------------------

namespace CommandOpenJSONFile {

void SetQuitPendingQuery(std::function<bool()> query) { Hooks().QuitPendingQuery = std::move(query); }

void SetRememberFile(std::function<void(const QString&, std::shared_ptr<SmartFolderItemBRV>)> remember) {
  Hooks().Remember = std::move(remember);
}

bool QuitPending() { return Hooks().QuitPending(); }

void RememberFile(const QString& file, std::shared_ptr<SmartFolderItemBRV> grant) { Hooks().RememberFile(file, std::move(grant)); }

// Whether a quit is pending is asked now and passed as an answer, while RememberFile is passed as
// a function, so the hook behind it is looked up only when it is called.
bool OpenJSONFile(const QString& file, bool showErrors, std::shared_ptr<SmartFolderItemBRV> grant) {
  return ViewerOpener::OpenFile<wndJSONViewer>(file, showErrors, std::move(grant), QuitPending(), RememberFile);
}

}  // namespace CommandOpenJSONFile
