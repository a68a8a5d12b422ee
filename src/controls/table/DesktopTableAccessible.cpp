#include "controls/table/DesktopTableAccessible.h"

#include <algorithm>

#include <QHeaderView>
#include <QStringList>
#include <QPointer>
#include <QWindow>

#include "controls/table/DesktopTableBRV.h"

namespace {

bool IsTree(const DesktopTableBRV* table) { return table && table->AllowExpandableRows; }

// One cell, or at row -1 one column header. Cells are made for a model as it stands: a change
// of rows or columns drops them all (DesktopTableAccessible::modelChange).
class CellAccessible : public QAccessibleInterface,
                       public QAccessibleTableCellInterface,
                       public QAccessibleActionInterface {
 public:
  CellAccessible(DesktopTableBRV* table, int row, int column) : mTable(table), mRow(row), mColumn(column) {}

  bool isValid() const override {
    return mTable && mRow >= -1 && mRow < mTable->RowCount() && mColumn >= 0 && mColumn < mTable->ColumnCount();
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    const QWidget* top = mTable ? mTable->window() : nullptr;
    return top ? top->windowHandle() : nullptr;
  }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(mTable.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }

  bool IsHeader() const { return mRow < 0; }
  bool IsCheckBox() const { return !IsHeader() && mTable->CellTypeAt(mRow, mColumn) == TableCellType::CheckBox; }
  // The tree item of a row is its first shown cell: the one that carries the disclosure.
  bool IsTreeItem() const {
    if (IsHeader() || !IsTree(mTable)) return false;
    for (int c = 0; c < mTable->ColumnCount(); ++c)
      if (mTable->ColumnVisibleAt(c)) return c == mColumn;
    return false;
  }

  QString OwnText() const {
    const QModelIndex index = mTable->RowModel()->index(mRow, mColumn);
    const QString spoken = index.data(Qt::AccessibleTextRole).toString();
    return spoken.isEmpty() ? mTable->CellTextAt(mRow, mColumn) : spoken;
  }

  // What the cell adds to its row heard as a whole: a check box without a caption by its value,
  // since the row already says what it is.
  QString PartOfRow() const {
    if (IsCheckBox() && mTable->CellTextAt(mRow, mColumn).isEmpty())
      return mTable->CellCheckBoxValueAt(mRow, mColumn) ? QStringLiteral("true") : QStringLiteral("false");
    return OwnText();
  }

  // A tree item's description: its level and, for a row that opens, whether it is open and how
  // many rows it shows. It is told again when the row opens or closes (the bridge passes on no
  // expanded event).
  QString TreeItemDescription() const {
    QString description = QStringLiteral("level %1").arg(mTable->RowDepthAt(mRow) + 1);
    if (!mTable->RowExpandableAt(mRow)) return description;
    if (!mTable->RowExpandedAt(mRow)) return description + QStringLiteral(", collapsed");
    description += QStringLiteral(", expanded");
    // Rows still coming in slices are counted as the owner says they will be.
    int children = mTable->RowArrivingChildCountAt(mRow);
    if (children < 0) {
      children = 0;
      const int depth = mTable->RowDepthAt(mRow);
      for (int r = mRow + 1; r < mTable->RowCount() && mTable->RowDepthAt(r) > depth; ++r)
        if (mTable->RowDepthAt(r) == depth + 1) ++children;
    }
    if (children > 0) description += children == 1 ? QStringLiteral(", 1 item") : QStringLiteral(", %1 items").arg(children);
    return description;
  }

  // A tree's cell other than its row's item, which the keys reach alone, says whose it is and
  // what it holds ("Type of port"); its name is what it shows.
  QString WhoseCell() const {
    int item = -1;
    for (int c = 0; c < mTable->ColumnCount() && item < 0; ++c)
      if (mTable->ColumnVisibleAt(c)) item = c;
    if (item < 0 || item == mColumn) return {};
    const QString row = mTable->CellTextAt(mRow, item);
    const QString column = mTable->ColumnHeaderAt(mColumn).trimmed();
    if (row.isEmpty()) return column;
    return column.isEmpty() ? row : column + QStringLiteral(" of ") + row;
  }

  QString text(QAccessible::Text kind) const override {
    if (!isValid()) return {};
    if (IsHeader()) return kind == QAccessible::Name ? mTable->ColumnHeaderAt(mColumn) : QString();
    if (kind == QAccessible::Name) {
      if (!IsTreeItem() && !mTable->RowsAreFields) return OwnText();
      // A tree's row, and a form's field, is heard as a whole: its name and its value, not one
      // cell alone.
      QStringList parts;
      for (int c = 0; c < mTable->ColumnCount(); ++c) {
        if (!mTable->ColumnVisibleAt(c)) continue;
        const QString part = CellAccessible(mTable, mRow, c).PartOfRow();
        if (!part.isEmpty()) parts << part;
      }
      return parts.join(QStringLiteral(", "));
    }
    if (kind == QAccessible::Description) {
      if (IsTreeItem()) return TreeItemDescription();
      const QString tooltip = mTable->CellTooltipAt(mRow, mColumn);
      const QString whose = IsTree(mTable) ? WhoseCell() : QString();
      if (whose.isEmpty() || tooltip.isEmpty()) return whose + tooltip;
      return whose + QStringLiteral(", ") + tooltip;
    }
    if (kind == QAccessible::Value && IsCheckBox()) return {};
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid()) return {};
    if (IsHeader()) {
      QHeaderView* header = mTable->horizontalHeader();
      const QRect local(header->sectionViewportPosition(mColumn), 0, header->sectionSize(mColumn), header->height());
      return QRect(header->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    const QRect local = mTable->visualRect(mTable->RowModel()->index(mRow, mColumn));
    return QRect(mTable->viewport()->mapToGlobal(local.topLeft()), local.size());
  }

  QAccessible::Role role() const override {
    if (IsHeader()) return QAccessible::ColumnHeader;
    if (IsCheckBox()) return QAccessible::CheckBox;
    return IsTree(mTable) ? QAccessible::TreeItem : QAccessible::Cell;
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    if (IsHeader()) {
      state.invisible = !mTable->HasColumnHeader() || !mTable->ColumnVisibleAt(mColumn);
      return state;
    }
    state.invisible = !mTable->ColumnVisibleAt(mColumn);
    const QRect shown = mTable->visualRect(mTable->RowModel()->index(mRow, mColumn));
    if (!mTable->viewport()->rect().intersects(shown)) state.offscreen = true;
    state.disabled = !mTable->isEnabled();
    state.focusable = true;
    state.selectable = true;
    state.selected = mTable->RowSelectedAt(mRow);
    const QModelIndex current = mTable->currentIndex();
    state.focused = mTable->hasFocus() && current.row() == mRow &&
                    (current.column() == mColumn || (IsTreeItem() && !mTable->ColumnVisibleAt(current.column())));
    if (IsCheckBox()) {
      state.checkable = true;
      state.checked = mTable->CellCheckBoxValueAt(mRow, mColumn);
    }
    if (IsTreeItem() && mTable->RowExpandableAt(mRow)) {
      state.expandable = true;
      state.expanded = mTable->RowExpandedAt(mRow);
      state.collapsed = !state.expanded;
    }
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  // QAccessibleTableCellInterface
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    QAccessibleInterface* table = parent();
    QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
    if (!cells || !mTable->HasColumnHeader()) return {};
    auto* self = static_cast<DesktopTableAccessible*>(table);
    return {self->child(DesktopTableAccessible::ChildIndex(mTable, -1, mColumn))};
  }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return mColumn; }
  int rowIndex() const override { return mRow; }
  bool isSelected() const override { return isValid() && !IsHeader() && mTable->RowSelectedAt(mRow); }
  QAccessibleInterface* table() const override { return parent(); }

  // QAccessibleActionInterface: a check box toggles; any other cell selects its row.
  QStringList actionNames() const override {
    if (!isValid() || IsHeader()) return {};
    return {IsCheckBox() ? toggleAction() : setFocusAction()};
  }
  void doAction(const QString& action) override {
    if (!isValid() || IsHeader() || !mTable->isEnabled()) return;
    if (action == toggleAction() && IsCheckBox()) {
      mTable->SetCellCheckBoxValueAt(mRow, mColumn, !mTable->CellCheckBoxValueAt(mRow, mColumn));
      mTable->Event_CellAction(mRow, mColumn);
    } else if (action == setFocusAction()) {
      mTable->SetSelectedRowIndex(mRow);
      mTable->setFocus(Qt::OtherFocusReason);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  // Rows inserted or removed above it move it: it stays the same row's cell.
  void MoveToRow(int row) { mRow = row; }

 private:
  QPointer<DesktopTableBRV> mTable;
  int mRow;
  int mColumn;
};

QAccessibleInterface* Factory(const QString& key, QObject* object) {
  // Every subclass reaches here by its own class name first; the table's is the one that counts.
  if (key == QLatin1String("DesktopTableBRV") && object && object->isWidgetType())
    return new DesktopTableAccessible(static_cast<DesktopTableBRV*>(object));
  return nullptr;
}

}  // namespace

DesktopTableAccessible::DesktopTableAccessible(DesktopTableBRV* table) : QAccessibleWidget(table, QAccessible::Table) {}

DesktopTableAccessible::~DesktopTableAccessible() { Forget(); }

void DesktopTableAccessible::InstallFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(&Factory);
    return true;
  }();
  (void)installed;
}

