/*
 * Runs a table on top of QTableView: cells and rows live in a TableRowModel, column attributes in
 * mColumns, and setters write there, then notify the view or lay out the columns again where
 * needed. Rows form one flat list in which a greater depth marks a child. Expanding a row raises
 * an event whose handler can add children through AddRow; collapsing removes the branch. Mouse,
 * focus, show and close events from Qt are turned into the table's own callbacks. Focus,
 * expansion, check box and text changes also go to a screen reader, with mFocusTells and
 * mAwaitedBranch keeping a row from being read twice.
 */
#include "controls/table/DesktopTableBRV.h"
#include "controls/table/DesktopTableBRVKeyed.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "controls/table/DesktopTableAccessible.h"
#include "controls/table/DesktopTableDelegate.h"
#include "controls/table/TableCellMetadata.h"
#include "controls/table/TableColumnWidths.h"
#include "windows/AccessibleNotify.h"
#include "windows/FocusFrame.h"

using namespace TableCellMetadata;

namespace {

// The timer starts on the first call and is shared by all later ones, so the values never run
// backwards when the system time is changed. The division keeps fractions of a microsecond.
double MonotonicMicroseconds() {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  // Offset by a second so that the first key never looks like it came within a second of 0.
  return static_cast<double>(timer.nsecsElapsed()) / 1000.0 + 1'000'000.0 * 10;
}

// One shared constant stands in for every column that does not exist, so ColumnAttributesAt can
// return a reference for a bad index too.
const TableColumnAttributes& NoColumn() {
  static const TableColumnAttributes none;
  return none;
}

}  // namespace

DesktopTableBRV::DesktopTableBRV(QWidget* parent) : QTableView(parent), mKeyed(std::make_unique<Keyed>()) {
  DesktopTableAccessible::InstallFactory();
  mModel = new TableRowModel(this);
  // The model asks the table through these two callbacks, because a cell's shown type can come
  // from its column, whose attributes the table keeps.
  mModel->ShownCellType = [this](int row, int column) { return CellTypeAt(row, column); };
  mModel->AccessibleCellText = [this](int row, int column) { return AccessibleCellText(row, column); };
  // Setting the model gives the view a new selection model, so the selectionChanged connection
  // further down has to come after this line.
  setModel(mModel);
  mDelegate = new DesktopTableDelegate(this);
  setItemDelegate(mDelegate);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Only TextField cells open an editor by gesture (see edit()); EditCellAt opens any cell.
  setEditTriggers(QAbstractItemView::SelectedClicked);
  setShowGrid(false);
  setWordWrap(false);
  // Tab leaves the table instead of stepping from cell to cell.
  setTabKeyNavigation(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // SetRowHeightAt and SetDefaultRowHeight accept heights down to one pixel; a larger minimum here
  // would override them.
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(mDefaultRowHeight);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setMinimumSectionSize(1);
  horizontalHeader()->setSectionsMovable(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, &DesktopTableBRV::OnSectionResized);
  connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &DesktopTableBRV::OnSectionMoved);
  connect(horizontalHeader(), &QHeaderView::sectionPressed, this, &DesktopTableBRV::OnSectionPressed);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    RefreshFocusFrame();
    if (Events.SelectionChanged) Events.SelectionChanged();
  });
  MicrosecondClock = &MonotonicMicroseconds;
  // Asks the platform for the keys held right now, not for those that were down at the last event
  // handled.
  KeyboardState = [] { return QGuiApplication::queryKeyboardModifiers(); };
  mExpansionSortTimer.setSingleShot(true);
  // A zero interval runs the sort from the event loop, after the code that started the timer has
  // returned.
  mExpansionSortTimer.setInterval(0);
  connect(&mExpansionSortTimer, &QTimer::timeout, this, [this] { SortExpandedRowsBRV(); });
  // A row opened by keys whose rows a worker lists is told once they are in, with their count.
  mAwaitedBranchTimer.setSingleShot(true);
  mAwaitedBranchTimer.setInterval(kAwaitedBranchMs);
  connect(&mAwaitedBranchTimer, &QTimer::timeout, this, [this] { TellAwaitedBranch(true); });
  connect(mModel, &QAbstractItemModel::rowsInserted, this, [this] {
    if (!mAwaitedBranch.isValid() || mAwaitedBranchQueued) return;
    // A branch comes in batches of rows within one turn of the event loop: told once after them.
    mAwaitedBranchQueued = true;
    // Passing the table as context drops the call if the table is destroyed before it runs.
    QTimer::singleShot(0, this, [this] {
      mAwaitedBranchQueued = false;
      TellAwaitedBranch(false);
    });
  });

  // The framework table's constructor leaves the alternating look on, without a colour of its own.
  AlternatingRowColor.reset();
  SetHasAlternatingRowColors(true);
}

// Defined here, where Keyed is a complete type, as destroying mKeyed needs.
DesktopTableBRV::~DesktopTableBRV() = default;

std::optional<Dictionary> DesktopTableBRV::SourceListPreviousAppearance() const {
  return mKeyed->SourceListPreviousAppearance;
}

std::optional<Dictionary> DesktopTableBRV::CellPictureSizes() const { return mKeyed->CellPictureSizes; }

// ---- Framework table: rows and cells ------------------------------------------------------------

void DesktopTableBRV::SetColumnCount(int count) {
  count = std::max(0, count);
  mModel->SetColumnCount(count);
  // New columns start with default attributes; columns cut off lose their tag, width and type for
  // good. This must follow the clamp above, since a negative count would become a huge size.
  mColumns.resize(static_cast<size_t>(count));
  // The header keeps its own hidden flags, so each is set again from the column's Visible
  // attribute.
  for (int c = 0; c < count; ++c) setColumnHidden(c, !mColumns[static_cast<size_t>(c)].Visible);
  LayOutColumns();
}

