#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <QUrl>
#include <gtest/gtest.h>

#include <limits>

#include "core/Color.h"
#include "core/CoreLog.h"
#include "core/Dictionary.h"
#include "core/NestingTooDeepException.h"
#include "core/NilObjectException.h"
#include "core/RuntimeException.h"
#include "core/UniversalExtension.h"
#include "core/plist/CoreFoundationExtension.h"
#include "TimeZoneGuard.h"

namespace {

using namespace UniversalExtension;
namespace CF = CoreFoundationExtension;

// Collects what core writes to its log while a test runs.
class LogCapture {
 public:
  LogCapture() {
    CoreLog::SetSink([this](const QString& line) { mLines.append(line); });
  }
  ~LogCapture() { CoreLog::SetSink({}); }
  const QStringList& Lines() const { return mLines; }

 private:
  QStringList mLines;
};

TEST(IntegerLists, SplitAndJoin) {
  struct Case {
    const char* text;
    const char* separator;
    QList<qint64> expected;
  } cases[] = {
      {"", ",", {}},
      {"", "", {}},
      {"1.5.x", ".", {1, 5, 0}},
      {"-2.9", ",", {-2}},
      {"1,,2,", ",", {1, 0, 2, 0}},
      {"99999999999999999999", ",", {std::numeric_limits<qint64>::max()}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitIntegerArrayBRV(QString::fromUtf8(c.text), QString::fromUtf8(c.separator)),
              c.expected)
        << c.text;
  }
  EXPECT_EQ(JoinIntegerArrayBRV({1, -2, 3}, QStringLiteral(", ")), QStringLiteral("1, -2, 3"));
  EXPECT_EQ(JoinIntegerArrayBRV({}, QStringLiteral(", ")), QString());
}

TEST(SmallTexts, HexPadAndEnglish) {
  EXPECT_EQ(HexPadBRV(QString()), QStringLiteral("00"));
  EXPECT_EQ(HexPadBRV(QStringLiteral("A")), QStringLiteral("0A"));
  EXPECT_EQ(HexPadBRV(QStringLiteral("ABC")), QStringLiteral("ABC"));
  EXPECT_EQ(ToEnglishBRV(true), QStringLiteral("Yes"));
  EXPECT_EQ(ToEnglishBRV(false), QStringLiteral("No"));
}

TEST(NumberText, DoublesUsePointAndCommaInEveryLocale) {
  struct Case {
    double value;
    bool grouping;
    int decimals;
    const char* expected;
  } cases[] = {
      {2.5, false, -1, "2.5"},     {3.001, false, -1, "3"},       {3.456, false, -1, "3.46"},
      {2.999, false, -1, "3"},     {1.5, false, 2, "1.50"},       {2.5, false, 0, "3"},
      {2.4, false, -5, "2"},       {0.0, false, -1, "0"},         {-0.001, false, 2, "0.00"},
      {-1234567.891, true, 1, "-1,234,567.9"}, {1234.5, true, 1, "1,234.5"},
      {1234.5, false, 1, "1234.5"}, {-7.0, false, -1, "-7"},
  };
  for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates),
                                QLocale(QLocale::German, QLocale::Germany)}) {
    QLocale::setDefault(locale);
    for (const Case& c : cases) {
      EXPECT_EQ(Double2StrBRV(c.value, c.grouping, c.decimals), QString::fromUtf8(c.expected))
          << c.value << " " << c.decimals << " in " << locale.name().toStdString();
    }
  }
  QLocale::setDefault(QLocale::c());
}

TEST(NumberText, IntegersAndSeparatorNormalising) {
  EXPECT_EQ(Int2StrBRV(qint64(-5), false), QStringLiteral("-5"));
  EXPECT_EQ(Int2StrBRV(1234567, false), QStringLiteral("1234567"));
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(NormalizeNumberSeparators_(QStringLiteral("1.234,5")), QStringLiteral("1,234.5"));
  EXPECT_EQ(NormalizeNumberSeparators_(QStringLiteral("-1.234.567")), QStringLiteral("-1,234,567"));
  // The integer mask keeps the locale's grouping separator.
  EXPECT_EQ(Int2StrBRV(1234567, true), QStringLiteral("1.234.567"));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(NormalizeNumberSeparators_(QStringLiteral("1,234.5")), QStringLiteral("1,234.5"));
  EXPECT_EQ(Int2StrBRV(qint64(-1234567), true), QStringLiteral("-1,234,567"));
  QLocale::setDefault(QLocale::c());
  // Exact beyond 2^53, at both ends of the 64-bit range.
  EXPECT_EQ(Int2StrBRV(qint64(9007199254740993), false), QStringLiteral("9007199254740993"));
  EXPECT_EQ(Int2StrBRV(std::numeric_limits<qint64>::max(), false),
            QStringLiteral("9223372036854775807"));
  EXPECT_EQ(Int2StrBRV(std::numeric_limits<qint64>::min(), false),
            QStringLiteral("-9223372036854775808"));
  EXPECT_EQ(Int2StrBRV(std::numeric_limits<qint64>::min(), true),
            QStringLiteral("-9,223,372,036,854,775,808"));
}

