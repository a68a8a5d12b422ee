#include "dataeditor/ui/ctnHexEditorBRV.h"

#include <QAccessible>
#include <QScopedValueRollback>
#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

#include "controls/StatusLabel.h"
#include "controls/table/DesktopTableBRV.h"
#include "graphics/Appearance.h"
#include "graphics/Graphics.h"
#include "windows/AccessibleNotify.h"
#include "windows/MessageBoxes.h"

namespace {

constexpr int kColumns = 18;
constexpr int kListMargin = 48;
const QString kBullet = QStringLiteral("  \u2022  ");

QString Hex2(int value) { return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); }

}  // namespace

const QString ctnHexEditorBRV::kLimitMessage =
    QStringLiteral("The editor can hold files up to 100 MB (104,857,600 bytes): no byte can be added.");
const QString ctnHexEditorBRV::kUntypedCharacterNote =
    QStringLiteral("\u201C%1\u201D is not typed: a typed character up to U+00FF writes its code as the byte; "
                   "Return or F2 takes any byte as two hex digits");
const QString ctnHexEditorBRV::kLastByteMessage =
    QStringLiteral("The editor can hold files up to 100 MB (104,857,600 bytes): this is the last byte, and typing "
                   "goes on over it.");

ctnHexEditorBRV::ctnHexEditorBRV(QWidget* parent) : ContainerBRV(parent) {
  resize(736, 445);
  setFocusPolicy(Qt::NoFocus);
  Beeper = [] { QApplication::beep(); };
  TellAccessibility = [](QAccessibleEvent* event) { QAccessible::updateAccessibility(event); };
  ShowMessage = [](const QString& message) { CoreBasicUI::MsgBoxBRV(message, false, true, false, nullptr); };

  mList = new DesktopTableBRV(this);
  mList->setAccessibleName(QStringLiteral("Bytes"));
  mList->SetColumnCount(kColumns);
  QStringList widths;
  for (int c = 0; c < kColumns; ++c) {
    if (c == 0) mList->SetColumnHeaderAt(c, QStringLiteral("Offset"));
    else if (c == kColumns - 1) mList->SetColumnHeaderAt(c, QStringLiteral("ASCII"));
    else mList->SetColumnHeaderAt(c, Hex2(c - 1));
  }
  mList->SetColumnWidths(QStringLiteral("88,29,29,29,29,29,29,29,29,29,29,29,29,29,29,29,29,140"));
  // "Menlo" stands for the system's fixed-pitch font here.
  mList->SetFontName(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  mList->SetDefaultRowHeight(24);
  mList->setSelectionMode(QAbstractItemView::SingleSelection);
  mList->AllowResizableColumns = false;
  for (int c = 0; c < kColumns; ++c) mList->SetColumnUserResizable(c, false);
  mList->AllowExpandableRows = false;
  mList->AllowFocusRing = false;
  // Delete and typing act on the current byte, not on the list's rows: the list offers no Copy
  // or Select All of rows that no edit would follow.
  mList->AllowCopyAndSelectAll = false;
  // Edit > Delete is the Delete key: the current byte.
  mList->CanDeleteSelection = [this] { return mOffset >= 0 && mOffset < ByteCount(); };
  mList->DeleteSelection = [this] { DeleteByte(); };
  mList->SetHasBorder(true);
  mList->SetHasHorizontalScrollbar(true);
  mList->SetHasAlternatingRowColors(false);
  mList->installEventFilter(this);
  // A byte cell reads as its offset and value.
  mList->RowModel()->AccessibleCellText = [this](int row, int column) {
    const QString text = AccessibleByteText(row, column);
    return text.isEmpty() ? mList->AccessibleCellText(row, column) : text;
  };

  mList->Events.MouseDown = [this](int x, int y) {
    const QModelIndex index = mList->indexAt(QPoint(x, y));
    return lstHex_CellPressed(index.isValid() ? index.row() : -1, index.isValid() ? index.column() : -1);
  };
  mList->Events.CellFocusReceived = [this](int r, int c) { lstHex_CellFocusReceived(r, c); };
  mList->Events.CellFocusLost = [this](int r, int c) { lstHex_CellFocusLost(r, c); };
  mList->Events.CellAction = [this](int r, int c) { lstHex_CellAction(r, c); };
  mList->Events.PaintCellBackground = [this](Graphics& g, int r, int c) { return lstHex_PaintCellBackground(g, r, c); };
  mList->Events.DoublePressed = [this](int r, int c) { lstHex_DoublePressed(r, c); };
  mList->Events.PaintCellText = [this](Graphics& g, int r, int c, int x, int y) {
    return lstHex_PaintCellText(g, r, c, x, y);
  };

  mStatus = new StatusLabel(QStringLiteral("0 bytes"), this);
  mStatus->setTextFormat(Qt::PlainText);
  mStatus->setFocusPolicy(Qt::NoFocus);
  mPrev = new QPushButton(QStringLiteral("Previous"), this);
  mNext = new QPushButton(QStringLiteral("Next"), this);
  mPrev->hide();
  mNext->hide();
  connect(mPrev, &QPushButton::clicked, this, [this] { btnPrev_Pressed(); });
  connect(mNext, &QPushButton::clicked, this, [this] { btnNext_Pressed(); });
  setTabOrder(mList, mPrev);
  setTabOrder(mPrev, mNext);
  LayOut();
}

ctnHexEditorBRV::~ctnHexEditorBRV() = default;

void ctnHexEditorBRV::LayOut() {
  // Designed at 736 x 445: the list fills all but the bottom 30 points; status and buttons sit
  // along the bottom edge, the buttons at the right.
  const int w = width();
  const int h = height();
  mList->setGeometry(0, 0, w, std::max(0, h - 30));
  mStatus->setGeometry(0, h - 23, std::max(0, w - 236), 17);
  mPrev->setGeometry(w - 198, h - 25, 95, 20);
  mNext->setGeometry(w - 95, h - 25, 95, 20);
}

void ctnHexEditorBRV::resizeEvent(QResizeEvent* event) {
  ContainerBRV::resizeEvent(event);
  LayOut();
}

bool ctnHexEditorBRV::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mList && event->type() == QEvent::FocusIn && mOffset < 0 && ByteCount() > 0) {
    // Tabbed into, the grid is on a byte at once: the first, as a click or an arrow would make
    // it. The focus event that follows tells that cell; it is not told here as well.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
      const QScopedValueRollback<bool> arriving(mFocusArriving, true);
      SelectOffset(0, false);
    }
  }
  if (watched == mList && event->type() == QEvent::FocusIn && mList->selectionModel() &&
      !mList->selectionModel()->currentIndex().isValid()) {
    // With no current byte the framework view makes its first cell (the first row's offset)
    // current as the focus comes in, and a reader hears that offset as if it were the byte.
    // The list stays without a current cell until there is a byte to be on.
    QItemSelectionModel* selection = mList->selectionModel();
    {
      const QSignalBlocker quiet(selection);
      static_cast<QObject*>(mList)->event(event);
      selection->clearCurrentIndex();
    }
    // The list held back the framework's event for itself to tell that first cell instead; with
    // no cell to tell, the grid itself is where the keys are, and a reader hears it.
    AccessibleNotify::ReleaseFrameworkFocus(mList);
    return true;
  }
  if (watched == mList && event->type() == QEvent::FocusIn && mList->selectionModel() &&
      mList->selectionModel()->currentIndex().isValid()) {
    static_cast<QObject*>(mList)->event(event);
    // The list tells its current cell just after the focus came in (back from a cell's editor,
    // the committed value): told by the grid as well meanwhile, it would be heard twice.
    mListTellsFocus = true;
    QTimer::singleShot(0, this, [this] { mListTellsFocus = false; });
    return true;
  }
  if (watched == mList && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // A key the open cell editor passed on (the Return that ends its edit, an arrow at the end
    // of its text) is the editor's: acted on here it would move the current byte or the list's
    // cell under the edit, or open another.
    if (mList->IsEditingCell() && !mList->hasFocus()) {
      key->accept();
      return true;
    }
    // A tab is no byte: Tab and Shift+Tab, with Ctrl or without, go on to the page buttons and
    // the window's other controls rather than from cell to cell.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
      return true;
    }
    // The grid's keys are taken here, before the list's own; the others go on to the list.
    if (lstHex_KeyDown(HexKey::Of(*key))) {
      key->accept();
      return true;
    }
  }
  return ContainerBRV::eventFilter(watched, event);
}