// While a row is being expanded, new rows become its children instead of going to the end. For row
// 4 at depth 1 without children yet, the first call inserts at 5 with depth 2 and the next at 6,
// so children stay in the order they are added.
void DesktopTableBRV::AddRow(const QStringList& texts) {
  if (mExpandingRow >= 0) {
    const int depth = RowDepthAt(mExpandingRow) + 1;
    mModel->InsertRow(mExpandingInsertAt, texts, depth);
    mLastAddedRow = mExpandingInsertAt++;
    return;
  }
  mModel->InsertRow(RowCount(), texts, 0);
  mLastAddedRow = RowCount() - 1;
}

// AddRow may append or insert under the row being expanded; mLastAddedRow gives the right place in
// both cases.
void DesktopTableBRV::AddExpandableRow(const QStringList& texts) {
  AddRow(texts);
  if (mLastAddedRow >= 0) mModel->Row(mLastAddedRow).Expandable = true;
}

// The depth is the caller's and a running expansion is not consulted, unlike in AddRow. An index
// outside the table is moved to the nearest end.
void DesktopTableBRV::AddRowAt(int index, const QStringList& texts, int depth) {
  index = std::clamp(index, 0, RowCount());
  mModel->InsertRow(index, texts, depth);
  mLastAddedRow = index;
}

void DesktopTableBRV::InsertRows(int index, const QList<QStringList>& texts, int depth) {
  if (texts.isEmpty()) return;
  index = std::clamp(index, 0, RowCount());
  mModel->InsertRows(index, texts, depth);
  // Points at the last row of the block: three rows put in at 10 leave 12 here.
  mLastAddedRow = index + static_cast<int>(texts.size()) - 1;
}

void DesktopTableBRV::InsertPendingRows(int index, int count, TablePendingRows rows) {
  if (count <= 0) return;
  index = std::clamp(index, 0, RowCount());
  // The rows are moved into the model, so the parameter holds nothing usable after this.
  mModel->InsertPendingRows(index, count, std::move(rows));
  mLastAddedRow = index + count - 1;
}

void DesktopTableBRV::RemoveRowAt(int row) { RemoveRows(row, 1); }

void DesktopTableBRV::RemoveRows(int row, int count) {
  // An editor on a row that goes away ends as if Escape was pressed.
  if (mEditingRow >= row && mEditingRow < row + count) EndCellEdit(false);
  mModel->RemoveRows(row, count);
}

void DesktopTableBRV::RemoveAllRows() {
  // The editor is ended while its row still exists; the spans, the last added row and the
  // type-select state are reset too, as they refer to rows that are going away.
  EndCellEdit(false);
  clearSpans();
  mModel->RemoveAll();
  mLastAddedRow = -1;
  mTypeSelectPrefix.clear();
  mLastTypeSelectTime = 0;
}

// A cell that does not exist reads as empty text, so a caller cannot tell it from an empty cell.
QString DesktopTableBRV::CellTextAt(int row, int column) const {
  const TableCell* cell = mModel->Cell(row, column);
  return cell ? cell->Text : QString();
}

void DesktopTableBRV::SetCellTextAt(int row, int column, const QString& text) {
  TableCell* cell = mModel->Cell(row, column);
  if (!cell) return;
  // Compared before the write. The row is notified even for equal text, but a screen reader hears
  // only of a real change.
  const bool changed = cell->Text != text;
  cell->Text = text;
  mModel->NotifyRowChanged(row, column);
  if (changed) TellAccessibleText(row, column);
}

QVariant DesktopTableBRV::CellTagAt(int row, int column) const {
  const TableCell* cell = mModel->Cell(row, column);
  return cell ? cell->Tag() : QVariant();
}

void DesktopTableBRV::SetCellTagAt(int row, int column, const QVariant& tag) {
  if (TableCell* cell = mModel->Cell(row, column)) cell->SetTag(tag);
}

bool DesktopTableBRV::CellBoldAt(int row, int column) const {
  const TableCell* cell = mModel->Cell(row, column);
  return cell && cell->Bold;
}

// Only stores the value: nothing is notified, so use RefreshCellAt to have the cell redrawn at
// once. The setters for italic, alignment offset, type and tooltip work the same way.
void DesktopTableBRV::SetCellBoldAt(int row, int column, bool bold) {
  if (TableCell* cell = mModel->Cell(row, column)) cell->Bold = bold;
}

bool DesktopTableBRV::CellItalicAt(int row, int column) const {
  const TableCell* cell = mModel->Cell(row, column);
  return cell && cell->Italic;
}

void DesktopTableBRV::SetCellItalicAt(int row, int column, bool italic) {
  if (TableCell* cell = mModel->Cell(row, column)) cell->Italic = italic;
}

int DesktopTableBRV::CellAlignmentOffsetAt(int row, int column) const {
  const TableCell* cell = mModel->Cell(row, column);
  return cell ? cell->AlignmentOffset : 0;
}

void DesktopTableBRV::SetCellAlignmentOffsetAt(int row, int column, int offset) {
  if (TableCell* cell = mModel->Cell(row, column)) cell->AlignmentOffset = offset;
}

// Normal on a cell means "as the column": a Normal cell in a CheckBox column is a check box, and a
// cell cannot use Normal to opt out of its column's type. A cell that does not exist is Normal
// whatever its column says.
TableCellType DesktopTableBRV::CellTypeAt(int row, int column) const {
  const TableCell* cell = mModel->Cell(row, column);
  if (!cell) return TableCellType::Normal;
  return cell->Type != TableCellType::Normal ? cell->Type : ColumnTypeAt(column);
}

void DesktopTableBRV::SetCellTypeAt(int row, int column, TableCellType type) {
  if (TableCell* cell = mModel->Cell(row, column)) cell->Type = type;
}

QString DesktopTableBRV::CellTooltipAt(int row, int column) const {
  const TableCell* cell = mModel->Cell(row, column);
  return cell ? cell->Tooltip() : QString();
}

void DesktopTableBRV::SetCellTooltipAt(int row, int column, const QString& text) {
  if (TableCell* cell = mModel->Cell(row, column)) cell->SetTooltip(text);
}

