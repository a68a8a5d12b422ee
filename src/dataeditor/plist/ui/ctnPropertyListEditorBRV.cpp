/*
 * Shows a property list as a tree of key, type and value cells and writes the user's edits back
 * into the tree under mRoot. LoadValue makes the root editable and builds the rows; a row carries
 * a node in its tag, and the handlers go from row number to value through NodeAt, since row
 * numbers shift. Opening a branch lists its children, a long one in timed slices. New values reach
 * their collection through ApplyValue, while renames, additions and removals change the collection
 * directly and then call SetEdited. EditData, ChangeType and RemoveItemAsked compare the node
 * again after their dialog. Callers read the result with Value(), which first commits an open cell
 * edit.
 */
#include "dataeditor/plist/ui/ctnPropertyListEditorBRV.h"

#include <QAbstractItemView>
#include <algorithm>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include "controls/SegmentedButtonBRV.h"
#include "controls/table/ConditionPopupCellBRV.h"
#include "controls/table/ConditionTableBRV.h"
#include "core/Dictionary.h"
#include "dataeditor/plist/PropertyListDocumentBRV.h"
#include "dataeditor/plist/PropertyListTreeEdits.h"
#include "dataeditor/plist/ui/PropertyListDataCellBRV.h"
#include "dataeditor/ui/wndHexEditor.h"
#include "graphics/ExtensionMenu.h"
#include "graphics/PictureBRV.h"
#include "windows/MessageBoxes.h"

namespace {

// Columns are addressed by these identifiers, and ColumnOf turns one into its current column
// number, so no handler relies on a fixed number.
const QString kKeyColumn = QStringLiteral("key");
const QString kTypeColumn = QStringLiteral("type");
const QString kValueColumn = QStringLiteral("value");
// LayOut takes 32 off the table's height for this strip: 24 for the buttons and 8 for the gap
// above them.
constexpr int kTreeActionsHeight = 24;
// Cap on the type menus kept alive at once. Each request from the table for a row's menu makes a
// new one, so without a cap scrolling a long list would pile them up until the next reload.
constexpr size_t kTypeMenuLimit = 512;
// The table draws a cell's text this far from the cell's left edge, before any offset.
constexpr int kTableTextInset = 4;

using PropertyListTreeEdits::IsMutableArray;
using PropertyListTreeEdits::IsMutableDictionary;

// Scalars that are shown but never typed over: object references and integers past the
// signed 64-bit range are written back as they were read.
bool IsReadOnlyScalar(const PlistRef& value) {
  // Two places depend on this test: UpdateTypedCells gives such a value a plain cell instead of a
  // text field, and CommitCell refuses to build a new value for it.
  return value->GetType() == PlistObject::Type::Uid || value->IsUnsigned();
}

// The tree's table. The controls placed in its cells (each row's type popup and a Data row's
// Modify button) take no Tab: Tab goes on to the window's next control, and the arrows reach
// the cells (see lstPlist_KeyDown). A click still focuses them.
class PropertyListTable final : public ConditionTableBRV {
 public:
  using ConditionTableBRV::ConditionTableBRV;
  // The base class makes or reuses the cell first; its focus policies are then changed on the
  // finished widgets, so a cell built anew for a row gets the same treatment.
  QWidget* Event_ContainerAt(int row, int column) override {
    QWidget* cell = ConditionTableBRV::Event_ContainerAt(row, column);
    if (cell) {
      // findChildren returns descendants without the widget itself, so the cell is appended to be
      // covered by the same loop.
      QList<QWidget*> widgets = cell->findChildren<QWidget*>();
      widgets.append(cell);
      for (QWidget* w : widgets)
        if (w->focusPolicy() & Qt::TabFocus) w->setFocusPolicy(Qt::FocusPolicy(w->focusPolicy() & ~Qt::TabFocus));
    }
    return cell;
  }
};

}  // namespace

// The table and segments are created first, then the replaceable hooks and the event handlers are
// set, and the columns are configured last, when every handler they could reach is in place.
ctnPropertyListEditorBRV::ctnPropertyListEditorBRV(QWidget* parent) : ContainerBRV(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  resize(736, 445);
  mTable = new PropertyListTable(this);
  mTable->setAccessibleName(QStringLiteral("Property list"));
  mTable->AllowExpandableRows = true;
  mTable->QuickLookOnSpace = false;
  mTable->DefaultFirstColumnMinimumWidthBRV = 100;
  mTable->AllowFocusRing = false;
  mTable->setSelectionMode(QAbstractItemView::SingleSelection);
  mSegments = new SegmentedButtonBRV(this);
  mSegments->hide();

  // The dialogs are function members so that the owner can replace them. ShowMessage and Beep are
  // called without a test and must stay set; ChooseKind, EditBytes and the two Confirm hooks are
  // tested before use and may be empty.
  ShowMessage = [](const QString& message) { CoreBasicUI::MsgBoxBRV(message, false, true, false, nullptr); };
  Beep = [] { QApplication::beep(); };
  ChooseKind = [this](const QStringList& kinds) {
    QMenu menu(this);
    for (const QString& kind : kinds) menu.addAction(kind);
    QAction* chosen = menu.exec(QCursor::pos());
    // An empty string means the menu was dismissed, and AddItem then leaves the tree alone.
    return chosen ? chosen->text() : QString();
  };

  // Only the answer 1 lets the removal go on. A count of 1 gives "It holds 1 item, which goes with
  // it."; a count of 3 gives "It holds 3 items, which go with it."
  ConfirmRemoval = [](const QString& key, qsizetype count) {
    return CoreBasicUI::MsgDialogBRV(2, QStringLiteral("Remove \u201C") + key + QStringLiteral("\u201D?"),
                                     (count == 1 ? QStringLiteral("It holds 1 item, which goes with it.")
                                                 : QStringLiteral("It holds %1 items, which go with it.").arg(count)) +
                                         QStringLiteral(" This window has no undo."),
                                     true, QStringLiteral("Remove"), true, QStringLiteral("Cancel"), false,
                                     QString()) == 1;
  };

  ConfirmDroppingContent = [](const QString& kindName) {
    const QString kind = kindName == QLatin1String("Array") ? QStringLiteral("an array") : kindName.toLower();
    return CoreBasicUI::MsgDialogBRV(2, QStringLiteral("Change this dictionary to ") + kind + QStringLiteral("?"),
                                     QStringLiteral("Its keys will be lost; its values are kept as items."), true,
                                     QStringLiteral("Change Type"), true, QStringLiteral("Cancel"), false,
                                     QString()) == 1;
  };

  EditBytes = [this](const QByteArray& bytes, QWidget* parent) -> std::optional<QByteArray> {
    wndHexEditor dialog;
    if (DocumentFolder) dialog.StartFolder = DocumentFolder();
    dialog.LoadData(bytes);
    dialog.ShowModal(parent);
    // No value at all means the dialog was left without saving, which differs from saving zero
    // bytes: EditData stores an empty Data value in the second case and nothing in the first.
    if (!dialog.PressedSave) return std::nullopt;
    return dialog.Data();
  };

  auto& events = mTable->Events;
  events.ColumnHeaderPressed = [this](int column) { return lstPlist_ColumnHeaderPressed(column); };
  events.RowExpanded = [this](int row) { lstPlist_RowExpanded(row); };
  events.CellFocusReceived = [this](int row, int column) { lstPlist_CellFocusReceived(row, column); };
  events.CellFocusLost = [this](int row, int column) { lstPlist_CellFocusLost(row, column); };
  events.CellAction = [this](int row, int column) { lstPlist_CellAction(row, column); };
  events.DoublePressed = [this](int row, int column) { lstPlist_DoublePressed(row, column); };
  events.SelectionChanged = [this] { lstPlist_SelectionChanged(); };
  events.KeyDown = [this](const QString& key) { return lstPlist_KeyDown(key); };
  auto& condition = mTable->ConditionEvents;
  condition.ContainerAt = [this](int row, int column) { return lstPlist_ContainerAt(row, column); };
  condition.PopupMenuForCell = [this](int row, const QString& id) { return lstPlist_PopupMenuForCell(row, id); };
  condition.PopupMenuSelected = [this](int row, const QString& id, QAction* item, const QVariant& tag) {
    lstPlist_PopupMenuSelected(row, id, item, tag);
  };
  connect(mSegments, &SegmentedButtonBRV::Opening, this, [this] { segTreeActions_Opening(); });
  connect(mSegments, &SegmentedButtonBRV::AddPressed, this, [this] { AddItem(); });
  connect(mSegments, &SegmentedButtonBRV::EditPressed, this, [this] { EditSelectedItem(); });
  connect(mSegments, &SegmentedButtonBRV::RemovePressed, this, [this] { RemoveItem(); });
  // The table's own delete command goes through the same test and the same question as the Delete
  // key here, so both ways treat a filled branch alike.
  mTable->CanDeleteSelection = [this] { return CanRemoveItem(); };
  mTable->DeleteSelection = [this] { RemoveItemAsked(); };

  mBatchTimer = new QTimer(this);
  // A zero interval fires whenever the event loop has run out of pending events, so input and
  // painting get their turn between two slices of rows.
  mBatchTimer->setInterval(0);
  connect(mBatchTimer, &QTimer::timeout, this, [this] { ContinueBatches(); });

  lstPlist_Opening();
  LayOut();
}

