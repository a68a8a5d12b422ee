/*
 * Checks the small global helpers, mostly against tables that put each edge case beside its
 * result: placeholder text, lenient booleans, plurals, searches, identifiers, versions and the
 * packing of window dimensions. The tests are independent of one another, but two of them change
 * state of the whole process, the application name and the debug mode, and put it back before they
 * end.
 */
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <cmath>

#include "common/CaseName.h"
#include "core/Dictionary.h"
#include "core/GlobalHelpers.h"
#include "core/GlobalLocalization.h"
#include "core/RuntimeException.h"
#include "core/VersionInfo.h"
#include "core/WindowDimensionsBRV.h"

namespace {

struct LocalizeCase {
  const char* text;
  QStringList values;
  const char* expected;
};

class Localize : public ::testing::TestWithParam<LocalizeCase> {};

TEST_P(Localize, FillsPlaceholdersInOrder) {
  EXPECT_EQ(GlobalLocalization::LocalizeBRV(QString::fromUtf8(GetParam().text), GetParam().values),
            QString::fromUtf8(GetParam().expected));
}

QStringList Eleven() {
  QStringList values;
  for (int i = 0; i <= 10; ++i) values.append(QStringLiteral("x%1").arg(i));
  return values;
}

// Values go in by rising index, each into the text as it stands by then: ^0 turns into ^1, which
// then turns into b. A placeholder without a value stays as written, and so does a ^ with no digit
// after it.
INSTANTIATE_TEST_SUITE_P(
    Placeholders, Localize,
    ::testing::Values(LocalizeCase{"^0 of ^1", {"3", "7"}, "3 of 7"},
                      LocalizeCase{"^0 and ^0", {"a"}, "a and a"},
                      LocalizeCase{"^1 then ^0", {"a"}, "^1 then a"},
                      LocalizeCase{"^0", {"^1", "b"}, "b"},
                      LocalizeCase{"A^B ^0", {"x"}, "A^B x"},
                      LocalizeCase{"y^10", Eleven(), "yx10"},
                      LocalizeCase{"y^10", {"one"}, "y^10"},
                      LocalizeCase{"keep ^0", {}, "keep ^0"}),
    CaseName::By(&LocalizeCase::text));

// False are null, empty text, zero, and the words false, no and off; FALSE and No show that case
// doesn't matter. Text that reads as the number zero is false too, such as -0 or 0e5. Anything
// else here is true, unknown words and NaN included. Text isn't trimmed, so " false" and "0 " are
// true.
TEST(LenientBoolean, Table) {
  struct Case {
    QVariant value;
    bool expected;
  } cases[] = {
      {QVariant(), false},
      {QVariant(QString()), false},
      {QVariant(QStringLiteral("false")), false},
      {QVariant(QStringLiteral("FALSE")), false},
      {QVariant(QStringLiteral("No")), false},
      {QVariant(QStringLiteral("off")), false},
      {QVariant(false), false},
      {QVariant(true), true},
      {QVariant(0), false},
      {QVariant(0.0), false},
      {QVariant(QStringLiteral("0")), false},
      {QVariant(QStringLiteral("0.000")), false},
      {QVariant(QStringLiteral("-0")), false},
      {QVariant(QStringLiteral("0e5")), false},
      {QVariant(QStringLiteral("true")), true},
      {QVariant(QStringLiteral("yes")), true},
      {QVariant(QStringLiteral("on")), true},
      {QVariant(QStringLiteral("1")), true},
      {QVariant(QStringLiteral("-1")), true},
      {QVariant(QStringLiteral("0.5")), true},
      {QVariant(QStringLiteral("abc")), true},
      {QVariant(QStringLiteral(" false")), true},
      {QVariant(QStringLiteral("0 ")), true},
      {QVariant(std::nan("")), true},
      {QVariant(qint64(2)), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlobalMethods::CBool(c.value), c.expected) << c.value.toString().toStdString();
  }
}

TEST(SmallHelpers, PluralLastIndexAndPassThrough) {
  EXPECT_EQ(GlobalMethods::PluralizeBRV(1, QStringLiteral(" item"), QStringLiteral(" items")),
            QStringLiteral(" item"));
  // The singular is for exactly 1; even 1.0000001 and -1 take the plural, as does NaN, which
  // equals nothing.
  for (double count : {0.0, 2.0, -1.0, 1.0000001, std::nan("")}) {
    EXPECT_EQ(GlobalMethods::PluralizeBRV(count, QStringLiteral("s"), QStringLiteral("p")),
              QStringLiteral("p"));
  }
  // Positions count from 0, and -1 means not found. Matches may overlap, so "aa" is last found at
  // 1 in "aaa", and an empty search gives the length of the text, 3 for "abc".
  struct Case {
    const char* text;
    const char* search;
    qsizetype expected;
  } cases[] = {{"abcabc", "bc", 4}, {"abc", "", 3}, {"", "", 0},   {"ab", "abc", -1},
               {"ABCabc", "b", 4},  {"aaa", "aa", 1}, {"abc", "x", -1}, {"a/b/c", "/", 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(GlobalMethods::LastIndexOf(QString::fromUtf8(c.text), QString::fromUtf8(c.search)),
              c.expected)
        << c.text << " / " << c.search;
  }
  EXPECT_EQ(GlobalMethods::LiteralAsStringBRV(QStringLiteral("x")), QStringLiteral("x"));
  EXPECT_EQ(GlobalMethods::Win32FixFontSize(QStringLiteral("Any"), 13), 13);
}

TEST(SmallHelpers, UuidsAreNewAnd32HexDigits) {
  QSet<QString> seen;
  static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
  for (int i = 0; i < 50; ++i) {
    const QString uuid = GlobalMethods::GenerateUUID();
    EXPECT_FALSE(seen.contains(uuid));
    seen.insert(uuid);
    // Hyphens and case are evened out first, so the check holds for either layout and just asks
    // for 32 hex digits.
    EXPECT_TRUE(hex.match(QString(uuid).remove(u'-').toLower()).hasMatch()) << uuid.toStdString();
  }
}

TEST(SmallHelpers, RaiseNewExceptionCarriesMessageAndNumber) {
  try {
    GlobalMethods::RaiseNewException(QStringLiteral("x"));
    // Fails the test when the call returns normally; otherwise the checks in the catch block would
    // be skipped unnoticed.
    FAIL() << "no exception";
  } catch (const RuntimeException& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("x"));
    EXPECT_EQ(error.ErrorNumber(), 13371337);
  }
}

struct VersionCase {
  const char* a;
  const char* b;
  int expected;
};

class Versions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(Versions, CompareNumericallyPerPart) {
  const QString a = QString::fromUtf8(GetParam().a);
  const QString b = QString::fromUtf8(GetParam().b);
  EXPECT_EQ(GlobalMethods::CompareVersions(a, b), GetParam().expected);
  // Swapping the arguments has to flip the sign, so each row also tests the other direction, and
  // equal versions must give 0 both ways.
  EXPECT_EQ(GlobalMethods::CompareVersions(b, a), -GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Versions,
    ::testing::Values(VersionCase{"1.10", "1.9", 1}, VersionCase{"2", "10", -1},
                      VersionCase{"1.0", "1", 0}, VersionCase{"1.2.3", "1.2.4", -1},
                      VersionCase{"1.2.3.4", "1.2.3.9", 0}, VersionCase{"", "0.0.0", 0},
                      VersionCase{"1..3", "1.0.3", 0}, VersionCase{"3b.1", "3.1", 0},
                      VersionCase{"b2.0", "1.0", -1}),
    [](const auto& info) {
      // Both versions go into the name, since one alone can occur in several rows. The std::string
      // is needed because two char pointers can't be added.
      return CaseName::Of(info, std::string(info.param.a) + "_vs_" + info.param.b);
    });

TEST(SystemVersion, ThreeNumbersAndTheOSCheck) {
  const QString version = GlobalMethods::GetSystemVersion(true);
  static const QRegularExpression form(QStringLiteral("^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)$"));
  EXPECT_TRUE(form.match(version).hasMatch()) << version.toStdString();
  // The long form ends with a space and the same three numbers.
  EXPECT_TRUE(GlobalMethods::GetSystemVersion(false).endsWith(u' ' + version));
  // The running version itself meets the check, and an empty requirement is met as well.
  EXPECT_TRUE(GlobalMethods::IsAtLeastOSVersion(version));
  EXPECT_TRUE(GlobalMethods::IsAtLeastOSVersion(QString()));
  const int major = version.section(u'.', 0, 0).toInt();
  // Built from the running system, so the check fails as expected on whatever machine runs the
  // test.
  EXPECT_FALSE(GlobalMethods::IsAtLeastOSVersion(QString::number(major + 1)));
  // The name belongs to the whole process, so it is kept here and put back for the other tests.
  const QString name = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName(QStringLiteral("Other"));
  EXPECT_EQ(GlobalMethods::GetBundleName(), QStringLiteral("Other"));
  QCoreApplication::setApplicationName(name);
}

TEST(DebugMode, KeepsTheLaunchValue) {
  // Counts on the mode being off at the start, which is why the last line switches it off again.
  EXPECT_FALSE(GlobalMethods::DebuggingEnabledBRV());
  GlobalMethods::SetLaunchDebugMode(true);
  EXPECT_TRUE(GlobalMethods::DebuggingEnabledBRV());
  GlobalMethods::SetLaunchDebugMode(false);
}

TEST(WindowDimensions, PacksBothByteOrders) {
  using UniversalExtension::WindowDimensionsBRV;
  const WindowDimensionsBRV record{1, 2, 3, 4};
  QByteArray little, big;
  // Each field takes eight bytes, 32 in all. The value 1 is 01 followed by seven zero bytes in
  // little-endian order, and the reverse in big-endian order.
  for (char field = 1; field <= 4; ++field) {
    little += field + QByteArray(7, '\0');
    big += QByteArray(7, '\0') + field;
  }
  EXPECT_EQ(record.StringValue(true), little);
  EXPECT_EQ(record.StringValue(false), big);
  EXPECT_EQ(WindowDimensionsBRV({-1, -1, -1, -1}).StringValue(false), QByteArray(32, '\xFF'));

  for (bool order : {true, false}) {
    // Starts from other values, so a field that wasn't read would show.
    WindowDimensionsBRV back{9, 9, 9, 9};
    ASSERT_TRUE(back.SetStringValue(order, record.StringValue(order)));
    EXPECT_EQ(back, record);
  }
  // Reading little-endian bytes as big-endian reverses each field, so 1 becomes 2 to the power of
  // 56. EndianSwap must give the same, and a second swap must restore the record.
  WindowDimensionsBRV swapped;
  ASSERT_TRUE(swapped.SetStringValue(false, record.StringValue(true)));
  WindowDimensionsBRV expected = record;
  expected.EndianSwap();
  EXPECT_EQ(swapped, expected);
  expected.EndianSwap();
  EXPECT_EQ(expected, record);
  WindowDimensionsBRV unchanged = record;
  // With one byte fewer than the 32 needed, the call returns false and leaves the old values in
  // place.
  EXPECT_FALSE(unchanged.SetStringValue(true, QByteArray(31, '\0')));
  EXPECT_EQ(unchanged, record);
}

}  // namespace