QString DesktopTableBRV::AccessibleCellText(int row, int column) const {
  // A check box without a caption is read by its column's name and what its row is ("Select
  // notes.txt"): the reader lands on the box before the row's other cells.
  if (CellTypeAt(row, column) == TableCellType::CheckBox && CellTextAt(row, column).isEmpty()) {
    QString name = ColumnHeaderAt(column);
    for (int c = 0; c < ColumnCount(); ++c) {
      // Hidden columns and other check boxes do not describe the row; the first visible cell with
      // text does. With no such cell the name is the column header alone.
      if (c == column || !ColumnVisibleAt(c) || CellTypeAt(row, c) == TableCellType::CheckBox) continue;
      if (const QString text = CellTextAt(row, c); !text.isEmpty()) {
        name = (name + QLatin1Char(' ') + text).trimmed();
        break;
      }
    }
    return name;
  }
  // Empty means there is no special wording for this cell.
  return {};
}

bool DesktopTableBRV::CellCheckBoxValueAt(int row, int column) const {
  const TableCell* cell = mModel->Cell(row, column);
  return cell && cell->Checked;
}

void DesktopTableBRV::SetCellCheckBoxValueAt(int row, int column, bool checked) {
  if (TableCell* cell = mModel->Cell(row, column)) {
    const bool changed = cell->Checked != checked;
    cell->Checked = checked;
    mModel->NotifyRowChanged(row, column);
    // Setting the value a box already has redraws the row but tells a screen reader nothing.
    if (changed) TellCheckBox(row, column);
  }
}

QVariant DesktopTableBRV::RowTagAt(int row) const {
  return row >= 0 && row < RowCount() ? mModel->TagAt(row) : QVariant();
}

void DesktopTableBRV::SetRowTagAt(int row, const QVariant& tag) {
  if (row >= 0 && row < RowCount()) mModel->Row(row).Tag = tag;
}

int DesktopTableBRV::RowHeightAt(int row) const {
  if (row < 0 || row >= RowCount()) return mDefaultRowHeight;
  const int h = mModel->HeightAt(row);
  // A negative stored height means the row has none of its own and follows the default.
  return h >= 0 ? h : mDefaultRowHeight;
}

void DesktopTableBRV::SetRowHeightAt(int row, int height) {
  if (row < 0 || row >= RowCount()) return;
  // The height is kept in the model as well as in the header, because SetDefaultRowHeight resizes
  // the header's rows and restores them from here.
  mModel->Row(row).Height = std::max(1, height);
  setRowHeight(row, std::max(1, height));
}

int DesktopTableBRV::RowDepthAt(int row) const {
  return row >= 0 && row < RowCount() ? mModel->DepthAt(row) : 0;
}

bool DesktopTableBRV::RowExpandableAt(int row) const {
  return row >= 0 && row < RowCount() && mModel->ExpandableAt(row);
}

// The answer -1 means that no count is known, and is also given for a row outside the table. Zero
// is a real count and differs from it.
int DesktopTableBRV::RowArrivingChildCountAt(int row) const {
  return row >= 0 && row < RowCount() ? mModel->Row(row).ArrivingChildren : -1;
}

void DesktopTableBRV::SetRowArrivingChildCountAt(int row, int count) {
  if (row >= 0 && row < RowCount()) mModel->Row(row).ArrivingChildren = std::max(-1, count);
}

void DesktopTableBRV::SetRowExpandableAt(int row, bool expandable) {
  if (row < 0 || row >= RowCount()) return;
  mModel->Row(row).Expandable = expandable;
  mModel->NotifyRowChanged(row, 0);
}

bool DesktopTableBRV::RowExpandedAt(int row) const {
  return row >= 0 && row < RowCount() && mModel->ExpandedAt(row);
}

// Opening a row calls the RowExpanded handler, during which AddRow inserts below this row. Asking
// for the state the row already has does nothing and raises no event.
void DesktopTableBRV::SetRowExpandedAt(int row, bool expanded) {
  if (row < 0 || row >= RowCount()) return;
  TableRow& r = mModel->Row(row);
  if (r.Expanded == expanded) return;
  if (!expanded) {
    CollapseRow(row);
    return;
  }
  // Set before the handler runs, so that RowExpandedAt already answers true inside it. The
  // reference r is not used after this, as the handler may insert rows.
  r.Expanded = true;
  const int previousRow = mExpandingRow;
  const int previousAt = mExpandingInsertAt;
  mExpandingRow = row;
  // Children go after the rows already in the branch: for row 3 with two descendants the first new
  // row lands at 3 + 1 + 2 = 6.
  mExpandingInsertAt = row + 1 + mModel->BranchSize(row);
  try {
    if (Events.RowExpanded) Events.RowExpanded(row);
  } catch (...) {
    // The earlier target is put back on an exception too. Left in place, it would make later
    // AddRow calls insert under this row instead of appending.
    mExpandingRow = previousRow;
    mExpandingInsertAt = previousAt;
    throw;
  }
  mExpandingRow = previousRow;
  mExpandingInsertAt = previousAt;
  mModel->NotifyRowChanged(row, 0);
  // Comes after the handler, so that TellExpansion can see whether child rows were added or are
  // still awaited.
  TellExpansion(row);
  Q_EMIT RowsExpandedChanged();
}

// Drops every descendant, not just the direct children; opening the row again calls RowExpanded to
// fill it anew. The row index is not checked here, so the caller must pass a valid one.
void DesktopTableBRV::CollapseRow(int row) {
  mModel->Row(row).Expanded = false;
  mModel->Row(row).ArrivingChildren = -1;
  const int branch = mModel->BranchSize(row);
  // For row 3 with two descendants this removes rows 4 and 5. It precedes RowCollapsed, so that
  // handler already sees the shorter table.
  if (branch > 0) mModel->RemoveRows(row + 1, branch);
  mModel->NotifyRowChanged(row, 0);
  TellExpansion(row);
  if (Events.RowCollapsed) Events.RowCollapsed(row);
  Q_EMIT RowsExpandedChanged();
}

bool DesktopTableBRV::SectionHeaderAt(int row) const {
  return row >= 0 && row < RowCount() && mModel->SectionHeaderAt(row);
}