void ctnHexEditorBRV::Opening() {
  for (int c = 0; c < kColumns; ++c) mList->SetColumnSortableAt(c, false);
  ReloadList();
}

void ctnHexEditorBRV::Beep() {
  if (Beeper) Beeper();
}

void ctnHexEditorBRV::RaiseBytesChanged() {
  if (BytesChanged) BytesChanged(this);
}

// ---- Buffer --------------------------------------------------------------------------------------

void ctnHexEditorBRV::LoadData(const QByteArray& data) {
  mDocument.Load(data);
  mPageStart = 0;
  mOffset = -1;
  ReloadList();
}

qint64 ctnHexEditorBRV::LastSelectableOffset() const { return mDocument.LastSelectableOffset(); }

// ---- Page and rows -------------------------------------------------------------------------------

void ctnHexEditorBRV::SelectOffset(qint64 offset, bool forceReload) {
  mOffset = offset;
  const qint64 page = HexDocument::PageStartOf(offset);
  if (forceReload || page != mPageStart) {
    mPageStart = page;
    ReloadList();
    return;
  }
  if (offset >= 0) {
    const int row = static_cast<int>((offset - mPageStart) / kBytesPerRow);
    QScrollBar* bar = mList->verticalScrollBar();
    int top = bar->value();
    if (row < top) {
      top = row;
      mList->SetScrollPosition(row);
    }
    const int visible = VisibleRowCount();
    if (top + visible <= row) mList->SetScrollPosition(std::max(0, row - visible + 1));
  }
  mList->Refresh();
  RefreshStatus();
  ShowCurrentCell();
}

