#include "text/editor/TextCaselessSearch.h"

#include <QChar>

#include <algorithm>
#include <bit>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The case fold of every unit of the basic plane, as Qt's comparison folds a unit that is not
// part of a surrogate pair; made once.
const char16_t* FoldTable() {
  static const std::unique_ptr<char16_t[]> table = [] {
    auto folds = std::make_unique<char16_t[]>(0x10000);
    for (char32_t unit = 0; unit < 0x10000; ++unit)
      folds[unit] = QChar::isSurrogate(unit) ? char16_t(unit) : char16_t(QChar::toCaseFolded(unit));
    return folds;
  }();
  return table.get();
}

#if defined(__SSE2__)
// Sixteen starts at once: those whose first unit is one of first's and whose last unit,
// lastOffset further on, is one of last's, as one bit each. N lanes are compared every time, a
// shorter list repeating its last unit.
template <size_t N>
class Candidates {
 public:
  Candidates(const std::array<char16_t, 4>& first, int firstCount, const std::array<char16_t, 4>& last, int lastCount,
             qsizetype lastOffset)
      : mLastOffset(lastOffset) {
    for (size_t i = 0; i < N; ++i) {
      mFirst[i] = _mm_set1_epi16(short(first[std::min<size_t>(i, firstCount - 1)]));
      mLast[i] = _mm_set1_epi16(short(last[std::min<size_t>(i, lastCount - 1)]));
    }
  }
  // The sixteen starts and their last units must lie within the text.
  unsigned At(const char16_t* units) const {
    return unsigned(_mm_movemask_epi8(_mm_packs_epi16(Eight(units), Eight(units + 8))));
  }

 private:
  static __m128i AnyOf(const __m128i block, const __m128i (&lanes)[N]) {
    __m128i found = _mm_cmpeq_epi16(block, lanes[0]);
    for (size_t i = 1; i < N; ++i) found = _mm_or_si128(found, _mm_cmpeq_epi16(block, lanes[i]));
    return found;
  }
  __m128i Eight(const char16_t* units) const {
    const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
    const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + mLastOffset));
    return _mm_and_si128(AnyOf(heads, mFirst), AnyOf(tails, mLast));
  }

  __m128i mFirst[N];
  __m128i mLast[N];
  qsizetype mLastOffset;
};

// Runs with the candidates of as few lanes as the longer list of variants needs.
template <class Run>
auto WithCandidates(const std::array<char16_t, 4>& first, int firstCount, const std::array<char16_t, 4>& last,
                    int lastCount, qsizetype lastOffset, Run run) {
  const int lanes = std::max(firstCount, lastCount);
  if (lanes == 1) return run(Candidates<1>(first, firstCount, last, lastCount, lastOffset));
  if (lanes == 2) return run(Candidates<2>(first, firstCount, last, lastCount, lastOffset));
  return run(Candidates<4>(first, firstCount, last, lastCount, lastOffset));
}
#endif

}  // namespace

bool TextCaselessSearch::Variants::Has(char16_t unit) const {
  return std::find(units.begin(), units.begin() + count, unit) != units.begin() + count;
}

bool TextCaselessSearch::Variants::Add(char16_t unit) {
  if (count == kMostVariants) return false;
  units[count++] = unit;
  return true;
}

TextCaselessSearch::TextCaselessSearch(QStringView needle) : mNeedle(needle.toString()) {
  if (needle.isEmpty()) return;
  for (const QChar unit : needle)
    if (unit.isSurrogate()) return;
  mFolds = FoldTable();
  const auto variantsOf = [this](char16_t unit, Variants& variants) {
    for (char32_t other = 0; other < 0x10000; ++other)
      if (mFolds[other] == mFolds[unit] && !QChar::isSurrogate(other) && !variants.Add(char16_t(other))) return false;
    return true;
  };
  mOwnScan = variantsOf(needle.front().unicode(), mFirst) && variantsOf(needle.back().unicode(), mLast);
  mFolded.reserve(needle.size());
  for (const QChar unit : needle) mFolded.push_back(mFolds[unit.unicode()]);
}