void DesktopTableBRV::SetSectionHeaderAt(int row, bool header) {
  if (row >= 0 && row < RowCount()) mModel->Row(row).SectionHeader = header;
}

PicturePtr DesktopTableBRV::RowImageAt(int row) const {
  // RowMade is asked first, so a row the model has not made yet is answered with no picture and
  // Row is not called for it.
  return row >= 0 && row < RowCount() && mModel->RowMade(row) ? mModel->Row(row).Image : nullptr;
}

void DesktopTableBRV::SetRowImageAt(int row, const PicturePtr& image) {
  if (row >= 0 && row < RowCount()) mModel->Row(row).Image = image;
}

// ---- Framework table: columns -----------------------------------------------------------------

const TableColumnAttributes& DesktopTableBRV::ColumnAttributesAt(int column) const {
  if (column < 0 || column >= static_cast<int>(mColumns.size())) return NoColumn();
  // The reference points into mColumns and is good only until SetColumnCount resizes it.
  return mColumns[static_cast<size_t>(column)];
}

QVariant DesktopTableBRV::ColumnTagAt(int column) const { return ColumnAttributesAt(column).Tag; }

void DesktopTableBRV::SetColumnTagAt(int column, const QVariant& tag) {
  if (column >= 0 && column < ColumnCount()) mColumns[static_cast<size_t>(column)].Tag = tag;
}

QString DesktopTableBRV::ColumnHeaderAt(int column) const { return mModel->Header(column); }

void DesktopTableBRV::SetColumnHeaderAt(int column, const QString& text) { mModel->SetHeader(column, text); }

// Takes one width per column, separated by commas. With four columns, "100,,50" gives 100, empty,
// 50 and empty: missing entries clear the old expression, and entries beyond the last column are
// ignored.
void DesktopTableBRV::SetColumnWidths(const QString& list) {
  const QStringList parts = list.split(QLatin1Char(','));
  for (int c = 0; c < ColumnCount(); ++c)
    mColumns[static_cast<size_t>(c)].WidthExpression = c < parts.size() ? parts.at(c).trimmed() : QString();
  LayOutColumns();
}

QString DesktopTableBRV::ColumnWidths() const {
  QStringList parts;
  for (const auto& c : mColumns) parts.append(c.WidthExpression);
  return parts.join(QLatin1Char(','));
}

int DesktopTableBRV::ColumnWidthActual(int column) const { return ColumnAttributesAt(column).WidthActual; }

QString DesktopTableBRV::ColumnWidthExpression(int column) const { return ColumnAttributesAt(column).WidthExpression; }

void DesktopTableBRV::SetColumnWidthExpression(int column, const QString& expression) {
  if (column < 0 || column >= ColumnCount()) return;
  mColumns[static_cast<size_t>(column)].WidthExpression = expression;
  LayOutColumns();
}

// The limit is worked out against the width available now, so the answer can change when the table
// is resized. A negative result counts as 0.
int DesktopTableBRV::ColumnMinWidthActual(int column) const {
  return std::max(0, TableColumnWidths::ResolveLimit(ColumnAttributesAt(column).MinWidthExpression,
                                                     AvailableColumnWidth()));
}

QString DesktopTableBRV::ColumnMinWidthExpression(int column) const {
  return ColumnAttributesAt(column).MinWidthExpression;
}

void DesktopTableBRV::SetColumnMinWidthActual(int column, int width) {
  SetColumnMinWidthExpression(column, QString::number(std::max(0, width)));
}

void DesktopTableBRV::SetColumnMinWidthExpression(int column, const QString& expression) {
  if (column < 0 || column >= ColumnCount()) return;
  mColumns[static_cast<size_t>(column)].MinWidthExpression = expression;
  LayOutColumns();
}

int DesktopTableBRV::ColumnMaxWidthActual(int column) const {
  return TableColumnWidths::ResolveLimit(ColumnAttributesAt(column).MaxWidthExpression,
                                         AvailableColumnWidth());
}

void DesktopTableBRV::SetColumnMaxWidthActual(int column, int width) {
  if (column < 0 || column >= ColumnCount()) return;
  // Zero or less removes the limit by clearing the expression; 200 is stored as the text "200".
  mColumns[static_cast<size_t>(column)].MaxWidthExpression = width > 0 ? QString::number(width) : QString();
  LayOutColumns();
}

bool DesktopTableBRV::ColumnUserResizable(int column) const { return ColumnAttributesAt(column).UserResizable; }

void DesktopTableBRV::SetColumnUserResizable(int column, bool resizable) {
  if (column < 0 || column >= ColumnCount()) return;
  mColumns[static_cast<size_t>(column)].UserResizable = resizable;
  LayOutColumns();
}

bool DesktopTableBRV::ColumnVisibleAt(int column) const {
  return column >= 0 && column < ColumnCount() && mColumns[static_cast<size_t>(column)].Visible;
}

void DesktopTableBRV::SetColumnVisibleAt(int column, bool visible) {
  if (column < 0 || column >= ColumnCount()) return;
  mColumns[static_cast<size_t>(column)].Visible = visible;
  // Hiding or showing a section makes the header emit sectionResized, which is connected to
  // OnSectionResized. The flag marks that resize as the table's own doing.
  mLayingOutHeader = true;
  setColumnHidden(column, !visible);
  mLayingOutHeader = false;
  LayOutColumns();
}

int DesktopTableBRV::ColumnAlignmentOffsetAt(int column) const { return ColumnAttributesAt(column).AlignmentOffset; }

void DesktopTableBRV::SetColumnAlignmentOffsetAt(int column, int offset) {
  if (column >= 0 && column < ColumnCount()) mColumns[static_cast<size_t>(column)].AlignmentOffset = offset;
}

Qt::Alignment DesktopTableBRV::ColumnAlignmentAt(int column) const { return ColumnAttributesAt(column).Alignment; }

