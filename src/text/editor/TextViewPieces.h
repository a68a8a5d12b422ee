#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// The text view shows a line longer than a piece in pieces, each a block of its own, so no
// layout ever spans a whole long line (a block's layout costs time in its length, on every
// keystroke). The separator between two pieces is the view's alone: the kept text has no unit
// for it. This maps positions across those separators; without any, view and kept positions
// are equal.
//
// A text of very many lines shows short lines joined, several to a block, each line feed
// between them shown as a line separator: the view's document costs far more for each block
// than for the units in it, so a block for every line is what its build would wait for. Joins
// replace a unit by a unit, so they move no position.
class TextViewPieces {
 public:
  static constexpr qsizetype kPieceLength = 4096;
  // A block of joined lines ends before a line that would take it past this many units.
  static constexpr qsizetype kJoinedLength = 1024;
  // A view of no more line feeds than this keeps a block for each line.
  static constexpr qsizetype kJoinLines = qsizetype(1) << 18;

  // The view's text for shown (the kept text with its stand-ins), starting a piece at its first
  // unit: each run of more than limit units without a line feed is cut after a blank near the
  // limit, else at it, never inside a surrogate pair nor just before a line feed. The positions
  // of the separators it adds, in the result, are appended to breaks. Shares shown's units when
  // nothing is cut.
  static QString Split(const QString& shown, QList<qint64>& breaks, qsizetype limit = kPieceLength);

  // For a view of more than joinLines line feeds: the line feeds to show as line separators,
  // ascending, each one where the line after it still fits in the block before it; else none.
  // A separator of pieces is never one: the piece before it is longer than a block of joined
  // lines may be.
  static QList<qint64> JoinLines(QStringView view, qsizetype joinLines = kJoinLines,
                                 qsizetype joinedLength = kJoinedLength);
  // Shows the joins that fall in slice, the view's text from from on, as line separators.
  static void ShowJoins(QString& slice, qint64 from, const QList<qint64>& joins);

  void Reset(QList<qint64> breaks, QList<qint64> joins = {}) {
    mBreaks = std::move(breaks);
    mJoins = std::move(joins);
  }
  void Clear() {
    mBreaks.clear();
    mJoins.clear();
  }
  qint64 Count() const { return mBreaks.size(); }
  const QList<qint64>& Breaks() const { return mBreaks; }
  const QList<qint64>& Joins() const { return mJoins; }
  // Whether the view's line separator at a position stands for a kept line feed.
  bool IsJoin(qint64 view) const;

  // A separator and the position after it both stand for the kept position between the pieces.
  qint64 ToKept(qint64 view) const;
  // A kept position between two pieces is the end of the earlier one.
  qint64 ToView(qint64 kept) const;
  bool IsBreak(qint64 view) const;
  // The view's [from, to) became added units, with separators at the given offsets from from;
  // separators and joins in the old range go, those after it move.
  void Replace(qint64 from, qint64 to, qint64 added, const QList<qint64>& breaks = {});

 private:
  QList<qint64> mBreaks;  // view positions of the separators, ascending
  QList<qint64> mJoins;   // view positions of the joins, ascending
};