TEST(TextEncoding, GuessesTheEncodingOfOutsideBytes) {
  struct Case {
    QByteArray bytes;
    QString expected;
  } cases[] = {
      {QByteArray("caf\xC3\xA9"), QStringLiteral("café")},
      {QByteArray("a\0b\0", 4), QStringLiteral("ab")},
      {QByteArray("\xFF\xFE" "c\0\xE9\0", 6), QStringLiteral("cé")},
      {QByteArray("\xFE\xFF\0c\0\xE9", 6), QStringLiteral("cé")},
      // Only the UTF-16 marks are read: a UTF-32LE mark reads as UTF-16LE past its first two
      // bytes, and a UTF-32BE one as no mark.
      {QByteArray("\xFF\xFE\0\0c\0\xE9\0", 8), QStringLiteral("cé")},
      {QByteArray("\0\0\xFE\xFF\0c\0\xE9", 8), QStringLiteral("\u00FE\u00FFcé")},
      {QByteArray("c\0\xE9\0x\0", 6), QStringLiteral("céx")},
      // Even-length Windows Latin 1 without zero bytes must not read as UTF-16.
      {QByteArray("caf\xE9"), QStringLiteral("café")},
      {QByteArray("\x93quoted\x94"), QStringLiteral("\u201Cquoted\u201D")},
      // 0x81 has no Windows Latin 1 character: Mac Roman reads it.
      {QByteArray("\x81\x8A"), QStringLiteral("\u00C5\u00E4")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EnsureUTF8EncodingBRV(c.bytes), c.expected) << c.bytes.toHex().toStdString();
  }
  EXPECT_EQ(EnsureUTF8EncodingBRV(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")),
            QStringLiteral("ab"));
  EXPECT_EQ(DecodingFromURLBRV(QStringLiteral("caf%C3%A9+%41")), QStringLiteral("café+A"));
  EXPECT_EQ(DecodingFromURLBRV(QStringLiteral("%E9t%E9")), QStringLiteral("été"));
}

TEST(DisplayText, EveryKind) {
  QLocale::setDefault(QLocale::c());
  Dictionary inner{{QStringLiteral("x"), QVariant(qint64(1))}};
  Dictionary outer{{QStringLiteral("a"), 1}, {QStringLiteral("b"), true},
                   {QStringLiteral("n"), inner.ToVariant()}};
  struct Case {
    QVariant value;
    QString expected;
  } cases[] = {
      {QVariant(), QString()},
      {QVariant(true), QStringLiteral("Yes")},
      {QVariant(2.5), QStringLiteral("2.5")},
      {QVariant(qint64(-5)), QStringLiteral("-5")},
      {QVariant(QStringLiteral("text")), QStringLiteral("text")},
      {QVariant(QByteArray("123")), QStringLiteral("<31 32 33>")},
      {QVariant(QByteArray()), QStringLiteral("<>")},
      {QVariant(QUrl::fromLocalFile(QStringLiteral("/tmp/a b"))), QStringLiteral("/tmp/a b")},
      {Dictionary().ToVariant(), QStringLiteral("{}")},
      {outer.ToVariant(),
       QStringLiteral("{\"a\" => \"1\",\"b\" => \"Yes\",\"n\" => \"{\"x\" => \"1\"}\"}")},
      {QVariant(QVariantList{1, QStringLiteral("a"), true}), QStringLiteral("1\na\nYes")},
      {QVariant(QVariantList{1, QVariantList{2, 3}}), QStringLiteral("1\n2\n3")},
      {QVariant::fromValue(QList<double>{0.5, 2.0}), QStringLiteral("0.5\n2")},
      {QVariant::fromValue(Color(1, 2, 3)), QString()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StringValueBRV(c.value, true), c.expected) << c.value.typeName();
  }
}

TEST(Arrays, ArrayValueKeepsNestingAndRefusesScalars) {
  EXPECT_TRUE(ArrayValueBRV(QVariant(5)).isEmpty());
  EXPECT_TRUE(ArrayValueBRV(QVariant(QStringLiteral("abc"))).isEmpty());
  EXPECT_TRUE(ArrayValueBRV(QVariant(QByteArray("abc"))).isEmpty());
  const QVariantList nested = ArrayValueBRV(QVariantList{1, QVariantList{2, 3}});
  ASSERT_EQ(nested.size(), 2);
  EXPECT_EQ(nested.at(1).metaType(), QMetaType::fromType<QVariantList>());
  const QVariantList ints = ArrayValueBRV(QVariant::fromValue(QList<int>{1, 2}));
  ASSERT_EQ(ints.size(), 2);
  EXPECT_EQ(ints.at(0).metaType().id(), QMetaType::LongLong);
  const QVariantList dictionaries =
      ArrayValueBRV(QVariant::fromValue(QList<Dictionary>{Dictionary(), Dictionary()}));
  EXPECT_EQ(dictionaries.size(), 2);

  LogCapture log;
  const QVariantList blocks = ArrayValueBRV(QVariant::fromValue(QByteArrayList{"a", "b"}));
  EXPECT_EQ(blocks.size(), 2);
  EXPECT_EQ(log.Lines(), QStringList{QStringLiteral("Failed to convert variant to correct type.")});
}

TEST(Arrays, DeepNestingFailsReadably) {
  QVariant deep = QVariantList{1};
  for (int i = 0; i < kMaximumNesting + 10; ++i) deep = QVariantList{deep};
  EXPECT_THROW(StringValueBRV(deep), RuntimeException);
  EXPECT_THROW(ArrayValueBRV(deep), RuntimeException);
  PlistRef deepList = PlistObject::NewArray();
  for (int i = 0; i < kMaximumNesting + 10; ++i) {
    PlistRef outer = PlistObject::NewArray();
    outer->Append(deepList);
    deepList = outer;
  }
  EXPECT_THROW(CF::ValueAsRBBRV(deepList), NestingTooDeepException);
  // Inside arrays too: the limit is never taken for one bad element.
  EXPECT_THROW(CF::ValueAsCFBRV(deep), NestingTooDeepException);
}

TEST(PropertyListConversion, ToStringOfEveryKind) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(CF::ToStringBRV(PlistObject::NewInteger(42), QStringLiteral("x"), false, false),
            QStringLiteral("42"));
  EXPECT_EQ(CF::ToStringBRV(PlistObject::NewInteger(-7), {}, false, false), QStringLiteral("-7"));
  EXPECT_EQ(CF::ToStringBRV(PlistObject::NewReal(3.0), {}, false, false), QStringLiteral("3"));
  EXPECT_EQ(CF::ToStringBRV(PlistObject::NewReal(2.5), {}, false, false), QStringLiteral("2.5"));
  EXPECT_EQ(CF::ToStringBRV(PlistObject::NewBoolean(true), {}, false, false), QStringLiteral("Yes"));
  EXPECT_EQ(CF::ToStringBRV(PlistObject::NewData({}), {}, false, false), QString());
  EXPECT_EQ(CF::ToStringBRV(PlistObject::NewData(QByteArray("\x00\x0A\xFF", 3)), {}, false, false),
            QStringLiteral("00 0A FF"));
  EXPECT_EQ(CF::ToStringBRV(PlistObject::NewUid(3), {}, false, false), QString());
  EXPECT_EQ(CF::ToStringBRV(PlistObject::NewUid(3), {}, false, true), QStringLiteral("[uid]"));
  QLocale::setDefault(QLocale::c());

  PlistRef dictionary = PlistObject::NewDictionary();
  dictionary->Set(QStringLiteral("long"), PlistObject::NewString(QString(2000, u'x')));
  dictionary->Set(QStringLiteral("n"), PlistObject::NewInteger(1));
  const QString xml = CF::ToStringBRV(dictionary, {}, false, false);
  EXPECT_TRUE(xml.startsWith(QLatin1String("<?xml")));
  EXPECT_TRUE(xml.contains(QString(2000, u'x')));
  EXPECT_TRUE(xml.contains(QLatin1String("<key>n</key>")));
  EXPECT_TRUE(xml.contains(QLatin1String("<integer>1</integer>")));
}