void DesktopTableBRV::SetColumnAlignmentAt(int column, Qt::Alignment alignment) {
  if (column < 0 || column >= ColumnCount()) return;
  // Only the horizontal part is kept: right aligned and vertically centred is stored as right
  // aligned.
  mColumns[static_cast<size_t>(column)].Alignment = alignment & Qt::AlignHorizontal_Mask;
  viewport()->update();
}

TableCellType DesktopTableBRV::ColumnTypeAt(int column) const { return ColumnAttributesAt(column).Type; }

void DesktopTableBRV::SetColumnTypeAt(int column, TableCellType type) {
  if (column >= 0 && column < ColumnCount()) mColumns[static_cast<size_t>(column)].Type = type;
}

// ---- Selection, scrolling ---------------------------------------------------------------------

int DesktopTableBRV::SelectedRowIndex() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  if (rows.isEmpty()) return -1;
  int first = rows.first().row();
  // Selected rows come in no promised order, so the topmost is searched for: with rows 7 and 2
  // selected the answer is 2.
  for (const QModelIndex& i : rows) first = std::min(first, i.row());
  return first;
}

// A row outside the table, such as -1, clears the selection but leaves the current cell where it
// was.
void DesktopTableBRV::SetSelectedRowIndex(int row) {
  if (row < 0 || row >= RowCount() || ColumnCount() == 0) {
    selectionModel()->clearSelection();
    return;
  }
  const QModelIndex index = mModel->index(row, 0);
  // Moves the current cell along with the selection, so the arrow keys go on from this row.
  // SetRowSelectedAt changes the selection alone.
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int DesktopTableBRV::SelectedRowCount() const { return static_cast<int>(selectionModel()->selectedRows().size()); }

bool DesktopTableBRV::RowSelectedAt(int row) const {
  return row >= 0 && row < RowCount() && selectionModel()->isRowSelected(row, QModelIndex());
}

void DesktopTableBRV::SetRowSelectedAt(int row, bool selected) {
  if (row < 0 || row >= RowCount() || ColumnCount() == 0) return;
  // Adds or takes away this one row and leaves the other selected rows as they are; the Rows flag
  // widens column 0 to the whole row.
  selectionModel()->select(mModel->index(row, 0),
                           (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                               QItemSelectionModel::Rows);
}

void DesktopTableBRV::SetScrollPosition(int row) {
  if (row < 0 || row >= RowCount() || ColumnCount() == 0) return;
  // A row near the end may stop below the top, since scrolling ends at the last row.
  scrollTo(mModel->index(row, 0), QAbstractItemView::PositionAtTop);
}

int DesktopTableBRV::ScrollPositionX() const { return horizontalScrollBar()->value(); }

void DesktopTableBRV::SetScrollPositionX(int x) { horizontalScrollBar()->setValue(x); }

// ---- Framework table: look -------------------------------------------------------------------------

bool DesktopTableBRV::AllowColumnReordering() const { return mAllowColumnReordering; }

void DesktopTableBRV::SetAllowColumnReordering(bool allow) {
  mAllowColumnReordering = allow;
  horizontalHeader()->setSectionsMovable(allow);
}

bool DesktopTableBRV::HasColumnHeader() const { return mHasHeader; }

void DesktopTableBRV::SetHasColumnHeader(bool has) {
  mHasHeader = has;
  horizontalHeader()->setVisible(has);
}

bool DesktopTableBRV::HasBorder() const { return mHasBorder; }

void DesktopTableBRV::SetHasBorder(bool has) {
  mHasBorder = has;
  setFrameShape(has ? QFrame::StyledPanel : QFrame::NoFrame);
}

bool DesktopTableBRV::HasHorizontalScrollbar() const { return mHasHorizontalScrollbar; }

void DesktopTableBRV::SetHasHorizontalScrollbar(bool has) {
  mHasHorizontalScrollbar = has;
  setHorizontalScrollBarPolicy(has ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

bool DesktopTableBRV::HasAlternatingRowColors() const { return alternatingRowColors(); }

void DesktopTableBRV::SetHasAlternatingRowColors(bool has) { setAlternatingRowColors(has); }

// Raising the default from 20 to 24 changes the rows without a height of their own, while a row
// set to 40 is put back to 40.
void DesktopTableBRV::SetDefaultRowHeight(int height) {
  mDefaultRowHeight = std::max(1, height);
  verticalHeader()->setDefaultSectionSize(mDefaultRowHeight);
  // The header resizes every row to the new default; rows with heights of their own get them back.
  for (int r = 0; r < RowCount(); ++r) {
    const int h = mModel->HeightAt(r);
    if (h >= 0) setRowHeight(r, h);
  }
}

int DesktopTableBRV::HeaderHeight() const {
  // A header is not visible until its table is on screen, so mHasHeader answers for a table that
  // has not been shown yet.
  return horizontalHeader()->isVisible() || mHasHeader ? horizontalHeader()->sizeHint().height() : 0;
}

void DesktopTableBRV::SetFontName(const QString& name) {
  mFontName = name;
  setFont(TableFont());
}

void DesktopTableBRV::SetFontSize(float size) {
  mFontSize = size;
  setFont(TableFont());
}

QFont DesktopTableBRV::TableFont() const {
  // The font is taken from a Graphics without a painter, so the widget uses the same font that
  // Graphics picks for this name, size and weight. Bold and Italic are read at this moment; after
  // changing them the font has to be set again for the widget to follow.
  Graphics probe(nullptr, 1, 1);
  probe.FontName = mFontName;
  probe.FontSize = mFontSize;
  probe.Bold = Bold;
  QFont f = probe.CurrentFont();
  f.setItalic(Italic);
  return f;
}

bool DesktopTableBRV::IsActiveTable() const { return isActiveWindow(); }

// A window remembers its focus widget while it is inactive, hence the extra test for the active
// window. While a cell editor has the focus this is false.
bool DesktopTableBRV::IsFocusedTable() const { return IsActiveTable() && window()->focusWidget() == this; }

bool DesktopTableBRV::IsFocusedSelection(int row) const { return RowSelectedAt(row) && IsFocusedTable(); }

double DesktopTableBRV::ScaleFactor() const { return devicePixelRatioF(); }

bool DesktopTableBRV::IsEditingCell() const { return state() == QAbstractItemView::EditingState; }

int DesktopTableBRV::ColumnFromXY(int x, int y) const {
  const QModelIndex index = indexAt(QPoint(x, y));
  // Below the last row there is no cell, so the column is then found from x alone; it is -1 beside
  // the last column.
  if (index.isValid()) return index.column();
  const int c = columnAt(x);
  return c;
}

void DesktopTableBRV::RefreshCellAt(int row, int column) { mModel->NotifyRowChanged(row, column); }

void DesktopTableBRV::Refresh() { viewport()->update(); }

int DesktopTableBRV::LegacyScrollerWidth() const {
  // Transient scroll bars float over the content and take no width from the columns.
  if (style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this)) return 0;
  return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

// ---- Handlers of the framework table's events ----------------------------------------------------

void DesktopTableBRV::Event_Opening() {
  if (Events.Opening) Events.Opening();
  // Runs after the Opening handler, so that it works on the columns the handler has set up.
  EnsureLeadingColumnMinimumBRV();
}

void DesktopTableBRV::Event_Closing() {
  // A sort still waiting is cancelled before the Closing handler, so it cannot run on a table that
  // has been closed.
  if (mExpansionSortQueued) {
    mExpansionSortTimer.stop();
    mExpansionSortQueued = false;
  }
  if (Events.Closing) Events.Closing();
}

void DesktopTableBRV::Event_DoublePressed(int row, int column) {
  if (row < 0 || row >= RowCount()) return;
  // On an expandable row a double press opens or closes it and DoublePressed is not raised.
  if (AllowExpandableRows && RowExpandableAt(row)) {
    SetRowExpandedAt(row, !RowExpandedAt(row));
    return;
  }
  if (Events.DoublePressed) Events.DoublePressed(row, column);
}

// ---- Identifiers ------------------------------------------------------------------------------------

QString DesktopTableBRV::ColumnIdentifierAt(int column) const {
  if (column < 0 || column >= ColumnCount()) return QString();
  const QVariant& tag = mColumns[static_cast<size_t>(column)].Tag;
  // Only a text tag serves as an identifier; a column tagged with anything else has none.
  return IsString(tag) ? tag.toString() : QString();
}

// Case is ignored, so "Name" finds a column tagged "name", and the first of several matching
// columns wins. The result is -1 when none matches.
int DesktopTableBRV::ColumnForIdentifier(const QString& identifier) const {
  for (int c = 0; c < ColumnCount(); ++c)
    if (ColumnIdentifierAt(c).compare(identifier, Qt::CaseInsensitive) == 0) return c;
  return -1;
}

QString DesktopTableBRV::CellTextForIdentifier(int row, const QString& identifier) const {
  if (row < 0 || row >= RowCount()) return QString();
  const int c = ColumnForIdentifier(identifier);
  return c < 0 ? QString() : CellTextAt(row, c);
}

void DesktopTableBRV::SetCellTextForIdentifier(int row, const QString& identifier, const QString& value) {
  if (row < 0 || row >= RowCount()) return;
  const int c = ColumnForIdentifier(identifier);
  if (c < 0) return;
  // An unchanged cell is not written, so it is not redrawn.
  if (CellTextAt(row, c) == value) return;
  SetCellTextAt(row, c, value);
}

// ---- Qt event plumbing ---------------------------------------------------------------------------

void DesktopTableBRV::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // A press on the disclosure triangle toggles the row.
  if (AllowExpandableRows) {
    const QModelIndex index = indexAt(p);
    if (index.isValid() && index.column() == 0 && RowExpandableAt(index.row())) {
      const QRect rect = visualRect(index);
      // Each level moves the triangle 16 pixels to the right: at depth 2, in a cell starting at x
      // = 0, it takes presses from 32 to 47. The press ends here, so toggling a row does not
      // select it.
      const int left = rect.left() + 16 * RowDepthAt(index.row());
      if (p.x() >= left && p.x() < left + 16) {
        SetRowExpandedAt(index.row(), !RowExpandedAt(index.row()));
        event->accept();
        return;
      }
    }
  }
  // A true result means the press has been dealt with, and the view then neither selects nor
  // toggles anything.
  if (Event_MouseDown(p.x(), p.y())) {
    event->accept();
    return;
  }
  // The cell is looked up before the framework handles the press, as selecting can scroll the
  // table or run handlers that change it.
  const QModelIndex pressed = indexAt(p);
  QTableView::mousePressEvent(event);
  if (pressed.isValid() && event->button() == Qt::LeftButton && isEnabled() &&
      CellTypeAt(pressed.row(), pressed.column()) == TableCellType::CheckBox)
    ToggleCheckBoxCell(pressed.row(), pressed.column());
}

void DesktopTableBRV::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid()) {
    // The framework's own handler is not called, so this is where a double click takes effect.
    Event_DoublePressed(index.row(), index.column());
    // The handler may have removed rows or opened an editor, so both are checked again. The
    // triggers set in the constructor do not include double clicks, which is why the edit is asked
    // for here.
    if (!IsEditingCell() && index.row() < RowCount() && CellTypeAt(index.row(), index.column()) == TableCellType::TextField)
      edit(index, QAbstractItemView::AllEditTriggers, event);
  }
  event->accept();
}

void DesktopTableBRV::focusInEvent(QFocusEvent* event) {
  {
    // The framework view makes a first cell current as the focus comes in; that row is told
    // below, once, after the framework's event for the table.
    const QScopedValueRollback<bool> arriving(mFocusArriving, true);
    QTableView::focusInEvent(event);
  }
  RefreshFocusFrame();
  if (!AccessibleNotify::Listening()) return;
  // The framework tells of the table itself once this returns, and a reader would hear the table
  // and then its row: that event is held back, and the row the keys are on is told just after.
  // Without a current cell the framework's event is the one told.
  if (mFocusTellQueued || !currentIndex().isValid()) return;
  // The flag allows one held back event at a time, so each hold is matched by one release in the
  // queued call below.
  mFocusTellQueued = true;
  AccessibleNotify::HoldBackFrameworkFocus(this);
  // The count of focus events told so far is captured by value. If it was 5 and an arrow key makes
  // currentChanged raise it to 6 before this runs, the numbers differ and nothing more is told.
  QTimer::singleShot(0, this, [this, tells = mFocusTells] {
    mFocusTellQueued = false;
    // Released before the early returns below; otherwise the framework's focus events would stay
    // held back for this table.
    AccessibleNotify::ReleaseFrameworkFocus(this);
    // A key handled first has told where the keys went.
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !hasFocus() || IsEditingCell() || mFocusTells != tells) return;
    // A row that opened before the focus came, its rows still to come, is told once they are
    // in, with their count: told now as well, a reader would hear it twice.
    if (mAwaitedBranch.isValid() && mAwaitedBranch.row() == current.row()) return;
    QAccessibleEvent told(this, QAccessible::Focus);
    told.setChild(DesktopTableAccessible::ChildIndex(this, current.row(), current.column()));
    AccessibleNotify::Send(told);
  });
}

