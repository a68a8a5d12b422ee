// Sorting by typed sort values kept in the cells.
#include <QDateTime>
#include <QHeaderView>

#include <algorithm>
#include <functional>
#include <vector>

#include "controls/table/DesktopTableBRV.h"
#include "controls/table/DesktopTableBRVKeyed.h"
#include "controls/table/TableCellMetadata.h"
#include "core/UniversalExtension.h"

using namespace TableCellMetadata;

namespace {

template <typename T>
int Order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Two dates compare by instant and two numbers by value. Any other pair, including a date against
// a number, compares as text without regard to case.
int CompareValues(const QVariant& a, const QVariant& b) {
  if (a.metaType().id() == QMetaType::QDateTime && b.metaType().id() == QMetaType::QDateTime)
    return Order(a.toDateTime().toMSecsSinceEpoch(), b.toDateTime().toMSecsSinceEpoch());
  if (UniversalExtension::IsNumberVariant(a) && UniversalExtension::IsNumberVariant(b)) {
    if (UniversalExtension::IsIntegerVariant(a) && UniversalExtension::IsIntegerVariant(b)) {
      // Signs are compared first so that each pair can use a 64-bit type that holds both values:
      // -1 sorts before 18446744073709551615 without converting either. Staying with integers also
      // separates 9007199254740992 from 9007199254740993, which would be equal as doubles.
      const bool aNegative = a.toString().startsWith(QLatin1Char('-'));
      const bool bNegative = b.toString().startsWith(QLatin1Char('-'));
      if (aNegative != bNegative) return aNegative ? -1 : 1;
      if (aNegative) return Order(a.toLongLong(), b.toLongLong());
      return Order(a.toULongLong(), b.toULongLong());
    }
    return Order(a.toDouble(), b.toDouble());
  }
  const int c = a.toString().compare(b.toString(), Qt::CaseInsensitive);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

// A column without an identifier gets a key from its position, such as "#2", so its setting
// belongs to the position and not to the column's content.
QString DesktopTableBRV::SortColumnKey(int column) const {
  const QString id = ColumnIdentifierAt(column);
  return id.isEmpty() ? QStringLiteral("#") + QString::number(column) : id;
}

// Sort values take precedence, and the handler is asked just for columns that do not use them.
// False tells Sort to compare the cell texts itself.
bool DesktopTableBRV::Event_RowComparison(int row1, int row2, int column, int& result) {
  if (CompareSortValuesBRV(row1, row2, column, result)) return true;
  return Events.RowComparison ? Events.RowComparison(row1, row2, column, result) : false;
}

// Returns true whenever the column uses sort values, even for a result of 0, so neither the
// handler nor Sort's text comparison gets a say in such a column.
bool DesktopTableBRV::CompareSortValuesBRV(int row1, int row2, int column, int& result) {
  if (!ColumnUsesSortValueBRV(column)) return false;
  const QVariant a = CellSortValueBRV(row1, column);
  const QVariant b = CellSortValueBRV(row2, column);
  result = 0;
  if (!a.isValid() || !b.isValid()) {
    // With row1 empty and row2 filled this gives 1. In a descending sort it is turned into -1
    // below, and Sort negates it back to 1, so row1 still comes last.
    result = !a.isValid() && b.isValid() ? 1 : (a.isValid() && !b.isValid() ? -1 : 0);
    // The framework reverses descending results; undo that, so rows without a value stay last.
    if (ColumnSortDirectionAt(column) < 0) result = -result;
  } else {
    result = CompareValues(a, b);
  }
  if (result != 0) return true;
  // Ties, including two missing values, are settled by the text of column 0. Sort negates this
  // result too, so in a descending sort tied rows run from Z to A.
  const int c = CellTextAt(row1, 0).compare(CellTextAt(row2, 0), Qt::CaseInsensitive);
  result = c < 0 ? -1 : (c > 0 ? 1 : 0);
  return true;
}

void DesktopTableBRV::SetColumnUsesSortValueBRV(int column, bool uses) {
  if (column < 0 || column >= ColumnCount()) return;
  if (!mKeyed->SortValueColumns) mKeyed->SortValueColumns = Dictionary();
  // Switching off stores false under the key instead of removing it; ColumnUsesSortValueBRV reads
  // both as off.
  mKeyed->SortValueColumns->SetValue(SortColumnKey(column), uses);
}

bool DesktopTableBRV::ColumnUsesSortValueBRV(int column) const {
  if (column < 0 || column >= ColumnCount() || !mKeyed->SortValueColumns) return false;
  // Column keys are matched without regard to letter case.
  const QString key = SortColumnKey(column);
  for (qsizetype i = 0; i < mKeyed->SortValueColumns->Count(); ++i)
    if (mKeyed->SortValueColumns->Key(i).compare(key, Qt::CaseInsensitive) == 0) return mKeyed->SortValueColumns->ValueAt(i).toBool();
  return false;
}

// The value goes where CellSortValueBRV looks for it: under its key if the tag is a dictionary,
// which keeps artwork and badge entries, otherwise as the whole tag.
void DesktopTableBRV::SetCellSortValueBRV(int row, int column, const QVariant& value) {
  if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) return;
  const QVariant tag = CellTagAt(row, column);
  if (IsDictionary(tag)) {
    Dictionary meta = ToDictionary(tag);
    meta.SetValue(kSortValueKey, value);
    SetCellTagAt(row, column, meta.ToVariant());
  } else {
    SetCellTagAt(row, column, value);
  }
}

QVariant DesktopTableBRV::CellSortValueBRV(int row, int column) const {
  if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) return {};
  const QVariant tag = CellTagAt(row, column);
  if (IsDictionary(tag)) return ToDictionary(tag).Value(kSortValueKey);
  return tag;
}

