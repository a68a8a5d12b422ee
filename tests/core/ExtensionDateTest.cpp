/*
 * Pins down how ExtensionDate turns text into a QDateTime and back. Tables list the ISO forms that
 * parse and those that give an invalid date; single tests then cover zone names, bare numbers and
 * plain dates, which depend on the clock or the local zone. The writer is checked on its own and
 * then in a round trip through the parser. Tests that need a certain local zone set it with
 * TimeZoneGuard before they parse.
 */
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "common/CaseName.h"
#include "core/ExtensionDate.h"
#include "core/NilObjectException.h"
#include "TimeZoneGuard.h"

namespace {

// The offset is in seconds east of UTC, so +02:00 is 7200 and -05:30 is -19800. Milliseconds come
// last, after the offset.
QDateTime Fixed(int y, int mo, int d, int h, int mi, int s, int offset, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::OffsetFromUTC, offset);
}

struct Accepted {
  const char* text;
  QDateTime expected;
};

class TimestampAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(TimestampAccepts, ReadsReadingAndOffset) {
  const QDateTime parsed = ExtensionDate::ParseTimeStampBRV(QString::fromUtf8(GetParam().text));
  ASSERT_TRUE(parsed.isValid()) << GetParam().text;
  // Date, time and offset are compared one by one because QDateTime's == compares instants: 14:07
  // at +02:00 equals 12:07Z, which would hide a wrong offset.
  EXPECT_EQ(parsed.date(), GetParam().expected.date()) << GetParam().text;
  EXPECT_EQ(parsed.time(), GetParam().expected.time()) << GetParam().text;
  EXPECT_EQ(parsed.offsetFromUtc(), GetParam().expected.offsetFromUtc()) << GetParam().text;
}

// The lenient cases are the ones to keep in mind. With a T but no zone the offset is 0, fractions
// are cut to milliseconds (.9999 gives 999), and an empty half of an offset is 0, so +05: is 18000
// and -:30 is -1800. An unknown zone name also gives 0, and empty date parts fall back to 1
// January of year 1.
INSTANTIATE_TEST_SUITE_P(
    Iso, TimestampAccepts,
    ::testing::Values(Accepted{"2024-03-05T14:07:09Z", Fixed(2024, 3, 5, 14, 7, 9, 0)},
                      Accepted{"2024-03-05t14:07:09z", Fixed(2024, 3, 5, 14, 7, 9, 0)},
                      Accepted{"2024-03-05T14:07:09+02:00", Fixed(2024, 3, 5, 14, 7, 9, 7200)},
                      Accepted{"2024-03-05T14:07:09-0530", Fixed(2024, 3, 5, 14, 7, 9, -19800)},
                      Accepted{"2024-03-05T14:07:09+02", Fixed(2024, 3, 5, 14, 7, 9, 7200)},
                      Accepted{"2024-03-05T14:07:09.25Z", Fixed(2024, 3, 5, 14, 7, 9, 0, 250)},
                      Accepted{"2024-03-05T14:07:09.9999Z", Fixed(2024, 3, 5, 14, 7, 9, 0, 999)},
                      Accepted{"2024-03-05T14:07:09", Fixed(2024, 3, 5, 14, 7, 9, 0)},
                      Accepted{"2024-03-05T14:07", Fixed(2024, 3, 5, 14, 7, 0, 0)},
                      Accepted{"2024-03-05T14:07:", Fixed(2024, 3, 5, 14, 7, 0, 0)},
                      Accepted{"2024-03-05T14:07:9Z", Fixed(2024, 3, 5, 14, 7, 9, 0)},
                      Accepted{"2024-03-05T14:07:09.Z", Fixed(2024, 3, 5, 14, 7, 9, 0)},
                      Accepted{"2024-03-05T14:07:09+05:", Fixed(2024, 3, 5, 14, 7, 9, 18000)},
                      Accepted{"2024-03-05T14:07:09-:30", Fixed(2024, 3, 5, 14, 7, 9, -1800)},
                      Accepted{"2024-03-05T14:07:09+Nowhere/Unknown", Fixed(2024, 3, 5, 14, 7, 9, 0)},
                      Accepted{"--T10:11", Fixed(1, 1, 1, 10, 11, 0, 0)}),
    CaseName::By(&Accepted::text));

class TimestampRefuses : public ::testing::TestWithParam<const char*> {};

TEST_P(TimestampRefuses, GivesNoDate) {
  EXPECT_FALSE(ExtensionDate::ParseTimeStampBRV(QString::fromUtf8(GetParam())).isValid())
      << GetParam();
}

