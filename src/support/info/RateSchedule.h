#pragma once

#include <QDateTime>
#include <QString>

// When the rate prompt is due and what it and the About window show. Main thread.
namespace RateSchedule {

inline constexpr char kDontAskAgainKey[] = "AppStoreRateDontAskAgain";
inline constexpr char kHasRatedKey[] = "HasRated";
inline constexpr char kLastAskKey[] = "AppStoreRateLastAsk";
inline constexpr int kIntervalDays = 14;

// Due when neither flag is set and `now` is strictly later than 14 calendar days after the
// last prompt, or after the first-use date when there was none.
bool IsDue(const QDateTime& now);

// Whole days (toward zero) between the wall-clock readings of `firstUse` and `now`, so that a
// daylight-saving change in between does not shift the count; negative for a future first use.
qint64 DaysOfUse(const QDateTime& firstUse, const QDateTime& now);

// The first-use date, `now` when none can be read.
QDateTime FirstUse(const QDateTime& now);

// The review page on the maker's site.
QString ReviewPage();

// Every "[THIS_YEAR]" (any letter case) replaced by `year`, at least four digits.
QString FillThisYear(const QString& text, int year);

}  // namespace RateSchedule