void DesktopTableBRV::focusOutEvent(QFocusEvent* event) {
  QTableView::focusOutEvent(event);
  RefreshFocusFrame();
  Event_FocusLost();
}

void DesktopTableBRV::showEvent(QShowEvent* event) {
  QTableView::showEvent(event);
  // Opening is raised on the first show only; later shows just lay out the columns. The layout
  // comes last so that it covers columns the Opening handler made.
  if (!mHasOpened) {
    mHasOpened = true;
    // The table closes with its window; a child widget gets no close event of its own.
    if (window() != this) window()->installEventFilter(this);
    Event_Opening();
  }
  LayOutColumns();
}

bool DesktopTableBRV::eventFilter(QObject* watched, QEvent* event) {
  // The mClosed flag is shared with closeEvent, so Closing is raised once whether the window or
  // the table itself is closed. The event is passed on either way.
  if (watched == window() && watched != this && event->type() == QEvent::Close && !mClosed) {
    mClosed = true;
    Event_Closing();
  }
  return QTableView::eventFilter(watched, event);
}

void DesktopTableBRV::closeEvent(QCloseEvent* event) {
  if (!mClosed) {
    mClosed = true;
    Event_Closing();
  }
  QTableView::closeEvent(event);
}

void DesktopTableBRV::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  // Column widths and limits can depend on the width available, so they are worked out again.
  LayOutColumns();
}

