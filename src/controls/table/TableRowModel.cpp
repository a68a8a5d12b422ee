/*
 * Serves a flat list of rows to Qt's views and builds pending rows only when their content is
 * needed. Cell reads and writes go through Cell to Made, which turns a pending slot into a real
 * row and stores it. Depth and similar queries are answered from the made row or from its pending
 * run, in most cases without building anything. Changes to the structure run between Qt's paired
 * begin/end or layout signals, and the reordering methods also remap persistent indexes between
 * those signals. Column changes first make every row, because they edit the cells of each one.
 */
#include "controls/table/TableRowModel.h"

#include <algorithm>

TableRowModel::TableRowModel(QObject* parent) : QAbstractTableModel(parent) {}

TableRowModel::~TableRowModel() = default;

int TableRowModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : RowCount(); }

int TableRowModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : mColumnCount; }

QVariant TableRowModel::data(const QModelIndex& index, int role) const {
  // Asking for any role of a pending row makes that row, even though this method is const.
  const TableCell* cell = index.isValid() ? Cell(index.row(), index.column()) : nullptr;
  if (!cell) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return cell->Text;
    case Qt::ToolTipRole:
      if (const QString tip = cell->Tooltip(); !tip.isEmpty()) return tip;
      return QVariant();
    case kDepthRole:
      return DepthAt(index.row());
    case Qt::CheckStateRole:
      if (ShownCellType && ShownCellType(index.row(), index.column()) == TableCellType::CheckBox)
        return cell->Checked ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::AccessibleTextRole:
      if (AccessibleCellText) {
        if (const QString text = AccessibleCellText(index.row(), index.column()); !text.isEmpty()) return text;
      }
      return {};
    default:
      return {};
  }
}

QVariant TableRowModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= mHeaders.size()) return {};
  return mHeaders.at(section);
}

Qt::ItemFlags TableRowModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
  // The table toggles its check boxes itself; the flag only tells a screen reader the cell is one.
  if (ShownCellType && ShownCellType(index.row(), index.column()) == TableCellType::CheckBox)
    flags |= Qt::ItemIsUserCheckable;
  return flags;
}

bool TableRowModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Only the edit role is written; a check state sent here is refused with false.
  TableCell* cell = index.isValid() && role == Qt::EditRole ? Cell(index.row(), index.column()) : nullptr;
  if (!cell) return false;
  cell->Text = value.toString();
  Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

void TableRowModel::SetColumnCount(int count) {
  count = std::max(0, count);
  if (count == mColumnCount) return;
  if (count > mColumnCount) {
    beginInsertColumns(QModelIndex(), mColumnCount, count - 1);
    mColumnCount = count;
    while (mHeaders.size() < count) mHeaders.append(QString());
    // The column count is already the new one, so rows made here come out at full width and the
    // resize below matters for those made earlier.
    MakeAll();
    mRows.ForEach([count](TableRow& row) { row.Cells.resize(count); });
    endInsertColumns();
  } else {
    beginRemoveColumns(QModelIndex(), count, mColumnCount - 1);
    mColumnCount = count;
    mHeaders.resize(count);
    MakeAll();
    mRows.ForEach([count](TableRow& row) { row.Cells.resize(count); });
    endRemoveColumns();
  }
}

void TableRowModel::MoveColumn(int from, int to) {
  if (from == to || from < 0 || to < 0 || from >= mColumnCount || to >= mColumnCount) return;
  // Views are told of a layout change rather than a column move: the table lays its header out
  // again itself after a move.
  Q_EMIT layoutAboutToBeChanged();
  // Rotating only the span between the two positions shifts the columns in between by one. Moving
  // 1 to 3 turns A B C D into A C D B, and moving 3 to 1 turns it into A D B C.
  auto move = [from, to](auto& list) {
    if (from < to)
      std::rotate(list.begin() + from, list.begin() + from + 1, list.begin() + to + 1);
    else
      std::rotate(list.begin() + to, list.begin() + from, list.begin() + from + 1);
  };
  move(mHeaders);
  // Pending rows are made before the rotation so that their cells move together with those of the
  // other rows.
  MakeAll();
  mRows.ForEach([&move](TableRow& row) { move(row.Cells); });
  const QModelIndexList persistent = persistentIndexList();
  QModelIndexList moved;
  moved.reserve(persistent.size());
  // Persistent indexes must follow their cells through the same shift: for a move from 1 to 3,
  // column 1 becomes 3, columns 2 and 3 become 1 and 2, and column 0 stays.
  for (const QModelIndex& index : persistent) {
    int c = index.column();
    if (c == from)
      c = to;
    else if (from < to && c > from && c <= to)
      --c;
    else if (from > to && c >= to && c < from)
      ++c;
    moved.append(createIndex(index.row(), c));
  }
  changePersistentIndexList(persistent, moved);
  Q_EMIT layoutChanged();
  Q_EMIT headerDataChanged(Qt::Horizontal, 0, mColumnCount - 1);
}

