#include "text/editor/TextViewPieces.h"

#include <algorithm>

namespace {

constexpr qsizetype kBlankReach = 256;  // how far back a cut looks for a blank

}  // namespace

QString TextViewPieces::Split(const QString& whole, QList<qint64>& breaks, qsizetype limit) {
  const QStringView shown(whole);
  limit = std::max<qsizetype>(limit, 2);
  QString out;
  qsizetype runStart = 0;  // where the current piece begins in shown
  qsizetype copied = 0;
  const qsizetype size = shown.size();
  qsizetype lineEnd = -1;  // the line feed ending the current line, or size
  for (qsizetype at = 0; at < size;) {
    if (lineEnd < at) {
      const qsizetype feed = shown.indexOf(QLatin1Char('\n'), at);
      lineEnd = feed < 0 ? size : feed;
    }
    if (lineEnd - runStart <= limit) {
      at = runStart = lineEnd + 1;
      continue;
    }
    qsizetype cut = runStart + limit;
    for (qsizetype back = cut; back > cut - kBlankReach && back > runStart + 1; --back) {
      const QChar unit = shown[back - 1];
      if (unit == QLatin1Char(' ') || unit == QLatin1Char('\t')) {
        cut = back;
        break;
      }
    }
    if (shown[cut].isLowSurrogate() && shown[cut - 1].isHighSurrogate()) --cut;
    if (out.isEmpty()) out.reserve(size + size / limit + 1);
    out.append(shown.mid(copied, cut - copied));
    breaks.append(out.size());
    out.append(QLatin1Char('\n'));
    copied = cut;
    at = runStart = cut;
  }
  if (copied == 0) return whole;
  out.append(shown.mid(copied));
  return out;
}

// A piece is cut at most this far before the limit: with the view's limit, every piece that a
// separator ends is longer than a block of joined lines.
static_assert(TextViewPieces::kJoinedLength < TextViewPieces::kPieceLength - kBlankReach);

QList<qint64> TextViewPieces::JoinLines(QStringView view, qsizetype joinLines, qsizetype joinedLength) {
  QList<qint64> joins;
  if (view.count(QLatin1Char('\n')) <= joinLines) return joins;
  joins.reserve(view.size() / 64);
  qsizetype blockStart = 0;
  qsizetype feed = view.indexOf(QLatin1Char('\n'));
  while (feed >= 0) {
    const qsizetype next = view.indexOf(QLatin1Char('\n'), feed + 1);
    // The line after this feed, with the feed before it, must still fit in the block.
    if ((next < 0 ? view.size() : next) - blockStart <= joinedLength) joins.append(feed);
    else blockStart = feed + 1;
    feed = next;
  }
  joins.squeeze();
  return joins;
}

void TextViewPieces::ShowJoins(QString& slice, qint64 from, const QList<qint64>& joins) {
  for (auto it = std::lower_bound(joins.cbegin(), joins.cend(), from); it != joins.cend() && *it < from + slice.size(); ++it)
    slice[*it - from] = QChar::LineSeparator;
}

qint64 TextViewPieces::ToKept(qint64 view) const {
  const auto before = std::lower_bound(mBreaks.cbegin(), mBreaks.cend(), view) - mBreaks.cbegin();
  return view - before;
}

qint64 TextViewPieces::ToView(qint64 kept) const {
  // Separator i stands before kept position mBreaks[i] - i, which never decreases with i.
  qint64 low = 0, high = mBreaks.size();
  while (low < high) {
    const qint64 mid = (low + high) / 2;
    if (mBreaks[mid] - mid < kept) low = mid + 1;
    else high = mid;
  }
  return kept + low;
}

bool TextViewPieces::IsBreak(qint64 view) const {
  return std::binary_search(mBreaks.cbegin(), mBreaks.cend(), view);
}

bool TextViewPieces::IsJoin(qint64 view) const { return std::binary_search(mJoins.cbegin(), mJoins.cend(), view); }

void TextViewPieces::Replace(qint64 from, qint64 to, qint64 added, const QList<qint64>& breaks) {
  const qint64 shift = added - (to - from);
  if (!mJoins.isEmpty()) {
    // Many joins and few edits: in place, with no copy of the list.
    const auto begin = std::lower_bound(mJoins.begin(), mJoins.end(), from);
    auto after = mJoins.erase(begin, std::lower_bound(begin, mJoins.end(), to));
    if (shift != 0)
      for (; after != mJoins.end(); ++after) *after += shift;
  }
  const qsizetype first = std::lower_bound(mBreaks.cbegin(), mBreaks.cend(), from) - mBreaks.cbegin();
  const qsizetype last = std::lower_bound(mBreaks.cbegin() + first, mBreaks.cend(), to) - mBreaks.cbegin();
  if (first == last && breaks.isEmpty() && last == mBreaks.size()) return;
  QList<qint64> result;
  result.reserve(mBreaks.size() - (last - first) + breaks.size());
  for (qsizetype i = 0; i < first; ++i) result.append(mBreaks[i]);
  for (qint64 offset : breaks) result.append(from + offset);
  for (qsizetype i = last; i < mBreaks.size(); ++i) result.append(mBreaks[i] + shift);
  mBreaks = std::move(result);
}
