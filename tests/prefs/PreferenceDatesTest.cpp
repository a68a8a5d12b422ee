/*
 * Runs a table of date texts through PreferenceDates::ParseTimeStamp and compares validity, the
 * instant in milliseconds and the UTC offset in seconds.
 */
#include <QDateTime>
#include <gtest/gtest.h>

#include "prefs/PreferenceDates.h"

// The date texts a date preference is read from, with what each gives today.
namespace {

TEST(PreferenceDates, TimeStampsReadAsTheyAlwaysHave) {
  struct Case {
    const char* text;
    bool valid;
    qint64 unixMilliseconds;
    int offset;
  };
  const qint64 base = 1709647629000;  // 2024-03-05T14:07:09Z
  // A text without a zone counts as UTC, and fraction digits past the third are dropped (.123456
  // adds 123 ms). With an offset, 14:07:09.5+01:30 is 12:37:09.5Z, hence base + 500 - 5400000 and
  // an offset of 5400.
  const Case cases[] = {
      {"2024-03-05T14:07:09Z", true, base, 0},
      {"2024-03-05t14:07:09z", true, base, 0},
      {"2024-03-05T14:07Z", true, base - 9000, 0},
      {"2024-03-05T14:07:09", true, base, 0},
      {"2024-03-05T14:07:09.5+01:30", true, base + 500 - 5400000, 5400},
      {"2024-03-05T14:07:09.123456Z", true, base + 123, 0},
      {"2024-03-05T14:07:09.Z", true, base, 0},
      {"2024-03-05T14:07:09-0800", true, base + 28800000, -28800},
      {"2024-03-05T14:07:09+05", true, base - 18000000, 18000},
      {"2024-02-30T00:00Z", false, 0, 0},
      {"2024-03-05", false, 0, 0},
      {"2024-03-05T24:00Z", false, 0, 0},
      {"2024-03-05T14:07:61Z", false, 0, 0},
      {" 2024-03-05T14:07Z", false, 0, 0},
      {"2024-03-05T14:07:09-Europe/Paris", false, 0, 0},
      {"3786912000", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    const QDateTime date = PreferenceDates::ParseTimeStamp(QString::fromLatin1(c.text));
    EXPECT_EQ(date.isValid(), c.valid) << c.text;
    // Instant and offset mean nothing for an invalid date, and a wrong validity has already been
    // reported above.
    if (!c.valid || !date.isValid()) continue;
    EXPECT_EQ(date.toMSecsSinceEpoch(), c.unixMilliseconds) << c.text;
    EXPECT_EQ(date.offsetFromUtc(), c.offset) << c.text;
  }
}

}  // namespace
