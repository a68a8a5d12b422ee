// Keyboard handling: Quick Look on Space, disclosure keys and type-to-select.
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>

#include <utility>

#include "controls/table/DesktopTableBRV.h"
#include "controls/table/TableCellMetadata.h"

using namespace TableCellMetadata;

namespace {

constexpr double kTypeSelectWindowMicroseconds = 1'000'000.0;
constexpr int kTypeSelectPrefixLimit = 256;

}  // namespace

Qt::KeyboardModifiers DesktopTableBRV::KeyModifiers() const {
  if (mKeyEventModifiers) return *mKeyEventModifiers;
  return KeyboardState ? KeyboardState() : Qt::NoModifier;
}

bool DesktopTableBRV::KeyModifierHeld(bool includeShift, bool includeOS) const {
  const Qt::KeyboardModifiers mods = KeyModifiers();
  // Command, Control and Option are Qt's Control, Meta and Alt; the OS key is Meta too.
  Qt::KeyboardModifiers held = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  if (includeShift) held |= Qt::ShiftModifier;
  (void)includeOS;
  return (mods & held) != 0;
}

bool DesktopTableBRV::Event_KeyDown(const QString& key) {
  if (HandleQuickLookKey(key)) return true;
  if (Events.KeyDown && Events.KeyDown(key)) return true;
  if (!isEnabled()) return false;
  // Space toggles a check box unless it continues a type-to-select prefix.
  const double now = MicrosecondClock ? MicrosecondClock() : 0;
  const bool typing = !mTypeSelectPrefix.isEmpty() && now - mLastTypeSelectTime <= kTypeSelectWindowMicroseconds &&
                      now >= mLastTypeSelectTime;
  if (key == QLatin1String(" ") && !IsEditingCell() && !typing && !KeyModifierHeld(true, false)) {
    const int row = SelectedRowIndex();
    const int column = CheckBoxColumnForSpace(row);
    if (column >= 0) {
      ToggleCheckBoxCell(row, column);
      return true;
    }
  }
  if (HandleEditKey(key)) return true;
  if (HandleDisclosureKey(key)) return true;
  return SelectByTyping(key);
}

bool DesktopTableBRV::HandleEditKey(const QString& key) {
  if (!EditsOnKeys || key.size() != 1 || !isEnabled() || IsEditingCell() || KeyModifierHeld(false, false)) return false;
  const ushort code = key.at(0).unicode();
  constexpr ushort kF2 = 0xF705;
  const bool opens = code == kF2 || code == 13;
  const bool typed = code >= 32 && code != 127 && !(code >= 0xF700 && code <= 0xF8FF);
  if (!opens && !typed) return false;
  const int row = SelectedRowIndex();
  const int column = TextFieldColumnForKeys(row);
  if (column < 0) return false;
  EditCellAt(row, column);
  if (!IsEditingCell()) return false;
  // The editor opens with its text selected, so what was typed replaces it.
  if (auto* line = qobject_cast<QLineEdit*>(mCellEditor.data()); line && typed) line->insert(key);
  return true;
}

int DesktopTableBRV::TextFieldColumnForKeys(int row) const {
  if (row < 0 || row >= RowCount() || SelectedRowCount() != 1) return -1;
  const int current = currentIndex().isValid() ? currentIndex().column() : -1;
  if (current >= 0 && ColumnVisibleAt(current) && CellTypeAt(row, current) == TableCellType::TextField) return current;
  for (int c = 0; c < ColumnCount(); ++c)
    if (ColumnVisibleAt(c) && CellTypeAt(row, c) == TableCellType::TextField) return c;
  return -1;
}

bool DesktopTableBRV::HandleQuickLookKey(const QString& key) {
  if (!QuickLookOnSpace || !isEnabled()) return false;
  if (IsEditingCell()) return false;
  if (key != QLatin1String(" ") || SelectedRowCount() <= 0) return false;
  if (KeyModifierHeld(true, false)) return false;
  return Events.QuickLookRequested ? Events.QuickLookRequested() : false;
}

