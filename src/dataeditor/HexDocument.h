#pragma once

#include <QByteArray>

#include <vector>

#include "files/FileBytesIO.h"

// The hex editor's bytes: typing over and appending, inserting a row of zeros, deleting, the
// bounded undo history and the page arithmetic of the grid, under the one 100 MiB limit. Qt Core
// only: the grid keeps the current byte and the rows, and asks this for everything else.
// The buffer is a QByteArray: Data() hands out the live buffer as an implicit share, so a host
// that keeps it must drop it before the next edit or that edit copies the whole buffer.
class HexDocument {
 public:
  static constexpr qint64 kBytesPerRow = 16;
  static constexpr qint64 kPageSize = 16384;
  static constexpr qint64 kByteLimit = FileBytesIO::kByteLimit;
  static constexpr qint64 kLastSelectableBound = kByteLimit - 1;
  static constexpr int kUndoLimit = 32;
  static constexpr quint64 kUndoByteBudget = 33554432;

  // One step of the history: a byte's old value (Offset >= 0) or a whole buffer (Offset < 0).
  struct HistoryEntry {
    quint64 Revision = 0;
    qint64 Offset = -1;
    int Byte = 0;
    QByteArray Data;
    qint64 Size = 0;
  };

  // What a byte write did.
  enum class Write { Refused, Unchanged, Changed, Appended };

  // Replaces the bytes and empties the history; a new revision. The caller's bytes are shared,
  // never edited: the first change detaches them.
  void Load(const QByteArray& data);
  QByteArray Data() const { return mData; }
  const char* ConstData() const { return mData.constData(); }
  qint64 Count() const { return mData.size(); }
  quint64 Revision() const { return mRevision; }

  // Writes value at an existing offset or at the append position; refused past either, or at
  // the limit.
  Write SetByte(qint64 offset, int value);
  // One zero byte at the end; false at the limit.
  bool Append();
  // Zeros up to the end of the next whole row, within the limit; false when nothing was added.
  bool GrowByRow();
  // Takes the byte at offset out; false when there is none.
  bool DeleteAt(qint64 offset);

  bool CanUndo() const { return !mUndo.empty(); }
  bool CanRedo() const { return !mRedo.empty(); }
  int UndoCount() const { return int(mUndo.size()); }
  int RedoCount() const { return int(mRedo.size()); }
  // Each puts back the state of one step and its revision; changed is the offset of the byte
  // restored, or -1 for a whole buffer. False when there is no step.
  bool Undo(qint64* changed = nullptr);
  bool Redo(qint64* changed = nullptr);

  // ---- Page arithmetic -------------------------------------------------------------------
  // The last offset the grid lets the user reach: the append position, or the last byte of a
  // full buffer.
  qint64 LastSelectableOffset() const;
  static qint64 PageStartOf(qint64 offset);
  // Where the page's rows end: its last byte, and one more row for the append position when
  // the bytes end at a row's end within the page and below the limit.
  qint64 RowsEnd(qint64 pageStart) const;
  // Pages the grid walks, and the number (from 1) of the one at pageStart.
  qint64 PageCount() const { return LastSelectableOffset() / kPageSize + 1; }
  static qint64 PageNumber(qint64 pageStart) { return pageStart / kPageSize + 1; }
  // The current byte after an undo or redo: it stays, but not beyond the last byte; a byte
  // restored on another page becomes current instead, so that the grid shows what changed.
  qint64 OffsetAfterHistoryStep(qint64 current, qint64 changed) const;

 private:
  void Grow(qint64 newSize);
  void PushUndo(qint64 offset);
  HistoryEntry CaptureHistoryEntry(qint64 offset) const;
  HistoryEntry SwapHistoryEntry(const HistoryEntry& entry);
  void AddUndoEntry(HistoryEntry entry);
  void AdvanceRevision();

  QByteArray mData = QByteArray("");
  std::vector<HistoryEntry> mUndo;
  std::vector<HistoryEntry> mRedo;
  quint64 mRevision = 0;
  quint64 mNextRevision = 0;
};
