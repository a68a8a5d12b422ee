/*
 * Shows an XML document as a tree table with its attributes, a preview and a path line.
 * XMLTableRows keeps the table's rows, and wndXMLViewer owns the controls and hands what the user
 * does to mWork. mWork answers through ApplyXML, which turns an outcome into a change of a
 * control, and ApplyControlState, which enables the actions. A row's tag is either a compact
 * XMLViewRow or a full XMLRowDescriptor, and code that reads tags must take both. Layout runs from
 * LayoutTreeActions through PlacePathLine to ShowNodePath, each using the geometry the one before
 * has set.
 */
#include "xml/ui/wndXMLViewer.h"

#include "windows/CoreFileTypes.h"
#include "controls/PreviewTextView.h"
#include "controls/SegmentedButtonBRV.h"
#include "controls/StatusLabel.h"
#include "controls/split/BRVAutoSplitManager.h"
#include "controls/table/DesktopTableBRV.h"
#include "controls/toolbar/CrossToolbarBRV.h"
#include "controls/toolbar/NativeSearchFieldBRV.h"
#include "core/GlobalHelpers.h"
#include "core/Overloaded.h"
#include "core/RuntimeException.h"
#include "tree/StructuredSourceTask.h"
#include "xml/XMLRowPath.h"
#include "graphics/ExtensionMenu.h"
#include "graphics/Graphics.h"
#include "prefs/CoreBasicUI.h"
#include "tree/MovedChildRows.h"
#include "tree/ui/ViewerOpener.h"
#include "tree/ui/ViewerTreeActions.h"
#include "windows/AccessibleSwitch.h"
#include "windows/MessageBoxes.h"
#include "windows/SelectableLabel.h"
#include "windows/wndPrompt.h"

#include <QClipboard>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <variant>

namespace {

// One set of hooks serves all windows and the CommandOpenXMLFile functions. As a static of the
// function it is built on first use, so a setter may run at any point of start-up.
ViewerOpenHooks& Hooks() {
  static ViewerOpenHooks hooks;
  return hooks;
}

// parent may be null: the constructor makes the tree's table in its initializer list, before there
// is a content area to hold it.
DesktopTableBRV* MakeTable(QWidget* parent, const char* name) {
  auto* table = new DesktopTableBRV(parent);
  table->setObjectName(QLatin1String(name));
  table->SetColumnCount(2);
  table->SetHasColumnHeader(true);
  table->SetAllowColumnReordering(false);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->SetDefaultRowHeight(22);
  table->DefaultFirstColumnMinimumWidthBRV = 100;
  table->QuickLookOnSpace = false;
  return table;
}

// A points of 0 or less keeps the font the label came with, as for lblSearchResults. The text
// format is plain because labels show text of the document, and Qt would otherwise take something
// like markup in it as rich text.
template <typename Label = QLabel>
Label* MakeLabel(QWidget* parent, const char* name, const QRect& geometry, double points) {
  auto* label = new Label(parent);
  label->setObjectName(QLatin1String(name));
  label->setGeometry(geometry);
  label->setTextFormat(Qt::PlainText);
  if (points > 0) {
    QFont font = label->font();
    font.setPointSizeF(points);
    label->setFont(font);
  }
  // Called after the font is set, since the height a label needs depends on it.
  WindowBRV::FitLabelHeightBRV(label);
  return label;
}

}  // namespace

// The window's rows on its tree table.
XMLTableRows::XMLTableRows(DesktopTableBRV* table) : TableTreeRows(table, QStringLiteral("XML window")) {
  // A row holds texts and a descriptor of plain values: a long branch collapsed or a tree
  // cleared for a search is freed beside the window instead of holding it.
  mTable->RowModel()->SetFreeRowsAside(true);
}

int XMLTableRows::DepthAt(int row) const { return mTable->RowDepthAt(row); }

bool XMLTableRows::ExpandableAt(int row) const {
  return row >= 0 && row < RowCount() && mTable->RowExpandableAt(row);
}

// Answers null for a row out of range or without a usable tag. Calling this on a compact row
// changes the table, as its tag is replaced, so code that only compares or reads a position
// (RowHasPath, PositionAt) looks at the tag itself and leaves the row compact.
XMLRowDescriptor XMLTableRows::DescriptorAt(int row) const {
  if (row < 0 || row >= RowCount()) return nullptr;
  const QVariant tag = mTable->RowTagAt(row);
  if (tag.metaType() != QMetaType::fromType<XMLViewRow>()) return tag.value<XMLRowDescriptor>();
  // Made once, on first use; from then on the row is found again by this descriptor.
  const XMLViewRow view = tag.value<XMLViewRow>();
  auto descriptor = std::make_shared<SourceNodeRow>();
  // The node's indices are its parent's with its own position added: a parent at 0, 2 and position
  // 5 give 0, 2, 5. The path is made the same way, from the parent's prefix and the position as
  // text.
  descriptor->indices.reserve(view.Parent->Indices.size() + 1);
  descriptor->indices.append(view.Parent->Indices);
  descriptor->indices.append(view.Position);
  descriptor->label = mTable->CellTextAt(row, 0);
  descriptor->path = view.Parent->Prefix + QString::number(view.Position);
  descriptor->type = mTable->CellTextAt(row, 1);
  // Only elements of the tree have children.
  descriptor->expandable = view.ChildCount > 0;
  descriptor->childCount = view.ChildCount;
  // Must be stored before it is answered: RowHasKey compares descriptors, and a second call that
  // made another one would give the same row two keys.
  mTable->SetRowTagAt(row, QVariant::fromValue(descriptor));
  return descriptor;
}

void XMLTableRows::InsertRow(int index, const XMLRowDescriptor& descriptor, int depth, bool expandable, bool flat) {
  mTable->AddRowAt(index, {descriptor->label, descriptor->type}, depth);
  // RowCount counts the new row by now, so an index past the end becomes the last row: in a table
  // that had 5 rows, an index of 9 becomes 5.
  const int at = std::clamp(index, 0, RowCount() - 1);
  mTable->SetRowExpandableAt(at, expandable);
  SetPreparedRow(at, descriptor, flat);
}