QModelIndex ctnHexEditorBRV::CurrentCellIndex() const {
  if (mOffset < mPageStart) return {};
  const qint64 row = (mOffset - mPageStart) / kBytesPerRow;
  if (row >= mList->RowCount()) return {};
  return mList->RowModel()->index(static_cast<int>(row), static_cast<int>(mOffset % kBytesPerRow) + 1);
}

QString ctnHexEditorBRV::AccessibleByteText(int row, int column) const {
  if (row < 0 || row >= mList->RowCount() || column < 1 || column > 16) return {};
  const qint64 offset = mPageStart + kBytesPerRow * row + column - 1;
  if (offset > ByteCount()) return {};
  const QString at = QStringLiteral("Offset 0x") + QString::number(offset, 16).toUpper();
  if (offset == ByteCount()) return at + QStringLiteral(", end of the bytes");
  return at + QStringLiteral(", ") + Hex2(mDocument.ByteAt(offset));
}

void ctnHexEditorBRV::ShowCurrentCell() {
  // The list's current cell is the current byte, so that a screen reader follows it; the list's
  // selected row stays the list's own. An open editor keeps its cell.
  QItemSelectionModel* selection = mList->selectionModel();
  if (!selection || mList->IsEditingCell() || mCellTellingHeld) return;
  const QModelIndex index = CurrentCellIndex();
  const QString text = index.isValid() ? AccessibleByteText(index.row(), index.column()) : QString();
  if (index == selection->currentIndex() && text == mShownCellText) return;
  mShownCellText = text;
  // Quietly: the view's own reaction to a new current cell would scroll and end an edit, and
  // its focus event would be a second one for the same move.
  {
    const QSignalBlocker quiet(selection);
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  }
  // The cell is told as the focused child of the list, also when the same cell shows another
  // byte or value than before (a page away, an edit).
  if (mList->hasFocus() && !mFocusArriving && !mListTellsFocus) TellCell(index, QAccessible::Focus);
}

void ctnHexEditorBRV::TellCell(const QModelIndex& index, QAccessible::Event type) {
  if (!index.isValid() || !TellAccessibility) return;
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(mList);
  QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
  QAccessibleInterface* cell = cells ? cells->cellAt(index.row(), index.column()) : nullptr;
  const int child = cell ? table->indexOfChild(cell) : -1;
  if (child < 0) return;
  QAccessibleEvent event(mList, type);
  event.setChild(child);
  TellAccessibility(&event);
}

int ctnHexEditorBRV::VisibleRowCount() const {
  const int rowHeight = mList->DefaultRowHeight();
  const int difference = mList->height() - kListMargin;
  return std::max(1, rowHeight > 0 ? difference / rowHeight : difference);
}