TEST(PropertyListConversion, ValueAsRBConvertsEveryDepth) {
  PlistRef array = PlistObject::NewArray();
  array->Append(PlistObject::NewInteger(1));
  array->Append(PlistObject::NewReal(2.5));
  array->Append(PlistObject::NewString(QStringLiteral("x")));
  array->Append(PlistObject::NewBoolean(true));
  PlistRef inner = PlistObject::NewDictionary();
  inner->Set(QStringLiteral("k"), PlistObject::NewData("ab"));
  array->Append(inner);
  const QVariantList list = CF::ValueAsRBBRV(array).toList();
  ASSERT_EQ(list.size(), 5);
  EXPECT_EQ(list.at(0), QVariant(qint64(1)));
  EXPECT_EQ(list.at(0).metaType().id(), QMetaType::LongLong);
  EXPECT_EQ(list.at(1), QVariant(2.5));
  EXPECT_EQ(list.at(2), QVariant(QStringLiteral("x")));
  EXPECT_EQ(list.at(3), QVariant(true));
  ASSERT_TRUE(Dictionary::IsDictionary(list.at(4)));
  EXPECT_EQ(list.at(4).value<Dictionary>().Value(QStringLiteral("k")), QVariant(QByteArray("ab")));

  LogCapture log;
  EXPECT_FALSE(CF::ValueAsRBBRV(PlistObject::NewUid(3)).isValid());
  EXPECT_EQ(log.Lines(), QStringList{QStringLiteral("Unhandled RBDictFromCFDict() of type: uid")});
  EXPECT_THROW(CF::ValueAsRBBRV(PlistRef()), NilObjectException);
}

