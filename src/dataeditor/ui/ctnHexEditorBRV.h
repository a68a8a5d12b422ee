#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "files/FileBytesIO.h"
#include "windows/ContainerBRV.h"

class DesktopTableBRV;
class Graphics;
class QLabel;
class QPushButton;

// The paged hex grid: one byte buffer shown a page of 16,384 bytes at a time as rows of 16, with
// typed and in-place byte edits, append, delete, growth by a row and a bounded undo history.
// The buffer is a QByteArray: Data() hands out the live buffer as an implicit share, so a host
// that keeps it must drop it before the next edit or that edit copies the whole buffer.
class ctnHexEditorBRV : public ContainerBRV {
  Q_OBJECT
 public:
  static constexpr qint64 kBytesPerRow = 16;
  static constexpr qint64 kPageSize = 16384;
  static constexpr qint64 kByteLimit = FileBytesIO::kByteLimit;
  static constexpr qint64 kLastSelectableBound = kByteLimit - 1;
  static constexpr int kUndoLimit = 32;
  static constexpr quint64 kUndoByteBudget = 33554432;

  // One step of the history: a byte's old value (Offset >= 0) or a whole buffer (Offset < 0).
  struct HexHistoryEntry {
    quint64 Revision = 0;
    qint64 Offset = -1;
    int Byte = 0;
    QByteArray Data;
    qint64 Size = 0;
  };

  explicit ctnHexEditorBRV(QWidget* parent = nullptr);
  ~ctnHexEditorBRV() override;

  // ---- Hosts -------------------------------------------------------------------------------
  void LoadData(const QByteArray& data);
  QByteArray Data() const;
  qint64 ByteCount() const { return mData.size(); }
  void AppendByte();
  bool CanUndo() const { return !mUndo.empty(); }
  bool CanRedo() const { return !mRedo.empty(); }
  void UndoEdit();
  void RedoEdit();
  quint64 DataRevision() const { return mRevision; }
  bool HasPendingByte() const;
  bool CommitPendingByte();

  // Raised after every change of the bytes (edit, append, delete, grow, undo, redo).
  std::function<void(ctnHexEditorBRV* sender)> BytesChanged;
  // The refusal sound; tests count it.
  std::function<void()> Beeper;
  // A notice to the user (the byte limit); tests record it.
  std::function<void(const QString& message)> ShowMessage;
  static const QString kLimitMessage;
  static const QString kLastByteMessage;

  // ---- Controls ----------------------------------------------------------------------------
  DesktopTableBRV* lstHex() const { return mList; }
  QLabel* lblStatus() const { return mStatus; }
  QPushButton* btnPrev() const { return mPrev; }
  QPushButton* btnNext() const { return mNext; }

  // Read-outs for hosts and tests.
  qint64 CurrentOffset() const { return mOffset; }
  qint64 PageStart() const { return mPageStart; }
  qint64 LastSelectableOffset() const;
  int UndoCount() const { return static_cast<int>(mUndo.size()); }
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
  bool lstHex_KeyDown(const QString& key);
  bool lstHex_PaintCellText(Graphics& g, int row, int column, int x, int y);
  void btnPrev_Pressed();
  void btnNext_Pressed();

 protected:
  void Opening() override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Beep();
  void PushUndo(qint64 offset);
  void Grow(qint64 newSize);
  void DeleteByte();
  void ReloadList();
  void SetByteValue(qint64 offset, int value);
  void RefreshStatus();
  static bool IsHex(const QString& text);
  HexHistoryEntry CaptureHistoryEntry(qint64 offset) const;
  HexHistoryEntry SwapHistoryEntry(const HexHistoryEntry& entry);
  void AddUndoEntry(HexHistoryEntry entry);
  void AdvanceRevision();
  qint64 OffsetAfterHistoryStep(qint64 changed) const;
  bool CommitByte(int row, int column, const QString& text);
  void GrowByRow();
  void EditCellOfOffset(qint64 offset);
  bool CommandHeld() const;
  bool ShiftHeld() const;
  void RaiseBytesChanged();
  void LayOut();
  int VisibleRowCount() const;

  // The navigation keys as the list hands them over.
  static constexpr ushort kKeyHome = 0xF729;
  static constexpr ushort kKeyEnd = 0xF72B;
  static constexpr ushort kKeyPageUp = 0xF72C;
  static constexpr ushort kKeyPageDown = 0xF72D;

  DesktopTableBRV* mList = nullptr;
  QLabel* mStatus = nullptr;
  QPushButton* mPrev = nullptr;
  QPushButton* mNext = nullptr;

  QByteArray mData;
  std::vector<HexHistoryEntry> mUndo;
  std::vector<HexHistoryEntry> mRedo;
  qint64 mOffset = -1;
  qint64 mPressedRow = -1;
  qint64 mPressedColumn = -1;
  qint64 mPageStart = 0;
  quint64 mRevision = 0;
  quint64 mNextRevision = 0;
  qint64 mEditingRow = -1;
  qint64 mEditingColumn = 0;
  QString mInitialByteText;
  // The key code of the key press being handled: under Ctrl the text is a control character.
  int mKeyCode = 0;
};
