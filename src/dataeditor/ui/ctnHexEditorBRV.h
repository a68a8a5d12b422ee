#pragma once

#include <QAccessible>
#include <QByteArray>
#include <QModelIndex>
#include <QString>
#include <QStringList>

#include <functional>

#include "dataeditor/HexDocument.h"
#include "windows/ContainerBRV.h"

class DesktopTableBRV;
class Graphics;
class QKeyEvent;
class QLabel;
class QPushButton;

// A key as the grid acts on it: read once, where the key event comes in, into the command it
// gives; the key map acts on that command alone. A key may name its command by its code or by its
// text alone (under Ctrl a layout may give only the control character), so both are read here,
// in this one place.
struct HexKey {
  enum class Command {
    PassOn,     // not the grid's: the list or the window acts on it
    Undo,       // Ctrl-Z
    Redo,       // Ctrl-Shift-Z
    FirstByte,  // Ctrl-Home
    LastByte,   // End, Ctrl-End
    RowStart,   // Home: the first byte of the current byte's row
    Delete,     // Delete, Backspace
    Edit,       // Return, F2: the current byte in its cell editor
    GrowByRow,  // Shift-Return
    Left,
    Right,
    Up,
    Down,
    PageUp,
    PageDown,
    Type,       // a character up to U+00FF: its code is the byte
    Untyped,    // a character with no one-byte code: the status says why, and the key goes on
  };

  HexKey(int key, Qt::KeyboardModifiers modifiers, const QString& text);
  static HexKey Of(const QKeyEvent& event);

  Command command = Command::PassOn;
  int byte = -1;      // Type: the byte typed
  QString character;  // Untyped: the character
};

// The paged hex grid: the bytes of a HexDocument shown a page of 16,384 bytes at a time as rows
// of 16, with typed and in-place byte edits, append, delete, growth by a row and undo, all kept by
// the document; the grid keeps the current byte, the shown page and its rows.
class ctnHexEditorBRV : public ContainerBRV {
  Q_OBJECT
 public:
  static constexpr qint64 kBytesPerRow = HexDocument::kBytesPerRow;
  static constexpr qint64 kPageSize = HexDocument::kPageSize;
  static constexpr qint64 kLastSelectableBound = HexDocument::kLastSelectableBound;
  static constexpr int kUndoLimit = HexDocument::kUndoLimit;
  static constexpr quint64 kUndoByteBudget = HexDocument::kUndoByteBudget;

  explicit ctnHexEditorBRV(QWidget* parent = nullptr);
  ~ctnHexEditorBRV() override;

  // ---- Hosts -------------------------------------------------------------------------------
  void LoadData(const QByteArray& data);
  QByteArray Data() const { return mDocument.Data(); }
  qint64 ByteCount() const { return mDocument.Count(); }
  const HexDocument& Document() const { return mDocument; }
  void AppendByte();
  bool CanUndo() const { return mDocument.CanUndo(); }
  bool CanRedo() const { return mDocument.CanRedo(); }
  void UndoEdit();
  void RedoEdit();
  quint64 DataRevision() const { return mDocument.Revision(); }
  bool HasPendingByte() const;
  bool CommitPendingByte();

  // Raised after every change of the bytes (edit, append, delete, grow, undo, redo).
  std::function<void(ctnHexEditorBRV* sender)> BytesChanged;
  // The refusal sound; tests count it.
  std::function<void()> Beeper;
  // Where the grid's events for a screen reader go (the current byte as the list's focused
  // cell); tests record them.
  std::function<void(QAccessibleEvent* event)> TellAccessibility;
  // A notice to the user (the byte limit); tests record it.
  std::function<void(const QString& message)> ShowMessage;
  static const QString kLimitMessage;
  static const QString kLastByteMessage;
  // Added to the status when a character with no one-byte code is typed (%1: the character).
  static const QString kUntypedCharacterNote;

  // ---- Controls ----------------------------------------------------------------------------
  DesktopTableBRV* lstHex() const { return mList; }
  QLabel* lblStatus() const { return mStatus; }
  QPushButton* btnPrev() const { return mPrev; }
  QPushButton* btnNext() const { return mNext; }

  // Read-outs for hosts and tests.
  qint64 CurrentOffset() const { return mOffset; }
  qint64 PageStart() const { return mPageStart; }
  qint64 LastSelectableOffset() const;
  int UndoCount() const { return mDocument.UndoCount(); }
  QStringList RowContents(qint64 rowStart) const;
  bool IsCurrentByte(int row, int column) const;
  void SelectOffset(qint64 offset, bool forceReload);

  // The list's handlers; the list calls them, tests may too.
  bool lstHex_CellPressed(int row, int column);
  void lstHex_CellFocusReceived(int row, int column);
  void lstHex_CellFocusLost(int row, int column);
  void lstHex_CellAction(int row, int column);
  bool lstHex_PaintCellBackground(Graphics& g, int row, int column);
  void lstHex_DoublePressed(int row, int column);
  bool lstHex_KeyDown(const HexKey& key);
  bool lstHex_PaintCellText(Graphics& g, int row, int column, int x, int y);
  void btnPrev_Pressed();
  void btnNext_Pressed();

 protected:
  void Opening() override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Beep();
  void DeleteByte();
  void ReloadList();
  // Writes one byte; an append reloads the page, a byte in place leaves the status to the caller.
  HexDocument::Write SetByteValue(qint64 offset, int value);
  void RefreshStatus();
  void NoteUntypedCharacter(const QString& text);
  QModelIndex CurrentCellIndex() const;
  // A byte cell as a screen reader reads it: its offset and value; empty for other cells.
  QString AccessibleByteText(int row, int column) const;
  void ShowCurrentCell();
  void TellCell(const QModelIndex& index, QAccessible::Event type);
  static bool IsHex(const QString& text);
  void HistoryStepDone(qint64 changed);
  bool CommitByte(int row, int column, const QString& text);
  void GrowByRow();
  void EditCellOfOffset(qint64 offset);
  void RaiseBytesChanged();
  void LayOut();
  int VisibleRowCount() const;

  DesktopTableBRV* mList = nullptr;
  QLabel* mStatus = nullptr;
  QPushButton* mPrev = nullptr;
  QPushButton* mNext = nullptr;

  HexDocument mDocument;
  qint64 mOffset = -1;
  qint64 mPressedRow = -1;
  qint64 mPressedColumn = -1;
  qint64 mPageStart = 0;
  qint64 mEditingRow = -1;
  qint64 mEditingColumn = 0;
  QString mInitialByteText;
  // What the list's current cell was last read as.
  QString mShownCellText;
  // Set while one key makes several steps (a byte typed, then the move past it): the reader hears
  // the cell the key ends on, once.
  bool mCellTellingHeld = false;
  // Set while the focus comes in: the list's own focus event tells the current cell.
  bool mFocusArriving = false;
  // Set from the focus coming in until the list has told its current cell.
  bool mListTellsFocus = false;
};
