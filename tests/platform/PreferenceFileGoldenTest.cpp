/*
 * Holds PreferenceFileFormat to stored fixture files and to short documents written inline.
 * GoldenCases pairs a fixture with the value it must give; the parameterised test reads the bytes,
 * compares the result through ExpectSame and, where the case asks for it, writes the expected
 * value and compares the bytes. The plain tests after it check the wording of refusals, the loose
 * input that must still be read, and the nesting limit that reading and writing share. Read and
 * Write both answer with a bool and fill in a message when they refuse.
 */
#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/Dictionary.h"
#include "platform/PreferenceFileFormat.h"

// Preference files as the store writes them, kept as bytes: every case must read back as the
// same values, and the ones the store writes must be written again byte for byte.
namespace {

// Gives an empty array when the file cannot be opened, so a caller has to check for that before it
// takes a refusal by the reader as a result.
QByteArray Fixture(const char* name) {
  QFile file(QStringLiteral(NORVALK_FIXTURES "/preferences/") + QLatin1String(name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// A fixed UTC zone keeps the expected instants independent of the machine's own time zone.
QDateTime Utc(qint64 milliseconds) { return QDateTime::fromMSecsSinceEpoch(milliseconds, QTimeZone::utc()); }

// The innermost empty list counts as level one: Nested(1) is [] and Nested(2) is [[]]. Under a key
// of a root dictionary, Nested(255) makes 256 levels in all, with the dictionary as the outermost.
QVariant Nested(int levels) {
  QVariant value = QVariantList{};
  for (int i = 1; i < levels; ++i) value = QVariantList{value};
  return value;
}

// One fixture and what it must become. The test looks at written only when root is valid, since a
// refused file leaves no value to write back.
struct GoldenCase {
  const char* file;
  // Invalid when the file must be refused.
  QVariant root;
  // The store writes exactly these bytes for root.
  bool written;
};

// GoogleTest finds this by argument-dependent lookup and prints the file name for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.file; }

std::vector<GoldenCase> GoldenCases() {
  const double inf = std::numeric_limits<double>::infinity();
  // In infinities.plist, 1 << 63 is 9223372036854775808, one above the largest qint64. It goes
  // through Normalize so that the expected value has the kind the reader gives back; a plain
  // qulonglong would fail the type check in ExpectSame.
  return {
      {"control-characters.plist",
       Dictionary{{QString::fromUtf16(u"k\u0001y"), QString::fromUtf16(u"v\u0001\u001b\r\nw")},
                  {QStringLiteral("plain"), QStringLiteral("a<b>&c")}}
           .ToVariant(),
       true},
      {"lone-surrogate.plist",
       Dictionary{{QStringLiteral("high"), QString(QChar(0xD83D)) + QStringLiteral("x")},
                  {QStringLiteral("low"), QStringLiteral("y") + QString(QChar(0xDE00))},
                  {QStringLiteral("pair"), QStringLiteral("🎉")}}
           .ToVariant(),
       true},
      {"millisecond-date.plist",
       Dictionary{{QStringLiteral("ms"), Utc(1709644029250)}, {QStringLiteral("whole"), Utc(1709644029000)}}.ToVariant(),
       true},
      // Year 0 (1 BC) and the first instant of year 1 on either side of the text form.
      {"year-zero.plist",
       Dictionary{{QStringLiteral("zero"), QDateTime(QDate(-1, 6, 1), QTime(12, 0, 0, 5), QTimeZone::utc())},
                  {QStringLiteral("one"), QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc())},
                  {QStringLiteral("far"), QDateTime(QDate(12000, 1, 1), QTime(0, 0), QTimeZone::utc())}}
           .ToVariant(),
       true},
      {"year-zero-text.plist", QVariant(), false},
      {"infinities.plist",
       Dictionary{{QStringLiteral("plus"), inf}, {QStringLiteral("minus"), -inf}, {QStringLiteral("tenth"), 0.1},
                  {QStringLiteral("big"), PreferenceFileFormat::Normalize(QVariant(qulonglong(1) << 63))}}
           .ToVariant(),
       true},
      // Integers above the signed range are not read (the store writes them as reals).
      {"integer-2-63.plist", QVariant(), false},
      {"integer-max.plist",
       Dictionary{{QStringLiteral("max"), std::numeric_limits<qint64>::max()},
                  {QStringLiteral("min"), std::numeric_limits<qint64>::min()}}
           .ToVariant(),
       true},
      // A repeated key keeps its first place and takes the last value.
      {"duplicate-key.plist", Dictionary{{QStringLiteral("a"), qint64(3)}, {QStringLiteral("b"), qint64(2)}}.ToVariant(),
       false},
      {"depth-256.plist", Dictionary{{QStringLiteral("k"), Nested(255)}}.ToVariant(), false},
      {"depth-257.plist", QVariant(), false},
      {"empty.plist", Dictionary().ToVariant(), true},
      // The data editor's tests open and save this one.
      {"norvalk-preferences.plist",
       Dictionary{{QStringLiteral("name"), QStringLiteral("old")},
                  {QStringLiteral("bell"), QString::fromUtf16(u"a\u0001b")},
                  {QStringLiteral("LastCheck"), Utc(1709644029250)},
                  {QStringLiteral("Ancient"), Utc(-62154043199995)},
                  {QStringLiteral("ratio"), 0.1},
                  {QStringLiteral("recent"), QVariantList{QStringLiteral("/tmp/x.json")}}}
           .ToVariant(),
       true},
      {"kinds.plist",
       Dictionary{{QStringLiteral("yes"), true},
                  {QStringLiteral("no"), false},
                  {QStringLiteral("empty"), QString()},
                  {QStringLiteral("data"), QByteArray("\x00\xff<", 3)},
                  {QStringLiteral("none"), QByteArray()},
                  {QStringLiteral("list"), QVariantList{qint64(1), QVariantList{}, Dictionary().ToVariant()}},
                  {QStringLiteral("dict"), Dictionary{{QStringLiteral("z"), 2.5}}.ToVariant()}}
           .ToVariant(),
       true},
  };
}

// QVariant's equality treats every NaN and date zone loosely; compare kinds and instants.
void ExpectSame(const QVariant& actual, const QVariant& expected, const std::string& where) {
  // QVariant compares numbers across types, so without this check qint64(2) would pass for 2.0. A
  // failing ASSERT returns from this call only; the caller goes on with its remaining entries, and
  // where gives the path to the one that failed.
  ASSERT_EQ(actual.metaType(), expected.metaType()) << where;
  if (Dictionary::IsDictionary(expected)) {
    const Dictionary a = actual.value<Dictionary>();
    const Dictionary e = expected.value<Dictionary>();
    // The lists are compared in order, so two dictionaries with the same entries in another order
    // differ. Equal lists also make it valid to walk both dictionaries by one index below.
    ASSERT_EQ(a.Keys(), e.Keys()) << where;
    for (qsizetype i = 0; i < e.Count(); ++i) ExpectSame(a.ValueAt(i), e.ValueAt(i), where + "/" + e.Key(i).toStdString());
  } else if (expected.metaType().id() == QMetaType::QVariantList) {
    const QVariantList a = actual.toList();
    const QVariantList e = expected.toList();
    ASSERT_EQ(a.size(), e.size()) << where;
    for (qsizetype i = 0; i < e.size(); ++i) ExpectSame(a.at(i), e.at(i), where + "/" + std::to_string(i));
  } else if (expected.metaType().id() == QMetaType::QDateTime) {
    // Only the instant counts: a date that comes back with a zero offset instead of the UTC zone
    // still passes.
    EXPECT_EQ(actual.toDateTime().toMSecsSinceEpoch(), expected.toDateTime().toMSecsSinceEpoch()) << where;
  } else if (expected.metaType().id() == QMetaType::QString) {
    // QString equality holds between a null and an empty text, so "empty" in kinds.plist passes
    // whichever of the two is read.
    EXPECT_EQ(actual.toString(), expected.toString()) << where;
  } else {
    EXPECT_EQ(actual, expected) << where;
  }
}

class PreferenceGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(PreferenceGolden, ReadsAndWritesTheStoredForm) {
  const GoldenCase& c = GetParam();
  const QByteArray bytes = Fixture(c.file);
  // A missing fixture stops here. Otherwise a case that expects a refusal could pass without
  // having tested its file.
  ASSERT_FALSE(bytes.isEmpty()) << c.file;
  Dictionary root;
  QString message;
  const bool read = PreferenceFileFormat::Read(bytes, root, message);
  // The exact wording is left to NamesWhatItCannotRead; here a refusal only has to give some
  // message.
  if (!c.root.isValid()) {
    EXPECT_FALSE(read);
    EXPECT_FALSE(message.isEmpty());
    return;
  }
  ASSERT_TRUE(read) << message.toStdString();
  ExpectSame(root.ToVariant(), c.root, c.file);
  if (!c.written) return;
  QByteArray text;
  // Writes the expected value and not the one just read, so a mistake in reading cannot be
  // cancelled out by the matching mistake in writing.
  ASSERT_TRUE(PreferenceFileFormat::Write(c.root.value<Dictionary>(), text, message));
  EXPECT_EQ(text, bytes);
}

INSTANTIATE_TEST_SUITE_P(StoredFiles, PreferenceGolden, ::testing::ValuesIn(GoldenCases()),
                         [](const auto& info) {
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // so integer-2-63.plist becomes integer_2_63.
                           std::string name = info.param.file;
                           name = name.substr(0, name.find('.'));
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

// What the store says of a file it cannot read; the text goes into its log.
TEST(PreferenceGolden, NamesWhatItCannotRead) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Numbers must be refused whole, not read up to the first bad character: 12x is not 12, and 0x10
  // is neither 0 nor 16. 1e999 lies beyond the range of a double and is refused too, although
  // stored infinities are read. The entity case never uses the entity it declares; the declaration
  // alone is enough.
  const Case cases[] = {
      {"<plist><dict><key>k</key><integer>12x</integer></dict></plist>", "An integer in the preference file cannot be read."},
      {"<plist><dict><key>k</key><integer>0x10</integer></dict></plist>", "An integer in the preference file cannot be read."},
      {"<plist><dict><key>k</key><real>1e999</real></dict></plist>", "A number in the preference file cannot be read."},
      {"<plist><dict><key>k</key><date>yesterday</date></dict></plist>", "A date in the preference file cannot be read."},
      {"<plist><dict><key>k</key><date encoding=\"unix-ms\">1.5</date></dict></plist>", "A date in the preference file cannot be read."},
      {"<plist><dict><key>k</key><data>@@@</data></dict></plist>", "Data in the preference file cannot be read."},
      {"<plist><dict><key encoding=\"utf16-base64\">YQ</key><true/></dict></plist>", "A key in the preference file cannot be read."},
      {"<plist><dict><key>k</key><string encoding=\"utf16-base64\">!</string></dict></plist>", "A text in the preference file cannot be read."},
      {"<plist><dict><key>k</key><unknown/></dict></plist>", "The preference file holds an unknown element."},
      {"<plist><dict><string>no key</string></dict></plist>", "A value in the preference file has no key."},
      {"<plist><dict><key>k</key><key>j</key></dict></plist>", "A key in the preference file is misplaced."},
      {"<plist><dict><key>k</key></dict></plist>", "A key in the preference file has no value."},
      {"<plist><array/></plist>", "The preference file does not hold a dictionary."},
      {"<plist></plist>", "The preference file does not hold a dictionary."},
      {"<plist><dict/><dict/></plist>", "The preference file has more than one root."},
      {"<dict/>", "The preference file is not a property list."},
      {"<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaa\">]><plist><dict/></plist>",
       "The preference file declares entities."},
      {"<plist><dict><key>k</key><string>a<b/></string></dict></plist>",
       "The preference file is not well-formed XML: Expected character data."},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so that a message left by the case before cannot satisfy the
    // comparison.
    Dictionary root;
    QString message;
    EXPECT_FALSE(PreferenceFileFormat::Read(c.text, root, message)) << c.text;
    EXPECT_EQ(message, QString::fromUtf8(c.message)) << c.text;
  }
  Dictionary root;
  QString message;
  EXPECT_FALSE(PreferenceFileFormat::Read(Fixture("depth-257.plist"), root, message));
  EXPECT_EQ(message, QStringLiteral("The preference file is nested too deeply."));
}

// Forms the store has always taken from files it did not write: text between elements, a
// boolean with content, unpadded Base64, Qt's ISO 8601 dates with a zone offset.
TEST(PreferenceGolden, TakesWhatItHasAlwaysTaken) {
  const QByteArray text =
      "<plist><dict>junk<key>t</key><true>x</true><key>d</key><data>AP8</data>"
      "<key>z</key><date>2020-01-01T10:00:00+01:00</date><key>n</key><integer> +5 </integer></dict></plist>";
  Dictionary root;
  QString message;
  ASSERT_TRUE(PreferenceFileFormat::Read(text, root, message)) << message.toStdString();
  // The loose text "junk" leaves no entry, and the keys keep the order of the document.
  EXPECT_EQ(root.Keys(), (QStringList{"t", "d", "z", "n"}));
  EXPECT_EQ(root.Value("t"), QVariant(true));
  // Three Base64 characters hold 18 bits: the two bytes expected here and two bits left over.
  EXPECT_EQ(root.Value("d").toByteArray(), QByteArray("\x00\xff", 2));
  // 10:00 at +01:00 is 09:00 UTC, which is 1577869200 seconds after the epoch.
  EXPECT_EQ(root.Value("z").toDateTime().toMSecsSinceEpoch(), Utc(1577869200000).toMSecsSinceEpoch());
  // Blanks around the number and a leading plus sign are accepted.
  EXPECT_EQ(root.Value("n"), QVariant(qint64(5)));
}

TEST(PreferenceGolden, WritesTheDeepestNestingAndRefusesOneMore) {
  QByteArray text;
  QString message;
  // The dictionary and 255 lists make 256 levels, the most that may be stored. Reading the result
  // back shows that the reader allows just as many.
  EXPECT_TRUE(PreferenceFileFormat::Write(Dictionary{{QStringLiteral("k"), Nested(255)}}, text, message));
  Dictionary back;
  ASSERT_TRUE(PreferenceFileFormat::Read(text, back, message)) << message.toStdString();
  // One more list makes 257 levels. Write has to refuse this itself, or it would store preferences
  // that Read then turns down.
  EXPECT_FALSE(PreferenceFileFormat::Write(Dictionary{{QStringLiteral("k"), Nested(256)}}, text, message));
  EXPECT_EQ(message, QStringLiteral("The preferences are nested too deeply to be stored."));
}

}  // namespace
