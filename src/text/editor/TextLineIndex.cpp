#include "text/editor/TextLineIndex.h"

#include "text/TextUnitWords.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Whether one of the four UTF-16 units in word is a line feed or a carriage return.
bool HoldsBreak(std::uint64_t word) { return TextUnitWords::Any(word, u'\n') || TextUnitWords::Any(word, u'\r'); }

}  // namespace

TextLineIndex::TextLineIndex() : mStarts{0} {}

void TextLineIndex::ScanStarts(QStringView text, qint64 from, qint64 to, QList<qint64>& starts) {
  const qint64 n = text.size();
  const QChar* units = text.data();
  if (QStringView(units + from, to - from).indexOf(u'\r') < 0) {
    // Line feeds alone, as an opened text has them: Qt's search runs many units at a time.
    for (qint64 at = QStringView(units, to).indexOf(u'\n', from); at >= 0;
         at = QStringView(units, to).indexOf(u'\n', at + 1))
      starts.append(at + 1);
    return;
  }
  for (qint64 i = from; i < to; ++i) {
    // Four units at a time up to the four that hold the next break.
    while (to - i >= 4) {
      std::uint64_t word;
      std::memcpy(&word, units + i, sizeof word);
      if (HoldsBreak(word)) break;
      i += 4;
    }
    if (i >= to) break;
    const char16_t u = units[i].unicode();
    if (u == u'\n') {
      starts.append(i + 1);
    } else if (u == u'\r') {
      if (i + 1 < n && units[i + 1].unicode() == u'\n') {
        starts.append(i + 2);
        ++i;
      } else {
        starts.append(i + 1);
      }
    }
  }
}

void TextLineIndex::Rebuild(QStringView text) {
  mStarts.clear();
  mStarts.reserve(std::clamp<qint64>(text.size() / 64 + 2, 1024, 65536));
  mStarts.append(0);
  ScanStarts(text, 0, text.size(), mStarts);
}

qint64 TextLineIndex::LineIndexForCharIndex(qint64 position) const {
  if (mStarts.isEmpty() || position < 0) return 0;
  // The last entry not greater than position.
  const auto it = std::upper_bound(mStarts.cbegin(), mStarts.cend(), position);
  return std::max<qint64>(0, (it - mStarts.cbegin()) - 1);
}

void TextLineIndex::ApplyEdit(QStringView text, qint64 position, qint64 removed, qint64 added) {
  if (removed == 0 && added == 0) return;
  const qint64 delta = added - removed;
  // Rescan from the unit before the edit: a CR there may pair with an LF that the edit brings
  // or takes away. Starts up to it come from breaks wholly before it; the rest of its line is
  // never read, so a keystroke in a long line costs the edit, not the line.
  const qint64 scanFrom = std::max<qint64>(0, position - 1);
  const qint64 firstLine =
      (std::upper_bound(mStarts.cbegin(), mStarts.cend(), scanFrom) - mStarts.cbegin()) - 1;
  const qint64 oldEnd = position + removed;
  const qint64 newEnd = position + added;
  // Old starts after the edited range stay starts: the break before each lies wholly behind it.
  const auto tailBegin = std::upper_bound(mStarts.begin(), mStarts.end(), oldEnd);
  QList<qint64> middle;
  ScanStarts(text, scanFrom, newEnd, middle);
  // A CR that ends the inserted text and pairs with the LF behind it yields the start after
  // that LF, which the shifted tail already holds.
  while (!middle.isEmpty() && middle.last() > newEnd) middle.removeLast();
  const qint64 keep = firstLine + 1;
  const qint64 tailIndex = tailBegin - mStarts.begin();
  const qint64 tailCount = mStarts.size() - tailIndex;
  if (middle.size() == tailIndex - keep) {
    // Same number of breaks: overwrite in place and shift the tail.
    std::copy(middle.cbegin(), middle.cend(), mStarts.begin() + keep);
  } else {
    mStarts.remove(keep, tailIndex - keep);
    mStarts.insert(keep, middle.size(), 0);
    std::copy(middle.cbegin(), middle.cend(), mStarts.begin() + keep);
  }
  if (delta != 0) {
    qint64* data = mStarts.data();
    for (qint64 i = mStarts.size() - tailCount; i < mStarts.size(); ++i) data[i] += delta;
  }
}
