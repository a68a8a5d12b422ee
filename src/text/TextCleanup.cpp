/*
 * Rewrites LF text through functions that keep nothing between calls. Two of them delete whatever
 * a pattern compiled once matches, and one splits the text into lines and joins those it keeps.
 * ConvertTabs makes a single pass that tracks the visible column and gets its replacement runs
 * from RepeatWhitespace.
 */
#include "text/TextCleanup.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Compiled once for the process; QRegularExpression is safe to share for matching.
const QRegularExpression& TrailingWhitespace() {
  // The lookahead leaves the LF itself in place, and \h covers tabs and no-break spaces as well as
  // plain spaces.
  static const QRegularExpression expression(QStringLiteral("\\h+(?=\\n|\\z)"));
  return expression;
}

const QRegularExpression& Gremlins() {
  static const QRegularExpression expression(QStringLiteral(
      "[\\x00-\\x08\\x0B\\x0C\\x0E-\\x1F\\x7F-\\x9F\\x{00AD}\\x{FEFF}\\x{200B}-\\x{200F}"
      "\\x{202A}-\\x{202E}\\x{2060}\\x{2066}-\\x{2069}]"));
  return expression;
}

// Code points in s[from, to): a surrogate pair counts once, a lone surrogate once.
qint64 CodePoints(const QChar* s, qsizetype from, qsizetype to) {
  qint64 count = 0;
  for (qsizetype i = from; i < to; ++i) {
    ++count;
    if (s[i].isHighSurrogate() && i + 1 < to && s[i + 1].isLowSurrogate()) ++i;
  }
  return count;
}

}  // namespace

namespace TextCleanup {

QString TrimTrailingWhitespaceLF(const QString& text) {
  if (text.isEmpty()) return text;
  QString out = text;
  out.remove(TrailingWhitespace());
  return out;
}

QString NormalizeBlankLinesLF(const QString& text) {
  // A final LF yields a last empty piece that counts as a blank line: "a\n\n\n" splits into "a"
  // and three blanks, keeps one, and joins to "a\n".
  const QStringList lines = text.split(QLatin1Char('\n'));
  QStringList kept;
  kept.reserve(lines.size());
  bool previousBlank = false;
  for (const QString& line : lines) {
    const bool blank = line.trimmed().isEmpty();
    if (!blank)
      kept.append(line);
    else if (!previousBlank)
      kept.append(QString());
    previousBlank = blank;
  }
  return kept.join(QLatin1Char('\n'));
}

QString RepeatWhitespace(const QString& piece, qint64 count) {
  QString result;
  QString doubling = piece;
  // Walks the bits of count: for 5 it appends one piece, doubles to two and then four, and appends
  // those four.
  while (count > 0) {
    if (count % 2 == 1) result += doubling;
    if (count / 2 > 0) doubling += doubling;
    count /= 2;
  }
  return result;
}

QString ConvertTabs(const QString& text, qint64 tabWidth, bool toSpaces) {
  if (tabWidth < 1) return text;
  const qint64 W = tabWidth;
  const QChar* s = text.constData();
  const qsizetype n = text.size();
  const QString space = QStringLiteral(" ");
  const QString tab = QStringLiteral("\t");

  QString out;
  bool matched = false;
  qsizetype pos = 0;
  qint64 column = 0;
  qsizetype i = 0;
  while (i < n) {
    const char16_t u = s[i].unicode();
    // Spaces start a run only when converting to tabs; otherwise they are copied along with the
    // ordinary text.
    const bool runStart = u == u'\t' || u == u'\n' || (!toSpaces && u == u' ');
    if (!runStart) {
      ++i;
      continue;
    }
    qsizetype end = i + 1;
    while (end < n && s[end].unicode() == u) ++end;
    if (!matched) {
      matched = true;
      out.reserve(n + n / 4);
    }
    out.append(QStringView(s + pos, i - pos));
    column += CodePoints(s, pos, i);
    const qint64 runLength = end - i;
    // Between 1 and W: with W 4 and column 5 it is 3, and on a stop it is the full 4.
    const qint64 toStop = W - (column % W);
    pos = end;
    if (u == u'\n') {
      out.append(QStringView(s + i, runLength));
      column = 0;
    } else if (u == u'\t') {
      // Only the first tab is shortened by the current column: two tabs from column 5 with W 4
      // give 3 + 4 = 7 columns, ending at 12.
      const qint64 cols = (runLength - 1) * W + toStop;
      if (toSpaces)
        out.append(RepeatWhitespace(space, cols));
      else
        out.append(QStringView(s + i, runLength));
      column += cols;
    } else {
      qint64 remaining = runLength;
      qint64 gap = toStop;
      // A one-column gap is filled with a space, not a tab, and the rest then starts on a stop.
      // Six spaces from column 3 with W 4 become space, tab, space, ending at column 9 as before.
      if (gap == 1 && W > 1 && W < runLength) {
        out.append(space);
        remaining = runLength - 1;
        gap = W;
      }
      if (gap >= 2 && remaining >= gap) {
        // Eleven spaces from column 2 with W 4: gap 2 and k 2 give three tabs to column 12, and
        // one space is left.
        const qint64 k = (remaining - gap) / W;
        out.append(RepeatWhitespace(tab, k + 1));
        remaining = remaining - gap - k * W;
      }
      if (remaining > 0) out.append(RepeatWhitespace(space, remaining));
      column += runLength;
    }
    i = end;
  }
  if (!matched) return text;
  out.append(QStringView(s + pos, n - pos));
  return out;
}

QString ZapGremlins(const QString& text) {
  if (text.isEmpty()) return text;
  QString out = text;
  out.remove(Gremlins());
  return out;
}

}  // namespace TextCleanup
