#include <gtest/gtest.h>

#include <algorithm>

#include "text/editor/TextViewPieces.h"

namespace {

// The view's text without the separators at breaks.
QString Joined(const QString& view, const QList<qint64>& breaks) {
  QString kept;
  qint64 from = 0;
  for (qint64 at : breaks) {
    EXPECT_EQ(view[at], QLatin1Char('\n'));
    kept += view.mid(from, at - from);
    from = at + 1;
  }
  return kept + view.mid(from);
}

TEST(TextViewPieces, SplitCutsOnlyLongRunsAndKeepsEveryUnit) {
  const QString blanks = QString(3, QLatin1Char('a')) + QLatin1Char(' ');
  const struct Case {
    const char* name;
    QString text;
    qsizetype limit;
    QList<qint64> breaks;  // where the separators go in the view's text
  } cases[] = {
      {"short lines stay", QStringLiteral("abc\ndefgh\nij"), 5, {}},
      {"a run of the limit stays", QStringLiteral("abcde\nabcde"), 5, {}},
      {"a long run is cut at the limit", QStringLiteral("abcdefghijkl"), 5, {5, 11}},
      {"each line counts afresh", QStringLiteral("abcdef\nabcdefg"), 5, {5, 13}},
      {"a cut goes after a blank near the limit", QStringLiteral("ab cdefgh"), 5, {3, 9}},
      {"a pair is never divided", QString::fromUtf16(u"abcd\U0001F600xyz"), 5, {4}},
      {"no cut just before a line feed", QStringLiteral("abcdefghij\n"), 5, {5}},
      {"blanks over several pieces", blanks.repeated(4), 6, {4, 9, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<qint64> breaks;
    const QString view = TextViewPieces::Split(c.text, breaks, c.limit);
    EXPECT_EQ(breaks, c.breaks);
    EXPECT_EQ(Joined(view, breaks), c.text);
    for (qsizetype i = 0, run = 0; i < view.size(); ++i) {
      run = view[i] == QLatin1Char('\n') ? 0 : run + 1;
      EXPECT_LE(run, c.limit) << "at " << i;
    }
  }
}

TEST(TextViewPieces, AnUncutTextIsSharedAndACutOneLeavesItsSourceAlone) {
  const QString uncut = QStringLiteral("abc\ndefgh\nij");
  QList<qint64> breaks;
  const QString same = TextViewPieces::Split(uncut, breaks, 5);
  EXPECT_TRUE(breaks.isEmpty());
  EXPECT_EQ(same.constData(), uncut.constData()) << "nothing cut: no copy";
  const QString cut = QStringLiteral("abcdefghijkl");
  const QString view = TextViewPieces::Split(cut, breaks, 5);
  EXPECT_EQ(breaks, (QList<qint64>{5, 11}));
  EXPECT_EQ(view, QStringLiteral("abcde\nfghij\nkl"));
  EXPECT_EQ(cut, QStringLiteral("abcdefghijkl"));
}

TEST(TextViewPieces, PositionsMapAcrossTheSeparators) {
  // "abcde|fghij|kl" in the view: separators at 5 and 11.
  TextViewPieces pieces;
  pieces.Reset({5, 11});
  const struct {
    qint64 view, kept;
  } toKept[] = {{0, 0}, {4, 4}, {5, 5}, {6, 5}, {10, 9}, {11, 10}, {12, 10}, {14, 12}};
  for (const auto& c : toKept) EXPECT_EQ(pieces.ToKept(c.view), c.kept) << c.view;
  const struct {
    qint64 kept, view;
  } toView[] = {{0, 0}, {5, 5}, {6, 7}, {10, 11}, {11, 13}, {12, 14}};
  for (const auto& c : toView) EXPECT_EQ(pieces.ToView(c.kept), c.view) << c.kept;
  EXPECT_TRUE(pieces.IsBreak(11));
  EXPECT_FALSE(pieces.IsBreak(12));

  // Typing two units at view 7 moves the later separator; taking [4, 7) takes the first.
  pieces.Replace(7, 7, 2);
  EXPECT_EQ(pieces.Breaks(), (QList<qint64>{5, 13}));
  pieces.Replace(4, 7, 0);
  EXPECT_EQ(pieces.Breaks(), (QList<qint64>{10}));
  // A range shown afresh brings its own separators.
  pieces.Replace(0, 3, 8, {2, 6});
  EXPECT_EQ(pieces.Breaks(), (QList<qint64>{2, 6, 15}));
}

// Joining shows line feeds as line separators so that a block holds whole lines up to the
// limit, and only in a view of more line feeds than asked; the joins show in any slice.
TEST(TextViewPieces, JoinLinesFillsBlocksWithWholeLinesUpToTheLimit) {
  const QChar S = QChar::LineSeparator;
  const struct {
    const char* name;
    QString view;
    qsizetype joinLines, length;
    QString joined;
    QList<qint64> joins;
  } cases[] = {
      {"too few line feeds", "ab\ncd\nef", 2, 10, "ab\ncd\nef", {}},
      {"all in one block", "ab\ncd\nef\n", 2, 10, QString("ab%1cd%1ef%1").arg(S), {2, 5, 8}},
      // "ab\ncd\n" is 6 units; "ab\ncd\nef" would be 8 > 7.
      {"a block ends before the line that overflows it", "ab\ncd\nef\ngh", 2, 7, QString("ab%1cd\nef%1gh").arg(S),
       {2, 8}},
      {"a line longer than the limit stays alone", "a\nbbbbbbbbbb\nc\nd", 2, 4, QString("a\nbbbbbbbbbb\nc%1d").arg(S),
       {14}},
      {"an empty last line joins", "ab\n\n\n", 2, 10, QString("ab%1%1%1").arg(S), {2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<qint64> joins = TextViewPieces::JoinLines(c.view, c.joinLines, c.length);
    EXPECT_EQ(joins, c.joins);
    QString view = c.view;
    TextViewPieces::ShowJoins(view, 0, joins);
    EXPECT_EQ(view, c.joined);
    // Shown slice by slice, as a view is filled, it comes to the same.
    QString sliced;
    for (qsizetype at = 0; at < c.view.size(); at += 3) {
      QString slice = c.view.mid(at, 3);
      TextViewPieces::ShowJoins(slice, at, joins);
      sliced += slice;
    }
    EXPECT_EQ(sliced, c.joined);
  }
  // The view's pieces: a separator of pieces never joins, for the piece before it is longer
  // than a block of joined lines.
  const QString lines = QStringLiteral("a\n").repeated(TextViewPieces::kJoinLines + 1);
  QList<qint64> breaks;
  const QString view = TextViewPieces::Split(lines + QString(3 * TextViewPieces::kPieceLength, QLatin1Char('w')) +
                                                 QStringLiteral("\nb\n"), breaks);
  ASSERT_EQ(breaks.size(), 2);
  const QList<qint64> joins = TextViewPieces::JoinLines(view);
  for (const qint64 piece : breaks) EXPECT_FALSE(std::binary_search(joins.cbegin(), joins.cend(), piece)) << piece;
  EXPECT_FALSE(std::binary_search(joins.cbegin(), joins.cend(), view.size() - 3)) << "the long line fills its block";
  EXPECT_TRUE(std::binary_search(joins.cbegin(), joins.cend(), view.size() - 1)) << "the short line's feed joins";
}

TEST(TextViewPieces, JoinsGoWithTheRangeTheyAreInAndMoveAfterIt) {
  // "ab|cd\nef|gh|ij": joins at 2, 8 and 11, a separator of pieces at 5.
  TextViewPieces pieces;
  pieces.Reset({5}, {2, 8, 11});
  EXPECT_TRUE(pieces.IsJoin(8));
  EXPECT_FALSE(pieces.IsJoin(5));
  EXPECT_EQ(pieces.ToKept(9), 8) << "joins move no position";
  pieces.Replace(4, 4, 3);  // three units typed at 4
  EXPECT_EQ(pieces.Joins(), (QList<qint64>{2, 11, 14}));
  EXPECT_EQ(pieces.Breaks(), (QList<qint64>{8}));
  pieces.Replace(10, 12, 0);  // [10, 12) taken, with the join at 11
  EXPECT_EQ(pieces.Joins(), (QList<qint64>{2, 12}));
  pieces.Replace(0, 2, 1, {});  // [0, 2) replaced by one unit: the join at 2 stays, one earlier
  EXPECT_EQ(pieces.Joins(), (QList<qint64>{1, 11}));
  pieces.Reset({7});
  EXPECT_TRUE(pieces.Joins().isEmpty()) << "a new layout has no joins of the old";
}

}  // namespace