void DesktopTableBRV::SetCellSortValueForIdentifierBRV(int row, const QString& identifier, const QVariant& value) {
  const int c = ColumnForIdentifier(identifier);
  if (c >= 0) SetCellSortValueBRV(row, c, value);
}

// The flag stays set until SortExpandedRowsBRV clears it, so expanding several rows in quick
// succession starts the timer once and leads to one sort.
void DesktopTableBRV::SortAfterExpansionBRV() {
  if (mExpansionSortQueued || mSortingColumn < 0) return;
  mExpansionSortQueued = true;
  mExpansionSortTimer.start();
}

void DesktopTableBRV::SortExpandedRowsBRV() {
  // An exception must not skip the reset of the flag below, or SortAfterExpansionBRV would ignore
  // all later requests. The sorting column is tested again because it may have changed since the
  // request.
  try {
    if (RowCount() > 1 && mSortingColumn >= 0) Sort();
  } catch (...) {
    // A failed re-sort leaves the rows as they were.
  }
  mExpansionSortQueued = false;
}

// A menu is worth offering when no header can be clicked and at least two visible, titled,
// sortable columns exist; counting stops at the second.
bool DesktopTableBRV::HasSortMenuChoices() const {
  if (HasColumnHeader()) return false;
  int count = 0;
  for (int c = 0; c <= LastColumnIndex(); ++c) {
    if (!ColumnVisibleAt(c) || ColumnHeaderAt(c).trimmed().isEmpty() || !ColumnSortableAt(c)) continue;
    if (++count >= 2) return true;
  }
  return false;
}

// ---- The sorting column, its direction and the sort itself ----------------------------------

void DesktopTableBRV::OnSectionPressed(int logical) {
  if (Event_ColumnHeaderPressed(logical)) return;
  if (!ColumnSortableAt(logical)) return;
  // Pressing the current ascending column turns it descending; any other press starts ascending.
  const int direction = mSortingColumn == logical && ColumnSortDirectionAt(logical) == 1 ? -1 : 1;
  // The column must be set before its direction, since SetColumnSortDirectionAt moves the header's
  // indicator just for the current sorting column.
  SetSortingColumn(logical);
  SetColumnSortDirectionAt(logical, direction);
  Sort();
}

void DesktopTableBRV::SetSortingColumn(int column) {
  // An index out of range becomes -1, which stands for no sorting column and makes Sort return at
  // once.
  mSortingColumn = column >= 0 && column < ColumnCount() ? column : -1;
  horizontalHeader()->setSortIndicatorShown(mSortingColumn >= 0);
}

int DesktopTableBRV::ColumnSortDirectionAt(int column) const { return ColumnAttributesAt(column).SortDirection; }

void DesktopTableBRV::SetColumnSortDirectionAt(int column, int direction) {
  if (column < 0 || column >= ColumnCount()) return;
  mColumns[static_cast<size_t>(column)].SortDirection = direction > 0 ? 1 : direction < 0 ? -1 : 0;
  if (column == mSortingColumn && direction != 0)
    horizontalHeader()->setSortIndicator(column, direction > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

bool DesktopTableBRV::ColumnSortableAt(int column) const {
  return column >= 0 && column < ColumnCount() && mColumns[static_cast<size_t>(column)].Sortable;
}

void DesktopTableBRV::SetColumnSortableAt(int column, bool sortable) {
  if (column >= 0 && column < ColumnCount()) mColumns[static_cast<size_t>(column)].Sortable = sortable;
}

void DesktopTableBRV::Sort() {
  const int column = mSortingColumn;
  if (column < 0 || RowCount() < 2) return;
  // A direction of 0 sorts as ascending.
  const bool descending = ColumnSortDirectionAt(column) < 0;
  auto compare = [&](int a, int b) {
    int result = 0;
    if (!Event_RowComparison(a, b, column, result))
      result = CellTextAt(a, column).compare(CellTextAt(b, column), Qt::CaseInsensitive);
    // Negating the result, instead of reversing the finished order, lets the stable sort keep
    // equal rows in their present order in both directions.
    return descending ? -result : result;
  };
  // Siblings sort among themselves; each carries its branch along.
  std::vector<int> order;
  order.reserve(static_cast<size_t>(RowCount()));
  // Works on one level at a time. If row 0 has a branch of two rows and row 3 has none, the blocks
  // are 0 to 3 and 3 to 4. Should row 3 sort first, the order becomes 3, 0 and then rows 1 and 2
  // as sorted by the inner call.
  std::function<void(int, int)> sortRange = [&](int begin, int end) {
    std::vector<std::pair<int, int>> blocks;  // head row, one past its branch
    for (int r = begin; r < end;) {
      const int next = r + 1 + mModel->BranchSize(r);
      blocks.emplace_back(r, std::min(next, end));
      r = next;
    }
    std::stable_sort(blocks.begin(), blocks.end(),
                     [&](const auto& x, const auto& y) { return compare(x.first, y.first) < 0; });
    for (const auto& [head, stop] : blocks) {
      order.push_back(head);
      if (stop > head + 1) sortRange(head + 1, stop);
    }
  };
  sortRange(0, RowCount());
  // The list holds old row numbers in their new sequence. It is applied after all comparisons are
  // done, so an exception from a comparison leaves the model untouched.
  mModel->ApplyRowOrder(order);
}