void DesktopTableBRV::paintEvent(QPaintEvent* event) {
  {
    // This painter must be gone before the framework's paint handler opens its own on the same
    // viewport, as only one may be active there. The surrounding block ends it in time, and the
    // background lies beneath the cells.
    QPainter painter(viewport());
    Graphics g(&painter, viewport()->width(), viewport()->height());
    g.FontName = mFontName;
    g.FontSize = mFontSize;
    Event_PaintBackground(g);
  }
  QTableView::paintEvent(event);
  // Remembers what is on screen, so that RefreshFocusFrame repaints only when the frame has to
  // appear or vanish.
  mFocusFrameDrawn = DrawsFocusFrame();
  if (!mFocusFrameDrawn) return;
  FocusFrame::Draw(viewport(), AccentThemeColor());
}

bool DesktopTableBRV::DrawsFocusFrame() const {
  // Without a selected row nothing else shows where the keys are: an empty table, or one whose
  // current cell only the style's pale frame marks.
  return IsFocusedTable() && SelectedRowCount() == 0;
}

void DesktopTableBRV::RefreshFocusFrame() {
  // The frame runs round the whole viewport: a change repaints all of it.
  if (mFocusFrameDrawn != DrawsFocusFrame()) viewport()->update();
}

// ---- What a screen reader is told -------------------------------------------------------------

int DesktopTableBRV::TreeItemColumn() const {
  // Goes by column number, not by the order the user may have dragged columns into. The result is
  // -1 when every column is hidden.
  for (int c = 0; c < ColumnCount(); ++c)
    if (ColumnVisibleAt(c)) return c;
  return -1;
}

// The state argument names which flags changed, not their new values. Checking the range here lets
// callers pass the -1 that TreeItemColumn can return.
void DesktopTableBRV::TellAccessibleState(int row, int column, const QAccessible::State& changed) {
  if (!AccessibleNotify::Listening() || row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) return;
  QAccessibleStateChangeEvent event(this, changed);
  event.setChild(DesktopTableAccessible::ChildIndex(this, row, column));
  AccessibleNotify::Send(event);
}

void DesktopTableBRV::TellExpansion(int row) {
  QAccessible::State state;
  // Both flags are set because opening or closing a row changes both; it does not say that the row
  // is expanded and collapsed at once.
  state.expanded = true;
  state.collapsed = true;
  TellAccessibleState(row, TreeItemColumn(), state);
  // A new expansion or collapse ends any earlier wait, even one for another row, so at most one
  // branch is awaited.
  mAwaitedBranch = QPersistentModelIndex();
  mAwaitedBranchTimer.stop();
  // The platform's bridge drops that state change: the row the keys are on is told again, as a
  // move tells it, and a reader says its new state from its description.
  const QModelIndex current = currentIndex();
  if (!AccessibleNotify::Listening() || !hasFocus() || current.row() != row || IsEditingCell()) return;
  // Opened with its rows still to come: told once they are in, so that the one event a reader
  // hears has their count; told without it should they be slow.
  if (RowExpandedAt(row) && !HasChildRowsShown(row)) {
    // A persistent index follows its row when rows are inserted or removed above it while the wait
    // lasts.
    mAwaitedBranch = mModel->index(row, 0);
    mAwaitedBranchTimer.start();
    return;
  }
  TellRowState(row);
}

// Children stand directly below their parent with a greater depth. With depths 0, 1, 1, 0 the
// answer is true for row 0 and false for the others.
bool DesktopTableBRV::HasChildRowsShown(int row) const {
  return row + 1 < RowCount() && RowDepthAt(row + 1) > RowDepthAt(row);
}

