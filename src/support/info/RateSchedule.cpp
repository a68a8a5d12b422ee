/*
 * Works out from stored preferences whether the rate prompt is due, and supplies the day count,
 * review address and year text for the windows. It only reads preferences; wndRate writes the two
 * flags and the last-ask date.
 */
#include "support/info/RateSchedule.h"

#include <QRegularExpression>

#include "core/ExtensionDate.h"
#include "prefs/CorePreferences.h"
#include "support/web/WebServices.h"

namespace RateSchedule {

bool IsDue(const QDateTime& now) {
  if (CorePreferences::GetPrefsBoolValue(QString::fromLatin1(kDontAskAgainKey))) return false;
  if (CorePreferences::GetPrefsBoolValue(QString::fromLatin1(kHasRatedKey))) return false;
  const QDateTime lastAsk = CorePreferences::GetPrefsDateValue(QString::fromLatin1(kLastAskKey));
  // Once a prompt has been shown, first use no longer counts. Asked on 1 March at 10:00, the next
  // prompt is due just after 15 March at 10:00.
  if (lastAsk.isValid()) return now > lastAsk.addDays(kIntervalDays);
  const QDateTime firstUse = CorePreferences::GetPrefsDateValue(QString::fromLatin1(CorePreferences::kFirstRunDateKey));
  if (!firstUse.isValid()) return false;
  return now > firstUse.addDays(kIntervalDays);
}

qint64 DaysOfUse(const QDateTime& firstUse, const QDateTime& now) {
  // Both times are read at offset zero, so 09:00 to 09:00 across a 23-hour spring day still gives
  // 86400 seconds, one day.
  const qint64 seconds = ExtensionDate::CopyWithNewGMTOffset(now, 0).toSecsSinceEpoch() -
                         ExtensionDate::CopyWithNewGMTOffset(firstUse, 0).toSecsSinceEpoch();
  return seconds / 60 / 60 / 24;
}

QDateTime FirstUse(const QDateTime& now) {
  const QDateTime firstUse = CorePreferences::GetPrefsDateValue(QString::fromLatin1(CorePreferences::kFirstRunDateKey), now);
  // A stored value that is not a date reads as no date: count from today.
  return firstUse.isValid() ? firstUse : now;
}

QString ReviewPage() { return CoreWhiteLabel::SiteAddress() + QStringLiteral("/products/review.php?family_sku=norvalk"); }

QString FillThisYear(const QString& text, int year) {
  static const QRegularExpression marker(QStringLiteral("\\[THIS_YEAR\\]"), QRegularExpression::CaseInsensitiveOption);
  QString result = text;
  return result.replace(marker, QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')));
}

}  // namespace RateSchedule