void TableRowModel::SetHeader(int column, const QString& text) {
  if (column < 0 || column >= mColumnCount || mHeaders[column] == text) return;
  mHeaders[column] = text;
  Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

QString TableRowModel::Header(int column) const {
  return column >= 0 && column < mHeaders.size() ? mHeaders.at(column) : QString();
}

// Null when out of range. The pointer leads into the row's own cell array, so don't keep it across
// a column change or the removal of the row.
TableCell* TableRowModel::Cell(int row, int column) {
  if (row < 0 || row >= RowCount() || column < 0 || column >= mColumnCount) return nullptr;
  return &Made(row).Cells[column];
}

const TableCell* TableRowModel::Cell(int row, int column) const {
  if (row < 0 || row >= RowCount() || column < 0 || column >= mColumnCount) return nullptr;
  return &Made(row).Cells[column];
}

// Returns the row, building it first if it is still pending; it can do so while const because the
// store is mutable. Depth and expandability are set before Fill runs, so Fill finds both in place.
// The caller must have checked the range.
TableRow& TableRowModel::Made(int row) const {
  const size_t at = static_cast<size_t>(row);
  if (TableRow* made = mRows.at(at)) return *made;
  int64_t offset = 0;
  const TablePendingRows& pending = mRows.PendingAt(at, offset);
  // The unique_ptr owns the row until the run's functions have returned, so an exception from one
  // of them doesn't leak it.
  auto fresh = std::unique_ptr<TableRow>(MakeRow({}, pending.Depth));
  if (pending.Expandable) fresh->Expandable = pending.Expandable(offset);
  if (pending.Fill) pending.Fill(offset, *fresh);
  TableRow* made = fresh.release();
  mRows.SetMade(at, made);  // may free the run, and pending with it
  return *made;
}

void TableRowModel::MakeAll() {
  for (int row = 0; row < RowCount(); ++row) (void)Made(row);
}

// The rows of a pending run share one depth, so this needs no row to be made, and BranchSize can
// walk a long pending run cheaply.
int TableRowModel::DepthAt(int row) const {
  const size_t at = static_cast<size_t>(row);
  if (const TableRow* made = mRows.at(at)) return made->Depth;
  int64_t offset = 0;
  return mRows.PendingAt(at, offset).Depth;
}

bool TableRowModel::ExpandableAt(int row) const {
  const size_t at = static_cast<size_t>(row);
  if (const TableRow* made = mRows.at(at)) return made->Expandable;
  int64_t offset = 0;
  const TablePendingRows& pending = mRows.PendingAt(at, offset);
  return pending.Expandable && pending.Expandable(offset);
}

// A pending row counts as collapsed, just as it has the default height and is no section header in
// the two methods below.
bool TableRowModel::ExpandedAt(int row) const {
  const TableRow* made = mRows.at(static_cast<size_t>(row));
  return made && made->Expanded;
}

int TableRowModel::HeightAt(int row) const {
  const TableRow* made = mRows.at(static_cast<size_t>(row));
  return made ? made->Height : -1;
}

bool TableRowModel::SectionHeaderAt(int row) const {
  const TableRow* made = mRows.at(static_cast<size_t>(row));
  return made && made->SectionHeader;
}

// A run without a Tag function has its row made here, since only the filled row can then hold the
// tag.
QVariant TableRowModel::TagAt(int row) const {
  const size_t at = static_cast<size_t>(row);
  if (const TableRow* made = mRows.at(at)) return made->Tag;
  int64_t offset = 0;
  const TablePendingRows& pending = mRows.PendingAt(at, offset);
  return pending.Tag ? pending.Tag(offset) : Made(row).Tag;
}

// The caller takes ownership of the returned row. Texts beyond the column count are dropped and
// cells without a text stay empty: two texts in a three-column table leave the third cell blank.
TableRow* TableRowModel::MakeRow(const QStringList& texts, int depth) const {
  auto* row = new TableRow();
  row->Cells.resize(mColumnCount);
  const int n = std::min<int>(mColumnCount, static_cast<int>(texts.size()));
  for (int c = 0; c < n; ++c) row->Cells[c].Text = texts.at(c);
  row->Depth = std::max(0, depth);
  return row;
}

void TableRowModel::InsertRows(int index, const QList<QStringList>& texts, int depth) {
  if (texts.isEmpty()) return;
  // An index past the end appends and a negative one inserts at the top. Qt wants the last new row
  // inclusive, hence the -1 below: three rows at 5 are announced as 5 to 7.
  index = std::clamp(index, 0, RowCount());
  std::vector<TableRow*> fresh;
  fresh.reserve(static_cast<size_t>(texts.size()));
  for (const QStringList& t : texts) fresh.push_back(MakeRow(t, depth));
  beginInsertRows(QModelIndex(), index, index + static_cast<int>(texts.size()) - 1);
  mRows.Insert(static_cast<size_t>(index), fresh);
  endInsertRows();
}

void TableRowModel::InsertRow(int index, const QStringList& texts, int depth) {
  index = std::clamp(index, 0, RowCount());
  TableRow* row = MakeRow(texts, depth);
  beginInsertRows(QModelIndex(), index, index);
  mRows.Insert(static_cast<size_t>(index), {row});
  endInsertRows();
}

void TableRowModel::InsertPendingRows(int index, int count, TablePendingRows rows) {
  if (count <= 0) return;
  index = std::clamp(index, 0, RowCount());
  rows.Depth = std::max(0, rows.Depth);
  // Views are told of all count rows at once, although no TableRow exists for them yet.
  beginInsertRows(QModelIndex(), index, index + count - 1);
  mRows.InsertPending(static_cast<size_t>(index), static_cast<size_t>(count), std::move(rows));
  endInsertRows();
}

void TableRowModel::RemoveRows(int index, int count) {
  if (index < 0 || count <= 0 || index >= RowCount()) return;
  // A count reaching past the end is cut: with 10 rows, removing 5 from index 8 removes 2.
  count = std::min(count, RowCount() - index);
  beginRemoveRows(QModelIndex(), index, index + count - 1);
  mRows.Erase(static_cast<size_t>(index), static_cast<size_t>(count));
  endRemoveRows();
}

void TableRowModel::RemoveAll() {
  if (mRows.empty()) return;
  beginResetModel();
  mRows.Clear();
  endResetModel();
}

// Counts the rows below until one is no deeper than this row. For depths 0, 1, 2, 1, 0 the branch
// of row 0 is 3 rows. An index out of range gives 0.
int TableRowModel::BranchSize(int row) const {
  if (row < 0 || row >= RowCount()) return 0;
  const int depth = DepthAt(row);
  int end = row + 1;
  while (end < RowCount() && DepthAt(end) > depth) ++end;
  return end - row - 1;
}

void TableRowModel::NotifyRowChanged(int row, int column) {
  if (row < 0 || row >= RowCount() || mColumnCount == 0) return;
  const int first = column < 0 ? 0 : column;
  const int last = column < 0 ? mColumnCount - 1 : column;
  Q_EMIT dataChanged(index(row, first), index(row, last));
}

void TableRowModel::NotifyAllChanged() {
  if (mRows.empty() || mColumnCount == 0) return;
  Q_EMIT dataChanged(index(0, 0), index(RowCount() - 1, mColumnCount - 1));
}

// The order must hold each old index exactly once, as its values are used directly as positions; a
// vector of another length is ignored.
void TableRowModel::ApplyRowOrder(const std::vector<int>& order) {
  if (order.size() != mRows.size()) return;
  Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> newIndexOf(order.size());
  // Inverts the order, because persistent indexes know their old row and need the new one. An
  // order of {2, 0, 1} gives {1, 2, 0}: old row 0 is now row 1, and old row 2 is now row 0.
  for (size_t i = 0; i < order.size(); ++i) newIndexOf[static_cast<size_t>(order[i])] = static_cast<int>(i);
  mRows.Reorder(order);
  const QModelIndexList persistent = persistentIndexList();
  QModelIndexList moved;
  moved.reserve(persistent.size());
  for (const QModelIndex& index : persistent)
    moved.append(createIndex(newIndexOf[static_cast<size_t>(index.row())], index.column()));
  changePersistentIndexList(persistent, moved);
  Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