bool DesktopTableBRV::HandleDisclosureKey(const QString& key) {
  if (!isEnabled() || IsEditingCell() || KeyModifierHeld(true, false) || !AllowExpandableRows) return false;
  if (SelectedRowCount() != 1) return false;
  const int n = SelectedRowIndex();
  if (n < 0 || n > LastRowIndex()) return false;
  if (key.size() != 1) return false;
  const ushort code = key.at(0).unicode();
  if (code == kKeyRight) {
    if (!RowExpandableAt(n)) return false;
    if (!RowExpandedAt(n)) {
      SetRowExpandedAt(n, true);
      return true;
    }
    if (n < LastRowIndex() && RowDepthAt(n + 1) > RowDepthAt(n)) SetSelectedRowIndex(n + 1);
    return true;
  }
  if (code == kKeyLeft) {
    // From a cell reached alone Left goes back a cell, as Right came; the row's item leads to its
    // parent.
    const int column = currentIndex().isValid() ? currentIndex().column() : -1;
    if (column >= 0 && ColumnVisibleAt(column) && column != TreeItemColumn()) return false;
    if (RowExpandableAt(n) && RowExpandedAt(n)) {
      SetRowExpandedAt(n, false);
      return true;
    }
    const int depth = RowDepthAt(n);
    for (int r = n - 1; r >= 0; --r) {
      if (RowDepthAt(r) < depth) {
        SetSelectedRowIndex(r);
        return true;
      }
    }
    return false;
  }
  return false;
}

void DesktopTableBRV::ActivateTypeSelectColumn(int column) {
  if (column < 0 || column >= ColumnCount()) return;
  mTypeSelectColumn = column;
  mTypeSelectPrefix.clear();
  mLastTypeSelectTime = 0;
}

bool DesktopTableBRV::Event_MouseDown(int x, int y) {
  EnsureLeadingColumnMinimumBRV();
  ActivateTypeSelectColumn(ColumnFromXY(x, y));
  return Events.MouseDown ? Events.MouseDown(x, y) : false;
}

bool DesktopTableBRV::Event_ColumnHeaderPressed(int column) {
  ActivateTypeSelectColumn(column);
  return Events.ColumnHeaderPressed ? Events.ColumnHeaderPressed(column) : false;
}

void DesktopTableBRV::Event_CellFocusReceived(int row, int column) {
  ActivateTypeSelectColumn(column);
  if (Events.CellFocusReceived) Events.CellFocusReceived(row, column);
}

void DesktopTableBRV::Event_FocusLost() {
  mTypeSelectPrefix.clear();
  mLastTypeSelectTime = 0;
  if (Events.FocusLost) Events.FocusLost();
}

bool DesktopTableBRV::SelectByTyping(const QString& key) {
  if (key.isEmpty() || !isEnabled() || RowCount() == 0 || ColumnCount() == 0 || IsEditingCell()) return false;
  if (KeyModifierHeld(false, true)) return false;
  const ushort code = key.at(0).unicode();
  if (code < 32 || code == 127 || (code >= 0xF700 && code <= 0xF8FF)) {
    mTypeSelectPrefix.clear();
    return false;
  }
  const double now = MicrosecondClock ? MicrosecondClock() : 0;
  if (now - mLastTypeSelectTime > kTypeSelectWindowMicroseconds || now < mLastTypeSelectTime) mTypeSelectPrefix.clear();
  if (key == QLatin1String(" ") && mTypeSelectPrefix.isEmpty()) return false;
  mLastTypeSelectTime = now;

  const bool repeat = mTypeSelectPrefix.compare(key, Qt::CaseInsensitive) == 0;
  if (repeat)
    mTypeSelectPrefix = key;
  else
    mTypeSelectPrefix = (mTypeSelectPrefix + key).left(kTypeSelectPrefixLimit);

  int column = mTypeSelectColumn;
  if (column < 0 || column >= ColumnCount()) column = 0;
  if (!ColumnVisibleAt(column)) column = 0;

  const int rows = RowCount();
  const int selected = SelectedRowIndex();
  const bool fresh = mTypeSelectPrefix.compare(key, Qt::CaseInsensitive) == 0;
  int start = (repeat || fresh) ? (selected + 1) % rows : (selected >= 0 ? selected : 0);
  if (start < 0) start = 0;

  for (int pass = 0; pass < 2; ++pass) {
    const int length = static_cast<int>(mTypeSelectPrefix.size());
    for (int j = 0; j < rows; ++j) {
      const int r = (start + j) % rows;
      if (SectionHeaderAt(r) || IsSourceListHeading(r) || IsMarker(CellTagAt(r, column), kSeparatorMarker)) continue;
      const QString text = CellTextAt(r, column);
      if (text.left(length).compare(mTypeSelectPrefix, Qt::CaseInsensitive) == 0 && text.size() >= length) {
        SetSelectedRowIndex(r);
        SetScrollPosition(r);
        return true;
      }
    }
    if (pass == 0 && mTypeSelectPrefix.compare(key, Qt::CaseInsensitive) != 0) {
      mTypeSelectPrefix = key;
      start = (SelectedRowIndex() + 1) % rows;
      if (start < 0) start = 0;
      continue;
    }
    break;
  }
  return true;
}