DesktopTableBRV* DesktopTableAccessible::Table() const { return static_cast<DesktopTableBRV*>(widget()); }

int DesktopTableAccessible::ChildIndex(const DesktopTableBRV* table, int row, int column) {
  // As the framework view counts: a header row, and a row-header place before each row's cells.
  return (row + 1) * (table->ColumnCount() + 1) + column + 1;
}

QAccessible::State DesktopTableAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  // The row the keys are on holds the focus, not the table around it.
  if (state.focused && focusChild()) state.focused = false;
  return state;
}

QAccessible::Role DesktopTableAccessible::role() const {
  return IsTree(Table()) ? QAccessible::Tree : QAccessible::Table;
}

int DesktopTableAccessible::childCount() const { return (Table()->RowCount() + 1) * (Table()->ColumnCount() + 1); }

QAccessibleInterface* DesktopTableAccessible::Cached(int row, int column) const {
  DesktopTableBRV* table = Table();
  if (row < -1 || row >= table->RowCount() || column < 0 || column >= table->ColumnCount()) return nullptr;
  const auto key = std::make_pair(row, column);
  auto found = mCells.find(key);
  if (found != mCells.end()) {
    if (QAccessibleInterface* cell = QAccessible::accessibleInterface(found->second)) return cell;
    mCells.erase(found);
  }
  const QAccessible::Id id = QAccessible::registerAccessibleInterface(new CellAccessible(table, row, column));
  mCells.emplace(key, id);
  return QAccessible::accessibleInterface(id);
}

