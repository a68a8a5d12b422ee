// The Edit menu's Copy and Select All, answered by the focused table.
#include "controls/table/DesktopTableBRV.h"
#include "core/GlobalHelpers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelection>

namespace {

using GlobalMethods::Is;

}  // namespace

// Answers Edit menu commands by name for the selected rows. OwnsEditCommand decides whether the
// table claims a command, and both EditCommandEnabled and HandleEditCommand ask it first, so while
// a cell is being edited the table claims none of them. Copied text has tabs between cells and
// newlines between rows, with rows sorted ascending and visible columns in their on-screen order.
QString DesktopTableBRV::SelectedRowsText() const {
  QList<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.append(index.row());
  std::sort(rows.begin(), rows.end());
  QList<int> columns;
  for (int visual = 0; visual < ColumnCount(); ++visual) {
    const int column = horizontalHeader()->logicalIndex(visual);
    if (ColumnVisibleAt(column)) columns.append(column);
  }
  QStringList lines;
  lines.reserve(rows.size());
  for (int row : rows) {
    QStringList cells;
    cells.reserve(columns.size());
    for (int column : columns) cells.append(CellTextAt(row, column));
    lines.append(cells.join(QLatin1Char('\t')));
  }
  return lines.join(QLatin1Char('\n'));
}

void DesktopTableBRV::CopySelectedRows() {
  // With no rows selected the clipboard keeps what it held, instead of being overwritten with
  // empty text.
  if (SelectedRowCount() == 0) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(SelectedRowsText());
}

void DesktopTableBRV::SelectAllRows() {
  // Without this check an empty table would ask the model for a first and last cell that do not
  // exist.
  if (RowCount() == 0 || ColumnCount() == 0) return;
  // Every visible row, whatever the selection mode: the menu command asks for all of them.
  const QItemSelection all(mModel->index(0, 0), mModel->index(LastRowIndex(), LastColumnIndex()));
  selectionModel()->select(all, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool DesktopTableBRV::OwnsEditCommand(const QString& name) const {
  // An open cell editor answers the text commands itself.
  if (IsEditingCell()) return false;
  if (Is(name, "EditCopy") || Is(name, "EditSelectAll")) return AllowCopyAndSelectAll;
  // Claimed only while the callback is set, which is why HandleEditCommand can call
  // DeleteSelection without testing it again.
  if (Is(name, "EditClear")) return bool(DeleteSelection);
  return false;
}

bool DesktopTableBRV::HandleEditCommand(const QString& name) {
  // A claimed command returns true even if it did nothing, such as a disabled EditClear.
  if (!OwnsEditCommand(name)) return false;
  if (Is(name, "EditCopy")) {
    // The owner's callback replaces the plain text copy only for exactly one selected row; three
    // selected rows are copied as text.
    if (CopySelection && SelectedRowCount() == 1) CopySelection();
    else CopySelectedRows();
  } else if (Is(name, "EditSelectAll")) SelectAllRows();
  else if (Is(name, "EditClear") && EditCommandEnabled(name)) DeleteSelection();
  return true;
}

bool DesktopTableBRV::EditCommandEnabled(const QString& name) const {
  if (!OwnsEditCommand(name)) return false;
  if (Is(name, "EditCopy")) return SelectedRowCount() > 0;
  // Turns off once every row is selected: with 5 rows, 4 selected enables it and 5 does not.
  if (Is(name, "EditSelectAll")) return RowCount() > 0 && SelectedRowCount() < RowCount();
  if (Is(name, "EditClear")) return !CanDeleteSelection || CanDeleteSelection();
  return false;
}