// ---- Qt's key events, as the key strings above see them -------------------------------------

QString DesktopTableBRV::KeyStringFor(const QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left: return QString(QChar(kKeyLeft));
    case Qt::Key_Right: return QString(QChar(kKeyRight));
    case Qt::Key_Up: return QString(QChar(kKeyUp));
    case Qt::Key_Down: return QString(QChar(kKeyDown));
    case Qt::Key_Return:
    case Qt::Key_Enter: return QString(QChar(13));
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return QString(QChar(9));
    case Qt::Key_Escape: return QString(QChar(27));
    case Qt::Key_Backspace: return QString(QChar(8));
    case Qt::Key_Delete: return QString(QChar(0xF728));
    case Qt::Key_Home: return QString(QChar(0xF729));
    case Qt::Key_End: return QString(QChar(0xF72B));
    case Qt::Key_PageUp: return QString(QChar(0xF72C));
    case Qt::Key_PageDown: return QString(QChar(0xF72D));
    default: break;
  }
  if (event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F35)
    return QString(QChar(static_cast<ushort>(0xF704 + (event->key() - Qt::Key_F1))));
  return event->text();
}

void DesktopTableBRV::keyPressEvent(QKeyEvent* event) {
  const QString key = KeyStringFor(event);
  bool used = false;
  {
    // The event's own modifiers count, not the keyboard's state by the time it is handled.
    const auto outer = std::exchange(mKeyEventModifiers, event->modifiers());
    const QScopeGuard restore([&] { mKeyEventModifiers = outer; });
    used = !key.isEmpty() && Event_KeyDown(key);
  }
  if (used) {
    event->accept();
    return;
  }
  // Without Copy and Select All of its own the table's keys for them do nothing either: the
  // view's own copy would take its current cell, whatever the owner shows as current.
  if (!AllowCopyAndSelectAll && (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll))) {
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

QModelIndex DesktopTableBRV::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
  // Home and End go to the first and last row, as in every desktop list; a table view alone
  // would only move between the columns of the current row.
  if (cursorAction != MoveHome && cursorAction != MoveEnd) return QTableView::moveCursor(cursorAction, modifiers);
  const QModelIndex moved = QTableView::moveCursor(cursorAction, modifiers | Qt::ControlModifier);
  // The keys stay in their column (a tree's row item, where a reader hears the whole row); the
  // view alone would also go to the first or last column.
  const QModelIndex current = currentIndex();
  if (moved.isValid() && current.isValid() && ColumnVisibleAt(current.column()))
    return model()->index(moved.row(), current.column(), moved.parent());
  return moved;
}

void DesktopTableBRV::keyboardSearch(const QString&) {
  // Type-to-select is the table's own (SelectByTyping).
}
