/*
 * Checks how property-list values are read from text, converted between kinds, compared and
 * written as dates, using tables of inputs and expected results. A small helper turns a parsed
 * number into a short string, so one text comparison covers success, failure and the integer or
 * real distinction. A null reference is the failure result throughout, and the tables spell it
 * "none". Date text depends on the process time zone, so the conversion and date tests hold a
 * scope object that sets the zone and puts the old one back on exit.
 */
#include <QDateTime>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "dataeditor/plist/PropertyListDocumentBRV.h"

namespace P = PropertyListDocumentBRV;
using Type = PlistObject::Type;

namespace {

// Runs a block with TZ set to a zone, restoring the old one afterwards.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may no longer be valid once the environment changes.
    const char* old = std::getenv("TZ");
    mHad = old != nullptr;
    if (mHad) mOld = old;
    setenv("TZ", zone, 1);
    // The C library keeps its own zone data; tzset makes it read the new TZ. The zone belongs to
    // the whole process, so scopes have to nest and must not overlap across threads.
    tzset();
  }
  ~ZoneScope() {
    if (mHad) {
      setenv("TZ", mOld.c_str(), 1);
    } else {
      // An unset TZ means the system's zone, while an empty one does not, so a variable that was
      // absent has to be removed rather than set to an empty string.
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool mHad = false;
  std::string mOld;
};

PlistRef Str(const char* text) { return PlistObject::NewString(QString::fromUtf8(text)); }

// The number a text reads as: "i:<n>", "r:<text>" or "none".
std::string Describe(const PlistRef& number) {
  // Null is tested first because the next line dereferences the reference. The prefix matters: the
  // value text of a real drops a zero fraction, so "5." gives "r:5" and only the "r" tells it from
  // the integer 5.
  if (!number) return "none";
  if (number->IsReal()) return "r:" + P::ValueText(number).toStdString();
  return "i:" + P::ValueText(number).toStdString();
}

}  // namespace

// Integer text outside the 64-bit signed range is refused, not turned into a real:
// 9223372036854775807 reads, one more gives none. Length alone is no limit, as 24 digits with
// leading zeros read as 1. For reals, underflow gives 0 (1e-400) but overflow is refused (1e400).
TEST(PropertyListValues, ParseNumber) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"42", "i:42"}, {"-007", "i:-7"}, {"+0", "i:0"}, {"-0", "i:0"}, {" \t12\n", "i:12"},
      {"9223372036854775807", "i:9223372036854775807"},
      {"-9223372036854775808", "i:-9223372036854775808"},
      {"9223372036854775808", "none"}, {"-9223372036854775809", "none"},
      {"000000000000000000000001", "i:1"}, {"1.5", "r:1.5"}, {"5.", "r:5"}, {".5", "r:0.5"},
      {"1e3", "r:1000"}, {"1E+3", "r:1000"}, {"-2.5e-3", "r:-0.0025"}, {"1e-400", "r:0"},
      {"1e400", "none"}, {"-1e400", "none"}, {"", "none"}, {"-", "none"}, {".", "none"},
      {"1 2", "none"}, {"1,000", "none"}, {"0x10", "none"}, {"inf", "none"}, {"nan", "none"},
      {"1e", "none"}, {"e5", "none"}, {"12abc", "none"}, {"١٢", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(P::ParseNumber(QString::fromUtf8(c.text))), c.expected) << c.text;
}

TEST(PropertyListValues, KindsAndDefaults) {
  EXPECT_EQ(P::KindNames().join(u','), QStringLiteral("Array,Dictionary,Boolean,Data,Date,Number,String"));
  // The list of kinds, the factory and the classifier have to agree: a value made from a listed
  // name must report that same name.
  for (const QString& kind : P::KindNames()) {
    const PlistRef value = P::NewValue(kind);
    ASSERT_TRUE(value) << kind.toStdString();
    EXPECT_EQ(P::Kind(value), kind);
    if (value->IsCollection()) {
      EXPECT_TRUE(value->IsMutable());
    }
  }
  // Kind names are case-sensitive. "UID" is a kind that can be reported but not created by name,
  // which is why it is absent from the list above.
  EXPECT_FALSE(P::NewValue(QStringLiteral("array")));
  EXPECT_FALSE(P::NewValue(QStringLiteral("UID")));
  EXPECT_EQ(P::Kind(PlistRef()), QStringLiteral("String"));
  EXPECT_EQ(P::Kind(PlistObject::NewUid(3)), QStringLiteral("UID"));
  EXPECT_EQ(P::NewValue(QStringLiteral("Number"))->IntegerValue(), 0);
  EXPECT_FALSE(P::NewValue(QStringLiteral("Number"))->IsReal());
  // 978307200 is the number of seconds from 1970 to the start of 2001 in UTC, where absolute time
  // counts from. The tolerance of 5 seconds covers the time passing between the two clock
  // readings.
  const double now = double(QDateTime::currentSecsSinceEpoch() - 978307200);
  EXPECT_NEAR(P::NewValue(QStringLiteral("Date"))->AbsoluteTime(), now, 5);
}

