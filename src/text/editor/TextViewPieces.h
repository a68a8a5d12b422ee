#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// The text view shows a line longer than a piece in pieces, each a block of its own, so no
// layout ever spans a whole long line (a block's layout costs time in its length, on every
// keystroke). The separator between two pieces is the view's alone: the kept text has no unit
// for it. This maps positions across those separators; without any, view and kept positions
// are equal.
class TextViewPieces {
 public:
  static constexpr qsizetype kPieceLength = 4096;

  // The view's text for shown (the kept text with its stand-ins), starting a piece at its first
  // unit: each run of more than limit units without a line feed is cut after a blank near the
  // limit, else at it, never inside a surrogate pair nor just before a line feed. The positions
  // of the separators it adds, in the result, are appended to breaks. Shares shown's units when
  // nothing is cut.
  static QString Split(const QString& shown, QList<qint64>& breaks, qsizetype limit = kPieceLength);

  void Reset(QList<qint64> breaks) { mBreaks = std::move(breaks); }
  void Clear() { mBreaks.clear(); }
  qint64 Count() const { return mBreaks.size(); }
  const QList<qint64>& Breaks() const { return mBreaks; }

  // A separator and the position after it both stand for the kept position between the pieces.
  qint64 ToKept(qint64 view) const;
  // A kept position between two pieces is the end of the earlier one.
  qint64 ToView(qint64 kept) const;
  bool IsBreak(qint64 view) const;
  // The view's [from, to) became added units, with separators at the given offsets from from;
  // separators in the old range go, those after it move.
  void Replace(qint64 from, qint64 to, qint64 added, const QList<qint64>& breaks = {});

 private:
  QList<qint64> mBreaks;  // view positions of the separators, ascending
};
