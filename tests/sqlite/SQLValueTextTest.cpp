/*
 * Checks how values read from SQLite become text for the screen and for export, and how each adds
 * to a page's running size. The fixture opens a scratch database for the value tests, which select
 * constant expressions and pass the row to ReadPageRow with a total that it raises. The remaining
 * tests call the size, type-name and record-value functions directly, without a database.
 */
#include <gtest/gtest.h>

#include "SQLTestSupport.h"
#include "sqlite/SQLReadDatabase.h"
#include "files/FolderItemExtension.h"
#include "sqlite/SQLRecordValue.h"
#include "sqlite/SQLValueText.h"

#include <clocale>
#include <string>

namespace {

using namespace SQLDatabaseTasks;

// Compared with the whole message of the raised error, so any change of wording there must be made
// here too.
const QString kPageTooLarge = QStringLiteral(
    "This result page exceeds 16 MB. Select fewer columns or smaller values. Export Database can "
    "export the full tables as CSV.");

class SQLValueText : public ::testing::Test {
 protected:
  void SetUp() override {
    mFile = SQLTestSupport::MakeDatabase(QStringLiteral("CREATE TABLE t(x);"));
    mDb = SQLReadDatabase::Open(mFile, nullptr, false);
  }
  QString mFile;
  std::shared_ptr<SQLReadDatabase> mDb;
};

TEST_F(SQLValueText, ScreenAndExportFormsByType) {
  struct Case {
    const char* expression;
    const char* display;
    QByteArray exported;
    int storage;
    // Expected growth of the total: 8 for NULL, twice the stored bytes plus 8 for text and
    // numbers, and the base64 length plus 64 for a blob. 'café' has four characters but five UTF-8
    // bytes, hence 2 * 5 + 8 = 18.
    quint64 weight;
  };
  // A null QByteArray leaves the export form of the large blobs unchecked. The literals before "a"
  // are split because a hex escape would otherwise take in that letter as another digit.
  const Case cases[] = {
      {"NULL", "NULL", QByteArray(), 0, 8},
      {"X''", "BLOB (0 bytes)", "base64:", 14, 64},
      {"X'00'", "BLOB (1 byte)", "base64:AA==", 14, 68},
      {"X'00FF'", "BLOB (2 bytes)", "base64:AP8=", 14, 68},
      {"zeroblob(999)", "BLOB (999 bytes)", QByteArray(), 14, 4 * 333 + 64},
      {"zeroblob(1000)", "BLOB (1 KB)", QByteArray(), 14, 4 * 334 + 64},
      {"zeroblob(1500)", "BLOB (1.5 KB)", QByteArray(), 14, 4 * 500 + 64},
      {"zeroblob(2500000)", "BLOB (2.5 MB)", QByteArray(), 14, 4 * 833334 + 64},
      {"1234.5", "1.2345E+003", "1.2345E+003", 7, 2 * 11 + 8},
      {"-7", "-7", "-7", 19, 2 * 2 + 8},
      {"'caf\xc3\xa9'", "caf\xc3\xa9", "caf\xc3\xa9", 18, 2 * 5 + 8},
      {"CAST(X'FF61' AS TEXT)", "\xef\xbf\xbd" "a", "\xff" "a", 18, 2 * 2 + 8},
  };
  for (const Case& c : cases) {
    auto rows = mDb->SelectSQL(QStringLiteral("SELECT ") + QString::fromUtf8(c.expression));
    quint64 total = 0;
    const SQLPageRow row = ReadPageRow(*rows, total, 0);
    ASSERT_EQ(row.cells.size(), 1) << c.expression;
    const SQLCell& cell = row.cells.front();
    EXPECT_EQ(cell.display, QString::fromUtf8(c.display)) << c.expression;
    // The NULL row is still compared, since its expected export form is itself empty.
    if (!c.exported.isNull() || c.storage == 0) {
      EXPECT_EQ(cell.stored, c.exported) << c.expression;
    }
    EXPECT_EQ(cell.storage, c.storage) << c.expression;
    EXPECT_EQ(total, c.weight) << c.expression;
    // Only NULL may give empty text; a blob of no bytes must not.
    EXPECT_EQ(DatabaseValueText(*rows, 0, true).isEmpty(), c.storage == 0) << c.expression;
  }
}

TEST_F(SQLValueText, PageLimitCountsTheWholePage) {
  // 8388600 bytes make 2796200 base64 groups of four characters, so the total is 11184800 + 64 + 8
  // = 11184872.
  auto rows = mDb->SelectSQL(QStringLiteral("SELECT zeroblob(8388600), NULL, 1, 2"));
  quint64 total = 0;
  // Leaving out trailing columns: here the last two.
  const SQLPageRow row = ReadPageRow(*rows, total, 2);
  EXPECT_EQ(total, 4u * 2796200u + 64u + 8u);
  EXPECT_EQ(row.cells.size(), 2);

  // Text of 8388600 bytes weighs 16777208, and the NULL brings it to 16777216, exactly 16 * 1024 *
  // 1024, which is still accepted. Including the last column adds 2 * 1 + 8 and must fail.
  auto text = mDb->SelectSQL(QStringLiteral("SELECT CAST(zeroblob(8388600) AS TEXT), NULL, 1"));
  total = 0;
  EXPECT_EQ(SQLTestSupport::FailureOf([&] { ReadPageRow(*text, total, 1); }), QString());
  EXPECT_EQ(total, 16777216u);
  total = 0;
  EXPECT_EQ(SQLTestSupport::FailureOf([&] { ReadPageRow(*text, total, 0); }), kPageTooLarge);

  // Leaving out as many columns as the row has, or more, gives no cells and keeps the total passed
  // in.
  total = 5;
  EXPECT_TRUE(ReadPageRow(*text, total, 3).cells.isEmpty());
  EXPECT_TRUE(ReadPageRow(*text, total, 7).cells.isEmpty());
  EXPECT_EQ(total, 5u);
}

TEST(SQLFileSizeText, UnitsAndTrimming) {
  EXPECT_EQ(FolderItemExtension::FormatFileSize(-1, 0, true), QStringLiteral("--"));
  EXPECT_EQ(FolderItemExtension::FormatFileSize(0, 0, true), QStringLiteral("0 bytes"));
  EXPECT_EQ(FolderItemExtension::FormatFileSize(1, 0, true), QStringLiteral("1 byte"));
  EXPECT_EQ(FolderItemExtension::FormatFileSize(999, 0, true), QStringLiteral("999 bytes"));
  EXPECT_EQ(FolderItemExtension::FormatFileSize(1000, 0, true), QStringLiteral("1 KB"));
  // Units step by 1000, not 1024, and one decimal is kept: 123.456789 becomes 123.5.
  EXPECT_EQ(FolderItemExtension::FormatFileSize(123456789, 0, true), QStringLiteral("123.5 MB"));
  EXPECT_EQ(FolderItemExtension::FormatFileSize(2e15, 0, true), QStringLiteral("2 PB"));
  // PB is the largest unit, so bigger sizes grow in digits, with grouping.
  EXPECT_EQ(FolderItemExtension::FormatFileSize(1234e15, 0, true), QStringLiteral("1,234 PB"));
}

TEST(SQLFieldTypeNames, KnownAndUnknownCodes) {
  EXPECT_EQ(DBFieldType2English(0), QStringLiteral("Null"));
  EXPECT_EQ(DBFieldType2English(15), QStringLiteral("Long Text (Blob)"));
  EXPECT_EQ(DBFieldType2English(19), QStringLiteral("Int64"));
  EXPECT_EQ(DBFieldType2English(255), QStringLiteral("Unknown"));
  // Code 20 has an empty name, unlike 255, which is named Unknown.
  EXPECT_EQ(DBFieldType2English(20), QString());
}

}  // namespace

// The form's numbers use a point whatever the user's locale: in one whose decimal separator is a
// comma, "2.5" must not be read as 2. Runs where such a locale is installed.
TEST(SQLRecordValue, RealsReadTheSameInEveryLocale) {
  // Copied into a string because later setlocale calls may overwrite the buffer it returns.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  const char* chosen = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) {
      chosen = name;
      break;
    }
  // Nothing needs restoring here: a setlocale call that fails leaves the locale as it was.
  if (!chosen) GTEST_SKIP() << "no locale with a decimal comma is installed";
  const std::pair<const char*, double> cases[] = {{"2.5", 2.5}, {"2.5E+000", 2.5}, {"-1.25e-3", -0.00125}, {".5", 0.5}};
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(SQLDatabaseTasks::RecordValue(QStringLiteral("real"), QString::fromLatin1(input))
                  .Value(QStringLiteral("value"))
                  .toDouble(),
              expected)
        << input << " in " << chosen;
  // The locale belongs to the whole process, so later tests would inherit it. The checks above are
  // EXPECTs, so a mismatch still reaches this line.
  std::setlocale(LC_NUMERIC, before.c_str());
}