void ctnHexEditorBRV::ReloadList() {
  if (!mList) return;
  const int remembered = mList->verticalScrollBar()->value();
  mList->RemoveAllRows();
  const qint64 end = mDocument.RowsEnd(mPageStart);
  QList<QStringList> rows;
  rows.reserve(static_cast<qsizetype>((end - mPageStart + kBytesPerRow - 1) / kBytesPerRow));
  for (qint64 rowStart = mPageStart; rowStart < end; rowStart += kBytesPerRow) rows.append(RowContents(rowStart));
  if (!rows.isEmpty()) mList->InsertRows(0, rows, 0);
  // The view lays out new rows later; until then its scroll range is the old page's, and a
  // scroll to the current row would stop short of it.
  mList->doItemsLayout();
  if (mList->RowCount() > 0) mList->verticalScrollBar()->setValue(std::min(remembered, mList->LastRowIndex()));
  SelectOffset(mOffset, false);
}

QStringList ctnHexEditorBRV::RowContents(qint64 rowStart) const {
  QStringList texts;
  texts.reserve(kColumns);
  texts.append(QStringLiteral("0x") + QStringLiteral("%1").arg(rowStart, 8, 16, QLatin1Char('0')).toUpper().right(8));
  char bytes[kBytesPerRow];
  const qint64 count = mDocument.Read(rowStart, kBytesPerRow, bytes);
  QString characters;
  for (qint64 i = 0; i < kBytesPerRow; ++i) {
    if (i >= count) {
      texts.append(QString());
      continue;
    }
    const auto value = static_cast<unsigned char>(bytes[i]);
    texts.append(Hex2(value));
    characters.append(value >= 32 && value <= 126 ? QChar(value) : QChar('.'));
  }
  texts.append(characters);
  return texts;
}

bool ctnHexEditorBRV::IsCurrentByte(int row, int column) const {
  return mOffset >= 0 && row >= 0 && row < mList->RowCount() && column >= 1 && column <= 16 &&
         mPageStart + kBytesPerRow * row + column - 1 == mOffset;
}

// ---- Painting ------------------------------------------------------------------------------------

bool ctnHexEditorBRV::lstHex_PaintCellBackground(Graphics& g, int row, int column) {
  if (!IsCurrentByte(row, column)) return false;
  g.DrawingColor = Appearance::IsDarkMode() ? QColor(0x26, 0x4A, 0x65) : QColor(0xCA, 0xE6, 0xFF);
  g.FillRectangle(0, 0, g.Width(), g.Height());
  return true;
}

bool ctnHexEditorBRV::lstHex_PaintCellText(Graphics& g, int row, int column, int x, int y) {
  if (column < 1 || column > 16) return false;
  // Byte columns are centred; the current byte is drawn in the text colour over its highlight.
  const QString text = mList->CellTextAt(row, column);
  if (IsCurrentByte(row, column)) g.DrawingColor = Appearance::TextColor();
  const double width = g.TextWidth(text);
  g.DrawText(text, std::max<double>(x, (g.Width() - width) / 2.0), y);
  return true;
}

// ---- Mouse and cell editor ------------------------------------------------------------------------

bool ctnHexEditorBRV::lstHex_CellPressed(int row, int column) {
  mPressedRow = row;
  mPressedColumn = column;
  if (row >= 0 && row < mList->RowCount() && column >= 1 && column <= 16) {
    const qint64 offset = mPageStart + kBytesPerRow * row + column - 1;
    if (offset <= ByteCount()) SelectOffset(offset, false);
  }
  return false;
}

void ctnHexEditorBRV::lstHex_DoublePressed(int, int) {
  const qint64 row = mPressedRow;
  const qint64 column = mPressedColumn;
  if (row < 0 || row >= mList->RowCount() || column < 1 || column > 16) return;
  const qint64 offset = mPageStart + kBytesPerRow * row + column - 1;
  if (offset > ByteCount() || offset > kLastSelectableBound) return;
  SelectOffset(offset, false);
  EditCellOfOffset(offset);
}

void ctnHexEditorBRV::EditCellOfOffset(qint64 offset) {
  const qint64 row = (offset - mPageStart) / kBytesPerRow;
  const qint64 column = offset % kBytesPerRow + 1;
  mList->EditCellAt(static_cast<int>(row), static_cast<int>(column));
}