// Many of these sit right beside an accepted form: 14:07 passes without a zone but 14:07Z doesn't,
// one digit of seconds passes but four don't, and +05: passes while +5 and +053 don't. Values out
// of range, such as 30 February, hour 24 or second 60, are refused and not rolled over.
INSTANTIATE_TEST_SUITE_P(
    Iso, TimestampRefuses,
    ::testing::Values("", "2024-03-05T14:07Z", "0000-01-01T00:00:00Z", "2024-3-05T14:07:09Z",
                      "24-03-05T14:07:09Z", "2024-03-05T1:07:09Z", "20240305T140709Z",
                      "T14:07:09Z", "2024-03-05T14:07:09 Z", "2024-03-05T14:07:09,5Z",
                      "2024-02-30T00:00:00Z", "2024-03-05T24:00:00Z", "2024-03-05T14:07:60Z",
                      "2024-03-05T14:07:0912Z", "2024-03-05T14:07:09+5", "2024-03-05T14:07:09+053",
                      "2024-03-05T14:07:09+05:30:00", "2024-03-05T14:07:09Zx", "12:30",
                      "2024-03-05T14:07:09+99:00", "2024-13-45"),
    CaseName::ByValue());

TEST(Timestamp, NamedZoneAndLoneSignUseTheirPresentOffset) {
  const QDateTime paris = ExtensionDate::ParseTimeStampBRV(QStringLiteral("2024-03-05T14:07:09-Europe/Paris"));
  ASSERT_TRUE(paris.isValid());
  // The offset is the one Paris has when the test runs, not the one on the parsed date, so this
  // March text gets +02:00 during summer time. The hyphen before the name only separates; it
  // doesn't negate the offset.
  EXPECT_EQ(paris.offsetFromUtc(),
            QTimeZone("Europe/Paris").offsetFromUtc(QDateTime::currentDateTimeUtc()));
  TimeZoneGuard zone("Asia/Kolkata");
  // A sign with nothing after it takes the offset of the local zone, here +05:30, which is 19800
  // seconds.
  const QDateTime local = ExtensionDate::ParseTimeStampBRV(QStringLiteral("2024-03-05T14:07:09+"));
  ASSERT_TRUE(local.isValid());
  EXPECT_EQ(local.offsetFromUtc(), 19800);
}

TEST(Timestamp, NumericTextIsLegacySecondsAndPlainDatesAreLocal) {
  TimeZoneGuard zone("Asia/Tokyo");
  // 3786912000 seconds are 43830 days, the span from 1 January 1904 to 1 January 2024. The count
  // is taken as local time, so the result reads midnight in Tokyo.
  const QDateTime legacy = ExtensionDate::ParseTimeStampBRV(QStringLiteral("3786912000"));
  ASSERT_TRUE(legacy.isValid());
  EXPECT_EQ(legacy.toLocalTime().date(), QDate(2024, 1, 1));
  EXPECT_EQ(legacy.toLocalTime().time(), QTime(0, 0));
  // Four digits alone are seconds too, not a year: 2024 lies 33 minutes and 44 seconds after the
  // legacy epoch. Taking off 9 hours turns the Tokyo reading into UTC.
  const QDateTime year = ExtensionDate::ParseTimeStampBRV(QStringLiteral("2024"));
  ASSERT_TRUE(year.isValid());
  EXPECT_EQ(year.toSecsSinceEpoch(), 2024 - ExtensionDate::kLegacyEpochOffsetSeconds - 9 * 3600);

  // With a space in place of the T the text is local time, so 14:07:09 in Tokyo is 05:07:09 UTC.
  // The same reading with a T would get offset 0.
  const QDateTime plain = ExtensionDate::ParseTimeStampBRV(QStringLiteral("2024-03-05 14:07:09"));
  ASSERT_TRUE(plain.isValid());
  EXPECT_EQ(plain.toSecsSinceEpoch(), Fixed(2024, 3, 5, 14, 7, 9, 9 * 3600).toSecsSinceEpoch());
  const QDateTime day = ExtensionDate::ParseTimeStampBRV(QStringLiteral("2024-03-05"));
  ASSERT_TRUE(day.isValid());
  EXPECT_EQ(day.toSecsSinceEpoch(), Fixed(2024, 3, 5, 0, 0, 0, 9 * 3600).toSecsSinceEpoch());
}

