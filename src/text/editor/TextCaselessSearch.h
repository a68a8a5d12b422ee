#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <string>

// Case-insensitive search for one string, with the results of QString's own indexOf and
// lastIndexOf (Qt::CaseInsensitive) at a small part of their cost over a long text: a needle
// without surrogates is matched by its first and last units' case variants several units at a
// time, and each candidate unit by unit, folded as Qt's comparison folds a unit outside a
// surrogate pair (a match of such a needle holds no surrogate). Other needles are left to Qt.
class TextCaselessSearch {
 public:
  explicit TextCaselessSearch(QStringView needle);

  // The first match at or after from, as text.indexOf(needle, from, Qt::CaseInsensitive).
  qsizetype IndexIn(QStringView text, qsizetype from) const;
  // The last match starting at or before from, as text.lastIndexOf(needle, from, Qt::CaseInsensitive).
  qsizetype LastIndexIn(QStringView text, qsizetype from) const;
  // The matches that do not overlap, each found from the end of the one before it.
  qint64 CountIn(QStringView text) const;

 private:
  // Units folding to the same unit as one of the needle's; a needle unit with more is left to Qt.
  static constexpr int kMostVariants = 4;
  struct Variants {
    std::array<char16_t, kMostVariants> units{};
    int count = 0;
    bool Has(char16_t unit) const;
    bool Add(char16_t unit);
  };
  bool Matches(const char16_t* units, qsizetype at) const;
  // The first match from from on; with count, every match that does not overlap the one before
  // it is counted there instead and the result is -1.
  qsizetype Scan(QStringView text, qsizetype from, qint64* count) const;

  QString mNeedle;
  bool mOwnScan = false;  // false: the search is Qt's
  const char16_t* mFolds = nullptr;
  std::u16string mFolded;  // the needle, each unit folded
  Variants mFirst;
  Variants mLast;
};