ctnPropertyListEditorBRV::~ctnPropertyListEditorBRV() = default;

// ---- Layout and set-up ------------------------------------------------------------------------

void ctnPropertyListEditorBRV::lstPlist_Opening() {
  mTable->ConfigureColumns(QStringLiteral("Brevant.PropertyListEditor"), {kKeyColumn, kTypeColumn, kValueColumn},
                           {QStringLiteral("Key"), QStringLiteral("Type"), QStringLiteral("Value")},
                           {QStringLiteral("42%"), QStringLiteral("128"), QStringLiteral("*")}, std::nullopt);
  mTable->SetDefaultRowHeight(28);
  mTable->ConfigureConditionPresentation(kTypeColumn, QStringLiteral("unused-operator"), kValueColumn, true);
  // Rows stand in tree order, with children directly below their parent. ContinueBatches finds its
  // insertion point from that order, so the table starts with no sorted column.
  for (int c = 0; c < mTable->ColumnCount(); ++c) mTable->SetColumnSortDirectionAt(c, 0);
}

bool ctnPropertyListEditorBRV::lstPlist_ColumnHeaderPressed(int) { return true; }

void ctnPropertyListEditorBRV::Opening() {
  // LoadValue has usually filled the table already. Rebuilding is limited to an empty table so
  // that open branches and the selection survive.
  if (mRoot && mTable->RowCount() == 0) ReloadTree();
}

void ctnPropertyListEditorBRV::resizeEvent(QResizeEvent* event) {
  ContainerBRV::resizeEvent(event);
  LayOut();
}

void ctnPropertyListEditorBRV::changeEvent(QEvent* event) {
  ContainerBRV::changeEvent(event);
  // ContinueBatches stops its own timer while the editor is disabled and leaves the unfinished
  // batches queued. Without this restart a long branch would stay cut off after the editor is
  // enabled again.
  if (event->type() == QEvent::EnabledChange && isEnabled() && !mBatches.empty()) mBatchTimer->start();
}

void ctnPropertyListEditorBRV::LayOut() {
  // With the buttons shown and a height of 445, the table gets 413 and the buttons run from 421 to
  // 445. Below a height of 32 the table shrinks to 0, not to a negative size.
  const int tableHeight = mTreeActionsShown ? std::max(0, height() - 32) : height();
  mTable->setGeometry(0, 0, width(), tableHeight);
  mSegments->setGeometry(0, tableHeight + 8, 96, kTreeActionsHeight);
}

int ctnPropertyListEditorBRV::ColumnOf(const QString& identifier) const {
  return mTable->ColumnForIdentifier(identifier);
}

// ---- Loading and the edited state --------------------------------------------------------------

PlistRef ctnPropertyListEditorBRV::EditableCollection(const PlistRef& value) {
  return PropertyListTreeEdits::Editable(value);
}

void ctnPropertyListEditorBRV::LoadValue(const PlistRef& value) {
  // mRoot holds what EditableCollection returns, so later identity tests must compare with mRoot
  // and not with the value passed in.
  mRoot = EditableCollection(value);
  ReloadTree();
  SetEdited(false);
}

// Returns the edited root, taking in a cell edit that is still open. A null result with an edit
// open means the typed text was refused and the user has been told, so the caller must not go on
// as if it had a value.
PlistRef ctnPropertyListEditorBRV::Value() {
  if (!HasPendingCellEdit()) return mRoot;
  const QString text = mTable->CellEditorText();
  if (!CommitCell(mEditingRow, mEditingColumn, text)) return {};
  // The committed text becomes the starting text. HasPendingCellEdit then reports nothing pending,
  // and a CellAction that arrives with this text as focus moves to the table is taken as no
  // change.
  mInitialCellText = text;
  mTable->setFocus();
  return mRoot;
}

// Text typed into an open cell counts as an edit before it is committed, so a caller that asks
// before closing does not miss it.
bool ctnPropertyListEditorBRV::Edited() const { return mEdited || HasPendingCellEdit(); }

void ctnPropertyListEditorBRV::MarkSaved() { SetEdited(false); }