TEST(PropertyListValues, ConvertValue) {
  // Date text carries the local offset, so the expected strings ending in "Z" hold only with the
  // zone fixed.
  ZoneScope utc("UTC");
  const PlistRef three = PlistObject::NewArray();
  for (const char* s : {"a", "b", "c"}) three->Append(Str(s));
  PlistRef dict = PlistObject::NewDictionary(false);
  dict->Set("x", Str("1"));
  dict->Set("y", Str("2"));
  dict->Set("z", Str("3"));

  // Collections: elements are shared, not copied; the same kind gives the same object.
  const PlistRef fromDict = P::ConvertValue(dict, "Array");
  ASSERT_EQ(fromDict->Count(), 3);
  EXPECT_EQ(fromDict->At(2), dict->ValueAt(2));
  EXPECT_TRUE(fromDict->IsMutable());
  const PlistRef fromArray = P::ConvertValue(three, "Dictionary");
  ASSERT_EQ(fromArray->Count(), 3);
  // Generated keys carry the element's index, so the third element gets "Key 2". A lone scalar,
  // wrapped further down, gets plain "key" instead.
  EXPECT_EQ(fromArray->KeyAt(2), QStringLiteral("Key 2"));
  EXPECT_EQ(fromArray->ValueAt(0), three->At(0));
  EXPECT_EQ(P::ConvertValue(dict, "Dictionary"), dict);
  const PlistRef wrapped = P::ConvertValue(Str("s"), "Dictionary");
  EXPECT_EQ(wrapped->KeyAt(0), QStringLiteral("key"));
  EXPECT_EQ(P::ConvertValue(Str("s"), "Array")->Count(), 1);
  for (const char* target : {"String", "Number", "Boolean", "Date", "Data"}) {
    EXPECT_FALSE(P::ConvertValue(three, target)) << target;
    EXPECT_FALSE(P::ConvertValue(dict, target)) << target;
  }

  // Scalars, by text. Expected "none" or the kind and value text of the result.
  const PlistRef t = PlistObject::NewBoolean(true);
  // Some rows take two steps: the bytes 01 02 become the hex text "0102", which then reads as the
  // decimal number 102, not 258.
  const struct {
    PlistRef value;
    const char* target;
    const char* expected;
  } cases[] = {
      {t, "Number", "Number:1"},
      {t, "String", "String:true"},
      {PlistObject::NewInteger(0), "Boolean", "Boolean:false"},
      {PlistObject::NewReal(2.5), "Boolean", "Boolean:true"},
      {Str("  YES "), "Boolean", "Boolean:true"},
      {Str("no"), "Boolean", "Boolean:false"},
      {Str("maybe"), "Boolean", "none"},
      {Str("<0a 0B>"), "Data", "Data:0A0B"},
      {Str("abc"), "Data", "none"},
      {Str(""), "Data", "Data:"},
      {Str("0g"), "Data", "none"},
      {PlistObject::NewData(QByteArray("\x01\xff", 2)), "String", "String:01FF"},
      {PlistObject::NewData(QByteArray("\x01\x02", 2)), "Number", "Number:102"},
      {Str("12"), "Number", "Number:12"},
      {Str("12.0"), "Number", "Number:12"},
      {Str("9223372036854775808"), "Number", "none"},
      // Reals convert through their shortest round-trip text, integers exactly.
      {PlistObject::NewReal(3.14159), "String", "String:3.14159"},
      {PlistObject::NewReal(0.001), "String", "String:0.001"},
      {PlistObject::NewInteger(std::numeric_limits<qint64>::max()), "String", "String:9223372036854775807"},
      {PlistObject::NewUnsigned(~quint64(0)), "String", "String:18446744073709551615"},
      {PlistObject::NewDate(0), "String", "String:2001-01-01T00:00:00Z"},
      {PlistObject::NewDate(0), "Number", "none"},
      {PlistObject::NewDate(0), "Boolean", "none"},
      {PlistObject::NewDate(0), "Data", "none"},
      {Str(" 2001-01-01T00:00:10Z "), "Date", "Date:2001-01-01T00:00:10Z"},
      {Str("2001-01-01T01:00:00+01:00"), "Date", "Date:2001-01-01T00:00:00Z"},
      {Str("soon"), "Date", "none"},
      {Str("x"), "Colour", "none"},
      // An object reference never turns into text.
      {PlistObject::NewUid(5), "String", "none"},
      {PlistObject::NewUid(5), "Number", "none"},
  };
  for (const auto& c : cases) {
    const PlistRef result = P::ConvertValue(c.value, c.target);
    std::string got = "none";
    if (result) {
      // Data and booleans are spelled out here; the other kinds use their value text.
      got = P::Kind(result).toStdString() + ":" +
            (result->GetType() == Type::Data ? QString::fromLatin1(result->Bytes().toHex().toUpper())
                                              : result->GetType() == Type::Boolean
                                                    ? QString::fromLatin1(result->BooleanValue() ? "true" : "false")
                                                    : P::ValueText(result))
                .toStdString();
    }
    EXPECT_EQ(got, c.expected) << P::Kind(c.value).toStdString() << " → " << c.target;
  }
  // The table cannot show this, since an integer 12 and a real 12.0 both print as "Number:12".
  EXPECT_TRUE(P::ConvertValue(Str("12.0"), "Number")->IsReal());
  EXPECT_FALSE(P::ConvertValue(PlistRef(), "String"));
}

