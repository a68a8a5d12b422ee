#include "text/TextCounting.h"

#include "text/TextUnitWords.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <QTextBoundaryFinder>

namespace {

// The 25 code points of the Unicode White_Space property.
bool IsWhiteSpace(char16_t u) {
  if (u >= 0x09 && u <= 0x0D) return true;
  switch (u) {
    case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000:
      return true;
    default:
      return u >= 0x2000 && u <= 0x200A;
  }
}

// Whether one of the four UTF-16 units in word is a surrogate, high or low.
bool HoldsSurrogate(std::uint64_t word) {
  using TextUnitWords::kOnes;
  return TextUnitWords::AnyZero((word & (kOnes * 0xF800)) ^ (kOnes * 0xD800));
}

}  // namespace

namespace TextCounting {

void CountCharacters(const QString& text, qint64& characters, qint64& nonWhitespace) {
  characters = 0;
  nonWhitespace = 0;
  const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = s[i];
    ++characters;
    if (!IsWhiteSpace(u)) ++nonWhitespace;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) ++i;
  }
}

qint64 CharacterCount(QStringView text) {
  const char16_t* s = text.utf16();
  const qsizetype n = text.size();
  // A unit that ends a pair is low, so never starts one: each high unit followed by a low one is
  // a pair, and runs of four units without a surrogate are passed over at once.
  qint64 pairs = 0;
  for (qsizetype i = 0; i + 1 < n; ++i) {
    // Past four units, two are still left for the pair test below.
    while (n - i >= 6) {
      std::uint64_t word;
      std::memcpy(&word, s + i, sizeof word);
      if (HoldsSurrogate(word)) break;
      i += 4;
    }
    if (s[i] >= 0xD800 && s[i] <= 0xDBFF && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      ++pairs;
      ++i;
    }
  }
  return n - pairs;
}

qint64 SurrogatePairsAround(QStringView text, qint64 position, qint64 length) {
  // A high surrogate followed by a low one is a pair wherever it stands: a low one never starts
  // one, so the pairs are local and CharacterCount's scan finds exactly these.
  const char16_t* s = text.utf16();
  const qint64 n = text.size();
  qint64 pairs = 0;
  for (qint64 i = std::max<qint64>(0, position - 1); i < std::min<qint64>(position + length, n - 1); ++i)
    if (s[i] >= 0xD800 && s[i] <= 0xDBFF && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) ++pairs;
  return pairs;
}

qint64 FastLineCount(const QString& text) {
  const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype n = text.size();
  qint64 breaks = 0;
  for (qsizetype p = 0; p < n; ++p) {
    if (s[p] == u'\n') {
      ++breaks;
    } else if (s[p] == u'\r') {
      ++breaks;
      if (p + 1 < n && s[p + 1] == u'\n') ++p;
    }
  }
  return std::max<qint64>(breaks + 1, 1);
}

qint64 WordCount(const QString& text) {
  try {
    if (text.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    if (!finder.isValid()) return 0;
    qint64 words = 0;
    finder.toStart();
    qsizetype start = 0;
    const QChar* s = text.constData();
    while (start >= 0 && start < text.size()) {
      const qsizetype end = finder.toNextBoundary();
      if (end < 0) break;
      // A segment is a word when it holds a letter or digit; spaces and punctuation are not.
      for (qsizetype i = start; i < end; ++i) {
        const char32_t cp = s[i].isHighSurrogate() && i + 1 < end && s[i + 1].isLowSurrogate()
                                ? QChar::surrogateToUcs4(s[i], s[i + 1])
                                : s[i].unicode();
        if (QChar::isLetterOrNumber(cp)) {
          ++words;
          break;
        }
      }
      start = end;
    }
    return std::max<qint64>(words, 0);
  } catch (...) {
    return 0;
  }
}

}  // namespace TextCounting