void ctnPropertyListEditorBRV::SetEdited(bool flag) {
  // The two signals differ: EditedStateChanged marks a change of the flag, while ValueCommitted
  // follows every committed edit. Three edits after a save give one of the first and three of the
  // second.
  if (flag != mEdited) {
    mEdited = flag;
    Q_EMIT EditedStateChanged();
  }
  if (flag) Q_EMIT ValueCommitted();
}

// ---- Rows ----------------------------------------------------------------------------------

PropertyListNodePtr ctnPropertyListEditorBRV::NodeAt(qint64 row) const {
  // Out-of-range rows give null, so callers can pass a selected row of -1 directly and test just
  // the result.
  if (row < 0 || row >= mTable->RowCount()) return {};
  const QVariant tag = mTable->RowTagAt(int(row));
  if (tag.metaType() != QMetaType::fromType<PropertyListNodePtr>()) return {};
  return tag.value<PropertyListNodePtr>();
}

void ctnPropertyListEditorBRV::ReloadTree() {
  // Waiting batches go first: they hold row numbers and nodes of the tree about to be cleared, and
  // a slice run later would add rows to the new one.
  mBatches.clear();
  mBatchTimer->stop();
  mTable->RemoveAllRows();
  for (const QPointer<QMenu>& menu : mTypeMenus) {
    // Deletion waits for the event loop, so a menu whose choice led to this reload is not
    // destroyed while its own code is still running.
    if (menu) menu->deleteLater();
  }
  mTypeMenus.clear();
  if (mRoot) {
    // A required dictionary root gets no row of its own. Its entries become the top level, which
    // AddChildren and the batches know by a null parent node. Any other root gets a "Root" row.
    if (RequireDictionaryRoot && IsMutableDictionary(mRoot)) {
      AddChildren(mRoot, PropertyListNodePtr());
    } else {
      AddNode(QStringLiteral("Root"), mRoot, PlistRef(), -1);
      // The root's children are not added here: opening the row raises RowExpanded, and that
      // handler lists them.
      if (mTable->RowExpandableAt(0)) mTable->SetRowExpandedAt(0, true);
    }
  }
  UpdateTreeActions();
}

// Adds one row, in one of two ways. With mInsertAt at 0 or more, the row goes to that place at
// mInsertDepth; otherwise the table puts it where it adds rows itself, at the end or below the
// branch being opened.
void ctnPropertyListEditorBRV::AddNode(const QString& key, const PlistRef& value, const PlistRef& parent,
                                       qint64 index) {
  if (!value) return;
  // Shown for the first time: the parent holds the editable copy from now on.
  const PlistRef editable = PropertyListTreeEdits::EditableChild(parent, key, index, value);
  const QStringList texts{QString(), QString(), QString()};
  int row = 0;
  if (mInsertAt >= 0) {
    // The counter moves on by one so that the next sibling lands right below this row. When the
    // slice ends, it is one past the last row added.
    row = mInsertAt++;
    mTable->AddRowAt(row, texts, mInsertDepth);
    if (editable->IsCollection()) mTable->SetRowExpandableAt(row, true);
  } else {
    if (editable->IsCollection()) {
      mTable->AddExpandableRow(texts);
    } else {
      mTable->AddRow(texts);
    }
    row = mTable->LastAddedRowIndex();
  }
  auto node = std::make_shared<PropertyListNode>();
  node->value = editable;
  node->parent = parent;
  node->key = key;
  node->index = index;
  // The tag has to be set before the cells are typed: the popup and container handlers look up the
  // node by row and would find none, leaving the row without its type menu or its Modify button.
  mTable->SetRowTagAt(row, QVariant::fromValue(node));
  mTable->SetCellTextForIdentifier(row, kKeyColumn, key);
  // Keys can be typed over just where a dictionary holds the value. Array items are named by
  // position and the root by a fixed word, so those cells stay plain.
  if (IsMutableDictionary(parent)) mTable->SetCellTypeAt(row, ColumnOf(kKeyColumn), TableCellType::TextField);
  UpdateTypedCells(row, editable);
}

// Lists a collection's children below the given row, or at the top level when the parent node is
// null. Anything but an editable dictionary or array is ignored.
void ctnPropertyListEditorBRV::AddChildren(const PlistRef& collection, const PropertyListNodePtr& parent) {
  if (!IsMutableDictionary(collection) && !IsMutableArray(collection)) return;
  // A new listing of this branch replaces one still in progress.
  mBatches.erase(std::remove_if(mBatches.begin(), mBatches.end(),
                                [&](const ChildBatch& b) { return b.parent == parent && b.collection == collection; }),
                 mBatches.end());
  const qsizetype count = collection->Count();
  // Up to OnePassRowLimit children are added in one go, whatever time it takes. Above it the first
  // slice is timed, and what is left is handed to the timer.
  const bool sliced = count > OnePassRowLimit;
  const qsizetype next = AddChildRows(collection, 0, count, sliced);
  if (next < count) {
    // The batch keeps the index of the next child and two row numbers. The row numbers are hints,
    // since the user may open or close other branches before the next slice; ContinueBatches
    // checks them against the nodes.
    mBatches.push_back({parent, collection, next, parent ? RowOfNode(parent) : -1, mTable->LastAddedRowIndex()});
    mBatchTimer->start();
  }
}

// Adds children from one index up to another and returns the first index not added. A result below
// the upper bound means the time ran out.
qsizetype ctnPropertyListEditorBRV::AddChildRows(const PlistRef& collection, qsizetype from, qsizetype to,
                                                 bool timed) {
  QElapsedTimer clock;
  clock.start();
  const bool dictionary = collection->GetType() == PlistObject::Type::Dictionary;
  qsizetype i = from;
  for (; i < to; ++i) {
    // The clock is read every 64 rows, as asking for each row would cost time itself. With from at
    // 1000 the first test comes at 1064, so every slice makes progress even when SliceMilliseconds
    // is already used up.
    if (timed && i > from && (i - from) % 64 == 0 && clock.elapsed() >= SliceMilliseconds) break;
    if (dictionary) {
      AddNode(collection->KeyAt(i), collection->ValueAt(i), collection, i);
    } else {
      // Positions count from 0, so the first element is "Item 0". The same number is kept in the
      // node as the index used to store or remove the element.
      AddNode(QStringLiteral("Item ") + QString::number(i), collection->At(i), collection, i);
    }
  }
  return i;
}

// Finds a row by the identity of its node, looking at the rows one by one. The node must not be
// null, because a row without a usable tag also gives null and would match.
int ctnPropertyListEditorBRV::RowOfNode(const PropertyListNodePtr& node) const {
  for (int row = 0; row < mTable->RowCount(); ++row) {
    if (NodeAt(row) == node) return row;
  }
  return -1;
}

