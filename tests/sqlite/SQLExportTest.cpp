/*
 * Runs the export workers directly and compares what they leave on disk, byte for byte and name
 * for name. A test fills in an ExportPrepare payload, the preflight turns it into a snapshot of
 * the destination, and the export gets payload and snapshot together. Some tests skip the
 * preflight and hand over an empty snapshot, which stands for a destination where nothing exists
 * yet. The whole-database export takes a parent folder instead and makes its own folder there.
 * Folder listings taken afterwards show whether a refused, stopped or failed run left anything
 * behind.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SQLTestSupport.h"
#include "sqlite/SQLCSVFormat.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLDatabaseCSVExport.h"
#include "sqlite/SQLExportIdentity.h"
#include "sqlite/SQLReadDatabase.h"
#include "sqlite/SQLReadScope.h"
#include "sqlite/SQLTableQuery.h"
#include "sqlite/SQLValueText.h"

namespace {

using namespace SQLDatabaseTasks;

// A file that cannot be opened reads as no bytes at all, so a comparison with non-empty content
// also proves that the file exists.
QByteArray Read(const QString& file) {
  QFile f(file);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// WriteOnly truncates a file that is already there and writes into it, so the file keeps its
// inode, mode and hard links. The rewritten-destination case below relies on this. The bytes are
// flushed and the file is closed when f goes out of scope.
void Write(const QString& file, const QByteArray& bytes) {
  QFile f(file);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
}

// Everything in a folder, hidden entries included.
QStringList Listing(const QString& folder) {
  // The exports' temporary folders have names that start with a dot, so without Hidden a leftover
  // one would go unseen. System adds FIFOs and broken links. The list comes sorted by name, which
  // lets the tests compare it with a fixed list.
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Each test gets a database of its own. Many destinations lie right beside it, which is why
// test.sqlite turns up in the expected listings of mFolder.
class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rows of t are picked for their cells: NULL, empty text and an empty blob side by side; a
    // comma, quotes and a line break; leading spaces and a real; then text with the byte FF, which
    // is not valid UTF-8, a blob, and text that merely looks like an encoded blob. The table many
    // has 250 rows, enough for two full hundreds of progress and a remainder.
    mFile = SQLTestSupport::MakeDatabase(QStringLiteral(
        "CREATE TABLE t(a, b, c);"
        "INSERT INTO t VALUES (NULL, '', X''), ('x,y', 'say \"hi\"', 'two\nlines'), ('  lead', 0.5, -7),"
        " (CAST(X'41FF42' AS TEXT), X'00FF', 'base64:text');"
        "CREATE TABLE many(n);"
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 250) INSERT INTO many SELECT x FROM c;"));
    mFolder = QFileInfo(mFile).absolutePath();
    // Exports check the source against this value and refuse an empty one. AFullDiskSaysSo still
    // passes it after adding a table to the file, so it has to stay the same when the contents
    // change.
    mIdentity = SQLFileIdentity(mFile);
  }

  // Fills in what the exports have in common. The caller then picks the kind: sql with parameters
  // for a query, text for a specification, header with selected for a single record.
  SQLDataWork::ExportPrepare Prepare(const QString& destination) {
    SQLDataWork::ExportPrepare prepare;
    prepare.path = mFile;
    prepare.sourceIdentity = mIdentity;
    prepare.generation = 1;
    prepare.destinationPath = destination;
    return prepare;
  }

  // The snapshot tells the export what the destination looked like when it was chosen. With an
  // empty one, a file found there counts as a change and is refused.
  static SQLDataWork::Export ExportOf(const SQLDataWork::ExportPrepare& prepare, const Files::FileSnapshot& snapshot) {
    return SQLDataWork::Export{prepare, snapshot};
  }

  // The reply is read as soon as RunDataWorker returns, so the work has to be finished by then.
  // Op::Result names the reply type that belongs to the operation; std::get throws if the worker
  // answered with another type, and that fails the test.
  template <typename Op>
  static typename Op::Result Worker(const Op& operation) {
    auto request = SQLTestSupport::NewRequest(operation);
    RunDataWorker(request);
    return std::get<typename Op::Result>(request->Reply().value());
  }

  // Preflight, then the export with the preflight's snapshot, as the window runs them.
  SQLDataWork::ExportResult Both(const SQLDataWork::ExportPrepare& payload) {
    const SQLDataWork::ExportPrepareResult preflight = Worker(payload);
    if (!preflight.error.isEmpty()) {
      SQLDataWork::ExportResult failed;
      // Copies just the base part that both result types share, such as error and phase. The
      // export's own fields keep their defaults, because no export ran.
      static_cast<SQLDataWork::Outcome&>(failed) = preflight;
      return failed;
    }
    return Worker(ExportOf(payload, preflight.destinationSnapshot));
  }

  QString mFile;
  QString mFolder;
  QString mIdentity;
};

}  // namespace

TEST(CSVFormat, CellsAndSafeNames) {
  // A comma, a quote, a CR or an LF makes a cell quoted, and quotes inside are doubled: a single
  // quote becomes four, two for the doubled quote and two around it. Leading spaces, tabs and
  // semicolons leave a cell bare.
  const std::pair<const char*, const char*> cells[] = {
      {"", ""},           {"plain", "plain"},           {"a,b", "\"a,b\""},     {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""}, {"two\nlines", "\"two\nlines\""}, {"cr\rx", "\"cr\rx\""}, {"  lead\t;", "  lead\t;"},
      {"base64:", "base64:"}};
  for (const auto& [in, out] : cells) EXPECT_EQ(CSVCell(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;

  // Two limits apply to a name. ASCII stops at 80 characters, while wider text stops earlier by
  // its UTF-8 size: 40 characters of three bytes and 30 of four both come to 120 bytes. The cut
  // falls between whole characters, so a surrogate pair is not split.
  const QString threeBytes(60, QChar(0x20AC));
  const QString fourBytes = QString::fromUcs4(std::u32string(60, U'\U0001F600').c_str(), 60);
  // Separators, control characters and bidi controls each turn into one underscore, while accented
  // letters, Hebrew, Arabic and the no-break space stay. Trimming comes after the cut to length:
  // ten spaces and 190 letters are cut to 80 characters, and losing the spaces leaves 70. A name
  // that trims to nothing, or is one or two dots, becomes Database.
  const std::pair<QString, QString> names[] = {
      {QString(100, QLatin1Char('a')), QString(80, QLatin1Char('a'))},
      {threeBytes, threeBytes.left(40)},
      {fourBytes, fourBytes.left(60)},  // 30 characters of two UTF-16 units
      {QStringLiteral("a/b:c\\d\te\nf\x7fg"), QStringLiteral("a_b_c_d_e_f_g")},
      {QStringLiteral("<a>\"b\"|c?*"), QStringLiteral("_a__b__c__")},
      {QStringLiteral("x\u202Etxt.exe"), QStringLiteral("x_txt.exe")},
      // C1 controls and every bidi control, the Arabic letter mark and the isolates among them.
      {QStringLiteral("a\u0080b\u009Fc\u0085d"), QStringLiteral("a_b_c_d")},
      {QStringLiteral("e\u061Cf\u200Eg\u2066h\u2069i\u202Aj"), QStringLiteral("e_f_g_h_i_j")},
      {QStringLiteral("caf\u00E9 \u05D0\u0627 \u00A0x"), QStringLiteral("caf\u00E9 \u05D0\u0627 \u00A0x")},
      {QStringLiteral("   "), QStringLiteral("Database")},
      {QString(), QStringLiteral("Database")},
      {QStringLiteral("."), QStringLiteral("Database")},
      {QStringLiteral(".."), QStringLiteral("Database")},
      {QStringLiteral("  name  "), QStringLiteral("name")},
      {QString(10, QLatin1Char(' ')) + QString(190, QLatin1Char('b')), QString(70, QLatin1Char('b'))},
  };
  for (const auto& [in, out] : names) EXPECT_EQ(SafeCSVBaseName(in), out) << in.toStdString();
}

TEST_F(Export, QueryRecordAndSpecificationBytes) {
  const QString out = mFolder + QStringLiteral("/out.csv");
  SQLDataWork::ExportPrepare query = Prepare(out);
  // The alias puts a comma into a column name, so the header has to go through the same quoting as
  // the cells.
  query.sql = QStringLiteral("SELECT a AS \"a,1\", b, c FROM t");
  query.parameters = QVariantList();
  const SQLDataWork::ExportResult run = Both(query);
  EXPECT_EQ(run.error, QString());
  EXPECT_TRUE(run.saved);
  // Counts records without the header: t has four rows.
  EXPECT_EQ(run.written, 4);
  // NULL and empty text both give an empty cell, while an empty blob still gives its bare base64:
  // prefix. The byte FF goes through unchanged rather than being replaced. The literal is split
  // after \xff because a hex escape would otherwise take in the B that follows.
  EXPECT_EQ(Read(out).toStdString(), std::string("\"a,1\",b,c\r\n"
                                  ",,base64:\r\n"
                                  "\"x,y\",\"say \"\"hi\"\"\",\"two\nlines\"\r\n"
                                  "  lead,5E-001,-7\r\n"
                                  "A\xff" "B,base64:AP8=,base64:text\r\n"));

  // The file exists now: the preflight says so, and an unchanged destination is replaced.
  SQLDataWork::ExportPrepare spec = Prepare(out);
  spec.text = QStringLiteral("CREATE TABLE t(a, b, c);");
  // Worker runs just the preflight here, which writes nothing. Both then makes a fresh preflight
  // of its own, so its snapshot matches the file it replaces.
  EXPECT_TRUE(Worker(spec).destinationSnapshot.Exists());
  EXPECT_TRUE(Both(spec).saved);
  // The text is written as it stands, without a header or a closing line break.
  EXPECT_EQ(Read(out), QByteArray("CREATE TABLE t(a, b, c);"));

  SQLDataWork::ExportPrepare record = Prepare(mFolder + QStringLiteral("/record.csv"));
  record.header = QStringLiteral("a,b");
  // The header and the record arrive as finished CSV lines, so the comma in 1,2 separates two
  // cells and is not quoted. The export adds the line ends.
  record.selected = Dictionary{{QStringLiteral("0"), QStringLiteral("1,2")}};
  const SQLDataWork::ExportResult one = Both(record);
  EXPECT_EQ(one.written, 1);
  EXPECT_EQ(Read(mFolder + QStringLiteral("/record.csv")), QByteArray("a,b\r\n1,2\r\n"));
  EXPECT_EQ(Listing(mFolder), (QStringList{"out.csv", "record.csv", "test.sqlite"})) << "no work folder is left";
}

// A record whose only cell is empty is "", never a blank line that readers take for no record;
// an empty cell beside others stays bare.
TEST_F(Export, ARecordOfOneEmptyCellIsQuoted) {
  // In one.csv the first row of t is a lone NULL and becomes a pair of quotes. In name.csv the
  // column name is empty too, so the header line follows the same rule. In two.csv the comma
  // already makes the line non-empty and the two empty cells stay bare.
  const struct {
    const char* name;
    const char* sql;
    QByteArray bytes;
  } queries[] = {
      {"one.csv", "SELECT a FROM t", "a\r\n\"\"\r\n\"x,y\"\r\n  lead\r\nA\xff" "B\r\n"},
      {"text.csv", "SELECT b FROM t", "b\r\n\"\"\r\n\"say \"\"hi\"\"\"\r\n5E-001\r\nbase64:AP8=\r\n"},
      {"name.csv", "SELECT '' AS \"\" FROM t LIMIT 1", "\"\"\r\n\"\"\r\n"},
      {"two.csv", "SELECT a, b FROM t LIMIT 1", "a,b\r\n,\r\n"},
  };
  for (const auto& query : queries) {
    const QString out = mFolder + QLatin1Char('/') + QLatin1String(query.name);
    SQLDataWork::ExportPrepare payload = Prepare(out);
    payload.sql = QString::fromUtf8(query.sql);
    payload.parameters = QVariantList();
    EXPECT_TRUE(Both(payload).saved) << query.name;
    EXPECT_EQ(Read(out), query.bytes) << query.name;
  }
  // Past the writer's first flush of its buffer an empty record is still quoted, and a line as
  // long as the flushed part gains nothing.
  {
    // The row number is (b.n - 1) * 250 + a.n, and 80 times 250 makes 20,000 rows. Row 2000 is b.n
    // = 8 with a.n = 250 and is still long; b.n = 9 with a.n = 1 gives 2001, the first empty one.
    // The ORDER BY is needed because the expected bytes are built in that order.
    const QString out = mFolder + QStringLiteral("/long.csv");
    SQLDataWork::ExportPrepare payload = Prepare(out);
    // 2,000 long records, then 18,000 empty ones: the flush falls among the empty ones.
    payload.sql = QStringLiteral(
        "SELECT CASE WHEN (b.n - 1) * 250 + a.n > 2000 THEN '' ELSE hex(zeroblob(50)) END AS v "
        "FROM many AS a, (SELECT n FROM many WHERE n <= 80) AS b ORDER BY b.n, a.n");
    payload.parameters = QVariantList();
    QByteArray expected = "v\r\n";
    // hex(zeroblob(50)) is 100 zeros, so the long rows take 102 bytes with their line end, 204,000
    // bytes in all, before the first empty record.
    for (int row = 1; row <= 20000; ++row) expected += row > 2000 ? QByteArray("\"\"\r\n") : QByteArray(100, '0') + "\r\n";
    const auto written = Both(payload);
    EXPECT_TRUE(written.saved) << written.error.toStdString();
    EXPECT_EQ(Read(out), expected);
  }
  // The one-record export gets its lines from the window, which ends them the same way.
  QByteArray line;
  // Changes the line in place and adds no line end: an empty line becomes a pair of quotes and any
  // other is left as it was.
  FinishCSVRecord(line);
  EXPECT_EQ(line, QByteArray("\"\""));
  line = ",";
  FinishCSVRecord(line);
  EXPECT_EQ(line, QByteArray(","));
  SQLDataWork::ExportPrepare record = Prepare(mFolder + QStringLiteral("/record.csv"));
  record.header = QStringLiteral("a");
  // This empty line has not been through FinishCSVRecord, yet the file has the quotes, so the
  // export applies the rule itself.
  record.selected = Dictionary{{QStringLiteral("0"), QByteArray()}};
  EXPECT_TRUE(Both(record).saved);
  EXPECT_EQ(Read(mFolder + QStringLiteral("/record.csv")), QByteArray("a\r\n\"\"\r\n"));
}

// Exports stream rows out of the statement; the bytes are those the copying cursor gives, over
// several batches of rows, every kind of value and both text encodings, and a row is refused at
// the same size.
TEST_F(Export, StreamedRowsWriteTheCopiedCursorsBytes) {
  // The columns cycle through NULL, integers at both ends of the 64-bit range, negative zero,
  // infinity, tiny reals, and text with quotes, line breaks, a NUL and broken UTF-8. The lowest
  // integer is spelled -9223372036854775807 - 1, since SQLite would read its digits written out in
  // one piece as a real. The blobs are random, so the expected bytes must come from the same file
  // and cannot be fixed here.
  const QString rows = QStringLiteral(
      "CREATE TABLE mixed(i, r, t, b);"
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 700) "
      "INSERT INTO mixed SELECT CASE x % 4 WHEN 0 THEN NULL WHEN 1 THEN x * 7919 - 2000000 WHEN 2 THEN "
      " 9223372036854775807 - x ELSE -9223372036854775807 - 1 END,"
      " CASE x % 5 WHEN 0 THEN x / 7.0 WHEN 1 THEN -0.0 WHEN 2 THEN 1e308 * 10 WHEN 3 THEN -x * 1e-300 ELSE 0.1 END,"
      " CASE x % 6 WHEN 0 THEN '' WHEN 1 THEN 'a,b' || x WHEN 2 THEN 'say \"' || x || '\"' WHEN 3 THEN"
      " 'two' || char(13) || char(10) || 'lines' WHEN 4 THEN CAST(X'41FF00C342' AS TEXT) ELSE 'é' || x || '€' END,"
      " CASE x % 3 WHEN 0 THEN X'' WHEN 1 THEN randomblob(x % 17) ELSE 'text' END FROM c;"
      "CREATE TABLE fits(t, n); CREATE TABLE over(t, n);");
  // Sized in UTF-8: a UTF-16 database holds these texts at twice the size.
  const QString sized = QStringLiteral(
      "INSERT INTO fits VALUES (CAST(zeroblob(16777213) AS TEXT), 123);"
      "INSERT INTO over VALUES (CAST(zeroblob(16777214) AS TEXT), 123);");
  // The limit is 16 * 1024 * 1024 = 16,777,216 bytes. The row in fits has 16,777,213 bytes of text
  // and the three digits of 123, which is exactly the limit and passes; over has one byte more and
  // is refused.
  const QString rowTooLarge = QStringLiteral("A database row exceeds the 16 MiB viewing/export limit.");
  for (const char* encoding : {"UTF-8", "UTF-16le"}) {
    const QString file = SQLTestSupport::MakeDatabase(
        QStringLiteral("PRAGMA encoding = '%1';").arg(QLatin1String(encoding)) + rows +
            (QLatin1String(encoding) == QLatin1String("UTF-8") ? sized : QString()),
        QStringLiteral("mixed.sqlite"));
    const QString folder = QFileInfo(file).absolutePath();
    for (const char* table : {"mixed", "fits", "over"}) {
      const QString sql = QStringLiteral("SELECT * FROM ") + QLatin1String(table);
      // What the copying cursor gives, line by line.
      QByteArray expected;
      // Stays empty when the block runs to its end, otherwise it holds the message of what was
      // thrown. The header is built before any row is read, so expected is incomplete after a
      // failure and is not compared then.
      QString copyFailure = SQLTestSupport::FailureOf([&] {
        auto db = SQLReadDatabase::Open(file, nullptr, false);
        auto cursor = db->SelectSQL(sql);
        QByteArray line;
        for (qint64 j = 0; j < cursor->ColumnCount(); ++j) {
          if (j) line.append(',');
          AppendCSVCell(line, cursor->NameAt(j).toUtf8());
        }
        expected += line + "\r\n";
        // The cursor already stands on the first row here, so it moves on at the end of the loop.
        // An empty table is past its last row from the start and adds nothing.
        while (!cursor->AfterLastRow()) {
          line.clear();
          for (qint64 k = 0; k < cursor->ColumnCount(); ++k) {
            if (k) line.append(',');
            AppendCSVCell(line, DatabaseValueBytes(*cursor, k));
          }
          // No FinishCSVRecord is needed: these tables have at least two columns, so even a row of
          // empty cells holds a comma.
          expected += line + "\r\n";
          cursor->MoveToNextRow();
        }
      });
      const QString out = folder + QLatin1Char('/') + QLatin1String(table) + QLatin1Char('-') +
                          QLatin1String(encoding) + QStringLiteral(".csv");
      SQLDataWork::Export work;
      work.path = file;
      work.sourceIdentity = SQLFileIdentity(file);
      work.destinationPath = out;
      work.destinationSnapshot = Files::FileSnapshot();  // nothing there yet
      work.sql = sql;
      const SQLDataWork::ExportResult run = Worker(work);
      const std::string at = std::string(encoding) + " " + table;
      // Both ways of reading must refuse the row with the same message, and the export must not
      // leave a file that holds just the header.
      if (QLatin1String(table) == QLatin1String("over") && QLatin1String(encoding) == QLatin1String("UTF-8")) {
        EXPECT_EQ(copyFailure, rowTooLarge) << at;
        EXPECT_EQ(run.error, rowTooLarge) << at;
        EXPECT_FALSE(QFileInfo::exists(out)) << at;
        continue;
      }
      ASSERT_EQ(copyFailure, QString()) << at;
      ASSERT_EQ(run.error, QString()) << at;
      EXPECT_TRUE(Read(out) == expected) << at;
    }
  }
}

TEST_F(Export, AFilteredViewExportsItsMatchingRows) {
  // The shown view's statement carries the connection's filter functions; the export's own
  // connection runs it.
  for (const bool matchCase : {false, true}) {
    QVariantList values;
    // BuildFilterWhere returns a clause that can be added straight to the SELECT and puts the
    // values it binds into values, so it has to run before parameters is assigned.
    const QString where = BuildFilterWhere({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                                           {QStringLiteral("X"), true, QString(), matchCase}, values);
    const QString out = mFolder + (matchCase ? QStringLiteral("/case.csv") : QStringLiteral("/any.csv"));
    SQLDataWork::Export work = ExportOf(Prepare(out), Files::FileSnapshot());
    work.sql = QStringLiteral("SELECT * FROM t") + where;
    work.parameters = values;
    const SQLDataWork::ExportResult run = Worker(work);
    ASSERT_EQ(run.error, QString());
    // No cell of t holds a capital X, so matching case leaves the header alone. Without case, the
    // second row matches through x,y and the fourth through the x in base64:text.
    EXPECT_EQ(Read(out), matchCase ? QByteArray("a,b,c\r\n") : QByteArray("a,b,c\r\n\"x,y\",\"say \"\"hi\"\"\",\"two\nlines\"\r\nA\xff" "B,base64:AP8=,base64:text\r\n"));
  }
}

TEST_F(Export, ProgressIsPublishedEveryHundredRows) {
  SQLDataWork::ExportPrepare query = Prepare(mFolder + QStringLiteral("/many.csv"));
  query.sql = QStringLiteral("SELECT n FROM many");
  query.parameters = QVariantList();
  const SQLDataWork::ExportPrepareResult preflight = Worker(query);
  // The preflight ran on a request of its own, so the observer sees counts from the export alone.
  auto request = SQLTestSupport::NewRequest(ExportOf(query, preflight.destinationSnapshot));
  QList<qint64> seen;
  request->WrittenObserver = [&seen](qint64 count) { seen.append(count); };
  RunDataWorker(request);
  // The last count is published even though it is no full hundred, so the final figure agrees with
  // written.
  EXPECT_EQ(seen, (QList<qint64>{100, 200, 250}));
  EXPECT_EQ(std::get<SQLDataWork::ExportResult>(request->Reply().value()).written, 250);
}

TEST_F(Export, ProtectedAndChangedDestinationsAreRefusedAndLeftAlone) {
  const QString protectedMessage =
      QStringLiteral("Choose a different filename so the CSV cannot replace the database or its journal files.");
  ASSERT_EQ(::symlink(QFile::encodeName(mFile).constData(), QFile::encodeName(mFolder + "/link.db").constData()), 0);
  ASSERT_EQ(::link(QFile::encodeName(mFile).constData(), QFile::encodeName(mFolder + "/hard.db").constData()), 0);
  Write(mFile + QStringLiteral("-journal"), "j");
  ASSERT_EQ(::symlink(QFile::encodeName(mFile + "-journal").constData(), QFile::encodeName(mFolder + "/j.link").constData()), 0);
  const QByteArray before = Read(mFile);
  // A destination is protected by name or by what it leads to. The -wal and -SHM files do not
  // exist and are refused by name, without regard to case; the links are refused because they
  // reach the database or its journal.
  for (const QString& name : {QStringLiteral("test.sqlite"), QStringLiteral("TEST.SQLITE"), QStringLiteral("link.db"),
                              QStringLiteral("hard.db"), QStringLiteral("test.sqlite-wal"), QStringLiteral("test.sqlite-SHM"),
                              QStringLiteral("test.sqlite-journal"), QStringLiteral("j.link")}) {
    SQLDataWork::ExportPrepare spec = Prepare(mFolder + QLatin1Char('/') + name);
    spec.text = QStringLiteral("x");
    const SQLDataWork::ExportPrepareResult result = Worker(spec);
    EXPECT_EQ(result.error, protectedMessage) << name.toStdString();
    EXPECT_EQ(result.phase, QStringLiteral("Checking the source"));
  }
  EXPECT_EQ(Read(mFile), before);
  // Near misses: the suffix has to follow the whole database name and match to its end, so .wal
  // and -walx are ordinary names.
  EXPECT_FALSE(IsProtectedDatabaseOutput(mFolder + "/test.sqlite.wal", mFile, mIdentity));
  EXPECT_FALSE(IsProtectedDatabaseOutput(mFolder + "/test.sqlite-walx", mFile, mIdentity));

  // Special files and second names are never opened.
  ASSERT_EQ(::mkfifo(QFile::encodeName(mFolder + "/fifo.csv").constData(), 0600), 0);
  Write(mFolder + "/one.csv", "1");
  ASSERT_EQ(::link(QFile::encodeName(mFolder + "/one.csv").constData(), QFile::encodeName(mFolder + "/two.csv").constData()), 0);
  QDir(mFolder).mkdir(QStringLiteral("sub.csv"));
  // The FIFO has no writer, so opening it to read would block for good; an answer at all shows it
  // was recognized first. The file two.csv is refused because it has a second name, one.csv.
  const std::pair<const char*, const char*> refused[] = {
      {"fifo.csv", "The destination could not be verified. Choose another location."},
      {"two.csv", "The destination could not be verified. Choose another location."},
      {"sub.csv", "A folder already occupies the output location. Choose another filename."},
  };
  for (const auto& [name, message] : refused) {
    SQLDataWork::ExportPrepare spec = Prepare(mFolder + QLatin1Char('/') + QLatin1String(name));
    spec.text = QStringLiteral("x");
    const SQLDataWork::ExportPrepareResult result = Worker(spec);
    EXPECT_EQ(result.error, QString::fromLatin1(message)) << name;
    EXPECT_EQ(result.phase, QStringLiteral("Checking the export destination")) << name;
  }

  // A file that appears after the preflight is never replaced.
  SQLDataWork::ExportPrepare spec = Prepare(mFolder + QStringLiteral("/late.sql"));
  spec.text = QStringLiteral("new");
  const SQLDataWork::ExportPrepareResult preflight = Worker(spec);
  EXPECT_FALSE(preflight.destinationSnapshot.Exists());
  Write(mFolder + QStringLiteral("/late.sql"), "theirs");
  // The empty snapshot says what the preflight found, namely no file, so the one that has appeared
  // since counts as a change.
  const SQLDataWork::ExportResult result = Worker(ExportOf(spec, Files::FileSnapshot()));
  EXPECT_EQ(result.error,
            QStringLiteral("The destination changed after it was selected. Choose another filename and export again."));
  EXPECT_EQ(Read(mFolder + QStringLiteral("/late.sql")), QByteArray("theirs"));
  EXPECT_FALSE(Listing(mFolder).join(' ').contains(QStringLiteral(".norvalk-save"))) << "no work folder is left";

  // An existing file rewritten after the preflight is known by its bytes, even with its size and
  // time put back; a change of mode alone leaves it the file the user chose to replace.
  const QString old = mFolder + QStringLiteral("/old.sql");
  const QByteArray native = QFile::encodeName(old);
  const struct {
    const char* name;
    std::function<void()> change;
    bool replaced;
  } changes[] = {
      {"rewritten, time put back",
       [&] {
         // The new bytes have the same length, go into the same inode and get the old times back.
         // The inode's change time does move, but it also moves in the chmod case, which must be
         // accepted, so the contents have to decide.
         struct stat st {};
         ASSERT_EQ(::stat(native.constData(), &st), 0);
         Write(old, "xyz");
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, native.constData(), times, 0), 0);
       },
       false},
      {"mode changed", [&] { ASSERT_EQ(::chmod(native.constData(), 0600), 0); }, true},
  };
  for (const auto& c : changes) {
    // Starts afresh, since the case before may have left another text or mode behind.
    QFile::remove(old);
    Write(old, "abc");
    SQLDataWork::ExportPrepare replace = Prepare(old);
    replace.text = QStringLiteral("new");
    const SQLDataWork::ExportPrepareResult seen = Worker(replace);
    ASSERT_TRUE(seen.error.isEmpty()) << c.name;
    ASSERT_TRUE(seen.destinationSnapshot.Exists()) << c.name;
    // The change has to fall between the preflight and the export, the gap in which a user would
    // still be choosing.
    c.change();
    const SQLDataWork::ExportResult run = Worker(ExportOf(replace, seen.destinationSnapshot));
    if (c.replaced) {
      EXPECT_TRUE(run.error.isEmpty()) << c.name << ": " << run.error.toStdString();
      EXPECT_EQ(Read(old), QByteArray("new")) << c.name;
    } else {
      EXPECT_EQ(run.error, QStringLiteral("The destination changed after it was selected. Choose another filename and "
                                          "export again."))
          << c.name;
      EXPECT_EQ(Read(old), QByteArray("xyz")) << c.name;
    }
  }
}

// An export has no Save As to point to: a read-only folder or file is named, with the advice to
// choose another place, and nothing is left behind.
TEST_F(Export, AReadOnlyDestinationAsksForAnotherPlace) {
  const QString locked = mFolder + QStringLiteral("/locked");
  ASSERT_TRUE(QDir().mkdir(locked));
  Write(mFolder + QStringLiteral("/kept.csv"), "mine");
  // The folder around this file is writable, and there a rename could replace even a read-only
  // file. The refusal therefore has to come from the mode of the file itself.
  ASSERT_EQ(::chmod(QFile::encodeName(mFolder + "/kept.csv").constData(), 0444), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
  const std::pair<QString, QString> cases[] = {
      {locked + QStringLiteral("/out.csv"), QStringLiteral("The folder is read-only. Choose another folder for the export.")},
      {mFolder + QStringLiteral("/kept.csv"), QStringLiteral("The file is read-only. Choose another file for the export.")},
  };
  for (const auto& [destination, message] : cases) {
    SQLDataWork::ExportPrepare query = Prepare(destination);
    query.sql = QStringLiteral("SELECT a FROM t");
    query.parameters = QVariantList();
    const SQLDataWork::ExportResult result = Both(query);
    EXPECT_EQ(result.error, message) << destination.toStdString();
    EXPECT_FALSE(result.saved);
  }
  // The last member is the folder in which the export makes its own, so a locked one stops it
  // before any table is written.
  const SQLDataWork::ExportDatabase whole{mFile, mIdentity, 1, locked};
  EXPECT_EQ(Worker(whole).error,
            QStringLiteral("The folder is read-only. Choose another folder for the export."));
  EXPECT_TRUE(Listing(locked).isEmpty());
  EXPECT_EQ(Read(mFolder + QStringLiteral("/kept.csv")), QByteArray("mine"));
  ::chmod(QFile::encodeName(locked).constData(), 0755);
}

TEST_F(Export, AStopPublishesNothingAndIsNoError) {
  SQLDataWork::ExportPrepare query = Prepare(mFolder + QStringLiteral("/stopped.csv"));
  query.sql = QStringLiteral("SELECT n FROM many");
  query.parameters = QVariantList();
  auto request = SQLTestSupport::NewRequest(ExportOf(query, Files::FileSnapshot()));
  // The cancel comes from inside the export's own progress call, so it lands after exactly 100 of
  // the 250 rows on each run, without any timing.
  request->WrittenObserver = [&request](qint64 count) {
    if (count == 100) request->RequestCancel();
  };
  RunDataWorker(request);
  const auto result = std::get<SQLDataWork::ExportResult>(request->Reply().value());
  // The worker still replies after a stop. The flag marks the stop and the error stays empty, so a
  // caller must look at both before it reports a failure.
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.error, QString());
  EXPECT_FALSE(result.saved);
  EXPECT_EQ(Listing(mFolder), QStringList{QStringLiteral("test.sqlite")});
}

// The whole-database export knows its staging folder by where it lies and what it is: a rename
// or another folder put in its place is no longer it, and a link or a file never is one.
TEST_F(Export, AStagingFolderIsKnownByItsPathAndIdentity) {
  const QString staging = mFolder + "/stage";
  ASSERT_TRUE(QDir().mkdir(staging));
  const QuorrinOutputSafety::StagedItem made = SQLExportFolderIdentity(staging);
  ASSERT_FALSE(made.IsEmpty());
  EXPECT_EQ(SQLExportFolderIdentity(staging + "/"), made);
  ASSERT_TRUE(QFile::link(staging, mFolder + "/link"));
  EXPECT_TRUE(SQLExportFolderIdentity(mFolder + "/link").IsEmpty());
  EXPECT_TRUE(SQLExportFolderIdentity(mFile).IsEmpty());
  // It is still the same folder on disk, but the path is part of the identity, so the moved one no
  // longer matches.
  ASSERT_TRUE(QDir().rename(staging, mFolder + "/moved"));
  EXPECT_NE(SQLExportFolderIdentity(mFolder + "/moved"), made);
  // The first folder still exists as moved, so the file system cannot give its inode number to the
  // new one. The path is the same again and the difference must come from the folder itself.
  ASSERT_TRUE(QDir().mkdir(staging));
  EXPECT_NE(SQLExportFolderIdentity(staging), made);
}

TEST_F(Export, WholeDatabaseFolder) {
  // Three of the names cannot be used as file names or cells as they are. The row put straight
  // into sqlite_master describes a virtual table whose module does not exist, so SQLite lists it
  // but cannot read it.
  SQLTestSupport::RunSQL(mFile, QStringLiteral(
      "CREATE TABLE apple(x); CREATE TABLE \"Ba/na:na\"(y); CREATE TABLE \"b,comma\"(z); CREATE TABLE \"..\"(w);"
      "INSERT INTO apple VALUES (1), (NULL);"
      "PRAGMA writable_schema = ON;"
      "INSERT INTO sqlite_master VALUES('table', 'gone', 'gone', 0, 'CREATE VIRTUAL TABLE gone USING nosuchmod(x)');"));
  const QString parent = QDir(mFolder).filePath(QStringLiteral("exports"));
  QDir().mkpath(parent);
  const SQLDataWork::ExportDatabase payload{mFile, SQLFileIdentity(mFile), 1, parent};
  auto request = SQLTestSupport::NewRequest(payload);
  QList<qint64> seen;
  request->WrittenObserver = [&seen](qint64 count) { seen.append(count); };
  RunDataWorker(request);
  const auto result = std::get<SQLDataWork::ExportDatabaseResult>(request->Reply().value());
  ASSERT_EQ(result.error, QString());
  EXPECT_TRUE(result.saved);
  EXPECT_EQ(result.skippedTables, QStringList{QStringLiteral("gone")});
  // 2 rows of apple, 250 of many and 4 of t; the other three exported tables are empty. The
  // skipped one counts neither here nor in tables.
  EXPECT_EQ(result.written, 256);
  EXPECT_EQ(result.tables, 6);
  // The count runs on across tables: apple has added 2 before many starts, so 100 is reached at
  // the 98th row of many.
  EXPECT_EQ(seen, (QList<qint64>{100, 200, 256}));
  const QStringList folders = Listing(parent);
  ASSERT_EQ(folders.size(), 1) << "no staging folder is left";
  EXPECT_TRUE(folders.first().startsWith(QStringLiteral("test.sqlite - CSV ")));
  EXPECT_EQ(folders.first(), result.folderName);
  const QString folder = parent + QLatin1Char('/') + folders.first();
  struct stat info {};
  ::stat(QFile::encodeName(folder).constData(), &info);
  // The finished folder is open to its owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // Sorted without regard to case; the skipped table keeps its number unused.
  EXPECT_EQ(Listing(folder), (QStringList{"1 - Database.csv", "2 - apple.csv", "3 - b,comma.csv", "4 - Ba_na_na.csv",
                                          "6 - many.csv", "7 - t.csv", "Tables.csv"}));
  // The index pairs a table's own name with the file it went to, both quoted as CSV cells. The
  // table named with two dots falls back to Database. The name b,comma sorts before Ba/na:na
  // because, with case folded, the comma comes before the letter a. The skipped table has no line,
  // which explains the gap at 5.
  EXPECT_EQ(Read(folder + "/Tables.csv"), QByteArray("Table,CSV File,Records\r\n..,1 - Database.csv,0\r\n"
                                                     "apple,2 - apple.csv,2\r\n\"b,comma\",\"3 - b,comma.csv\",0\r\n"
                                                     "Ba/na:na,4 - Ba_na_na.csv,0\r\nmany,6 - many.csv,250\r\n"
                                                     "t,7 - t.csv,4\r\n"));
  EXPECT_EQ(Read(folder + "/2 - apple.csv"), QByteArray("x\r\n1\r\n\"\"\r\n"));
}

// An R*Tree and its own tables are exported like any table, not left out as unreadable.
TEST_F(Export, AWholeDatabaseExportWritesAnRTree) {
  // rtree_i32 keeps its coordinates as integers, so the cells read 0 and 10 with no fraction.
  // Creating it also makes the _node, _parent and _rowid tables expected below.
  const QString file = SQLTestSupport::MakeDatabase(
      QStringLiteral("CREATE VIRTUAL TABLE boxes USING rtree_i32(id, minX, maxX); INSERT INTO boxes VALUES (1, 0, 10), (2, 20, 30);"),
      QStringLiteral("spatial.sqlite"));
  const QString parent = QFileInfo(file).absolutePath() + QStringLiteral("/out");
  QDir().mkpath(parent);
  const SQLDataWork::ExportDatabase payload{file, SQLFileIdentity(file), 0, parent};
  const SQLDataWork::ExportDatabaseResult result = Worker(payload);
  ASSERT_EQ(result.error, QString());
  ASSERT_TRUE(result.saved);
  EXPECT_TRUE(result.skippedTables.isEmpty());
  // first() needs a list that is not empty, which is why saved is asserted beforehand.
  const QString folder = parent + QLatin1Char('/') + Listing(parent).first();
  EXPECT_EQ(Listing(folder), (QStringList{"1 - boxes.csv", "2 - boxes_node.csv", "3 - boxes_parent.csv",
                                          "4 - boxes_rowid.csv", "Tables.csv"}));
  EXPECT_EQ(Read(folder + "/1 - boxes.csv"), QByteArray("id,minX,maxX\r\n1,0,10\r\n2,20,30\r\n"));
}

TEST_F(Export, TableOrderFoldsASCIILettersOnlyAndBreaksTiesByBytes) {
  // Names equal but for a non-ASCII letter's case are two tables; NOCASE leaves them apart
  // and the bytes decide their order.
  const QString file = SQLTestSupport::MakeDatabase(QStringLiteral(
      "CREATE TABLE \"\u00e9t\u00e9\"(a); CREATE TABLE \"\u00c9t\u00e9\"(a); CREATE TABLE Zed(a); CREATE TABLE alpha(a);"),
                                                    QStringLiteral("order.sqlite"));
  const QString parent = QFileInfo(file).absolutePath() + QStringLiteral("/out");
  QDir().mkpath(parent);
  const SQLDataWork::ExportDatabase payload{file, SQLFileIdentity(file), 0, parent};
  ASSERT_TRUE(Worker(payload).saved);
  const QString folder = parent + QLatin1Char('/') + Listing(parent).first();
  // By bytes alone Zed would come before alpha; folding ASCII letters puts alpha first. The last
  // two names differ in their first letter, whose UTF-8 bytes are C3 89 for the capital and C3 A9
  // for the small one, so the capital leads.
  EXPECT_EQ(Listing(folder), (QStringList{QStringLiteral("1 - alpha.csv"), QStringLiteral("2 - Zed.csv"),
                                          QStringLiteral("3 - \u00c9t\u00e9.csv"), QStringLiteral("4 - \u00e9t\u00e9.csv"),
                                          QStringLiteral("Tables.csv")}));
}

TEST_F(Export, AWholeDatabaseExportThatFailsLeavesOnlyWhatIsNotItsOwn) {
  const QString parent = QDir(mFolder).filePath(QStringLiteral("exports"));
  QDir().mkpath(parent);
  const SQLDataWork::ExportDatabase payload{mFile, SQLFileIdentity(mFile), 0, parent};
  // Someone drops a file into the staging folder while the first table is written.
  auto request = SQLTestSupport::NewRequest(payload);
  request->WrittenObserver = [&parent](qint64 count) {
    // The count of 100 comes up once, while many is being written, so the staging folder exists by
    // then and gets a single foreign file.
    if (count != 100) return;
    const QStringList staging = QDir(parent).entryList(QStringList{QStringLiteral(".norvalk-*")}, QDir::Dirs | QDir::Hidden);
    if (!staging.isEmpty()) Write(parent + QLatin1Char('/') + staging.first() + QStringLiteral("/foreign.txt"), "f");
  };
  RunDataWorker(request);
  const auto result = std::get<SQLDataWork::ExportDatabaseResult>(request->Reply().value());
  EXPECT_EQ(result.error, QStringLiteral("The temporary export folder contains unexpected files."));
  EXPECT_FALSE(result.saved);
  const QStringList left = Listing(parent);
  ASSERT_EQ(left.size(), 1);
  EXPECT_TRUE(left.first().startsWith(QStringLiteral(".norvalk-")));
  // The export's own files are gone, but the foreign one stays, and with it the staging folder
  // that holds it.
  EXPECT_EQ(Listing(parent + QLatin1Char('/') + left.first()), QStringList{QStringLiteral("foreign.txt")});

  // A missing or empty source identity is refused before anything is made.
  SQLDataWork::ExportDatabase unknown = payload;
  unknown.sourceIdentity.clear();
  // Clears away what the failed run above left, so that the empty listing below speaks for this
  // run alone.
  QDir(parent).removeRecursively();
  QDir().mkpath(parent);
  EXPECT_FALSE(Worker(unknown).error.isEmpty());
  EXPECT_TRUE(Listing(parent).isEmpty());
}

// Every export that does not know which file the window opened fails where the source is
// checked, and says so at that phase.
TEST_F(Export, AnUnknownSourceFailsWhileTheSourceIsChecked) {
  const QString unverified =
      QStringLiteral("The database file could not be verified. Check its location and access permissions.");
  // The text makes this a complete payload, so the missing identity is what fails. The second
  // outcome below goes to the export without a preflight and shows that the export checks the
  // source again itself.
  SQLDataWork::ExportPrepare prepare = Prepare(mFolder + QStringLiteral("/out.csv"));
  prepare.text = QStringLiteral("x");
  prepare.sourceIdentity.clear();
  const QString parent = QDir(mFolder).filePath(QStringLiteral("exports"));
  QDir().mkpath(parent);
  const SQLDataWork::ExportDatabase database{mFile, QString(), 1, parent};
  // Storing the results as Outcome keeps just their shared base part, which lets one loop check
  // three different result types.
  const SQLDataWork::Outcome outcomes[] = {Worker(prepare), Worker(ExportOf(prepare, Files::FileSnapshot())),
                                          Worker(database)};
  for (const SQLDataWork::Outcome& outcome : outcomes) {
    EXPECT_EQ(outcome.error, unverified);
    EXPECT_EQ(outcome.phase, QStringLiteral("Checking the source"));
    EXPECT_FALSE(outcome.saved);
  }
  EXPECT_EQ(Listing(mFolder), (QStringList{"exports", "test.sqlite"}));
  EXPECT_TRUE(Listing(parent).isEmpty());
}

// A full disk is named as such, in a query's export and in a whole database's, and what was
// begun is taken away again.
TEST_F(Export, AFullDiskSaysSo) {
  // 200 random bytes make 400 hex digits, so 4000 rows with line ends come to about 1.6 MB against
  // a file system of 256 KiB. The tables many and t come first in the whole-database export and
  // take little more than a kilobyte, so the space runs out in wide.
  SQLTestSupport::RunSQL(mFile, QStringLiteral(
      "CREATE TABLE wide(v); WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 4000) "
      "INSERT INTO wide SELECT hex(randomblob(200)) FROM c;"));
  const QString small = QDir(mFolder).filePath(QStringLiteral("small"));
  QDir().mkpath(small);
  SQLDataWork::ExportPrepare query = Prepare(small + QStringLiteral("/out.csv"));
  query.sql = QStringLiteral("SELECT v FROM wide");
  query.parameters = QVariantList();
  const SQLDataWork::ExportDatabase database{mFile, mIdentity, 1, small};
  // The listing is taken inside the callback, where the small file system is in place. Both
  // exports share it in turn, so the second gets as far as wide only if the first has removed its
  // partial file.
  const std::optional<QString> answer = SQLTestSupport::InSmallFileSystem(small, 256 * 1024, [&] {
    const SQLDataWork::ExportResult one = Both(query);
    const SQLDataWork::ExportDatabaseResult all = Worker(database);
    return one.phase + QLatin1Char('|') + one.error + QLatin1Char('|') + all.phase + QLatin1Char('|') + all.error +
           QLatin1Char('|') + Listing(small).join(QLatin1Char(','));
  });
  if (!answer) GTEST_SKIP() << "this system lets no test mount a small file system";
  const QString full = QStringLiteral("The CSV file could not be written completely. The disk is full.");
  // Nothing follows the last bar because the listing must be empty: neither a partial CSV nor a
  // staging folder remains.
  EXPECT_EQ(*answer, QStringLiteral("Reading the exported records|") + full + QStringLiteral("|Exporting table “wide”|") +
                         full + QStringLiteral("|"));
}