// Sets the tag and the two texts only; depth and expandability stay as they are. A flat list,
// which has no parents above a row to place it, shows the display path instead of the label.
void XMLTableRows::SetPreparedRow(int row, const XMLRowDescriptor& descriptor, bool flat) {
  if (row < 0 || row >= RowCount() || !descriptor) return;
  mTable->SetRowTagAt(row, QVariant::fromValue(descriptor));
  mTable->SetCellTextAt(row, 0, flat ? descriptor->displayPath : descriptor->label);
  mTable->SetCellTextAt(row, 1, descriptor->type);
}

// Lists count children of views, starting with child first, as rows from index on. Row k of the
// run is child first + k, so a batch with first at 1000 shows child 1003 in its row 3. Nothing is
// inserted for a count of 0 or less or without views.
void XMLTableRows::InsertViewRows(int index, int depth, const std::shared_ptr<const XMLChildRows>& views, int first,
                                  int count) {
  if (count <= 0 || !views) return;
  // A listed row is made when it is first drawn or asked for: until then it costs its slot, so
  // a branch of millions of children costs little more than the tree's own views of them. The
  // run holds the views, and with them their tree, until its last row is made or removed, or an
  // edit moves them onto the new tree.
  auto parent = std::make_shared<XMLListedParent>(XMLListedParent{views->Prefix, views->ParentIndices});
  // A run that is gone leaves an expired entry behind; dropping those at each insert keeps the
  // list from growing with every branch opened and closed.
  std::erase_if(mListed, [](const std::weak_ptr<ListedViews>& listed) { return listed.expired(); });
  // The functions below hold this box and not the views in it. MoveListedOntoTree can therefore
  // put new views into the box, and the rows still to be made read those from then on. mListed
  // holds it weakly, so that it doesn't keep a finished run's tree alive.
  const auto source = std::make_shared<ListedViews>(ListedViews{views});
  mListed.push_back(source);
  // The parent's prefix and indices are held once for the whole run and shared by its tags; a tag
  // adds only the position and the number of children.
  const auto tag = [source, parent, first](int64_t k) {
    const qsizetype i = first + k;
    const XMLChildRows& views = *source->Views;
    bool expandable = false;
    const qint64 children = views.ListedChildren(i, expandable);
    return QVariant::fromValue(
        XMLViewRow{parent, static_cast<quint32>(views.Position(i)), static_cast<quint32>(children)});
  };
  TablePendingRows rows;
  rows.Depth = depth;
  rows.Tag = tag;
  rows.Expandable = [source, first](int64_t k) {
    bool expandable = false;
    (void)source->Views->ListedChildren(first + k, expandable);
    return expandable;
  };
  // Takes the views from the box at each call, not once at insertion, so that a row made after an
  // edit has its texts from the tree the box then holds.
  rows.Fill = [source, first, tag](int64_t k, TableRow& row) {
    const qsizetype i = first + k;
    const XMLChildRows& views = *source->Views;
    if (row.Cells.size() > 0) row.Cells[0].Text = views.Label(i);
    if (row.Cells.size() > 1) row.Cells[1].Text = views.Type(i);
    row.Tag = tag(k);
  };
  mTable->InsertPendingRows(index, count, std::move(rows));
}

// Lets rows that are listed but not yet made follow an edit: each run whose views belong to
// moved.from gets views of the new tree in its box. Runs on another tree, and runs already
// released, are left alone.
void XMLTableRows::MoveListedOntoTree(const ContentWork::MovedXMLNodes& moved, const std::shared_ptr<const XMLTree>& tree) {
  // The batches of one listing share its views: they share the moved ones too, made once,
  // rather than a copy of a large branch's nodes for every batch.
  std::vector<std::pair<const XMLChildRows*, std::shared_ptr<const XMLChildRows>>> done;
  for (const std::weak_ptr<ListedViews>& held : mListed) {
    const std::shared_ptr<ListedViews> listed = held.lock();
    if (!listed || !listed->Views || listed->Views->Tree != moved.from) continue;
    // The old views' address identifies a listing, so with three batches of one branch the first
    // makes the moved views and the other two take them from here.
    const auto same = std::find_if(done.begin(), done.end(), [&](const auto& d) { return d.first == listed->Views.get(); });
    if (same != done.end()) {
      if (same->second) listed->Views = same->second;
      continue;
    }
    // Entered with null before the attempt: if no moved views come back, the other batches of this
    // listing find the null, keep their old views and do not try again.
    done.emplace_back(listed->Views.get(), nullptr);
    std::shared_ptr<XMLChildRows> views = MovedChildRows(*listed->Views, moved, tree);
    if (!views) continue;
    listed->Views = std::move(views);
    done.back().second = listed->Views;
  }
}

// A row that is still compact has never given out a descriptor, so no key can be its own. The
// tag's type is tested first and the row is not turned into a full one by the question.
bool XMLTableRows::RowHasKey(int row, const ViewerRowKey& key) const {
  if (row < 0 || row >= RowCount() || !key) return false;
  const QVariant tag = mTable->RowTagAt(row);
  if (tag.metaType() != QMetaType::fromType<XMLRowDescriptor>()) return false;
  return tag.value<XMLRowDescriptor>() == key;
}

// Compares without building a path for every compact row, since a search for a path may ask this
// of many rows. Rows with a descriptor compare the path it holds.
bool XMLTableRows::RowHasPath(int row, const QString& path) const {
  if (row < 0 || row >= RowCount()) return false;
  const QVariant tag = mTable->RowTagAt(row);
  if (tag.metaType() == QMetaType::fromType<XMLViewRow>()) {
    // Points into tag, the local copy, and is good only as long as that lives.
    const XMLViewRow* view = static_cast<const XMLViewRow*>(tag.constData());
    const QString& prefix = view->Parent->Prefix;
    if (path.size() <= prefix.size() || !path.startsWith(prefix)) return false;
    bool ok = false;
    const qulonglong position = QStringView(path).mid(prefix.size()).toULongLong(&ok);
    // The length test takes only the number as the window itself writes it. After the prefix, 7
    // matches position 7; 07 parses to the same number but is two characters long against one, and
    // 7 followed by further steps does not parse at all.
    return ok && position == view->Position && QString::number(position).size() == path.size() - prefix.size();
  }
  const XMLRowDescriptor descriptor = tag.value<XMLRowDescriptor>();
  return descriptor && descriptor->path == path;
}