// Adds one slice of the oldest unfinished listing per timer tick. A later batch waits until the
// first is complete or no longer valid.
void ctnPropertyListEditorBRV::ContinueBatches() {
  // Showing a row can swap an immutable collection for its editable copy inside the tree, so
  // nothing is added while the window's worker reads the tree (the editor is disabled then).
  if (mBatches.empty() || !isEnabled()) {
    mBatchTimer->stop();
    return;
  }
  ChildBatch& batch = mBatches.front();
  int insertAt = mTable->RowCount();
  int depth = 0;
  bool valid = true;
  if (batch.parent) {
    // The branch must still be shown, open and holding the same collection.
    int row = batch.parentRow;
    // The remembered row is tried first; the full search runs just when rows above have moved the
    // parent.
    if (NodeAt(row) != batch.parent) row = RowOfNode(batch.parent);
    // A branch that was closed, removed or given another value is dropped here. Its children would
    // otherwise appear under a closed row or belong to a collection the row no longer holds.
    valid = row >= 0 && mTable->RowExpandedAt(row) && batch.parent->value == batch.collection;
    if (valid) {
      depth = mTable->RowDepthAt(row) + 1;
      // Past the last child added so far and whatever the user opened below it.
      const PropertyListNodePtr last = NodeAt(batch.lastRow);
      // The last added child is a shortcut, used when its row still holds child next - 1. Say the
      // parent is row 4 at depth 0 and child 299 is at row 304, opened with three rows below it.
      // The search starts at 305, passes 305 to 307 at depth 2 and stops at 308. Without the hint
      // it starts at row 5 and reaches the same place.
      const bool hint = batch.lastRow > row && last && last->parent == batch.collection &&
                        last->index == qint64(batch.next) - 1;
      insertAt = hint ? batch.lastRow + 1 : row + 1;
      while (insertAt < mTable->RowCount() && mTable->RowDepthAt(insertAt) >= depth) ++insertAt;
      batch.parentRow = row;
    }
  } else {
    // A top-level batch has no parent row to check, so it is tied to the root object instead. Its
    // rows go after the last row, at depth 0.
    valid = batch.collection == mRoot && RequireDictionaryRoot;
  }
  if (valid) {
    // From here AddNode inserts at this place. The value has to return to -1 after the slice, or
    // the next ordinary listing would be inserted here too.
    mInsertAt = insertAt;
    mInsertDepth = depth;
    batch.next = AddChildRows(batch.collection, batch.next, batch.collection->Count(), true);
    // mInsertAt is one past the last inserted row, so a slice that ends with it at 372 leaves the
    // last child at row 371.
    batch.lastRow = mInsertAt - 1;
    mInsertAt = -1;
  }
  // The count is read again, as the collection may have changed between slices. Erasing ends the
  // life of the batch reference, so nothing may use it after this line.
  if (!valid || batch.next >= batch.collection->Count()) mBatches.erase(mBatches.begin());
  if (mBatches.empty()) mBatchTimer->stop();
}

// Makes the Type and Value cells fit a value. ChangeType calls it again on an existing row, so it
// sets every property afresh, including the plain type and a zero offset, and nothing of the
// former kind stays behind.
void ctnPropertyListEditorBRV::UpdateTypedCells(qint64 row, const PlistRef& value) {
  const int r = int(row);
  mTable->SetCellTextForIdentifier(r, kTypeColumn, PropertyListDocumentBRV::Kind(value));
  mTable->SetCellTextForIdentifier(r, kValueColumn, Describe(value));
  const int column = ColumnOf(kValueColumn);
  // Collections and read-only scalars keep this plain type, and EditColumn relies on that to tell
  // that their Value cell cannot be edited.
  TableCellType type = TableCellType::Normal;
  switch (value->GetType()) {
    case PlistObject::Type::Data:
      type = TableCellType::Container;
      break;
    case PlistObject::Type::Boolean:
      type = TableCellType::CheckBox;
      break;
    case PlistObject::Type::String:
    case PlistObject::Type::Number:
    case PlistObject::Type::Date:
      type = IsReadOnlyScalar(value) ? TableCellType::Normal : TableCellType::TextField;
      break;
    default:
      break;
  }
  mTable->SetCellTypeAt(r, column, type);
  // The table adds its own inset of 4 when drawing, so the offset is the wanted left edge less 4.
  // The text then starts exactly at kValueTextLeft, in line with the data cell's own layout.
  mTable->SetCellAlignmentOffsetAt(
      r, column, type == TableCellType::Container ? PropertyListDataCellBRV::kValueTextLeft - kTableTextInset : 0);
  if (type == TableCellType::CheckBox) mTable->SetCellCheckBoxValueAt(r, column, value->BooleanValue());
  // The popup is refreshed after the Type text is set, so that it is brought up to date with the
  // new kind.
  mTable->RefreshPopupRow(r);
}

// Gives the text of the Value cell. For collections and data it is a summary, such as "3 items" or
// "16 bytes", and cannot be turned back into the value.
QString ctnPropertyListEditorBRV::Describe(const PlistRef& value) const {
  if (!value) return QString();
  switch (value->GetType()) {
    case PlistObject::Type::Dictionary:
    case PlistObject::Type::Array:
      return QString::number(value->Count()) + QStringLiteral(" items");
    case PlistObject::Type::Boolean:
      // The check box shows the state, so there is no text beside it.
      return QString();
    case PlistObject::Type::Data:
      return QString::number(value->Bytes().size()) + QStringLiteral(" bytes");
    default:
      return PropertyListDocumentBRV::ValueText(value);
  }
}

// Lists the branch from the value the node holds now. Closing and opening a row is therefore the
// way other methods make it show changed content.
void ctnPropertyListEditorBRV::lstPlist_RowExpanded(int row) {
  if (const PropertyListNodePtr node = NodeAt(row)) AddChildren(node->value, node);
}

QWidget* ctnPropertyListEditorBRV::lstPlist_ContainerAt(int row, int column) {
  if (mTable->ColumnIdentifierAt(column) != kValueColumn) return nullptr;
  const PropertyListNodePtr node = NodeAt(row);
  if (!node || node->value->GetType() != PlistObject::Type::Data) return nullptr;
  // Cells are reused as rows scroll, so a cell has no fixed row. It is configured on every
  // request, and ModifyData asks the table which row it is in at that moment.
  auto* cell = qobject_cast<PropertyListDataCellBRV*>(mTable->ReusableContainer(PropertyListDataCellBRV::kReuseKey));
  if (!cell) cell = new PropertyListDataCellBRV(mTable->viewport());
  cell->Configure(this);
  return cell;
}

void ctnPropertyListEditorBRV::lstPlist_SelectionChanged() { UpdateTreeActions(); }

// ---- Editing cells in place ----------------------------------------------------------------