TEST(PropertyListConversion, ValueAsCFSkipsWhatHasNoForm) {
  const PlistRef seven = CF::ValueAsCFBRV(QVariant(7));
  ASSERT_TRUE(seven);
  EXPECT_FALSE(seven->IsReal());
  EXPECT_EQ(seven->IntegerValue(), 7);
  const PlistRef single = CF::ValueAsCFBRV(QVariant(1.5f));
  ASSERT_TRUE(single);
  EXPECT_TRUE(single->IsReal());
  EXPECT_EQ(single->RealValue(), 1.5);
  EXPECT_FALSE(CF::ValueAsCFBRV(QVariant()));
  EXPECT_FALSE(CF::ValueAsCFBRV(QVariant::fromValue(Color(1, 2, 3))));

  Dictionary dictionary{{QStringLiteral("a"), QVariant()},
                        {QStringLiteral("b"), 1},
                        {QStringLiteral("c"), QVariant::fromValue(Color(1, 2, 3))}};
  const PlistRef converted = CF::ValueAsCFBRV(dictionary.ToVariant());
  ASSERT_EQ(converted->Count(), 1);
  EXPECT_EQ(converted->KeyAt(0), QStringLiteral("b"));

  const PlistRef array = CF::ValueAsCFBRV(QVariantList{1, QVariant(), QStringLiteral("x")});
  ASSERT_EQ(array->Count(), 2);
  EXPECT_TRUE(PlistObject::Equal(array->At(0), PlistObject::NewInteger(1)));
  EXPECT_TRUE(PlistObject::Equal(array->At(1), PlistObject::NewString(QStringLiteral("x"))));
}

TEST(PropertyListConversion, DatesConvertByInstantInEveryZone) {
  for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Asia/Kathmandu"}) {
    TimeZoneGuard guard(zone);
    // Summer and winter dates alike: the stored value is the instant, never the reading.
    for (const QDateTime& utc : {QDateTime(QDate(2020, 7, 1), QTime(12, 0, 30, 750), Qt::UTC),
                                 QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC),
                                 QDateTime(QDate(1900, 3, 1), QTime(5, 6, 7), Qt::UTC)}) {
      const PlistRef stored = CF::ValueAsCFDateBRV(utc.toLocalTime());
      EXPECT_DOUBLE_EQ(stored->AbsoluteTime(),
                       double(utc.toMSecsSinceEpoch()) / 1000.0 - 978307200.0) << zone;
      const QDateTime back = CF::ToRBDateBRV(stored);
      ASSERT_TRUE(back.isValid());
      EXPECT_EQ(back.toSecsSinceEpoch(), utc.toMSecsSinceEpoch() / 1000) << zone;
      EXPECT_EQ(back.timeSpec(), Qt::LocalTime);
    }
    // A date that carries another zone converts by its instant too.
    const QDateTime tokyo(QDate(2021, 5, 5), QTime(9, 0), QTimeZone("Asia/Tokyo"));
    EXPECT_DOUBLE_EQ(CF::ValueAsCFDateBRV(tokyo)->AbsoluteTime(),
                     double(tokyo.toSecsSinceEpoch()) - 978307200.0);
  }
  EXPECT_DOUBLE_EQ(CF::ValueAsCFDateBRV(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC))
                       ->AbsoluteTime(), 0.0);
  EXPECT_FALSE(CF::ToRBDateBRV(PlistObject::NewDate(1e300)).isValid());
  EXPECT_FALSE(CF::ToRBDateBRV(PlistObject::NewInteger(1)).isValid());
  EXPECT_THROW(CF::ValueAsCFDateBRV(QDateTime()), NilObjectException);
}

}  // namespace