// Turns a malformed path from an exception into false; steps is then left as it was, since the
// assignment comes after the parse.
bool XMLTableRows::PathSteps(const QString& path, QList<qint64>& steps) const {
  try {
    steps = XMLRowPath::Parts(path);
  } catch (const RuntimeException&) {
    return false;
  }
  return true;
}

// The node's place among its parent's children, which is the last of its indices. Answers -1 for a
// row out of range, without a descriptor, or whose descriptor has no indices.
qint64 XMLTableRows::PositionAt(int row) const {
  if (row < 0 || row >= RowCount()) return -1;
  const QVariant tag = mTable->RowTagAt(row);
  if (tag.metaType() == QMetaType::fromType<XMLViewRow>()) return static_cast<const XMLViewRow*>(tag.constData())->Position;
  const XMLRowDescriptor descriptor = tag.value<XMLRowDescriptor>();
  return descriptor && !descriptor->indices.isEmpty() ? descriptor->indices.last() : -1;
}

wndXMLViewer::wndXMLViewer(QWidget* parent)
    : SourceViewerWindow(QStringLiteral("XML"), MakeTable(nullptr, "lstXML"), parent), mRows(mTree), mWork(mRows, *this, *this) {
  // The base gets mWork before any control is built, and FinishConstruction comes last, when the
  // controls, menus and handlers it may rely on are all there. Keep new controls and connections
  // between the two.
  AttachWork(mWork);
  QWidget* central = BuildContentArea(QStringLiteral("Untitled.xml"), QRect(0, 0, 404, 467), QRect(404, 0, 14, 499));
  mTreeActions = new SegmentedButtonBRV(central);
  mTreeActions->setObjectName(QStringLiteral("segTreeActions"));
  mTreeActions->setGeometry(12, 475, 96, 24);
  BRVAutoSplitManager::SetLocks(mTreeActions, Qt::LeftEdge | Qt::BottomEdge);
  mAttributes = MakeTable(central, "lstAttributes");
  mAttributes->setGeometry(418, 304, 382, 195);
  mAttributes->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Copying goes through CopyAttributeRow instead of the table's own copy, because a cell may show
  // a long value cut.
  mAttributes->CopySelection = [this] { Guard("copy", [this] { CopyAttributeRow(); }); };
  BRVAutoSplitManager::SetLocks(mAttributes, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
  mPreviewMode = new SegmentedButtonBRV(central);
  mPreviewMode->setObjectName(QStringLiteral("segPreviewMode"));
  mPreviewMode->setGeometry(430, 8, 120, 24);
  mPreviewMode->setToolTip(QStringLiteral("Node preview format"));
  // Off until ApplyControlState enables it; the two menu items that mirror it start disabled as
  // well.
  mPreviewMode->setEnabled(false);
  BRVAutoSplitManager::SetLocks(mPreviewMode, Qt::LeftEdge | Qt::TopEdge);
  mContent = new PreviewTextView(central);
  mContent->setObjectName(QStringLiteral("txtContent"));
  mContent->setGeometry(418, 40, 382, 250);
  mContent->setReadOnly(true);
  mContent->setTabChangesFocus(true);
  mContent->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  BRVAutoSplitManager::SetLocks(mContent, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
  splitVert = MakeSplitter(central, "splitVert", QRect(418, 290, 382, 14), 112, 112, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
  mSearch = new NativeSearchFieldBRV(central);
  mSearch->setObjectName(QStringLiteral("txtSearch"));
  mSearch->setGeometry(12, 505, 210, 26);
  mSearch->setPlaceholderText(QStringLiteral("Search XML"));
  mSearch->setToolTip(QStringLiteral("Search nodes, attributes, and values"));
  mSearch->setClearButtonEnabled(true);
  BRVAutoSplitManager::SetLocks(mSearch, Qt::LeftEdge | Qt::TopEdge);
  mSearchResults = MakeLabel<StatusLabel>(central, "lblSearchResults", QRect(120, 479, 272, 17), 0);
  BRVAutoSplitManager::SetLocks(mSearchResults, Qt::RightEdge | Qt::BottomEdge);
  mPathRule = new QFrame(central);
  mPathRule->setObjectName(QStringLiteral("sepPath"));
  mPathRule->setFrameShape(QFrame::HLine);
  mPathRule->setGeometry(0, 507, 800, 2);
  BRVAutoSplitManager::SetLocks(mPathRule, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
  mPathCaption = MakeLabel(central, "lblNodePath", QRect(12, 516, 34, 17), 11);
  mPathCaption->setText(QStringLiteral("Path"));
  BRVAutoSplitManager::SetLocks(mPathCaption, Qt::LeftEdge | Qt::BottomEdge);
  mPathValue = MakeLabel(central, "lblNodePathValue", QRect(50, 516, 738, 17), 11);
  SelectableLabel::Make(mPathValue);
  BRVAutoSplitManager::SetLocks(mPathValue, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
  // The split manager moves this label by itself; eventFilter sees that and has PlacePathLine put
  // it back on its line.
  mPathValue->installEventFilter(this);
  mTree->setAccessibleName(QStringLiteral("Nodes"));
  // A text row shows only "#text": a reader hears the text itself with it.
  mTree->RowModel()->AccessibleCellText = [this](int row, int column) {
    const QString base = mTree->AccessibleCellText(row, column);
    // The node's text is looked up only where the table has nothing of its own to say for the
    // first column, as that means finding the node and reading its content.
    return column == 0 && base.isEmpty() ? SpokenNodeText(row) : base;
  };
  mAttributes->setAccessibleName(QStringLiteral("Attributes"));
  mContent->setAccessibleName(QStringLiteral("Preview"));
  BuildKindMenu(QStringLiteral("&XML"), mTreeActions,
                {QStringLiteral("Add Element\u2026"), QStringLiteral("Edit Selection\u2026"), QStringLiteral("Remove Element")},
                {{QStringLiteral("export-source"), QStringLiteral("Export Original XML\u2026")},
                 {QStringLiteral("export-formatted"), QStringLiteral("Export Formatted XML\u2026")}});
  // The Text/XML switch once more, as a choice of two.
  KindMenu()->addSeparator();
  // A QActionGroup is exclusive by default, so checking one of the two items unchecks the other.
  auto* previews = new QActionGroup(KindMenu());
  const QString previewCaptions[] = {QStringLiteral("Preview as Text"), QStringLiteral("Preview as XML")};
  // The index stands for the menu item and for the segment alike: 0 is Text and 1 is XML.
  // segPreviewMode_Opening must add its segments in this same order.
  for (int index = 0; index < 2; ++index) {
    QAction* item = KindMenu()->addAction(previewCaptions[index]);
    item->setCheckable(true);
    item->setEnabled(false);
    previews->addAction(item);
    connect(item, &QAction::triggered, this, [this, index] {
      Guard("preview mode", [&] { mPreviewMode->ClickSegment(index); });
      // Qt has already checked the item that was triggered. This sets the marks from the segment
      // really selected, so that they are right even if the click changed nothing.
      UpdatePreviewMenu();
    });
    mMenuPreview[index] = item;
  }

  connect(mTreeActions, &SegmentedButtonBRV::Opening, this, [this] { segTreeActions_Opening(); });
  connect(mTreeActions, &SegmentedButtonBRV::AddPressed, this,
          [this] { Guard("tree action", [&] { mWork.BeginTreeEdit(ContentWork::TreeEditAction::Add); }); });
  connect(mTreeActions, &SegmentedButtonBRV::RemovePressed, this,
          [this] { Guard("tree action", [&] { mWork.BeginTreeEdit(ContentWork::TreeEditAction::Remove); }); });
  // Edit > Delete on the focused tree is the remove segment, enabled by its state.
  mTree->CanDeleteSelection = [this] { return mTreeActions->RemoveEnabled() && !mWork.ApplyingTreeRows(); };
  mTree->DeleteSelection = [this] { Guard("tree action", [&] { mWork.BeginTreeEdit(ContentWork::TreeEditAction::Remove); }); };
  connect(mTreeActions, &SegmentedButtonBRV::EditPressed, this,
          [this] { Guard("tree action", [&] { mWork.RequestNodeEdit(mRows.SelectedRow()); }); });
  connect(mPreviewMode, &SegmentedButtonBRV::Opening, this, [this] { segPreviewMode_Opening(); });
  connect(mPreviewMode, &SegmentedButtonBRV::OtherPressed, this,
          [this](int index, std::shared_ptr<SegmentBRV>) { segPreviewMode_Pressed(index); });

  // A click on a column header never sorts the tree.
  mTree->Events.ColumnHeaderPressed = [](int) { return true; };
  mTree->Events.DoublePressed = [this](int row, int) {
    Guard("double-click", [&] { mWork.RowDoublePressed(row); });
  };
  mTree->Events.PaintCellText = [this](Graphics& g, int row, int column, int x, int y) {
    bool drawn = false;
    // drawn stays false unless the painting returns, so a failure caught by Guard is answered like
    // a cell that was not painted here.
    Guard("row painting", [&] { drawn = lstXML_PaintCellText(g, row, column, x, y); });
    return drawn;
  };
  // The window holds the grant for the document's file, but mWork decides when it is no longer
  // needed and has it released through this.
  mWork.GrantDropped = [this] { DocumentGrant.reset(); };
  FinishConstruction();
}

// The segments exist only from here on. ApplyControlState skips them while there are fewer than
// three, so their state has to be asked for again once they are added.
void wndXMLViewer::segTreeActions_Opening() {
  ViewerTreeActions::AddSegments(mTreeActions, QStringLiteral("Add element"), QStringLiteral("Edit selection"), QStringLiteral("Remove element"));
  mWork.UpdateContentActions();
}

void wndXMLViewer::segPreviewMode_Opening() {
  mPreviewMode->SetSelectionStyle(SegmentedButtonBRV::kSelectOne);
  mPreviewMode->AddButton(QStringLiteral("Text"), true, 60, nullptr, QStringLiteral("Show the selected node's text content"),
                          QStringLiteral("preview-text"));
  mPreviewMode->AddButton(QStringLiteral("XML"), true, 60, nullptr, QStringLiteral("Show XML markup for the selected node"),
                          QStringLiteral("preview-xml"));
  // XML is the choice a new window starts with.
  mPreviewMode->SetSelectedSegment(1);
  mPreviewMode->setFixedHeight(24);
}

// The mode is chosen by the segment's tag, not by its index. A disabled control or segment, an
// index without a segment and an unknown tag all leave the mode unchanged.
void wndXMLViewer::segPreviewMode_Pressed(int index) {
  if (!mPreviewMode->isEnabled()) return;
  const auto segment = std::dynamic_pointer_cast<SegmentBRV>(mPreviewMode->SegmentAt(index));
  if (!segment || !segment->Enabled) return;
  const QString tag = segment->Tag;
  if (tag != QLatin1String("preview-text") && tag != QLatin1String("preview-xml")) return;
  Guard("preview mode", [&] { mWork.SetPreviewMode(tag == QLatin1String("preview-xml")); });
  UpdatePreviewMenu();
}

void wndXMLViewer::SetupOnce() {
  mTree->SetColumnWidths(QStringLiteral("*,112"));
  mTree->SetColumnHeaderAt(0, QStringLiteral("Node"));
  mTree->SetColumnHeaderAt(1, QStringLiteral("Type"));
  mAttributes->SetColumnWidths(QStringLiteral("35%,*"));
  mAttributes->SetColumnHeaderAt(0, QStringLiteral("Attribute"));
  mAttributes->SetColumnHeaderAt(1, QStringLiteral("Value"));
  mAttributes->SetColumnAlignmentAt(0, Qt::AlignRight);
  mWork.ClearDetails();
}

// Both handlers serve the one toolbar item export-source, whose menu offers two exports. The entry
// chosen carries its own tag as data, which is handed on to mWork; presses in menus of other items
// are ignored.
void wndXMLViewer::ConnectToolbar(CrossToolbarBRV* toolbar) {
  connect(toolbar, &CrossToolbarBRV::CreateMenuForItem, this, [](CrossToolbarItemPtr item, QMenu*& menu) {
    if (!item || !menu || item->Identifier != QLatin1String("export-source")) return;
    ExtensionMenu::AppendBRV(menu, QStringLiteral("Original XML…"), QStringLiteral("export-source"));
    ExtensionMenu::AppendBRV(menu, QStringLiteral("Formatted XML…"), QStringLiteral("export-formatted"));
  });
  connect(toolbar, qOverload<CrossToolbarItemPtr, QAction*>(&CrossToolbarBRV::MenuItemSelected), this,
          [this](CrossToolbarItemPtr item, QAction* chosen) {
            if (!item || !chosen || item->Identifier != QLatin1String("export-source")) return;
            Guard("toolbar", [&] { mWork.QueueToolbarAction(chosen->data().toString()); });
          });
}

void wndXMLViewer::ConfigureNewDocument() {
  // The [*] is Qt's placeholder for the mark of a modified window; without it setWindowModified
  // shows nothing in the title.
  setWindowTitle(QStringLiteral("Untitled.xml[*]"));
  // A new document is a small source of its own opened by mWork. It has a root element because XML
  // without one is not well formed.
  mWork.BeginOpenSource(true, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root/>\n"));
}

// ---- Events -------------------------------------------------------------------------------

bool wndXMLViewer::lstXML_KeyDown(int key, Qt::KeyboardModifiers modifiers) {
  // While rows are being applied, row numbers do not hold still, so the key is taken and nothing
  // is done with it.
  if (mWork.ApplyingTreeRows()) return true;
  if (!(modifiers & Qt::ControlModifier)) {
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
      mWork.BeginTreeEdit(ContentWork::TreeEditAction::Remove);
      return true;
    }
    // Answers what RequestNodeEdit does, so Return on a row that takes no edit is not reported as
    // used.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return mWork.RequestNodeEdit(mRows.SelectedRow());
    return false;
  }
  const int row = mRows.SelectedRow();
  // Shift is tested before Alt: with both held the path is copied, not the name.
  if (key == Qt::Key_C) {
    // A plain copy belongs to the table (its selected rows, as Edit > Copy does).
    if (modifiers & Qt::ShiftModifier) {
      mWork.QueueViewerDetails(row, ContentWork::DetailsPurpose::CopyPath, true);
      return true;
    }
    if (modifiers & Qt::AltModifier) {
      mWork.CopyText(XMLViewerWork::NodeLabel(mWork.NodeAt(row)));
      return true;
    }
    return false;
  }
  if (key == Qt::Key_E) {
    mWork.ExpandAllFromRow(row);
    return true;
  }
  if (key == Qt::Key_F) {
    FocusSearchField();
    return true;
  }
  return false;
}

// Prepares the menu for the row under the pointer, or for the selected one where the position is
// negative or below the rows, as when the menu is opened from the keyboard. Answers false, for no
// menu, while rows are being applied and for a row without a node.
bool wndXMLViewer::lstXML_ConstructContextualMenu(QMenu* menu, int x, int y) {
  if (!menu || mWork.ApplyingTreeRows()) return false;
  int row = x >= 0 && y >= 0 ? mTree->rowAt(y) : -1;
  if (row < 0) row = mRows.SelectedRow();
  // Kept as a descriptor because the row's number may change while the menu is open;
  // lstXML_ContextualMenuItemSelected finds the row again by it.
  mContextNode = mWork.RowDescriptor(row);
  if (row >= 0) mRows.SelectRow(row);
  if (!mWork.NodeAt(row)) return false;
  ExtensionMenu::AppendBRV(menu, QStringLiteral("Copy Node Name"), QStringLiteral("copy_name"));
  ExtensionMenu::AppendBRV(menu, QStringLiteral("Copy Node Path"), QStringLiteral("copy_path"));
  ExtensionMenu::AppendBRV(menu, QStringLiteral("Copy Content"), QStringLiteral("copy_content"));
  ExtensionMenu::AppendBRV(menu, QStringLiteral("Copy XML"), QStringLiteral("copy_xml"));
  // During a search the table lists results instead of branches, so revealing a node in the tree
  // is offered in place of expanding and collapsing.
  if (!mWork.mSearchQuery.isEmpty()) {
    ExtensionMenu::AddSeparatorBRV(menu);
    ExtensionMenu::AppendBRV(menu, QStringLiteral("Reveal in Tree"), QStringLiteral("reveal"));
  } else if (mRows.ExpandableAt(row)) {
    ExtensionMenu::AddSeparatorBRV(menu);
    ExtensionMenu::AppendBRV(menu, QStringLiteral("Expand All From Here"), QStringLiteral("expand_all"));
    ExtensionMenu::AppendBRV(menu, QStringLiteral("Collapse All From Here"), QStringLiteral("collapse_all"));
  }
  return true;
}

bool wndXMLViewer::lstXML_ContextualMenuItemSelected(QAction* item) {
  if (mWork.ApplyingTreeRows()) return true;
  if (!item) return false;
  // An item whose data is not a string gets an empty tag, which matches none of the names below
  // and ends in false.
  const QString tag = item->data().typeId() == QMetaType::QString ? item->data().toString() : QString();
  // The node is taken out of the member, so one opened menu serves one choice and the descriptor
  // is not kept alive afterwards.
  const XMLRowDescriptor descriptor = std::move(mContextNode);
  mContextNode.reset();
  // Where the row is has to be asked again at this point; one that has gone since gives a negative
  // number and nothing is done.
  const int row = mWork.FindViewerRow(descriptor, -1);
  if (row < 0) return false;
  const XMLNodeRef node = mWork.NodeAt(row);
  const auto is = [&](const char* name) { return GlobalMethods::Same(tag, name); };
  if (is("copy_name")) {
    mWork.CopyText(XMLViewerWork::NodeLabel(node));
  } else if (is("copy_path")) {
    mWork.QueueViewerDetails(row, ContentWork::DetailsPurpose::CopyPath, true);
  } else if (is("reveal")) {
    // The descriptor goes with the queued action rather than the row number, which may mean
    // another row by the time the action runs.
    mWork.QueueWindowAction(1, QStringLiteral("RevealSearchRow"), QVariant::fromValue(descriptor));
  } else if (is("copy_xml")) {
    if (node) mWork.QueueViewerDetails(row, ContentWork::DetailsPurpose::CopyXML, true);
  } else if (is("copy_content")) {
    mWork.QueueViewerDetails(row, ContentWork::DetailsPurpose::CopyValue, true);
  } else if (is("expand_all")) {
    mWork.ExpandAllFromRow(row);
  } else if (is("collapse_all")) {
    mWork.CollapseAllFromRow(row);
  } else {
    return false;
  }
  return true;
}

// What a screen reader is told for a text node: the row's label, a colon and the text with its
// white space folded. It is empty for other rows and for text of white space only. The type cell
// is tested first, so that most rows are answered without finding their node.
QString wndXMLViewer::SpokenNodeText(int row) const {
  if (row < 0 || row >= mTree->RowCount() || mTree->CellTextAt(row, 1) != QLatin1String("Text")) return {};
  XMLNodeRef node;
  // Asked by a reader at any time: a row whose path no longer fits is read by its cells alone.
  try {
    node = mWork.RowNode(row);
  } catch (...) {
    return {};
  }
  if (!node || node.Kind() != XML_TEXT_NODE) return {};
  const QByteArray content = node.Content();
  // Enough of a long text to fill the cut even once its white space is folded.
  QString text = QString::fromUtf8(content.left(64 * 1024)).simplified();
  if (text.isEmpty()) return {};
  // A text of exactly kSpokenTextLength is spoken whole; a longer one is cut to that length and
  // given an ellipsis after it.
  if (text.size() > kSpokenTextLength) text = text.left(kSpokenTextLength) + QChar(0x2026);
  return mTree->CellTextAt(row, 0) + QStringLiteral(": ") + text;
}

// Draws the first column of a row with children itself: the number of children in a rounded badge
// at the right, then the label in the room left. Answers false, having drawn nothing, for the
// other column, during a search, for a row without children, and where the cell is too narrow.
bool wndXMLViewer::lstXML_PaintCellText(Graphics& g, int row, int column, int x, int y) {
  if (column != 0 || !mWork.mSearchQuery.isEmpty()) return false;
  const XMLRowDescriptor descriptor = mWork.RowDescriptor(row);
  if (!descriptor || descriptor->childCount <= 0) return false;
  // The highlight's text colour is used only while the tree has the focus in the active window.
  const bool selected = mRows.SelectedRow() == row && mTree->isActiveWindow() && mTree->hasFocus();
  const QPalette& palette = mTree->palette();
  QColor colour = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
  if (!mTree->isEnabled()) colour = palette.color(QPalette::Disabled, QPalette::Text);
  const QString badge = QString::number(descriptor->childCount);
  // Size and weight belong to the Graphics handed in, so both ways out from here on must call
  // restore. Otherwise the label below, or what is drawn next, would come out small and bold.
  struct Saved {
    float size;
    bool bold;
  } const saved{g.FontSize, g.Bold};
  const auto restore = [&] {
    g.FontSize = saved.size;
    g.Bold = saved.bold;
    g.Transparency = 0;
  };
  g.FontSize = 11;
  g.Bold = true;
  const double w = g.TextWidth(badge);
  // The badge is a little wider than its number but never under 18. For a number 9.2 wide it is 10
  // + 10 = 20; in a cell 200 wide it then starts at 174, and a label starting at 40 has 174 - 40 -
  // 6 = 128 left.
  const double W = std::max(18.0, std::ceil(w) + 10);
  const double X = g.Width() - W - 6;
  const double room = X - x - 6;
  // Tested before the first drawing, so that a narrow cell is left whole to the caller and not
  // half painted.
  if (room < 24) {
    restore();
    return false;
  }
  // At most 16 high, with 2 free above and below in a lower row. In a row of 22 the height is 16
  // and the top is at 3.
  const double H = std::min(16.0, g.Height() - 4.0);
  const double Y = (g.Height() - H) / 2;
  g.DrawingColor = colour;
  // Transparency is a percentage: about 80 on a selected row and 89 on others, which leaves the
  // badge a faint tint of the text colour. It goes back to 0 before the number is drawn, which
  // must be solid.
  g.Transparency = selected ? 205.0 / 255.0 * 100 : 228.0 / 255.0 * 100;
  g.FillRoundRectangle(X, Y, W, H, H, H);
  g.Transparency = 0;
  const double h = g.TextHeight(badge, w + 2);
  g.DrawText(badge, X + (W - w) / 2, Y + (H - h) / 2 + g.TextAscent(), w + 1, true);
  restore();
  g.DrawingColor = colour;
  // Drawn after restore, in the row's own font, and limited to room so that a long label ends
  // before the badge.
  g.DrawText(mTree->CellTextAt(row, 0), x, y, room, true);
  return true;
}

// The split manager goes first: LayoutTreeActions takes the widths it has set and puts the heights
// right after it.
void wndXMLViewer::Resized() {
  if (mSplitMgr) mSplitMgr->WindowResizedOrResizing();
  LayoutTreeActions();
}

// Stacks the left column from the bottom up: the rule, the search field if it is not in the
// toolbar, the actions, and the tree in what is left. Each step reads positions set by those
// before it, so their order matters.
void wndXMLViewer::LayoutTreeActions() {
  if (!mWork.mToolbarReady) return;
  const int reserve = mSearchInToolbar ? 0 : mSearch->height() + 8;
  // The rule above the path line stays with the bottom edge; the tree column fits above it.
  QWidget* area = centralWidget();
  // In an area 540 high the rule lands at 507, which leaves the path line its 33 pixels.
  if (area) mPathRule->move(mPathRule->x(), area->height() - 33);
  // With the rule at 507, actions 24 high and the tree at 0, the tree gets 507 - 8 - 24 - 8 = 467.
  // A search field 26 high below the actions takes 34 more and leaves 433. At least 1 is kept in a
  // very low window.
  const int height = std::max(1, mPathRule->y() - 8 - reserve - mTreeActions->height() - 8 - mTree->y());
  mTree->setGeometry(mTree->x(), mTree->y(), mTree->width(), height);
  mTreeActions->move(mTree->x() + 12, mTree->y() + mTree->height() + 8);
  const int labelLeft = mTreeActions->x() + mTreeActions->width() + 12;
  // The result text fills what the actions leave of the tree's width: from 120 in a tree 404 wide
  // that is 272, with a margin of 12. The width stops at 0 when the column is narrower than the
  // buttons.
  mSearchResults->setGeometry(labelLeft, mTreeActions->y() + 4, std::max(0, mTree->x() + mTree->width() - labelLeft - 12),
                              mSearchResults->height());
  if (!mSearchInToolbar)
    mSearch->setGeometry(mTreeActions->x(), mTreeActions->y() + mTreeActions->height() + 8, mTree->width() - 24,
                         mSearch->height());
  if (area) {
    mPathRule->resize(area->width(), mPathRule->height());
    // Comes after the rule has moved, because the path line takes its height from the rule.
    PlacePathLine();
    // The panes end above the rule. A bar's extent decides which controls the split manager
    // moves with it: one reaching into the path line would carry the path into the right pane,
    // and the attributes would be kept over it.
    const int paneBottom = mPathRule->y() - 8;
    splitLeft->setGeometry(splitLeft->x(), splitLeft->y(), splitLeft->width(), std::max(1, paneBottom - splitLeft->y()));
    mAttributes->setGeometry(mAttributes->x(), mAttributes->y(), mAttributes->width(),
                             std::max(1, paneBottom - mAttributes->y()));
  }
}

// The path's value spans the right pane too, so that pane's split band moves and sizes it with
// the attributes below its bar, from margins of the designed form: in an area shorter than
// designed (the menu bar lies inside the window here) it shrinks to a pixel. It keeps its
// caption's line, which no band changes, whenever a band or a resize moves it.
void wndXMLViewer::PlacePathLine() {
  QWidget* area = centralWidget();
  if (!area || mPlacingPathLine) return;
  // Setting the value's geometry below sends it move and resize events, which eventFilter answers
  // by calling this method; the flag ends that circle at once.
  mPlacingPathLine = true;
  mPathCaption->move(mPathCaption->x(), mPathRule->y() + 9);
  // With the caption at 12 and 34 wide the value starts at 50, and in an area 800 wide it gets 800
  // - 50 - 12 = 738.
  const int valueLeft = mPathCaption->x() + mPathCaption->width() + 4;
  mPathValue->setGeometry(valueLeft, mPathCaption->y(), std::max(0, area->width() - valueLeft - 12), mPathCaption->height());
  mPlacingPathLine = false;
  // How much of the path fits depends on the width just set, so the text is shortened anew each
  // time.
  ShowNodePath();
}

// Only watches: the event is still passed to the base and never held back. Moves made before the
// toolbar is ready are ignored, as LayoutTreeActions does nothing until then either.
bool wndXMLViewer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mPathValue && (event->type() == QEvent::Resize || event->type() == QEvent::Move) && mWork.mToolbarReady)
    PlacePathLine();
  return SourceViewerWindow::eventFilter(watched, event);
}

// ---- Host ---------------------------------------------------------------------------------

void wndXMLViewer::ApplyXML(const XMLViewerOutcome::Outcome& outcome) {
  namespace Out = XMLViewerOutcome;
  // Each kind of outcome has its handler here, and there is none for the rest: a kind added to
  // Outcome without a handler does not compile. The last two ask the user and hand the answer
  // straight back to mWork before ApplyXML returns.
  std::visit(Overloaded{[this](const Out::NodePath& o) { SetNodePath(o.text); },
                        [this](const Out::AttributesCleared&) { ClearAttributes(); },
                        [this](const Out::Attribute& o) { AddAttributeRow(o.name, o.value, o.whole); },
                        [this](const Out::TreeHeading& o) { SetTreeHeading(o.text); },
                        [this](const Out::PreviewFont& o) { SetPreviewFont(o.markup); },
                        [this](const Out::SearchText& o) { SetSearchText(o.text); },
                        [this](const Out::AskTreeFields& o) {
                          mWork.TreeFieldsAnswered(
                              AskTreeFields(o.title, o.nameLabel, o.nameValue, o.valueLabel, o.value, o.okCaption));
                        },
                        [this](const Out::ConfirmTreeRemoval&) { mWork.RemovalAnswered(ConfirmTreeRemoval()); }},
             outcome);
}

void wndXMLViewer::SetSearchText(const QString& text) { mSearch->setText(text); }

const ViewerOpenHooks& wndXMLViewer::OpenHooks() const { return Hooks(); }

const FileType* wndXMLViewer::DocumentFileType() const { return CoreFileTypes::XMLFile(); }

void wndXMLViewer::SetNodePath(const QString& text) {
  // The whole path is kept here, since the label may hold a shortened one. NodePath and later
  // layouts must read this and not the label's text.
  mNodePath = text;
  mPathValue->setToolTip(text);
  ShowNodePath();
}

// The whole path when it fits, else its start and end around an ellipsis: the end names the node.
void wndXMLViewer::ShowNodePath() {
  // Uses the label's present width and font, so it has to run again whenever the path or the width
  // changes.
  const int room = mPathValue->contentsRect().width();
  mPathValue->setText(mPathValue->fontMetrics().horizontalAdvance(mNodePath) <= room
                          ? mNodePath
                          : mPathValue->fontMetrics().elidedText(mNodePath, Qt::ElideMiddle, room));
}

QString wndXMLViewer::NodePath() const { return mNodePath; }

void wndXMLViewer::ClearAttributes() { mAttributes->RemoveAllRows(); }

// value is what the cell shows; whole is the complete text where the cell shows less, and empty
// otherwise.
void wndXMLViewer::AddAttributeRow(const QString& name, const QString& value, const QString& whole) {
  mAttributes->AddRow({name, value});
  // A value shown cut ends in a note, which also shows on pointing at it; Copy gives the whole
  // value where there is one.
  const int row = mAttributes->LastRowIndex();
  // The note is what follows the last line break. Without a break lastIndexOf gives -1 and mid
  // starts at 0, so the tooltip is then the whole shown value.
  if (value.size() > StructuredSourceTask::kPreviewLimit)
    mAttributes->SetCellTooltipAt(row, 1, value.mid(value.lastIndexOf(u'\n') + 1));
  // The tag is set only where it is needed: its absence is what tells CopyAttributeRow to leave
  // the copy to the table.
  if (!whole.isEmpty()) mAttributes->SetCellTagAt(row, 1, whole);
}

// For a selected row whose value is shown cut, puts the name, a tab and the whole value on the
// clipboard. With no row selected, or no whole value kept for it, the table copies its selected
// rows as shown.
void wndXMLViewer::CopyAttributeRow() {
  const int row = mAttributes->SelectedRowIndex();
  const QVariant whole = row >= 0 ? mAttributes->CellTagAt(row, 1) : QVariant();
  if (!whole.isValid()) return mAttributes->CopySelectedRows();
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    clipboard->setText(mAttributes->CellTextAt(row, 0) + u'\t' + whole.toString());
}

void wndXMLViewer::SetTreeHeading(const QString& text) { mTree->SetColumnHeaderAt(0, text); }

// Markup gets the fixed-width system font, so that its indentation lines up, and text content the
// general one.
void wndXMLViewer::SetPreviewFont(bool markup) {
  mContent->setFont(QFontDatabase::systemFont(markup ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont));
}

void wndXMLViewer::ApplyControlState(const XMLViewerControlState& state) {
  ApplySharedState(state);
  // A state may arrive before segTreeActions_Opening has added the three segments; it is then
  // skipped, and that method asks for it again.
  if (mTreeActions->SegmentCount() >= 3) {
    mTreeActions->SetEnabledByTag(SegmentedButtonBRV::kAddTag, state.AddEnabled);
    mTreeActions->SetEnabledByTag(SegmentedButtonBRV::kEditTag, state.EditEnabled);
    mTreeActions->SetEnabledByTag(SegmentedButtonBRV::kRemoveTag, state.RemoveEnabled);
  }
  // Has to come before UpdatePreviewMenu, which reads from this control whether its items are
  // enabled.
  AccessibleSwitch::SetEnabled(mPreviewMode, state.PreviewEnabled);
  UpdateKindMenu();
  UpdatePreviewMenu();
}

// Copies the state of the Text/XML switch to its two menu items and never the other way round. An
// item not yet made is passed over, and one whose segment has not been added stays disabled.
void wndXMLViewer::UpdatePreviewMenu() {
  for (int index = 0; index < 2; ++index) {
    if (!mMenuPreview[index]) continue;
    mMenuPreview[index]->setEnabled(mPreviewMode->isEnabled() && index < mPreviewMode->SegmentCount());
    mMenuPreview[index]->setChecked(mPreviewMode->SelectedSegment() == index);
  }
}

QList<QWidget*> wndXMLViewer::TabOrder() const {
  return {mTree, mTreeActions, mPreviewMode, mContent, mAttributes, mSearch};
}

// FieldsPrompt, when set, answers in place of the dialog, so the fields can be supplied without a
// window. No value means the user gave up the question, which mWork must tell from fields left
// empty.
std::optional<XMLFieldAnswer> wndXMLViewer::AskTreeFields(const QString& title, const QString& nameLabel,
                                                          const QString& nameValue, const QString& valueLabel,
                                                          const QString& value, const QString& okCaption) {
  if (FieldsPrompt) return FieldsPrompt(title, nameLabel, nameValue, valueLabel, value, okCaption);
  const std::optional<PromptFields> answer =
      wndPrompt::AskFields(this, title, nameLabel, nameValue, valueLabel, value, okCaption, QString());
  if (!answer) return std::nullopt;
  return XMLFieldAnswer{answer->name, answer->value};
}

// RemovalQuestion, when set, takes the place of the dialog here too.
bool wndXMLViewer::ConfirmTreeRemoval() {
  if (RemovalQuestion) return RemovalQuestion();
  // Only 1, the answer for the Remove button, counts as consent; any other answer keeps the
  // element.
  return CoreBasicUI::MsgDialogBRV(1, QStringLiteral("Remove the selected element?"),
                                   QStringLiteral("The removal will be applied to your draft."), true,
                                   QStringLiteral("Remove"), true, QStringLiteral("Cancel"), false,
                                   QStringLiteral("No")) == 1;
}

// ---- Opening files ------------------------------------------------------------------------

namespace CommandOpenXMLFile {

// The setters here write to the hooks that all windows share, so they hold for every file opened
// afterwards. Each call replaces what was set before.
void SetQuitPendingQuery(std::function<bool()> query) { Hooks().QuitPendingQuery = std::move(query); }

void SetRememberFile(std::function<void(const QString&, std::shared_ptr<SmartFolderItemBRV>)> remember) {
  Hooks().Remember = std::move(remember);
}

bool QuitPending() { return Hooks().QuitPending(); }

void RememberFile(const QString& file, std::shared_ptr<SmartFolderItemBRV> grant) { Hooks().RememberFile(file, std::move(grant)); }

bool OpenXMLFile(const QString& file, bool showErrors, std::shared_ptr<SmartFolderItemBRV> grant) {
  // Whether the application is about to quit is asked here, once for the call, and its answer
  // passed on as a value. RememberFile goes as a function, for ViewerOpener to call with the file
  // and its grant.
  return ViewerOpener::OpenFile<wndXMLViewer>(file, showErrors, std::move(grant), QuitPending(), RememberFile);
}

}  // namespace CommandOpenXMLFile