void ctnPropertyListEditorBRV::lstPlist_CellFocusReceived(int row, int column) {
  mEditingRow = row;
  mEditingColumn = column;
  mEditingNode = NodeAt(row);
  mInitialCellText = mTable->CellTextAt(row, column);
}

// Only the node is cleared. The row, column and starting text stay, so a CellAction that comes
// after the loss of focus can still be compared with them.
void ctnPropertyListEditorBRV::lstPlist_CellFocusLost(int, int) { mEditingNode.reset(); }

void ctnPropertyListEditorBRV::lstPlist_CellAction(int row, int column) {
  const QString text = mTable->CellTextAt(row, column);
  // An edit that ends with the text it began with changes nothing: the shown text of a real
  // or a date with a fraction is not the value itself.
  if (row == mEditingRow && column == mEditingColumn &&
      mTable->CellTypeAt(row, column) == TableCellType::TextField && text == mInitialCellText) {
    return;
  }
  CommitCell(row, column, text);
}

void ctnPropertyListEditorBRV::lstPlist_DoublePressed(int row, int column) {
  // EditData ignores rows whose value is not Data, so a double press on another Value cell does
  // nothing here.
  if (mTable->ColumnIdentifierAt(column) == kValueColumn) EditData(row);
}

bool ctnPropertyListEditorBRV::HasPendingCellEdit() const {
  // An open editor alone is not enough: after a rebuild the same row number may belong to another
  // node, and the text must not be committed to that one.
  if (!mTable->IsEditingCell() || !mEditingNode || NodeAt(mEditingRow) != mEditingNode) return false;
  return mTable->CellEditorText() != mInitialCellText;
}

// Writes a cell's content into the tree. True means the tree agrees with the cell, even if nothing
// had to change; false means the content was refused. Value() passes a refusal on as null.
bool ctnPropertyListEditorBRV::CommitCell(qint64 row, qint64 column, const QString& text) {
  const PropertyListNodePtr node = NodeAt(row);
  if (!node || !node->value) return false;
  const QString identifier = mTable->ColumnIdentifierAt(int(column));
  if (identifier == kKeyColumn) {
    switch (PropertyListTreeEdits::RenameKey(node->parent, node->key, text)) {
      case PropertyListTreeEdits::Rename::NotInADictionary:
        return false;
      case PropertyListTreeEdits::Rename::Unchanged:
        return true;
      case PropertyListTreeEdits::Rename::Taken:
        // The cell goes back to the old key before the message, so the row already shows the true
        // state while the message is up.
        mTable->SetCellTextForIdentifier(int(row), kKeyColumn, node->key);
        ShowMessage(QStringLiteral("An item with that key already exists."));
        return false;
      case PropertyListTreeEdits::Rename::Renamed:
        break;
    }
    // The node has to follow the rename: later stores, removals and renames find the entry by this
    // key and would look for the old one.
    node->key = text;
    SetEdited(true);
    return true;
  }
  if (identifier != kValueColumn) return true;
  const PlistRef old = node->value;
  // This stays null for a read-only scalar, for a collection or Data, and for text that does not
  // parse. All of them take the refusal path below.
  PlistRef value;
  if (!IsReadOnlyScalar(old)) {
    switch (old->GetType()) {
      case PlistObject::Type::String:
        value = PlistObject::NewString(text);
        break;
      case PlistObject::Type::Number:
        value = PropertyListDocumentBRV::ParseNumber(text);
        break;
      case PlistObject::Type::Date:
        value = PropertyListDocumentBRV::DateFromTimeStamp(text);
        break;
      case PlistObject::Type::Boolean:
        // The state comes from the check box and the text argument is ignored, which is why
        // EditSelectedItem can pass an empty string.
        value = PlistObject::NewBoolean(mTable->CellCheckBoxValueAt(int(row), int(column)));
        break;
      default:
        break;
    }
  }
  if (!value) {
    // Puts the stored value's text back in place of the refused one. Numbers and dates can explain
    // the refusal; where there is no explanation a beep stands in for it.
    mTable->SetCellTextForIdentifier(int(row), kValueColumn, Describe(old));
    const QString refusal = old->GetType() == PlistObject::Type::Number ? PropertyListDocumentBRV::NumberRefusal(text)
                            : old->GetType() == PlistObject::Type::Date ? PropertyListDocumentBRV::DateRefusal(text)
                                                                        : QString();
    if (refusal.isEmpty()) Beep();
    else ShowMessage(refusal);
    return false;
  }
  if (PlistObject::Equal(value, old)) {
    // Numbers compare by value: "12.0" over 12 keeps the integer, and the cell says so.
    mTable->SetCellTextForIdentifier(int(row), kValueColumn, Describe(old));
    return true;
  }
  ApplyValue(row, value);
  return true;
}

// Puts a new value in the row's place in the tree. The collection, the node and the cell text are
// updated before SetEdited, so a listener to ValueCommitted finds all three in agreement.
void ctnPropertyListEditorBRV::ApplyValue(qint64 row, const PlistRef& value) {
  const PropertyListNodePtr node = NodeAt(row);
  if (!node) return;
  // The root row has no parent and index -1, so mRoot is passed along as the place that holds its
  // value.
  PropertyListTreeEdits::Store(node->parent, node->key, node->index, value, mRoot);
  // Identity tests elsewhere compare node->value, and opening the row lists it. A node left on the
  // old value would show and edit something no longer in the tree.
  node->value = value;
  mTable->SetCellTextForIdentifier(int(row), kValueColumn, Describe(value));
  SetEdited(true);
}

// Tells which cell of a row an edit command works on, or -1 for none. A string gives the Value
// column; an array inside a dictionary gives the Key column, since just its name can be typed; an
// array inside an array gives -1.
qint64 ctnPropertyListEditorBRV::EditColumn(qint64 row) const {
  if (!NodeAt(row)) return -1;
  const int valueColumn = ColumnOf(kValueColumn);
  const TableCellType valueType = mTable->CellTypeAt(int(row), valueColumn);
  if (valueType == TableCellType::TextField || valueType == TableCellType::Container ||
      valueType == TableCellType::CheckBox) {
    return valueColumn;
  }
  const int keyColumn = ColumnOf(kKeyColumn);
  if (mTable->CellTypeAt(int(row), keyColumn) == TableCellType::TextField) return keyColumn;
  return -1;
}