TEST(PropertyListValues, NumbersCompareByValue) {
  EXPECT_TRUE(PlistObject::Equal(PlistObject::NewInteger(12), PlistObject::NewReal(12.0)));
  EXPECT_FALSE(PlistObject::Equal(PlistObject::NewInteger(12), PlistObject::NewReal(12.5)));
  // Converted to a double, the largest signed integer rounds up to 2^63, so comparing both as
  // doubles would wrongly call them equal. The unsigned 2^63 below is exactly that double.
  EXPECT_FALSE(PlistObject::Equal(PlistObject::NewInteger(std::numeric_limits<qint64>::max()),
                                  PlistObject::NewReal(9223372036854775808.0)));
  EXPECT_TRUE(PlistObject::Equal(PlistObject::NewUnsigned(quint64(1) << 63), PlistObject::NewReal(9223372036854775808.0)));
  // Both have the same 64 bits, so signedness must take part in the comparison.
  EXPECT_FALSE(PlistObject::Equal(PlistObject::NewUnsigned(~quint64(0)), PlistObject::NewInteger(-1)));
  EXPECT_FALSE(PlistObject::Equal(PlistObject::NewReal(std::nan("")), PlistObject::NewInteger(0)));
  EXPECT_FALSE(PlistObject::Equal(PlistObject::NewInteger(1), PlistObject::NewBoolean(true)));
}

// A date's text reads back as the same instant, in UTC and across daylight saving.
TEST(PropertyListValues, DateTextReadsBackAsTheSameInstant) {
  const struct {
    const char* zone;
    double absolute;
    const char* text;
  } cases[] = {
      {"UTC", 0, "2001-01-01T00:00:00Z"},
      {"UTC", 0.75, "2001-01-01T00:00:00Z"},
      {"UTC", -0.25, "2000-12-31T23:59:59Z"},
      {"UTC", -63113904000.0, "0001-01-01T00:00:00Z"},
      {"UTC", 252423993599.0, "9999-12-31T23:59:59Z"},
      {"Europe/Berlin", 0, "2001-01-01T01:00:00+01:00"},
      // Summer time in Berlin, and the hour that repeats when it ends.
      {"Europe/Berlin", 742262400.0, "2024-07-10T02:00:00+02:00"},
      {"Europe/Berlin", 751683600.0, "2024-10-27T02:00:00+01:00"},
      {"Europe/Berlin", 751680000.0, "2024-10-27T02:00:00+02:00"},
      // Local mean time before zones existed has an offset with seconds: shown in UTC.
      {"Europe/Berlin", -4765132800.0, "1850-01-01T00:00:00Z"},
      {"America/New_York", 0, "2000-12-31T19:00:00-05:00"},
      // A local reading before year 1 is shown in UTC instead.
      {"America/New_York", -63113904000.0, "0001-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    // Built inside the loop, so the zone is restored before the next row, also when the assertion
    // below leaves the test early.
    ZoneScope zone(c.zone);
    const QString text = P::DateText(c.absolute);
    EXPECT_EQ(text.toStdString(), c.text) << c.zone << " " << c.absolute;
    const PlistRef back = P::DateFromTimeStamp(text);
    ASSERT_TRUE(back) << c.text;
    // The text has whole seconds, rounded down and not towards zero: -0.25 is written as 23:59:59
    // and reads back as -1.
    EXPECT_EQ(back->AbsoluteTime(), std::floor(c.absolute)) << c.zone << " " << c.text;
  }
  EXPECT_EQ(P::DateText(std::nan("")), QString());
}