// Called after rows were inserted, with false, and when the waiting time is over, with true.
void DesktopTableBRV::TellAwaitedBranch(bool timedOut) {
  const int row = mAwaitedBranch.isValid() ? mAwaitedBranch.row() : -1;
  const QModelIndex current = currentIndex();
  // The wait is given up once the row is gone, closed or no longer the one the keys are on, as its
  // state is then no news.
  if (row < 0 || !RowExpandedAt(row) || !hasFocus() || current.row() != row || IsEditingCell() ||
      !AccessibleNotify::Listening()) {
    mAwaitedBranch = QPersistentModelIndex();
    mAwaitedBranchTimer.stop();
    return;
  }
  const bool arrived = HasChildRowsShown(row);
  // The rows that came in belong to another branch, so the wait goes on.
  if (!arrived && !timedOut) return;
  // If time runs out without rows, the row is told but stays awaited: children that come later are
  // told once more, with their count.
  if (arrived) {
    mAwaitedBranch = QPersistentModelIndex();
    mAwaitedBranchTimer.stop();
  }
  TellRowState(row);
}

void DesktopTableBRV::TellRowState(int row) {
  const QModelIndex current = currentIndex();
  // A reader keeps what it was told of the row: its new description is told first, so that the
  // focus reads it and not the one kept from before.
  QAccessibleEvent described(this, QAccessible::DescriptionChanged);
  described.setChild(DesktopTableAccessible::ChildIndex(this, row, TreeItemColumn()));
  AccessibleNotify::Send(described);
  QAccessibleEvent told(this, QAccessible::Focus);
  told.setChild(DesktopTableAccessible::ChildIndex(this, row, current.column()));
  // Counted so that a call still queued by focusInEvent finds the row already told and stays
  // silent.
  ++mFocusTells;
  AccessibleNotify::Send(told);
}

// Gives the column a reader is on in this row, or -1 when the keys are elsewhere. In a table with
// expandable rows a hidden current column is replaced by the first visible one, which carries the
// tree item.
int DesktopTableBRV::FocusedCellColumn(int row) const {
  const QModelIndex current = currentIndex();
  if (!hasFocus() || current.row() != row || !current.isValid()) return -1;
  return ColumnVisibleAt(current.column()) || !AllowExpandableRows ? current.column() : TreeItemColumn();
}

void DesktopTableBRV::TellCheckBox(int row, int column) {
  if (!AccessibleNotify::Listening() || row < 0 || row >= RowCount()) return;
  // A box without a caption is part of its row's name (a tree's item, a form's field): when the
  // keys are on that name rather than on the box, the change is told there, where the reader is.
  const int focused = FocusedCellColumn(row);
  const bool rowNamed = focused >= 0 && (RowsAreFields || (AllowExpandableRows && focused == TreeItemColumn()));
  // In a tree with its item in column 0 and a box without caption in column 2, keys on column 0
  // get a changed name there; keys on column 2 get the box's checked change instead.
  if (focused != column && rowNamed && CellTextAt(row, column).isEmpty() && !IsEditingCell()) {
    QAccessibleEvent told(this, QAccessible::NameChanged);
    told.setChild(DesktopTableAccessible::ChildIndex(this, row, focused));
    AccessibleNotify::Send(told);
    return;
  }
  QAccessible::State state;
  // Marks the checked flag as changed, whether the box was ticked or cleared.
  state.checked = true;
  TellAccessibleState(row, column, state);
}

void DesktopTableBRV::TellAccessibleText(int row, int column) {
  // Only the focused row's change is news; the rest is read when the user gets there.
  if (mHoldTextTells || !TellsTextChanges || !AccessibleNotify::Listening() || !hasFocus() ||
      row != currentIndex().row() || IsEditingCell())
    return;
  // Every cell of a form's field is named by the whole row: the one the reader is on is told.
  if (RowsAreFields) column = FocusedCellColumn(row);
  QList<int> cells{column};
  // In a tree the item is told as well as the changed cell: a change in column 3 with the item in
  // column 0 gives two events, a change in column 0 just one.
  if (AllowExpandableRows && TreeItemColumn() != column) cells << TreeItemColumn();
  for (int c : cells) {
    if (c < 0) continue;
    QAccessibleEvent event(this, QAccessible::NameChanged);
    event.setChild(DesktopTableAccessible::ChildIndex(this, row, c));
    AccessibleNotify::Send(event);
  }
}

// Lists hidden columns too, so the place in the list is the column number. A row outside the table
// gives an empty list.
QStringList DesktopTableBRV::RowTexts(int row) const {
  QStringList texts;
  if (row < 0 || row >= RowCount()) return texts;
  for (int c = 0; c < ColumnCount(); ++c) texts << CellTextAt(row, c);
  return texts;
}

// The earlier texts must come from RowTexts, taken before the edit. A row removed since then gives
// an empty list, so the sizes differ and nothing is told.
void DesktopTableBRV::TellEditedRow(int row, const QStringList& before) {
  const QStringList after = RowTexts(row);
  if (after.size() != before.size()) return;  // the columns were rebuilt meanwhile
  // One name stands for the whole row: any change is told once.
  if (after != before) TellAccessibleText(row, 0);
}

void DesktopTableBRV::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // The framework table tells a screen reader of every new current cell as a focus, even while
  // the focus is elsewhere (a search field, a button that changed the selection); it is told
  // here only when the table has the focus.
  QAbstractItemView::currentChanged(current, previous);
  // While the focus is arriving this stays silent, as focusInEvent queues the telling of that row
  // itself.
  if (!AccessibleNotify::Listening() || !current.isValid() || !hasFocus() || IsEditingCell() || mFocusArriving) return;
  QAccessibleEvent event(this, QAccessible::Focus);
  event.setChild(DesktopTableAccessible::ChildIndex(this, current.row(), current.column()));
  ++mFocusTells;
  AccessibleNotify::Send(event);
}