void ctnPropertyListEditorBRV::EditSelectedItem() {
  const int row = mTable->SelectedRowIndex();
  // On the Type cell, reached by the arrows, the edit is the choice of a kind.
  if (row >= 0 && CurrentColumn() == ColumnOf(kTypeColumn) && OpenTypePopup(row)) return;
  // With nothing selected the row is -1, which has no node, so EditColumn gives -1 and the command
  // ends on the next line.
  const qint64 column = EditColumn(row);
  if (column < 0) return;
  switch (mTable->CellTypeAt(row, int(column))) {
    case TableCellType::Container:
      EditData(row);
      break;
    case TableCellType::CheckBox:
      // The box is switched first because CommitCell reads the new state from the cell.
      mTable->SetCellCheckBoxValueAt(row, int(column), !mTable->CellCheckBoxValueAt(row, int(column)));
      CommitCell(row, column, QString());
      break;
    case TableCellType::TextField:
      mTable->setFocus();
      mTable->EditCellAt(row, int(column));
      break;
    default:
      break;
  }
}

// ---- Data values ---------------------------------------------------------------------------

void ctnPropertyListEditorBRV::ModifyData(PropertyListDataCellBRV* cell) {
  const int row = mTable->RowForContainer(cell);
  const int column = ColumnOf(kValueColumn);
  if (row < 0 || row >= mTable->RowCount() || column < 0) return;
  // The table is asked in both directions, cell to row and row to cell. If the answers differ, the
  // cell has been put to another use and the press is dropped, so it cannot open another row's
  // data.
  if (mTable->ContainerForCellAt(row, column) != cell) return;
  mTable->SetSelectedRowIndex(row);
  EditData(row);
}

void ctnPropertyListEditorBRV::EditData(qint64 row) {
  const PropertyListNodePtr node = NodeAt(row);
  if (!node) return;
  const PlistRef value = node->value;
  if (!value || value->GetType() != PlistObject::Type::Data || !EditBytes) return;
  // Building the array from pointer and size makes a deep copy, so the dialog works on bytes of
  // its own and the tree's value stays as it was until ApplyValue.
  const QByteArray copy(value->Bytes().constData(), value->Bytes().size());
  const std::optional<QByteArray> bytes = EditBytes(copy, window());
  if (!bytes) return;
  // The rows may have been rebuilt or the value replaced while the dialog was open.
  if (NodeAt(row) != node || node->value != value) return;
  const PlistRef replacement = PlistObject::NewData(*bytes);
  // Saving the same bytes leaves the value object and the edited state alone.
  if (PlistObject::Equal(value, replacement)) return;
  ApplyValue(row, replacement);
}

// ---- Adding, removing and retyping ---------------------------------------------------------

QMenu* ctnPropertyListEditorBRV::lstPlist_PopupMenuForCell(int row, const QString& identifier) {
  if (identifier != kTypeColumn) return nullptr;
  const PropertyListNodePtr node = NodeAt(row);
  if (!node) return nullptr;
  // Where the root must be a dictionary, a row that stands for the root itself gets no type menu.
  // ChangeType keeps the same rule for callers that do not come through the menu.
  if (RequireDictionaryRoot && node->value == mRoot) return nullptr;
  auto* menu = new QMenu(this);
  const QString kind = PropertyListDocumentBRV::Kind(node->value);
  for (const QString& name : PropertyListDocumentBRV::KindNames()) {
    ExtensionMenu::AppendBRV(menu, name, name, true, nullptr, name == kind, QString(), true, -1);
  }
  // A menu belongs to the editor widget and would live as long as it does. The queue lets
  // ReloadTree drop them all and keeps 512 here: the 513th menu pushes out the oldest. An entry
  // may be null by then if its menu is already gone.
  mTypeMenus.emplace_back(menu);
  while (mTypeMenus.size() > kTypeMenuLimit) {
    if (mTypeMenus.front()) mTypeMenus.front()->deleteLater();
    mTypeMenus.pop_front();
  }
  return menu;
}

void ctnPropertyListEditorBRV::lstPlist_PopupMenuSelected(int row, const QString& identifier, QAction* item,
                                                          const QVariant& rowTag) {
  if (identifier != kTypeColumn || !item) return;
  if (row < 0 || row >= mTable->RowCount()) return;
  // The tag's type is checked before it is read, as reading another type would give a null node,
  // and that would equal the null NodeAt returns for a row without one.
  if (rowTag.metaType() != QMetaType::fromType<PropertyListNodePtr>()) return;
  // A popup built for an earlier content of the row is dropped.
  if (rowTag.value<PropertyListNodePtr>() != NodeAt(row)) return;
  ChangeType(row, item->text());
}

// Converts a row's value to another kind in place. The conversion is made first without touching
// the tree, so a refusal or a cancelled question leaves the tree as it was.
void ctnPropertyListEditorBRV::ChangeType(qint64 row, const QString& kindName) {
  const PropertyListNodePtr node = NodeAt(row);
  if (!node) return;
  if (PropertyListDocumentBRV::Kind(node->value) == kindName) return;
  if (RequireDictionaryRoot && node->value == mRoot && kindName != QLatin1String("Dictionary")) return;
  const PropertyListTreeEdits::Retyping retyping = PropertyListTreeEdits::Retype(node->value, kindName);
  const PlistRef& converted = retyping.value;
  const int r = int(row);
  if (!converted) {
    // The popup may already show the kind just chosen; the refresh brings it back to the one the
    // value still has.
    mTable->RefreshPopupRow(r);
    ShowMessage(QStringLiteral("This value could not be converted to ") + kindName + QStringLiteral("."));
    return;
  }
  if (retyping.dropsContent) {
    const PlistRef asked = node->value;
    const bool go = !ConfirmDroppingContent || ConfirmDroppingContent(kindName);
    // The rows may have been rebuilt or the value replaced while the question was up.
    if (!go || NodeAt(row) != node || node->value != asked) {
      // The popup is set back just when the row still belongs to the node asked about; another
      // node's row is not this question's concern.
      if (NodeAt(row) == node) mTable->RefreshPopupRow(r);
      return;
    }
  }
  // Open state and scroll position are taken before anything changes, because closing and opening
  // the branch moves both.
  const bool wasExpanded = mTable->RowExpandedAt(r);
  const int scroll = mTable->verticalScrollBar()->value();
  const int scrollX = mTable->horizontalScrollBar()->value();
  // The branch is closed while the node still holds the old value, which takes its child rows
  // away. Opening it after ApplyValue lists the new collection, so an array made from a dictionary
  // shows "Item 0" and on, not the old keys.
  if (wasExpanded) mTable->SetRowExpandedAt(r, false);
  ApplyValue(row, converted);
  UpdateTypedCells(row, node->value);
  const bool collection = node->value->IsCollection();
  mTable->SetRowExpandableAt(r, collection);
  if (wasExpanded && collection) mTable->SetRowExpandedAt(r, true);
  mTable->SetSelectedRowIndex(r);
  mTable->verticalScrollBar()->setValue(scroll);
  mTable->horizontalScrollBar()->setValue(scrollX);
  UpdateTreeActions();
}

