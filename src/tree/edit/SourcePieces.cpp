/*
 * Keeps one version of a byte text as a list of pieces, each either a run of the base buffer or
 * bytes of its own, in the order the bytes are read. Rebased walks that list to express the same
 * version against a newer base, and Append, through which it adds each piece, merges neighbours
 * and keeps the size in step. Whole and Equals read the list from front to back.
 */
#include "tree/edit/SourcePieces.h"

#include <algorithm>
#include <cstring>

SourcePieces::SourcePieces(const QByteArray& base) : mBase(base), mSize(base.size()) {
  if (!base.isEmpty()) mPieces.push_back(Piece{true, 0, base.size(), {}});
}

// Pieces of no length are dropped, so an empty version has an empty list.
void SourcePieces::Append(Piece piece) {
  if (piece.length <= 0) return;
  if (!mPieces.empty()) {
    Piece& last = mPieces.back();
    // Two runs join only when the second starts where the first ends in the base: offset 0 length
    // 4, then offset 4 length 6, become one run of 10.
    if (last.kept && piece.kept && last.offset + last.length == piece.offset) {
      last.length += piece.length;
      mSize += piece.length;
      return;
    }
    if (!last.kept && !piece.kept) {
      last.own += piece.own;
      last.length += piece.length;
      mSize += piece.length;
      return;
    }
  }
  mSize += piece.length;
  mPieces.push_back(std::move(piece));
}

// Changes how the version is held, not what it says, so its size stays the same. With a base of 10
// bytes and [4, 6) replaced by 5 bytes, shift is 3, and one run of 10 becomes a run of 4 at 0, 2
// own bytes and a run of 4 at 9.
std::optional<SourcePieces> SourcePieces::Rebased(const QByteArray& next, qint64 start, qint64 end, qint64 length) const {
  const qint64 size = mBase.size();
  // Only the size of next is compared; that its bytes outside the range equal the base's is left
  // to the caller.
  if (start < 0 || end < start || end > size || length < 0 || next.size() != size - (end - start) + length)
    return std::nullopt;
  const qint64 shift = length - (end - start);
  SourcePieces out;
  out.mBase = next;
  for (const Piece& piece : mPieces) {
    if (!piece.kept) {
      out.Append(piece);
      continue;
    }
    const qint64 from = piece.offset;
    const qint64 to = piece.offset + piece.length;
    // Before the replaced range: the same offsets in next; inside it: copied out of the base;
    // after it: moved by the change of length.
    const qint64 beforeEnd = std::min(to, start);
    if (beforeEnd > from) out.Append(Piece{true, from, beforeEnd - from, {}});
    const qint64 insideStart = std::max(from, start);
    const qint64 insideEnd = std::min(to, end);
    if (insideEnd > insideStart)
      out.Append(Piece{false, 0, insideEnd - insideStart, mBase.mid(insideStart, insideEnd - insideStart)});
    const qint64 afterStart = std::max(from, end);
    if (to > afterStart) out.Append(Piece{true, afterStart + shift, to - afterStart, {}});
  }
  return out;
}

qint64 SourcePieces::OwnBytes() const {
  qint64 own = 0;
  for (const Piece& piece : mPieces)
    if (!piece.kept) own += piece.length;
  return own;
}

QByteArray SourcePieces::Whole() const {
  // A single run over the full base returns the shared buffer without a copy.
  if (mPieces.size() == 1 && mPieces.front().kept && mPieces.front().length == mBase.size()) return mBase;
  QByteArray out(mSize, Qt::Uninitialized);
  char* data = out.data();
  for (const Piece& piece : mPieces) {
    std::memcpy(data, piece.kept ? mBase.constData() + piece.offset : piece.own.constData(), size_t(piece.length));
    data += piece.length;
  }
  return out;
}

bool SourcePieces::Equals(const QByteArray& bytes) const {
  if (bytes.size() != mSize) return false;
  const char* data = bytes.constData();
  const bool sameBuffer = data == mBase.constData();
  qint64 at = 0;
  for (const Piece& piece : mPieces) {
    if (piece.kept) {
      if (!(sameBuffer && piece.offset == at) &&
          std::memcmp(data + at, mBase.constData() + piece.offset, size_t(piece.length)) != 0)
        return false;
    } else if (std::memcmp(data + at, piece.own.constData(), size_t(piece.length)) != 0) {
      return false;
    }
    at += piece.length;
  }
  return true;
}