bool TextCaselessSearch::Matches(const char16_t* units, qsizetype at) const {
  // The first and last units are known to match.
  for (size_t i = 1; i + 1 < mFolded.size(); ++i)
    if (mFolds[units[at + i]] != mFolded[i]) return false;
  return true;
}

qsizetype TextCaselessSearch::IndexIn(QStringView text, qsizetype from) const {
  if (!mOwnScan || from < 0) return text.indexOf(mNeedle, from, Qt::CaseInsensitive);
  return Scan(text, from, nullptr);
}

qint64 TextCaselessSearch::CountIn(QStringView text) const {
  qint64 count = 0;
  if (mOwnScan) {
    Scan(text, 0, &count);
  } else if (!mNeedle.isEmpty()) {
    for (qsizetype at = text.indexOf(mNeedle, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(mNeedle, at + mNeedle.size(), Qt::CaseInsensitive))
      ++count;
  }
  return count;
}

qsizetype TextCaselessSearch::Scan(QStringView text, qsizetype from, qint64* count) const {
  const qsizetype last = text.size() - mNeedle.size();  // the last start a match fits at
  const char16_t* units = text.utf16();
  const qsizetype lastOffset = mNeedle.size() - 1;
  qsizetype next = from;  // where the next match may start
  qsizetype found = -1;
  // True once the search is over: the first match is found.
  const auto take = [&](qsizetype candidate) {
    if (candidate < next || !Matches(units, candidate)) return false;
    if (!count) return found = candidate, true;
    ++*count;
    next = candidate + mNeedle.size();
    return false;
  };
  qsizetype at = from;
#if defined(__SSE2__)
  at = WithCandidates(mFirst.units, mFirst.count, mLast.units, mLast.count, lastOffset, [&](const auto& candidates) {
    qsizetype block = from;
    for (; block + 15 <= last; block += 16) {
      unsigned bits = candidates.At(units + block);
      // A one-unit needle matches at every candidate, and its matches cannot overlap.
      if (count && mNeedle.size() == 1) {
        *count += std::popcount(bits);
        continue;
      }
      for (; bits != 0; bits &= bits - 1)
        if (take(block + std::countr_zero(bits))) return block;
    }
    return block;
  });
  if (found >= 0) return found;
#endif
  for (; at <= last; ++at)
    if (mFirst.Has(units[at]) && mLast.Has(units[at + lastOffset]) && take(at)) return found;
  return -1;
}

qsizetype TextCaselessSearch::LastIndexIn(QStringView text, qsizetype from) const {
  if (!mOwnScan || from < 0 || from >= text.size()) return text.lastIndexOf(mNeedle, from, Qt::CaseInsensitive);
  const char16_t* units = text.utf16();
  const qsizetype lastOffset = mNeedle.size() - 1;
  qsizetype at = std::min(from, text.size() - mNeedle.size());
#if defined(__SSE2__)
  // The sixteen starts up to at, the latest first.
  qsizetype found = -1;
  at = WithCandidates(mFirst.units, mFirst.count, mLast.units, mLast.count, lastOffset, [&](const auto& candidates) {
    qsizetype block = at;
    for (; block - 15 >= 0; block -= 16)
      for (unsigned bits = candidates.At(units + block - 15); bits != 0;) {
        const int highest = 31 - std::countl_zero(bits);
        if (Matches(units, block - 15 + highest)) return found = block - 15 + highest, block;
        bits &= ~(1u << highest);
      }
    return block;
  });
  if (found >= 0) return found;
#endif
  for (; at >= 0; --at)
    if (mFirst.Has(units[at]) && mLast.Has(units[at + lastOffset]) && Matches(units, at)) return at;
  return -1;
}