// Picks the collection a new item goes into: the selected row's own value if it can take items,
// else the collection that holds the row, or the root when nothing is selected. A selected string
// inside an array thus gives that array. A root that is no collection gives null.
PlistRef ctnPropertyListEditorBRV::AdditionCollection() const {
  PlistRef candidate = mRoot;
  if (const PropertyListNodePtr node = NodeAt(mTable->SelectedRowIndex())) {
    candidate = IsMutableDictionary(node->value) || IsMutableArray(node->value) ? node->value : node->parent;
  }
  return IsMutableDictionary(candidate) || IsMutableArray(candidate) ? candidate : PlistRef();
}

void ctnPropertyListEditorBRV::AddItem() {
  const PlistRef target = AdditionCollection();
  if (!target) {
    ShowMessage(QStringLiteral("Select a dictionary or an array to add an item."));
    return;
  }
  const QString kind = ChooseKind ? ChooseKind(PropertyListDocumentBRV::KindNames()) : QString();
  if (kind.isEmpty()) return;
  const PropertyListTreeEdits::Added added = PropertyListTreeEdits::Add(target, kind);
  if (!added.value) return;
  SetEdited(true);
  // The refresh selects the collection's row if it has one. The step after it has to come second
  // to move the selection on to the new item.
  RefreshCollection(target);
  if (mTreeActionsShown) SelectAddedItem(target, added.key, added.index);
}

// Finds the new item among the rows now shown. A negative index means it is known by its key, as
// in a dictionary; otherwise the position decides. If no row matches, the selection stays where
// the refresh left it.
void ctnPropertyListEditorBRV::SelectAddedItem(const PlistRef& collection, const QString& key, qint64 index) {
  for (int row = 0; row < mTable->RowCount(); ++row) {
    const PropertyListNodePtr node = NodeAt(row);
    if (!node || node->parent != collection) continue;
    if (index < 0 ? node->key == key : node->index == index) {
      mTable->SetSelectedRowIndex(row);
      return;
    }
  }
}

bool ctnPropertyListEditorBRV::CanRemoveItem() const {
  const PropertyListNodePtr node = NodeAt(mTable->SelectedRowIndex());
  // The root row has no parent and so cannot be removed.
  return node && node->parent;
}

// Removes the selected item without a question; RemoveItemAsked is the way in for commands that
// should ask first.
void ctnPropertyListEditorBRV::RemoveItem() {
  const int row = mTable->SelectedRowIndex();
  const PropertyListNodePtr node = NodeAt(row);
  if (!node) return;
  const PlistRef parent = node->parent;
  if (!PropertyListTreeEdits::Remove(parent, node->key, node->index)) return;
  SetEdited(true);
  // Listing the collection afresh also renumbers its rows. After "Item 1" of four is removed, the
  // old items 2 and 3 become 1 and 2, and without new nodes the next edit would go to the wrong
  // position.
  RefreshCollection(parent);
}

void ctnPropertyListEditorBRV::RemoveItemAsked() {
  // The window has no undo: a key that takes a whole branch away asks first. The segment's
  // own press removes at once.
  const PropertyListNodePtr node = NodeAt(mTable->SelectedRowIndex());
  if (!node || !node->parent) return;
  const PlistRef value = node->value;
  // Scalars and empty collections go without a question, since nothing beyond the item itself is
  // lost.
  if (value && value->IsCollection() && value->Count() > 0) {
    const bool go = !ConfirmRemoval || ConfirmRemoval(node->key, value->Count());
    // The selection or the tree may have changed while the question was up.
    if (!go || NodeAt(mTable->SelectedRowIndex()) != node || node->value != value) return;
  }
  RemoveItem();
}

// Shows a collection's changed content by closing and opening its row, which lists the children
// again with new nodes. Branches open below it are closed by this.
void ctnPropertyListEditorBRV::RefreshCollection(const PlistRef& collection) {
  for (int row = 0; row < mTable->RowCount(); ++row) {
    const PropertyListNodePtr node = NodeAt(row);
    if (!node || node->value != collection) continue;
    mTable->SetCellTextForIdentifier(row, kValueColumn, Describe(collection));
    if (mTable->RowExpandedAt(row)) mTable->SetRowExpandedAt(row, false);
    mTable->SetRowExpandedAt(row, true);
    mTable->SetSelectedRowIndex(row);
    return;
  }
  // No row stands for the collection when it is the hidden dictionary root, so the whole tree is
  // built again.
  ReloadTree();
}

// Gives the column of the current cell within the selected row. If the current cell is missing or
// in another row, the Key column counts as current.
int ctnPropertyListEditorBRV::CurrentColumn() const {
  const QModelIndex current = mTable->currentIndex();
  return current.isValid() && current.row() == mTable->SelectedRowIndex() ? current.column() : ColumnOf(kKeyColumn);
}

bool ctnPropertyListEditorBRV::MoveToCell(int step) {
  const int row = mTable->SelectedRowIndex();
  if (row < 0) return false;
  QHeaderView* header = mTable->horizontalHeader();
  // Steps follow the order on screen, not the column numbers, and pass hidden columns. If the
  // header shows Key, Value, Type, a step of 1 from Key goes to Value.
  int visual = header->visualIndex(CurrentColumn()) + step;
  while (visual >= 0 && visual < header->count() && header->isSectionHidden(header->logicalIndex(visual))) visual += step;
  // There is no wrapping: a step past either end leaves the current cell alone and returns false.
  if (visual < 0 || visual >= header->count()) return false;
  // The row stays selected; its current cell moves, and a screen reader follows it.
  mTable->selectionModel()->setCurrentIndex(mTable->RowModel()->index(row, header->logicalIndex(visual)),
                                            QItemSelectionModel::NoUpdate);
  return true;
}

bool ctnPropertyListEditorBRV::OpenTypePopup(int row) {
  // A row without a popup, or with a disabled one, gives false. EditSelectedItem then goes on to
  // the cell that can be edited instead.
  auto* cell = qobject_cast<ConditionPopupCellBRV*>(mTable->ContainerForCellAt(row, ColumnOf(kTypeColumn)));
  if (!cell || !cell->popValue()->isEnabled()) return false;
  // The popup's refresh selects its row afresh; the row's current cell stays where it was.
  const QModelIndex current = mTable->currentIndex();
  cell->RefreshChoices();
  if (current.isValid() && current.row() == row)
    mTable->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  cell->popValue()->showPopup();
  return true;
}

