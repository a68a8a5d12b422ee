#include "dataeditor/HexDocument.h"

#include <algorithm>
#include <cstring>

void HexDocument::Load(const QByteArray& data) {
  mLoaded = data.isNull() ? QByteArray("") : data;
  mAdded = QByteArray();
  mCount = mLoaded.size();
  mPieces.clear();
  if (mCount > 0) mPieces.push_back({false, 0, mCount});
  Restart(0);
  AdvanceRevision();
  mUndo.clear();
  mRedo.clear();
}

// ---- Pieces ----------------------------------------------------------------------------------------

QByteArray HexDocument::Data() const {
  if (mCount == 0) return QByteArray("");
  if (mPieces.size() == 1) {
    const Piece& only = mPieces.front();
    if (only.From == 0 && only.Length == Block(only).size()) return Block(only);
  }
  QByteArray joined(mCount, Qt::Uninitialized);
  Read(0, mCount, joined.data());
  mLoaded = joined;
  mAdded = QByteArray();
  mPieces.assign(1, Piece{false, 0, mCount});
  mStarts.assign(1, 0);
  return joined;
}

int HexDocument::ByteAt(qint64 offset) const {
  const size_t i = PieceOf(offset);
  const Piece& piece = mPieces[i];
  return static_cast<unsigned char>(Block(piece).constData()[piece.From + offset - mStarts[i]]);
}

qint64 HexDocument::Read(qint64 start, qint64 length, char* out) const {
  if (start < 0 || start >= mCount || length <= 0) return 0;
  const qint64 total = std::min(length, mCount - start);
  qint64 done = 0;
  for (size_t i = PieceOf(start); done < total; ++i) {
    const Piece& piece = mPieces[i];
    const qint64 within = start + done - mStarts[i];
    const qint64 n = std::min(piece.Length - within, total - done);
    std::memcpy(out + done, Block(piece).constData() + piece.From + within, static_cast<size_t>(n));
    done += n;
  }
  return total;
}

size_t HexDocument::PieceOf(qint64 offset) const {
  const auto after = std::upper_bound(mStarts.begin(), mStarts.end(), offset);
  return static_cast<size_t>(after - mStarts.begin()) - 1;
}

size_t HexDocument::SplitAt(qint64 offset) {
  if (offset >= mCount) return mPieces.size();
  const size_t i = PieceOf(offset);
  const qint64 within = offset - mStarts[i];
  if (within == 0) return i;
  const Piece piece = mPieces[i];
  mPieces[i].Length = within;
  mPieces.insert(mPieces.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                 Piece{piece.Added, piece.From + within, piece.Length - within});
  mStarts.insert(mStarts.begin() + static_cast<std::ptrdiff_t>(i) + 1, offset);
  return i + 1;
}

void HexDocument::Restart(size_t from) {
  mStarts.resize(mPieces.size());
  for (size_t i = from; i < mPieces.size(); ++i) mStarts[i] = i == 0 ? 0 : mStarts[i - 1] + mPieces[i - 1].Length;
}

QByteArray HexDocument::Splice(qint64 at, qint64 removed, const QByteArray& inserted) {
  size_t first = SplitAt(at);
  const size_t last = removed > 0 ? SplitAt(at + removed) : first;
  QByteArray taken;
  taken.reserve(removed);
  for (size_t i = first; i < last; ++i) taken.append(Block(mPieces[i]).constData() + mPieces[i].From, mPieces[i].Length);
  mPieces.erase(mPieces.begin() + static_cast<std::ptrdiff_t>(first), mPieces.begin() + static_cast<std::ptrdiff_t>(last));
  if (!inserted.isEmpty()) {
    const qint64 from = mAdded.size();
    mAdded.append(inserted);
    Piece* before = first > 0 ? &mPieces[first - 1] : nullptr;
    // Bytes added right after the ones before them in both places extend that piece.
    if (before && before->Added && before->From + before->Length == from) {
      before->Length += inserted.size();
    } else {
      mPieces.insert(mPieces.begin() + static_cast<std::ptrdiff_t>(first), Piece{true, from, inserted.size()});
    }
  }
  mCount += inserted.size() - removed;
  Restart(first > 0 ? first - 1 : 0);
  return taken;
}

char* HexDocument::Place(qint64 offset) {
  const size_t i = PieceOf(offset);
  const Piece& piece = mPieces[i];
  return Block(piece).data() + piece.From + offset - mStarts[i];
}

// ---- Edits ---------------------------------------------------------------------------------------

HexDocument::Write HexDocument::SetByte(qint64 offset, int value) {
  const qint64 count = Count();
  if (offset < 0 || offset > count || offset >= FileBytesIO::kByteLimit) return Write::Refused;
  if (offset == count) {
    Grow(offset + 1);
    *Place(offset) = static_cast<char>(value);
    return Write::Appended;
  }
  const int old = ByteAt(offset);
  if (value == old) return Write::Unchanged;
  HistoryEntry entry;
  entry.Offset = offset;
  entry.Byte = old;
  PushUndo(std::move(entry));
  *Place(offset) = static_cast<char>(value);
  return Write::Changed;
}

