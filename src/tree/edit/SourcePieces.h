#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

// One version of a document's bytes held against another version (its base), whose buffer it
// shares: runs of the base, in order, and bytes of its own between them. The version a window
// loaded stays held this way after an edit: a few replaced spans of its own instead of a second
// copy of a large document.
class SourcePieces {
 public:
  SourcePieces() = default;
  // The whole of base, as one run of it.
  explicit SourcePieces(const QByteArray& base);

  // The same version held against next, which is this base with [start, end) replaced by length
  // bytes; what of the replaced range this version kept becomes its own. None when next is not
  // of that size or the range lies outside the base.
  std::optional<SourcePieces> Rebased(const QByteArray& next, qint64 start, qint64 end, qint64 length) const;

  qint64 Size() const { return mSize; }
  const QByteArray& Base() const { return mBase; }
  // The bytes its own pieces hold, beside the base.
  qint64 OwnBytes() const;
  QByteArray Whole() const;
  // Whether it holds exactly bytes. A run of the base that lies at its own place in the same
  // buffer is equal without reading it.
  bool Equals(const QByteArray& bytes) const;

 private:
  struct Piece {
    bool kept = true;   // a run of the base from offset, else own bytes
    qint64 offset = 0;
    qint64 length = 0;
    QByteArray own;
  };
  void Append(Piece piece);

  QByteArray mBase;
  std::vector<Piece> mPieces;
  qint64 mSize = 0;
};
