#pragma once

#include <QByteArray>

#include <vector>

#include "files/FileBytesIOSizes.h"

// The hex editor's bytes: typing over and appending, inserting a row of zeros, deleting, the
// bounded undo history and the page arithmetic of the grid, under the one 100 MiB limit. Qt Core
// only: the grid keeps the current byte and the rows, and asks this for everything else.
// The bytes are a piece table over two blocks: the bytes as loaded and the bytes added since, so
// that an insert or a delete costs the pieces it touches, never a copy of the file. Typing over
// writes the byte where it lies. Data() joins the pieces into one block when there is more than
// one (one copy, at a save) and the document goes on from that block.
class HexDocument {
 public:
  static constexpr qint64 kBytesPerRow = 16;
  static constexpr qint64 kPageSize = 16384;
  static constexpr qint64 kLastSelectableBound = FileBytesIO::kByteLimit - 1;
  static constexpr int kUndoLimit = 32;
  static constexpr quint64 kUndoByteBudget = 33554432;

  // One step of the history: a byte's old value (Offset >= 0), or a change of the length
  // (Offset < 0): at At, Removed bytes give way to Data. A length step is counted against the
  // budget at Size, the length of the bytes it goes back to, as if it kept them whole: the
  // history holds the same steps whatever a step costs to keep.
  struct HistoryEntry {
    quint64 Revision = 0;
    qint64 Offset = -1;
    int Byte = 0;
    qint64 At = 0;
    qint64 Removed = 0;
    QByteArray Data;
    qint64 Size = 0;
  };

  // What a byte write did.
  enum class Write { Refused, Unchanged, Changed, Appended };

  // Replaces the bytes and empties the history; a new revision. The caller's bytes are shared,
  // never edited: the first byte typed over detaches them.
  void Load(const QByteArray& data);
  // The bytes as one block. It is the document's own block, shared: a host that keeps it must
  // drop it before the next byte is typed over, or that edit copies the whole block.
  QByteArray Data() const;
  // The byte at offset (0..255); offset must lie within the bytes.
  int ByteAt(qint64 offset) const;
  // Copies up to length bytes from start into out; gives how many there were.
  qint64 Read(qint64 start, qint64 length, char* out) const;
  qint64 Count() const { return mCount; }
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
  // restored, or -1 for a change of the length. False when there is no step.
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
  // A run of the bytes: Length bytes from From in the loaded block or the added one.
  struct Piece {
    bool Added = false;
    qint64 From = 0;
    qint64 Length = 0;
  };

  // Takes removed bytes out at at and puts inserted there; gives the bytes taken out.
  QByteArray Splice(qint64 at, qint64 removed, const QByteArray& inserted);
  // Makes a piece start at offset (offset <= mCount); gives its index.
  size_t SplitAt(qint64 offset);
  // The piece holding offset (offset < mCount).
  size_t PieceOf(qint64 offset) const;
  void Restart(size_t from);
  char* Place(qint64 offset);
  QByteArray& Block(const Piece& piece) const { return piece.Added ? mAdded : mLoaded; }

  void Grow(qint64 newSize);
  void PushUndo(HistoryEntry entry);
  HistoryEntry SwapHistoryEntry(const HistoryEntry& entry);
  void AddUndoEntry(HistoryEntry entry);
  void AdvanceRevision();

  // Joining the pieces in Data() changes how the bytes are kept, not what they are.
  mutable QByteArray mLoaded = QByteArray("");
  mutable QByteArray mAdded;
  mutable std::vector<Piece> mPieces;
  // Where each piece starts among the bytes, for the search by offset.
  mutable std::vector<qint64> mStarts;
  qint64 mCount = 0;
  std::vector<HistoryEntry> mUndo;
  std::vector<HistoryEntry> mRedo;
  quint64 mRevision = 0;
  quint64 mNextRevision = 0;
};
