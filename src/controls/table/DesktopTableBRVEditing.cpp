// In-place editing: line editors on text cells, and check boxes toggled by click or Space.
#include <QLineEdit>
#include <QMouseEvent>
#include <QScopedValueRollback>

#include <utility>

#include "controls/table/DesktopTableBRV.h"

void DesktopTableBRV::EditCellAt(int row, int column) {
  if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) return;
  if (IsEditingCell()) EndCellEdit(true);
  const QModelIndex index = mModel->index(row, column);
  scrollTo(index);
  setCurrentIndex(index);
  // A programmatic request opens an editor on any cell, whatever its type.
  edit(index, QAbstractItemView::AllEditTriggers, nullptr);
}

bool DesktopTableBRV::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  if (!index.isValid() || mEditingRow >= 0) return false;
  const TableCellType type = CellTypeAt(index.row(), index.column());
  if (trigger != QAbstractItemView::AllEditTriggers && type != TableCellType::TextField) return false;
  if (!isEnabled()) return false;
  mEditCommitted = false;
  mEditRowTexts = RowTexts(index.row());
  if (!QTableView::edit(index, trigger, event) || !mCellEditor) return false;
  mEditingRow = index.row();
  mEditingColumn = index.column();
  if (auto* line = qobject_cast<QLineEdit*>(mCellEditor.data())) line->selectAll();
  mCellEditor->setFocus(Qt::OtherFocusReason);
  Event_CellFocusReceived(mEditingRow, mEditingColumn);
  return true;
}

QString DesktopTableBRV::CellEditorText() const {
  auto* line = qobject_cast<QLineEdit*>(mCellEditor.data());
  return line && mEditingRow >= 0 ? line->text() : QString();
}

void DesktopTableBRV::SetCellEditorText(const QString& text) {
  if (auto* line = qobject_cast<QLineEdit*>(mCellEditor.data()); line && mEditingRow >= 0) line->setText(text);
}

void DesktopTableBRV::EndCellEdit(bool commit) {
  QWidget* editor = mCellEditor.data();
  if (!editor || mEditingRow < 0) return;
  if (commit) commitData(editor);
  closeEditor(editor, commit ? QAbstractItemDelegate::SubmitModelCache : QAbstractItemDelegate::RevertModelCache);
}

void DesktopTableBRV::commitData(QWidget* editor) {
  if (editor != mCellEditor.data() || mEditingRow < 0) {
    QTableView::commitData(editor);
    return;
  }
  QTableView::commitData(editor);
  mEditCommitted = true;
}

void DesktopTableBRV::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  if (editor != mCellEditor.data() || mEditingRow < 0) {
    QTableView::closeEditor(editor, hint);
    return;
  }
  const int row = mEditingRow;
  const int column = mEditingColumn;
  const bool committed = mEditCommitted;
  mEditingRow = -1;
  mEditingColumn = -1;
  mEditCommitted = false;
  mCellEditor.clear();
  // Tab ends the edit here instead of moving on to the next cell's editor.
  if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem)
    hint = QAbstractItemDelegate::NoHint;
  QTableView::closeEditor(editor, hint);
  const QStringList before = std::exchange(mEditRowTexts, {});
  if (!RowsAreFields) {
    // Other owners tell their edits themselves, as what they write back.
    Event_CellFocusLost(row, column);
    if (committed) Event_CellAction(row, column);
    return;
  }
  {
    // The editor wrote to the model while it had the keys, and the owner may change the field
    // again (its storage): a reader is told the field as it ends up, once.
    const QScopedValueRollback<bool> hold(mHoldTextTells, true);
    Event_CellFocusLost(row, column);
    if (committed) Event_CellAction(row, column);
  }
  if (committed) TellEditedRow(row, before);
}

void DesktopTableBRV::Event_CellFocusLost(int row, int column) {
  if (Events.CellFocusLost) Events.CellFocusLost(row, column);
}

void DesktopTableBRV::Event_CellAction(int row, int column) {
  if (Events.CellAction) Events.CellAction(row, column);
}

int DesktopTableBRV::CheckBoxColumnForSpace(int row) const {
  if (row < 0 || row >= RowCount()) return -1;
  const int current = currentIndex().isValid() ? currentIndex().column() : -1;
  if (current >= 0 && CellTypeAt(row, current) == TableCellType::CheckBox) return current;
  // A tree's other cells are reached one by one: Space on one of them (a type popup) is no press
  // of the row's box, which the keys are not on.
  if (AllowExpandableRows && current >= 0 && ColumnVisibleAt(current) && current != TreeItemColumn()) return -1;
  for (int c = 0; c < ColumnCount(); ++c)
    if (ColumnVisibleAt(c) && CellTypeAt(row, c) == TableCellType::CheckBox) return c;
  return -1;
}

void DesktopTableBRV::ToggleCheckBoxCell(int row, int column) {
  SetCellCheckBoxValueAt(row, column, !CellCheckBoxValueAt(row, column));
  Event_CellAction(row, column);
}
