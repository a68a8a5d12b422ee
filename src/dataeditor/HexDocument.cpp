#include "dataeditor/HexDocument.h"

#include <algorithm>

void HexDocument::Load(const QByteArray& data) {
  mData = data.isNull() ? QByteArray("") : data;
  AdvanceRevision();
  mUndo.clear();
  mRedo.clear();
}

// ---- Edits ---------------------------------------------------------------------------------------

HexDocument::Write HexDocument::SetByte(qint64 offset, int value) {
  const qint64 count = Count();
  if (offset < 0 || offset > count || offset >= kByteLimit) return Write::Refused;
  if (offset == count) {
    Grow(offset + 1);
    mData.data()[offset] = static_cast<char>(value);
    return Write::Appended;
  }
  const int old = static_cast<unsigned char>(mData.at(offset));
  if (value == old) return Write::Unchanged;
  PushUndo(offset);
  mData.data()[offset] = static_cast<char>(value);
  return Write::Changed;
}

bool HexDocument::Append() {
  if (Count() >= kByteLimit) return false;
  Grow(Count() + 1);
  return true;
}

bool HexDocument::GrowByRow() {
  const qint64 n = Count();
  const qint64 target = std::min(kByteLimit, ((n + 15) / 16 + 1) * 16);
  if (n >= target) return false;
  Grow(target);
  return true;
}

void HexDocument::Grow(qint64 newSize) {
  // One pass over the buffer: the old bytes are copied, only the new tail is zeroed.
  const qint64 count = Count();
  QByteArray grown(newSize, Qt::Uninitialized);
  if (count > 0) std::copy_n(mData.constData(), count, grown.data());
  std::fill(grown.data() + count, grown.data() + newSize, '\0');
  PushUndo(-1);
  mData = std::move(grown);
}

bool HexDocument::DeleteAt(qint64 k) {
  const qint64 n = Count();
  if (k < 0 || k >= n) return false;
  QByteArray shorter(n - 1, Qt::Uninitialized);
  const char* from = mData.constData();
  std::copy_n(from, k, shorter.data());
  std::copy_n(from + k + 1, n - k - 1, shorter.data() + k);
  PushUndo(-1);
  mData = std::move(shorter);
  return true;
}

// ---- History -----------------------------------------------------------------------------------------

void HexDocument::AdvanceRevision() {
  ++mNextRevision;
  mRevision = mNextRevision;
}

HexDocument::HistoryEntry HexDocument::CaptureHistoryEntry(qint64 offset) const {
  HistoryEntry entry;
  entry.Revision = mRevision;
  entry.Offset = offset < 0 ? -1 : offset;
  if (offset < 0) {
    entry.Data = mData;  // the very block, shared
    entry.Size = mData.size();
  } else {
    entry.Byte = static_cast<unsigned char>(mData.at(offset));
  }
  return entry;
}

void HexDocument::PushUndo(qint64 offset) {
  AddUndoEntry(CaptureHistoryEntry(offset));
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
  HistoryEntry reverse = CaptureHistoryEntry(entry.Offset);
  if (entry.Offset < 0) {
    mData = entry.Data;
  } else {
    mData.data()[entry.Offset] = static_cast<char>(entry.Byte);
  }
  mRevision = entry.Revision;
  return reverse;
}

bool HexDocument::Undo(qint64* changed) {
  if (!CanUndo()) return false;
  HistoryEntry entry = std::move(mUndo.back());
  mUndo.pop_back();
  if (changed) *changed = entry.Offset;
  HistoryEntry reverse = SwapHistoryEntry(entry);
  entry = HistoryEntry();  // drop its share of the block now current
  mRedo.push_back(std::move(reverse));
  return true;
}

bool HexDocument::Redo(qint64* changed) {
  if (!CanRedo()) return false;
  HistoryEntry entry = std::move(mRedo.back());
  mRedo.pop_back();
  if (changed) *changed = entry.Offset;
  HistoryEntry reverse = SwapHistoryEntry(entry);
  entry = HistoryEntry();
  AddUndoEntry(std::move(reverse));
  return true;
}

// ---- Pages -----------------------------------------------------------------------------------------

qint64 HexDocument::LastSelectableOffset() const { return std::min<qint64>(Count(), kLastSelectableBound); }

qint64 HexDocument::PageStartOf(qint64 offset) { return (std::max<qint64>(0, offset) / kPageSize) * kPageSize; }

qint64 HexDocument::RowsEnd(qint64 pageStart) const {
  const qint64 count = Count();
  qint64 end = std::min(count, pageStart + kPageSize);
  if (end == count && end < kByteLimit && end < pageStart + kPageSize && end % kBytesPerRow == 0) ++end;
  return end;
}

qint64 HexDocument::OffsetAfterHistoryStep(qint64 current, qint64 changed) const {
  const qint64 kept = std::min(current, Count() - 1);
  if (changed < 0 || changed >= Count()) return kept;
  return PageStartOf(changed) == PageStartOf(kept) ? kept : changed;
}