// Milliseconds are dropped, not rounded: 9.999 seconds are written as 09. Z is kept for an offset
// of exactly 0, so an offset of 5 seconds gives +00:00. Years are padded to four digits, and
// longer ones are written in full.
TEST(Timestamp, WriterFormsOffsetsAndPadsYears) {
  struct Case {
    QDateTime date;
    const char* text;
  } cases[] = {
      {Fixed(2024, 3, 5, 14, 7, 9, 3600, 999), "2024-03-05T14:07:09+01:00"},
      {Fixed(2024, 3, 5, 14, 7, 9, 0), "2024-03-05T14:07:09Z"},
      {Fixed(2024, 3, 5, 14, 7, 9, -12600), "2024-03-05T14:07:09-03:30"},
      {Fixed(2024, 3, 5, 14, 7, 9, 20700), "2024-03-05T14:07:09+05:45"},
      {Fixed(2024, 3, 5, 14, 7, 9, 5), "2024-03-05T14:07:09+00:00"},
      {Fixed(5, 1, 2, 3, 4, 5, 0), "0005-01-02T03:04:05Z"},
      {Fixed(12345, 1, 2, 3, 4, 5, 0), "12345-01-02T03:04:05Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtensionDate::ISO8601TimeStampBRV(c.date), QString::fromUtf8(c.text));
  }
  EXPECT_THROW(ExtensionDate::ISO8601TimeStampBRV(QDateTime()), NilObjectException);
}

TEST(Timestamp, WriterOutputReadsBackToTheSameInstantAndOffset) {
  // All are whole minutes, since the written offset has no seconds and couldn't bring others back.
  const int offsets[] = {0, 60, -60, 3600, -34200, 50400, -43200};
  const QDate days[] = {QDate(1, 1, 1), QDate(1904, 1, 1), QDate(1969, 12, 31), QDate(2024, 2, 29),
                        QDate(9999, 12, 31)};
  for (const QDate& day : days) {
    for (int offset : offsets) {
      const QDateTime date(day, QTime(23, 59, 58, 400), Qt::OffsetFromUTC, offset);
      const QString text = ExtensionDate::ISO8601TimeStampBRV(date);
      const QDateTime back = ExtensionDate::ParseTimeStampBRV(text);
      ASSERT_TRUE(back.isValid()) << text.toStdString();
      // The writer drops the 400 ms, so the date read back is earlier by just that, also before
      // 1970: -1600 becomes -2000.
      EXPECT_EQ(back.toMSecsSinceEpoch(), date.toMSecsSinceEpoch() - 400) << text.toStdString();
      EXPECT_EQ(back.offsetFromUtc(), offset) << text.toStdString();
    }
  }
}

TEST(DateHelpers, CopyWithNewOffsetKeepsTheReading) {
  const QDateTime date = Fixed(2024, 3, 5, 14, 7, 9, 3600, 5);
  // The clock reading stays and the instant moves: 14:07:09 at +01:00 becomes 14:07:09 at -00:30.
  // The fraction of the offset is cut toward zero.
  const QDateTime moved = ExtensionDate::CopyWithNewGMTOffset(date, -1800.9);
  EXPECT_EQ(moved.date(), date.date());
  EXPECT_EQ(moved.time(), date.time());
  EXPECT_EQ(moved.offsetFromUtc(), -1800);
  EXPECT_THROW(ExtensionDate::CopyWithNewGMTOffset(QDateTime(), 0), NilObjectException);
}

TEST(DateHelpers, NiceDateFollowsTheFlags) {
  // Sets the locale for the whole process, so the checks for colons and the year don't depend on
  // the machine's settings.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const QDateTime date = Fixed(2024, 3, 5, 14, 7, 9, 0);
  const QString dateOnly = ExtensionDate::NiceDateBRV(date, true, false);
  const QString shortTime = ExtensionDate::NiceDateBRV(date, true, true);
  const QString withSeconds = ExtensionDate::NiceDateBRV(date, false, true);
  EXPECT_TRUE(dateOnly.contains(QLatin1String("2024")));
  EXPECT_FALSE(dateOnly.contains(u':'));
  EXPECT_TRUE(shortTime.startsWith(dateOnly));
  // The minutes are 07, so ":09" can only come from the seconds.
  EXPECT_FALSE(shortTime.contains(QLatin1String(":09")));
  EXPECT_TRUE(withSeconds.contains(QLatin1String(":09")));
  EXPECT_THROW(ExtensionDate::NiceDateBRV(QDateTime(), false, false), NilObjectException);
}

}  // namespace