bool HexDocument::Append() {
  if (Count() >= FileBytesIO::kByteLimit) return false;
  Grow(Count() + 1);
  return true;
}

bool HexDocument::GrowByRow() {
  const qint64 n = Count();
  const qint64 target = std::min(FileBytesIO::kByteLimit, ((n + 15) / 16 + 1) * 16);
  if (n >= target) return false;
  Grow(target);
  return true;
}

void HexDocument::Grow(qint64 newSize) {
  const qint64 count = Count();
  HistoryEntry entry;
  entry.At = count;
  entry.Removed = newSize - count;
  entry.Size = count;
  PushUndo(std::move(entry));
  Splice(count, 0, QByteArray(newSize - count, '\0'));
}

bool HexDocument::DeleteAt(qint64 k) {
  const qint64 n = Count();
  if (k < 0 || k >= n) return false;
  HistoryEntry entry;
  entry.At = k;
  entry.Size = n;
  entry.Data = Splice(k, 1, QByteArray());
  PushUndo(std::move(entry));
  return true;
}

// ---- History -----------------------------------------------------------------------------------------

void HexDocument::AdvanceRevision() {
  ++mNextRevision;
  mRevision = mNextRevision;
}

void HexDocument::PushUndo(HistoryEntry entry) {
  entry.Revision = mRevision;
  AddUndoEntry(std::move(entry));
  mRedo.clear();
  AdvanceRevision();
}

void HexDocument::AddUndoEntry(HistoryEntry entry) {
  mUndo.push_back(std::move(entry));
  quint64 total = 0;
  quint64 largest = 0;
  for (const HistoryEntry& e : mUndo) {
    const auto size = static_cast<quint64>(e.Offset < 0 ? e.Size : 0);
    total += size;
    largest = std::max(largest, size);
  }
  const quint64 budget = std::max(kUndoByteBudget, largest);
  size_t drop = 0;
  while (mUndo.size() - drop > static_cast<size_t>(kUndoLimit) || total > budget) {
    const HistoryEntry& oldest = mUndo[drop];
    total -= static_cast<quint64>(oldest.Offset < 0 ? oldest.Size : 0);
    ++drop;
  }
  if (drop > 0) mUndo.erase(mUndo.begin(), mUndo.begin() + static_cast<std::ptrdiff_t>(drop));
}

HexDocument::HistoryEntry HexDocument::SwapHistoryEntry(const HistoryEntry& entry) {
  HistoryEntry reverse;
  reverse.Revision = mRevision;
  reverse.Offset = entry.Offset;
  if (entry.Offset >= 0) {
    reverse.Byte = ByteAt(entry.Offset);
    *Place(entry.Offset) = static_cast<char>(entry.Byte);
  } else {
    reverse.At = entry.At;
    reverse.Removed = entry.Data.size();
    reverse.Size = Count();
    reverse.Data = Splice(entry.At, entry.Removed, entry.Data);
  }
  mRevision = entry.Revision;
  return reverse;
}

bool HexDocument::Undo(qint64* changed) {
  if (!CanUndo()) return false;
  HistoryEntry entry = std::move(mUndo.back());
  mUndo.pop_back();
  if (changed) *changed = entry.Offset;
  mRedo.push_back(SwapHistoryEntry(entry));
  return true;
}

bool HexDocument::Redo(qint64* changed) {
  if (!CanRedo()) return false;
  HistoryEntry entry = std::move(mRedo.back());
  mRedo.pop_back();
  if (changed) *changed = entry.Offset;
  AddUndoEntry(SwapHistoryEntry(entry));
  return true;
}

// ---- Pages -----------------------------------------------------------------------------------------

qint64 HexDocument::LastSelectableOffset() const { return std::min<qint64>(Count(), kLastSelectableBound); }

qint64 HexDocument::PageStartOf(qint64 offset) { return (std::max<qint64>(0, offset) / kPageSize) * kPageSize; }

qint64 HexDocument::RowsEnd(qint64 pageStart) const {
  const qint64 count = Count();
  qint64 end = std::min(count, pageStart + kPageSize);
  if (end == count && end < FileBytesIO::kByteLimit && end < pageStart + kPageSize && end % kBytesPerRow == 0) ++end;
  return end;
}

qint64 HexDocument::OffsetAfterHistoryStep(qint64 current, qint64 changed) const {
  const qint64 kept = std::min(current, Count() - 1);
  if (changed < 0 || changed >= Count()) return kept;
  return PageStartOf(changed) == PageStartOf(kept) ? kept : changed;
}