void ctnHexEditorBRV::lstHex_CellFocusReceived(int row, int column) {
  mEditingRow = row;
  mEditingColumn = column;
  mInitialByteText = mList->CellTextAt(row, column);
  if (QWidget* editor = mList->indexWidget(mList->RowModel()->index(row, column)))
    editor->setAccessibleName(QStringLiteral("Byte at ") + AccessibleByteText(row, column).section(QLatin1Char(','), 0, 0));
}

void ctnHexEditorBRV::lstHex_CellFocusLost(int, int) { mEditingRow = -1; }

void ctnHexEditorBRV::lstHex_CellAction(int row, int column) {
  if (row < 0 || row >= mList->RowCount() || column < 1 || column > 16) return;
  if (!CommitByte(row, column, mList->CellTextAt(row, column))) {
    const QStringList texts = RowContents(mPageStart + kBytesPerRow * row);
    mList->SetCellTextAt(row, column, texts.at(column));
  }
  mList->setFocus();
  ShowCurrentCell();
}

bool ctnHexEditorBRV::HasPendingByte() const {
  if (mEditingRow < 0 || !mList->IsEditingCell()) return false;
  return mList->CellEditorText() != mInitialByteText;
}

bool ctnHexEditorBRV::CommitPendingByte() {
  if (!HasPendingByte()) return true;
  if (!CommitByte(static_cast<int>(mEditingRow), static_cast<int>(mEditingColumn), mList->CellEditorText()))
    return false;
  // The committed value is in the cell already: the editor closes without writing again.
  mList->setFocus();
  mList->EndCellEdit(false);
  return true;
}

// ---- Page buttons and status ------------------------------------------------------------------------

void ctnHexEditorBRV::btnPrev_Pressed() {
  if (!CommitPendingByte()) return;
  SelectOffset(std::max<qint64>(0, mPageStart - kPageSize), false);
  mList->setFocus();
}

void ctnHexEditorBRV::btnNext_Pressed() {
  if (!CommitPendingByte()) return;
  if (LastSelectableOffset() >= mPageStart + kPageSize) SelectOffset(mPageStart + kPageSize, false);
  mList->setFocus();
}