QAccessibleInterface* DesktopTableAccessible::child(int index) const {
  const int width = Table()->ColumnCount() + 1;
  if (index < 0 || width <= 1 || index >= childCount()) return nullptr;
  const int row = index / width - 1;
  const int column = index % width - 1;
  if (column < 0) return nullptr;  // the row headers are never shown
  return Cached(row, column);
}

int DesktopTableAccessible::indexOfChild(const QAccessibleInterface* child) const {
  const QAccessibleTableCellInterface* cell =
      child ? const_cast<QAccessibleInterface*>(child)->tableCellInterface() : nullptr;
  if (!cell || child->parent() != this) return -1;
  return ChildIndex(Table(), cell->rowIndex(), cell->columnIndex());
}

QAccessibleInterface* DesktopTableAccessible::childAt(int x, int y) const {
  DesktopTableBRV* table = Table();
  const QPoint local = table->viewport()->mapFromGlobal(QPoint(x, y));
  const QModelIndex index = table->indexAt(local);
  return index.isValid() ? Cached(index.row(), index.column()) : nullptr;
}

QAccessibleInterface* DesktopTableAccessible::focusChild() const {
  DesktopTableBRV* table = Table();
  if (!table->hasFocus()) return nullptr;
  const QModelIndex current = table->currentIndex();
  return current.isValid() ? Cached(current.row(), current.column()) : nullptr;
}

void* DesktopTableAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* DesktopTableAccessible::cellAt(int row, int column) const {
  return row >= 0 ? Cached(row, column) : nullptr;
}

int DesktopTableAccessible::selectedCellCount() const { return selectedRowCount() * columnCount(); }

QList<QAccessibleInterface*> DesktopTableAccessible::selectedCells() const {
  QList<QAccessibleInterface*> cells;
  for (int row : selectedRows())
    for (int column = 0; column < columnCount(); ++column)
      if (QAccessibleInterface* cell = Cached(row, column)) cells << cell;
  return cells;
}

QString DesktopTableAccessible::columnDescription(int column) const { return Table()->ColumnHeaderAt(column); }

int DesktopTableAccessible::selectedRowCount() const { return Table()->SelectedRowCount(); }

int DesktopTableAccessible::columnCount() const { return Table()->ColumnCount(); }

int DesktopTableAccessible::rowCount() const { return Table()->RowCount(); }

QList<int> DesktopTableAccessible::selectedRows() const {
  QList<int> rows;
  for (const QModelIndex& index : Table()->selectionModel()->selectedRows()) rows << index.row();
  std::sort(rows.begin(), rows.end());
  return rows;
}

bool DesktopTableAccessible::isRowSelected(int row) const { return Table()->RowSelectedAt(row); }

bool DesktopTableAccessible::selectRow(int row) {
  if (row < 0 || row >= rowCount()) return false;
  Table()->SetRowSelectedAt(row, true);
  return true;
}

bool DesktopTableAccessible::unselectRow(int row) {
  if (row < 0 || row >= rowCount()) return false;
  Table()->SetRowSelectedAt(row, false);
  return true;
}

void DesktopTableAccessible::modelChange(QAccessibleTableModelChangeEvent* event) {
  const auto type = event->modelChangeType();
  if (type == QAccessibleTableModelChangeEvent::DataChanged) return;
  const int first = event->firstRow();
  const int count = event->lastRow() - first + 1;
  const bool inserted = type == QAccessibleTableModelChangeEvent::RowsInserted;
  if ((!inserted && type != QAccessibleTableModelChangeEvent::RowsRemoved) || first < 0 || count <= 0) {
    // A cell is known by its row and column; once columns move or the rows are reset, none holds.
    Forget();
    return;
  }
  // Rows come and go in slices below the one a reader was told of (a long branch arriving): the
  // cells of the rows that stay move with them, and the bridge's objects for them live on.
  std::map<std::pair<int, int>, QAccessible::Id> moved;
  for (const auto& [key, id] : mCells) {
    auto* cell = static_cast<CellAccessible*>(QAccessible::accessibleInterface(id));
    if (!cell) continue;
    int row = key.first;
    if (row >= first) {
      if (inserted) {
        row += count;
      } else if (row < first + count) {
        QAccessible::deleteAccessibleInterface(id);
        continue;
      } else {
        row -= count;
      }
    }
    cell->MoveToRow(row);
    moved.emplace(std::make_pair(row, key.second), id);
  }
  mCells = std::move(moved);
}

void DesktopTableAccessible::Forget() {
  for (const auto& [key, id] : mCells) QAccessible::deleteAccessibleInterface(id);
  mCells.clear();
}