bool ctnPropertyListEditorBRV::lstPlist_KeyDown(const QString& key) {
  // Keys pressed during a cell edit are left to the editor, so Delete there removes a character
  // and not the row.
  if (mTable->IsEditingCell()) return false;
  const Qt::KeyboardModifiers modifiers = mTable->KeyModifiers();
  if (modifiers & Qt::ControlModifier) return false;
  const int row = mTable->SelectedRowIndex();
  // A key given as more than one character becomes 0 and so takes no part in the arrow tests.
  const ushort code = key.size() == 1 ? key.at(0).unicode() : 0;
  // The arrows go from cell to cell of the selected row: Left from the Type or Value cell goes
  // back a cell; from the Key cell it closes the branch or goes to the parent. Right from the
  // Key cell opens a closed branch or goes into an open one; from a row with no branch to
  // open, and from the Type cell, it goes on a cell.
  if (row >= 0 && !(modifiers & (Qt::AltModifier | Qt::ShiftModifier))) {
    const bool onKey = CurrentColumn() == ColumnOf(kKeyColumn);
    // Left on the Key cell, and Right on the Key cell of a row that can open, are not taken here.
    // They fall through to the false at the end, and the table opens, closes or moves to the
    // parent.
    if ((code == DesktopTableBRV::kKeyLeft && !onKey) ||
        (code == DesktopTableBRV::kKeyRight && (!onKey || !mTable->RowExpandableAt(row)))) {
      MoveToCell(code == DesktopTableBRV::kKeyLeft ? -1 : 1);
      return true;
    }
  }
  // Alt+Down opens the row's type popup, as it opens any popup.
  if (code == DesktopTableBRV::kKeyDown && (modifiers & Qt::AltModifier) && row >= 0) {
    OpenTypePopup(row);
    return true;
  }
  // The key counts as handled even if nothing is removed, for example on the root row or after a
  // cancelled question.
  if (key == QString(QChar(0x7F)) || key == QString(QChar(0x08)) || key == QString(QChar(0xF728))) {
    RemoveItemAsked();
    return true;
  }
  if (key == QString(QChar(0x0D)) || key == QString(QChar(0x03))) {
    // While the tree actions are hidden, these keys are handed back to the table.
    if (!mTreeActionsShown) return false;
    EditSelectedItem();
    return true;
  }
  return false;
}

// ---- The tree-action control ---------------------------------------------------------------

void ctnPropertyListEditorBRV::segTreeActions_Opening() {
  struct Button {
    const char* caption;
    QString tag;
    const char* help;
    const char* symbol;
  };
  // The order matters: the glyph loop below addresses the segments by position and takes entry 0,
  // 1 and 2 for them.
  const Button buttons[] = {{"+", SegmentedButtonBRV::kAddTag, "Add node", "plus"},
                            {"Edit", SegmentedButtonBRV::kEditTag, "Edit node", "pencil"},
                            {"\u2212", SegmentedButtonBRV::kRemoveTag, "Remove node", "minus"}};
  for (const Button& b : buttons) {
    mSegments->AddButton(QString::fromUtf8(b.caption), false, 32, nullptr, QString::fromUtf8(b.help), b.tag, false);
  }
  for (int i = 0; i < 3; ++i) {
    const NativeImagePtr image =
        PictureBRV::NativeSymbol(QString::fromUtf8(buttons[i].symbol), QString::fromUtf8(buttons[i].help), 18);
    // Where the platform has no such symbol the image is null and the segment keeps its text
    // caption.
    if (image) mSegments->SetNativeGlyph(i, image, true);
  }
  mSegments->resize(mSegments->width(), kTreeActionsHeight);
  UpdateTreeActions();
}

void ctnPropertyListEditorBRV::ShowTreeActions() {
  if (mTreeActionsShown) return;
  // The flag is set first because LayOut reserves the strip and UpdateTreeActions does its work
  // just when it is true.
  mTreeActionsShown = true;
  // The control builds its segments when it opens; until then they are made here.
  if (mSegments->SegmentCount() < 3) segTreeActions_Opening();
  // The menu has to exist before UpdateTreeActions below: its actions start disabled and take
  // their state from the segments there.
  BuildCommandMenu();
  LayOut();
  mSegments->show();
  UpdateTreeActions();
}

void ctnPropertyListEditorBRV::BuildCommandMenu() {
  // The menu is built once. A second set of actions on the table would claim the same shortcuts,
  // and Qt triggers neither of two actions whose shortcuts clash.
  if (mCommandMenu) return;
  mCommandMenu = new QMenu(QStringLiteral("&Node"), this);
  mCommandMenu->setObjectName(QStringLiteral("NodeMenu"));
  const struct {
    const char* caption;
    QString tag;
    Qt::Key key;
  } items[] = {{"Add Node\u2026", SegmentedButtonBRV::kAddTag, Qt::Key_Insert},
               {"Edit Node", SegmentedButtonBRV::kEditTag, Qt::Key_F2},
               {"Remove Node", SegmentedButtonBRV::kRemoveTag, Qt::Key_Delete}};
  for (const auto& item : items) {
    auto* action = mCommandMenu->addAction(QString::fromUtf8(item.caption));
    // The tag ties the action to its segment; UpdateTreeActions reads it back to copy the enabled
    // state.
    action->setData(item.tag);
    action->setShortcut(QKeySequence(item.key));
    // The keys belong to the tree, so a cell being edited keeps its own Delete.
    action->setShortcutContext(Qt::WidgetShortcut);
    action->setEnabled(false);
    // A widget shortcut works while a widget that holds the action has the focus, so the action
    // must be added to the table as well as to the menu.
    mTable->addAction(action);
    connect(action, &QAction::triggered, this, [this, tag = item.tag] {
      // Remove Node is the Delete key's command: it asks before a branch goes, as the key does.
      if (tag == SegmentedButtonBRV::kRemoveTag) {
        if (mSegments->IsEnabledByTag(tag)) RemoveItemAsked();
        return;
      }
      // Add and Edit go through the segment, so the menu, the shortcut and the button end in the
      // same connected handler.
      mSegments->PressButtonWithTag(tag);
    });
  }
}

// Brings the buttons and the menu in line with the selection. It does nothing until the actions
// are shown and all three segments exist, so earlier calls from ReloadTree and the selection
// handler do no harm.
void ctnPropertyListEditorBRV::UpdateTreeActions() {
  if (!mTreeActionsShown || mSegments->SegmentCount() < 3) return;
  const int row = mTable->SelectedRowIndex();
  // The tests are the ones the commands themselves use, so a button is enabled just when its
  // command has something to work on.
  mSegments->SetEnabledByTag(SegmentedButtonBRV::kAddTag, bool(AdditionCollection()));
  mSegments->SetEnabledByTag(SegmentedButtonBRV::kEditTag, EditColumn(row) >= 0);
  mSegments->SetEnabledByTag(SegmentedButtonBRV::kRemoveTag, CanRemoveItem());
  if (mCommandMenu) {
    // The menu copies the segments' state and does not work it out again, so the two cannot
    // disagree.
    for (QAction* action : mCommandMenu->actions()) action->setEnabled(mSegments->IsEnabledByTag(action->data()));
  }
}