void ctnHexEditorBRV::RefreshStatus() {
  const qint64 count = ByteCount();
  const qint64 last = LastSelectableOffset();
  const bool several = last >= kPageSize;
  mPrev->setVisible(several);
  mNext->setVisible(several);
  mPrev->setEnabled(mPageStart > 0);
  mNext->setEnabled(last >= mPageStart + kPageSize);
  QString text = QString::number(count) + (count == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
  if (mOffset >= 0) text += kBullet + QStringLiteral("Offset 0x") + QString::number(mOffset, 16).toUpper();
  if (several)
    text += kBullet + QStringLiteral("Page ") + QString::number(HexDocument::PageNumber(mPageStart)) +
            QStringLiteral(" of ") + QString::number(mDocument.PageCount());
  mStatus->setText(text);
}

// ---- Keys --------------------------------------------------------------------------------------

HexKey::HexKey(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  const bool shift = modifiers & Qt::ShiftModifier;
  if (modifiers & Qt::ControlModifier) {
    // Under Ctrl the text is a control character (Ctrl-Z gives U+001A): the key code decides.
    if (key == Qt::Key_Z || text == QString(QChar(0x1A)) || text.compare(QLatin1String("z"), Qt::CaseInsensitive) == 0)
      command = shift ? Command::Redo : Command::Undo;
    else if (key == Qt::Key_Home)
      command = Command::FirstByte;
    else if (key == Qt::Key_End)
      command = Command::LastByte;
    return;
  }
  const ushort c = text.size() == 1 ? text.at(0).unicode() : 0;
  if (key == Qt::Key_Delete || key == Qt::Key_Backspace || c == 0x7F || c == 0x08) {
    command = Command::Delete;
    return;
  }
  const bool isReturn = key == Qt::Key_Return || key == Qt::Key_Enter || c == 0x0D;
  if (isReturn || key == Qt::Key_F2) {
    command = isReturn && shift ? Command::GrowByRow : Command::Edit;
    return;
  }
  switch (key) {
    // End is the last byte, as Ctrl-End: the list's own End would take its last row's cell,
    // which may be past the bytes, and leave the current byte where it was.
    case Qt::Key_End: command = Command::LastByte; return;
    // Home is the row's first byte: the list's own Home would take the row's offset cell.
    case Qt::Key_Home: command = Command::RowStart; return;
    case Qt::Key_Left: command = Command::Left; return;
    case Qt::Key_Right: command = Command::Right; return;
    case Qt::Key_Up: command = Command::Up; return;
    case Qt::Key_Down: command = Command::Down; return;
    case Qt::Key_PageUp: command = Command::PageUp; return;
    case Qt::Key_PageDown: command = Command::PageDown; return;
    default: break;
  }
  // A character outside the Basic Multilingual Plane comes as two code units.
  const bool untyped = text.size() == 2 ? text.at(0).isHighSurrogate()
                                        : c > 255 && !(c >= 0xF700 && c <= 0xF8FF);
  if (c >= 32 && c <= 255) {
    command = Command::Type;
    byte = c;
  } else if (untyped) {
    command = Command::Untyped;
    character = text;
  }
}

HexKey HexKey::Of(const QKeyEvent& event) { return HexKey(event.key(), event.modifiers(), event.text()); }

bool ctnHexEditorBRV::lstHex_KeyDown(const HexKey& key) {
  using Command = HexKey::Command;
  const qint64 count = ByteCount();
  switch (key.command) {
    case Command::PassOn:
      return false;
    case Command::Undo:
      UndoEdit();
      return true;
    case Command::Redo:
      RedoEdit();
      return true;
    // Ctrl-Home and Ctrl-End move the current byte, so that what is typed next lands where the
    // grid shows it: the first byte, or the last one (on its page).
    case Command::FirstByte:
      if (count > 0) SelectOffset(0, false);
      return true;
    case Command::LastByte:
      if (count > 0) SelectOffset(std::min(LastSelectableOffset(), count - 1), false);
      return true;
    case Command::RowStart:
      if (count > 0) {
        const qint64 from = std::max<qint64>(mPageStart, mOffset);
        SelectOffset(mPageStart + (from - mPageStart) / kBytesPerRow * kBytesPerRow, false);
      }
      return true;
    case Command::Delete:
      DeleteByte();
      return true;
    case Command::GrowByRow:
      GrowByRow();
      return true;
    // F2 edits the current byte, as it edits a cell in every other list.
    case Command::Edit:
      if (mOffset < 0 && count == 0) {
        // An empty buffer edits its append position as any other buffer does: the byte is added
        // when a value is committed, and an edit given up adds nothing.
        SelectOffset(0, false);
        EditCellOfOffset(0);
      } else if (mOffset < 0) {
        SelectOffset(0, false);
      } else {
        EditCellOfOffset(mOffset);
      }
      return true;
    case Command::Left:
      if (count > 0) SelectOffset(std::max<qint64>(0, mOffset - 1), false);
      return true;
    case Command::Right:
      if (count > 0) SelectOffset(std::min(LastSelectableOffset(), mOffset + 1), false);
      return true;
    case Command::Up:
      if (count > 0) SelectOffset(std::max<qint64>(0, mOffset - 16), false);
      return true;
    case Command::Down:
      if (count > 0) SelectOffset(std::min(LastSelectableOffset(), std::max<qint64>(0, mOffset + 16)), false);
      return true;
    case Command::PageUp:
    case Command::PageDown:
      // A page of the shown rows, into the next or previous page of the grid when it leaves this one.
      if (count > 0) {
        const qint64 step = kBytesPerRow * VisibleRowCount();
        const qint64 from = std::max<qint64>(0, mOffset);
        SelectOffset(key.command == Command::PageUp ? std::max<qint64>(0, from - step)
                                                    : std::min(LastSelectableOffset(), from + step),
                     false);
      }
      return true;
    case Command::Type: {
      const qint64 target = mOffset < 0 ? 0 : mOffset;
      {
        const QScopedValueRollback<bool> held(mCellTellingHeld, true);
        SetByteValue(target, key.byte);
      }
      SelectOffset(std::min(LastSelectableOffset(), target + 1), false);
      // The current byte cannot move on past the limit: the next key would type over this one.
      if (target == kLastSelectableBound && ShowMessage) ShowMessage(kLastByteMessage);
      return true;
    }
    case Command::Untyped:
      // A printable character without a one-byte code is not typed; the status says why.
      NoteUntypedCharacter(key.character);
      return false;
  }
  return false;
}

void ctnHexEditorBRV::NoteUntypedCharacter(const QString& text) {
  RefreshStatus();
  mStatus->setText(mStatus->text() + kBullet + kUntypedCharacterNote.arg(text));
}

// ---- Editing ---------------------------------------------------------------------------------------

void ctnHexEditorBRV::GrowByRow() {
  const qint64 n = ByteCount();
  if (!mDocument.GrowByRow()) return;
  SelectOffset(n, true);
  RaiseBytesChanged();
}

void ctnHexEditorBRV::AppendByte() {
  const qint64 n = ByteCount();
  if (!mDocument.Append()) {
    Beep();
    if (ShowMessage) ShowMessage(kLimitMessage);
    return;
  }
  SelectOffset(n, true);
  RaiseBytesChanged();
  mList->setFocus();
  EditCellOfOffset(n);
}

HexDocument::Write ctnHexEditorBRV::SetByteValue(qint64 offset, int value) {
  const HexDocument::Write written = mDocument.SetByte(offset, value);
  if (written == HexDocument::Write::Refused) {
    Beep();
    return written;
  }
  if (written == HexDocument::Write::Appended) {
    SelectOffset(offset, true);
    RaiseBytesChanged();
    return written;
  }
  const qint64 row = (offset - mPageStart) / kBytesPerRow;
  if (offset >= mPageStart && row <= mList->LastRowIndex()) {
    const QStringList texts = RowContents(mPageStart + kBytesPerRow * row);
    {
      // The byte's cell is told below, once; the list would tell it again with the row's text.
      const QScopedValueRollback quiet(mList->TellsTextChanges, false);
      for (int c = 1; c < kColumns; ++c) mList->SetCellTextAt(static_cast<int>(row), c, texts.at(c));
    }
    // A reader keeps what it was told of a cell: the byte's new value is told.
    if (written == HexDocument::Write::Changed)
      TellCell(mList->RowModel()->index(static_cast<int>(row), static_cast<int>(offset % kBytesPerRow) + 1),
               QAccessible::NameChanged);
  }
  // The status is left to the caller: a typed byte moves on and builds it there.
  if (written == HexDocument::Write::Changed) RaiseBytesChanged();
  return written;
}

void ctnHexEditorBRV::DeleteByte() {
  const qint64 n = ByteCount();
  const qint64 k = mOffset;
  if (!mDocument.DeleteAt(k)) {
    Beep();
    return;
  }
  SelectOffset(std::min(k, n - 2), true);
  RaiseBytesChanged();
}

bool ctnHexEditorBRV::IsHex(const QString& text) {
  for (const QChar ch : text) {
    const QChar u = ch.toUpper();
    if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F'))) return false;
  }
  return true;
}

bool ctnHexEditorBRV::CommitByte(int row, int column, const QString& text) {
  if (row < 0 || row >= mList->RowCount() || column < 1 || column > 16) return false;
  const QString digits = text.trimmed().toUpper();
  const qint64 offset = mPageStart + kBytesPerRow * row + column - 1;
  if (offset > ByteCount() || offset > kLastSelectableBound || digits.isEmpty() || digits.size() > 2 ||
      !IsHex(digits)) {
    Beep();
    return false;
  }
  const HexDocument::Write written = SetByteValue(offset, digits.toInt(nullptr, 16));
  // No move follows a committed cell; a byte written in place still clears a note in the status.
  if (written == HexDocument::Write::Changed || written == HexDocument::Write::Unchanged) RefreshStatus();
  return true;
}

// ---- History -----------------------------------------------------------------------------------------

void ctnHexEditorBRV::HistoryStepDone(qint64 changed) {
  SelectOffset(mDocument.OffsetAfterHistoryStep(mOffset, changed), true);
  RaiseBytesChanged();
}

void ctnHexEditorBRV::UndoEdit() {
  qint64 changed = -1;
  if (mDocument.Undo(&changed)) HistoryStepDone(changed);
}

void ctnHexEditorBRV::RedoEdit() {
  qint64 changed = -1;
  if (mDocument.Redo(&changed)) HistoryStepDone(changed);
}
