/*
 * Runs the read side of the SQLite layer against throwaway databases and checks the records,
 * counts, messages and phases that come back, and that reading leaves the files as they were.
 * Small helpers build a payload, wrap it in a request and call the matching Run function, which
 * fills a result passed by reference. Open and Manual hand back a failure as a message, while a
 * table query leaves it in the result's error field. The page cache and the before-count hook are
 * shared by the whole process, so tests that depend on them clear or restore them. Tests about
 * unfinished commits fork a child that dies with a transaction open, and one of them needs root to
 * act as other users.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "SQLTestSupport.h"
#include "common/TestEnvironment.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLDatabaseOpen.h"
#include "sqlite/SQLFilterMatch.h"
#include "sqlite/SQLManualQuery.h"
#include "sqlite/SQLReadDatabase.h"
#include "sqlite/SQLReadScope.h"
#include "sqlite/SQLTableQuery.h"
#include "sqlite/SQLTableSpecification.h"

namespace {

using namespace SQLDatabaseTasks;
using SQLTestSupport::FailureOf;

// Runs an open and returns whatever it filled in, also after a failure, so a test can read the
// phase that was reached. With a failure pointer the caller receives the message, empty on
// success; without one, a failure fails the test. It uses EXPECT because gtest's ASSERT macros
// can't be used in a function that returns a value.
SQLDataWork::OpenResult Open(const QString& file, const QString& identity = QString(), QString* failure = nullptr) {
  SQLDataWork::Open open{file, std::nullopt, 1};
  // A null identity leaves the field unset, which makes this a first open that accepts the file at
  // the path. A given identity makes it a reopening, which is refused when the path names another
  // file.
  if (!identity.isNull()) open.sourceIdentity = identity;
  SQLDataWork::OpenResult result;
  const QString message = FailureOf([&] { RunDatabaseOpen(open, SQLTestSupport::NewRequest(open), result); });
  if (failure) *failure = message;
  else EXPECT_EQ(message, QString());
  return result;
}

// Takes the file's identity at the moment the payload is built, not when the query runs. A test
// that replaces the file after this call therefore gets a payload that still names the old file.
SQLDataWork::Query QueryPayload(const QString& file, const QString& table, qint64 offset = 0,
                                const QString& filter = QString()) {
  SQLDataWork::Query query;
  query.path = file;
  query.sourceIdentity = SQLFileIdentity(file);
  query.generation = 1;
  query.table = table;
  query.filter.text = filter;
  query.offset = offset;
  return query;
}

// Doesn't catch or check anything: a failed read is reported through result.error, so a test that
// needs success has to compare that field itself.
SQLDataWork::QueryResult Query(const SQLDataWork::Query& payload) {
  SQLDataWork::QueryResult result;
  RunTableQuery(payload, SQLTestSupport::NewRequest(payload), result);
  return result;
}

// A manual payload extends a table query payload, so path, identity and offset are filled the same
// way. The table name stays null because the SQL text names its own tables.
SQLDataWork::Manual ManualPayload(const QString& file, const QString& sql, qint64 offset = 0) {
  SQLDataWork::Manual manual{QueryPayload(file, QString(), offset)};
  manual.manualSQL = sql;
  return manual;
}

SQLDataWork::ManualResult Manual(const SQLDataWork::Manual& payload, QString* failure = nullptr) {
  SQLDataWork::ManualResult result;
  const QString message =
      FailureOf([&] { RunManualQuery(payload, SQLTestSupport::NewRequest(payload), result); });
  if (failure) *failure = message;
  else EXPECT_EQ(message, QString());
  return result;
}

// Shows a cell of the first row, the one record a page holds. QList::value gives a default element
// when the row or column is absent, so an empty page yields an empty text here instead of a crash;
// tests compare against that where no record is expected.
QString Display(const SQLDataWork::PageResult& result, int column) {
  return result.rows.value(0).cells.value(column).display;
}

// ---- OPEN -----------------------------------------------------------------------------------

TEST(SQLDatabaseOpen, ListsTablesAndViewsWithTheirEditability) {
  // One object of each kind a schema can hold. AUTOINCREMENT with an insert creates
  // sqlite_sequence, ANALYZE creates sqlite_stat1 and the fts5 table brings its five f_ shadow
  // tables, so the listing has to deal with names that no statement here spells out.
  const QString file = SQLTestSupport::MakeDatabase(QStringLiteral(
      "CREATE TABLE cherry(a); CREATE TABLE Banana(a); CREATE TABLE apple(a);"
      "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, x); INSERT INTO t(x) VALUES (1);"
      "CREATE TABLE my_sqlite_table(a); CREATE TABLE s(a INTEGER) STRICT;"
      "CREATE TABLE w(k PRIMARY KEY) WITHOUT ROWID; CREATE VIEW v AS SELECT * FROM apple;"
      "CREATE VIRTUAL TABLE f USING fts5(body); CREATE INDEX i ON apple(a);"
      "CREATE TRIGGER tr AFTER INSERT ON apple BEGIN SELECT 1; END;"
      "CREATE TEMP TABLE never(a); ANALYZE;"));
  const SQLDataWork::OpenResult result = Open(file);
  const QStringList& tables = result.tables;
  // The names sort without regard to case, so Banana stands between apple and cherry. Shadow and
  // sqlite_ tables and the view are listed; the index, the trigger and the temporary table, which
  // lives only in the connection that made it, are not.
  EXPECT_EQ(tables, (QStringList{"apple", "Banana", "cherry", "f", "f_config", "f_content",
                                 "f_data", "f_docsize", "f_idx", "my_sqlite_table", "s",
                                 "sqlite_sequence", "sqlite_stat1", "t", "v", "w"}));
  const Dictionary& editable = result.editableTables;
  // The view, the virtual table, its shadow tables and the sqlite_ tables have no entry.
  // my_sqlite_table keeps its entry because the reserved prefix counts only at the start of a
  // name.
  EXPECT_EQ(editable.Keys(), (QStringList{"apple", "Banana", "cherry", "my_sqlite_table", "s", "t", "w"}));
  // Having an entry and having a true value are separate facts: the rowid table s maps to true,
  // while w, declared WITHOUT ROWID, is present but maps to false.
  EXPECT_TRUE(editable.Value(QStringLiteral("s")).toBool());
  EXPECT_FALSE(editable.Value(QStringLiteral("w")).toBool());
  EXPECT_EQ(result.phase, QStringLiteral("Verifying the source"));
  EXPECT_GT(result.schemaVersion, 0);
  EXPECT_EQ(result.sourceIdentity, SQLFileIdentity(file));
  EXPECT_TRUE(result.writeable);
}

TEST(SQLDatabaseOpen, EmptyAndWriteProtectedDatabases) {
  // Setting user_version writes a database header without creating an object, so the file is a
  // real database with schema version 0. Zero and the empty lists equal the defaults of a result
  // that was never filled, which is why the identity is compared as well.
  const QString file = SQLTestSupport::MakeDatabase(QStringLiteral("PRAGMA user_version = 1;"));
  QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
  const SQLDataWork::OpenResult result = Open(file);
  EXPECT_TRUE(result.tables.isEmpty());
  EXPECT_TRUE(result.editableTables.IsEmpty());
  EXPECT_EQ(result.schemaVersion, 0);
  EXPECT_EQ(result.sourceIdentity, SQLFileIdentity(file)) << "the open went through";
  EXPECT_FALSE(result.writeable);
}

TEST(SQLDatabaseOpen, AWritableFileInAReadOnlyFolderCannotBeEdited) {
  // SQLite writes its journal beside the database, so the folder decides as much as the file.
  const QString file = SQLTestSupport::MakeDatabase(QStringLiteral("CREATE TABLE t(a);"));
  const QString folder = QFileInfo(file).absolutePath();
  EXPECT_TRUE(Open(file).writeable);
  // The execute bit stays on because without it the file inside the folder could not be reached at
  // all, and the open would fail for another reason than the one tested.
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  EXPECT_FALSE(Open(file).writeable);
  // Removing a file needs write permission on its folder, so the permission returns before the
  // test ends.
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(SQLDatabaseOpen, RefusesFoldersGarbageAndReplacedFiles) {
  QString failure;
  const QString folder = TestEnvironment::NewScratchFolder();
  // A folder fails in the very first phase, before SQLite is involved, and gets the general
  // message about location and permissions.
  SQLDataWork::OpenResult result = Open(folder, QString(), &failure);
  EXPECT_EQ(failure,
            QStringLiteral("The database file is unavailable. Check its location and access permissions."));
  EXPECT_EQ(result.phase, QStringLiteral("Checking the source"));

  const QString garbage = folder + QStringLiteral("/garbage.db");
  QFile f(garbage);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The file has a plausible size but no SQLite header. The result must carry neither tables nor
  // an identity, so a caller can't mistake it for an opened database.
  f.write(QByteArray(4096, 'x'));
  f.close();
  result = Open(garbage, QString(), &failure);
  EXPECT_FALSE(failure.isEmpty());
  EXPECT_TRUE(result.tables.isEmpty());
  EXPECT_TRUE(result.sourceIdentity.isEmpty());

  const QString file = SQLTestSupport::MakeDatabase(QStringLiteral("CREATE TABLE a(x);"));
  const QString identity = Open(file).sourceIdentity;
  // The same path now names another file.
  const QString other = SQLTestSupport::MakeDatabase(QStringLiteral("CREATE TABLE b(x);"));
  // rename puts the second file over the first in one step. The path stays valid throughout, so
  // only the identity can tell that the database behind it has changed.
  ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
  Open(file, identity, &failure);
  const QString replaced =
      QStringLiteral("The database file was replaced. Close this viewer and open the database again.");
  EXPECT_EQ(failure, replaced);
  // A query checks the identity it was given: the file's own passes, the old one is refused.
  EXPECT_EQ(Query(QueryPayload(file, QStringLiteral("b"))).error,
            QString());
  SQLDataWork::Query stale = QueryPayload(file, QStringLiteral("b"));
  stale.sourceIdentity = identity;
  EXPECT_EQ(Query(stale).error, replaced);
  // A first open accepts whatever file is at the path.
  EXPECT_EQ(Open(file).tables, QStringList{"b"});
}

// The request is cancelled before the work starts. RunDatabaseOpen is called without FailureOf, so
// an exception would fail the test too: cancelling must be silent and leave the result equal to a
// newly constructed one.
TEST(SQLDatabaseOpen, ACancelledRequestIsLeftUntouched) {
  const QString file = SQLTestSupport::MakeDatabase(QStringLiteral("CREATE TABLE a(x);"));
  const SQLDataWork::Open open{file, std::nullopt, 1};
  auto request = SQLTestSupport::NewRequest(open);
  request->RequestCancel();
  SQLDataWork::OpenResult result;
  RunDatabaseOpen(open, request, result);
  EXPECT_TRUE(result == SQLDataWork::OpenResult());
}

TEST(SQLDatabaseOpen, FailureDetails) {
  SQLDataWork::Outcome outcome;
  EXPECT_EQ(DatabaseFailureDetails(outcome), QString());
  outcome.error = QStringLiteral("E");
  // The phase is cleared explicitly so that this check doesn't depend on what a new outcome holds.
  // With an error E the details are just E; once the phase is P they become P, a colon, a line
  // break and E.
  outcome.phase.clear();
  EXPECT_EQ(DatabaseFailureDetails(outcome), QStringLiteral("E"));
  outcome.phase = QStringLiteral("P");
  EXPECT_EQ(DatabaseFailureDetails(outcome), QStringLiteral("P:\nE"));
}

// The two flags have opposite senses. The last argument of SQLReadDatabase::Open asks for an
// editing connection, while the last one of VerifyDatabaseConnection says that a read-only
// connection is expected. So a connection opened with false passes with true, and one opened with
// true passes with false.
TEST(SQLDatabaseOpen, VerificationRefusesAConnectionInTheWrongModeOrOnAnotherFile) {
  const QString file = SQLTestSupport::MakeDatabase(QStringLiteral("CREATE TABLE a(x);"));
  const QString other = SQLTestSupport::MakeDatabase(QStringLiteral("CREATE TABLE b(x);"));
  const auto look = [](const QString& path) { return Files::FileSnapshot::Of(path, true); };
  auto db = SQLReadDatabase::Open(file, nullptr, false);
  EXPECT_EQ(FailureOf([&] { VerifyDatabaseConnection(*db, look(file), true); }), QString());
  EXPECT_EQ(FailureOf([&] { VerifyDatabaseConnection(*db, look(file), false); }),
            QStringLiteral("The database could not be opened for viewing safely. Close this viewer "
                           "and try opening the file again."));
  EXPECT_EQ(FailureOf([&] { VerifyDatabaseConnection(*db, look(other), true); }),
            QStringLiteral("The database connection opened a different file. Close this viewer and "
                           "open the database again."));
  auto editing = SQLReadDatabase::Open(file, nullptr, true);
  EXPECT_EQ(FailureOf([&] { VerifyDatabaseConnection(*editing, look(file), false); }), QString());
}

// A read looks at the file once, as it begins: a file put in its place before the connection
// opens is not the file that was checked, though it stands at the same path.
TEST(SQLDatabaseOpen, TheConnectionIsProvedAgainstTheLookTheReadBeganWith) {
  const QString file = SQLTestSupport::MakeDatabase(QStringLiteral("CREATE TABLE a(x);"));
  // Made while the first file still exists, so the two can't share an inode number on one file
  // system. Creating it after the removal could reuse the number and make the replacement harder
  // to tell apart.
  const QString other = SQLTestSupport::MakeDatabase(QStringLiteral("CREATE TABLE b(x);"));
  const DatabaseSource checked = CheckedDatabaseSource(file, SQLFileIdentity(file));
  EXPECT_EQ(checked.file, file);
  EXPECT_EQ(checked.look.Identity(), SQLFileIdentity(file));
  ASSERT_TRUE(QFile::remove(file));
  ASSERT_TRUE(QFile::rename(other, file));
  // The path and the text of the check are unchanged here; only the snapshot taken by
  // CheckedDatabaseSource differs from the file that the connection really opened, and that
  // difference must be enough to refuse it.
  EXPECT_EQ(FailureOf([&] { OpenDatabaseForReading(checked, nullptr); }),
            QStringLiteral("The database connection opened a different file. Close this viewer and "
                           "open the database again."));
  // Checked anew, the file now at the path opens.
  const DatabaseSource again = CheckedDatabaseSource(file, std::nullopt);
  std::shared_ptr<SQLReadDatabase> connection;
  EXPECT_EQ(FailureOf([&] { connection = OpenDatabaseForReading(again, nullptr); }), QString());
  ASSERT_TRUE(connection);
  connection->Close();
}

// ---- QUERY ----------------------------------------------------------------------------------

class SQLTableQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The people rows go in out of key order, so a read without a proper ORDER BY shows. The key
    // jumps from 3 to 7, which keeps row id and position apart: id 7 is at offset 3. The note
    // column has no type and holds text, a number and NULL.
    mFile = SQLTestSupport::MakeDatabase(QStringLiteral(
        "CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT, note, pic BLOB);"
        "INSERT INTO people VALUES (3, 'Cleo', 'x', X'0102'), (1, 'Abe', NULL, NULL),"
        " (2, 'Bea', 12.5, NULL), (7, 'abby', 'AB', NULL);"
        "CREATE INDEX people_name ON people(name);"
        "CREATE VIEW adults AS SELECT name, note FROM people WHERE id < 5;"
        "CREATE TABLE empty(a INTEGER, b TEXT);"
        "CREATE TABLE \"od\"\"d. name\"(\"we\"\"ird\" TEXT); INSERT INTO \"od\"\"d. name\" VALUES ('q');"
        "CREATE TABLE gen(a INTEGER, b AS (a * 2), c AS (a + 1) STORED); INSERT INTO gen(a) VALUES (5);"
        "CREATE VIRTUAL TABLE docs USING fts5(body); INSERT INTO docs VALUES ('hello');"
        "CREATE TABLE pair(x, y, z, PRIMARY KEY(z, x)); INSERT INTO pair VALUES (2, 'a', 1), (1, 'b', 1);"));
  }
  // SetUp runs before every test of the fixture, so each one has its own database file and may
  // change or replace it without affecting the others.
  QString mFile;
};

TEST_F(SQLTableQueryTest, ReadsOneRecordInKeyOrder) {
  SQLDataWork::QueryResult result = Query(QueryPayload(mFile, QStringLiteral("people")));
  EXPECT_EQ(result.error, QString());
  EXPECT_EQ(result.phase, QStringLiteral("Verifying the source"));
  EXPECT_EQ(result.names,
            (QStringList{"id", "name", "note", "pic"}));
  EXPECT_EQ(result.allCount, 4);
  EXPECT_EQ(result.count, 4);
  EXPECT_EQ(result.rowID, QStringLiteral("rowid"));
  ASSERT_EQ(result.rows.size(), 1);
  const SQLPageRow& record = result.rows.front();
  EXPECT_EQ(record.cells.value(1).display, QStringLiteral("Abe"));
  EXPECT_EQ(record.cells.value(2).display, QStringLiteral("NULL"));
  EXPECT_EQ(record.rowID, 1);
  EXPECT_EQ(record.cells.size(), 4);  // the row identity is not a column
  const QList<SQLColumnFact> structure = result.structure;
  ASSERT_EQ(structure.size(), 4);
  EXPECT_EQ(structure.at(3).type, QStringLiteral("BLOB"));
  // The statement orders by the primary key and then by the rowid, which settles ties. For this
  // table both are the same value, but the rowid is appended all the same.
  EXPECT_EQ(result.sql,
            QStringLiteral("SELECT * FROM \"people\" ORDER BY \"id\", \"people\".\"rowid\""));
  EXPECT_TRUE(result.parameters.isEmpty());
  EXPECT_EQ(result.specification,
            QStringLiteral("CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT, note, pic BLOB);"
                           "\n\nCREATE INDEX people_name ON people(name);"));

  result = Query(QueryPayload(mFile, QStringLiteral("people"), 3));
  EXPECT_EQ(Display(result, 1), QStringLiteral("abby"));
  // Offsets outside the range are clamped instead of refused, and the result reports the position
  // really used. With four records, 99 becomes 4 - 1 = 3 and -4 becomes 0.
  result = Query(QueryPayload(mFile, QStringLiteral("people"), 99));
  EXPECT_EQ(result.offset, 3);
  EXPECT_EQ(Display(result, 1), QStringLiteral("abby"));
  result = Query(QueryPayload(mFile, QStringLiteral("people"), -4));
  EXPECT_EQ(result.offset, 0);
}

TEST_F(SQLTableQueryTest, FiltersCountAndFindTheNewRecord) {
  SQLDataWork::Query payload = QueryPayload(mFile, QStringLiteral("people"), 0, QStringLiteral("ab"));
  SQLDataWork::QueryResult result = Query(payload);
  EXPECT_EQ(result.count, 2);  // Abe; abby with its 'AB'
  EXPECT_EQ(result.allCount, 4);
  // The filter is compared with each of the four columns, so the same text is bound four times. A
  // record that matches in two columns, as abby does with its AB, still counts once.
  EXPECT_EQ(result.parameters.size(), 4);
  // With the case respected, only the lower-case letters in abby contain ab: Abe begins with a
  // capital and the note AB is all capitals.
  payload.filter.matchCase = true;
  EXPECT_EQ(Query(payload).count, 1);
  payload.filter.text = QStringLiteral("2.5");
  EXPECT_EQ(Query(payload).count, 1);  // the number 12.5

  payload = QueryPayload(mFile, QStringLiteral("people"), 0, QStringLiteral("zzz"));
  result = Query(payload);
  EXPECT_EQ(result.count, 0);
  EXPECT_EQ(result.offset, 0);
  EXPECT_TRUE(result.rows.isEmpty());

  payload = QueryPayload(mFile, QStringLiteral("people"), 0);
  // The row id of a new record overrides the requested offset when the record passes the filter:
  // id 7 is the fourth in key order, so offset 0 turns into 3.
  payload.insertedRowID = 7;
  result = Query(payload);
  EXPECT_EQ(result.offset, 3);
  EXPECT_EQ(Display(result, 1), QStringLiteral("abby"));
  payload = QueryPayload(mFile, QStringLiteral("people"), 1, QStringLiteral("Cleo"));
  payload.insertedRowID = 7;  // does not match: the offset stays
  // The filter leaves one match, so the requested offset 1 is clamped to 0, the position of Cleo.
  // The row id 7 has no effect because abby is not among the matches.
  result = Query(payload);
  EXPECT_EQ(result.offset, 0);
  EXPECT_EQ(Display(result, 1), QStringLiteral("Cleo"));

  payload = QueryPayload(mFile, QStringLiteral("people"), 0, QStringLiteral("x"));
  // With allColumns off, the one named column must exist. An unknown name is caught while the
  // filter is prepared, with a message of its own instead of an SQL error from the page statement.
  payload.filter.allColumns = false;
  payload.filter.column = QStringLiteral("gone");
  result = Query(payload);
  EXPECT_EQ(result.phase, QStringLiteral("Preparing the filter"));
  EXPECT_EQ(result.error,
            QStringLiteral("The selected column is no longer present. Refresh the table and choose "
                           "a column again."));
}

// With Match case off, letters compare by Unicode case folding, not ASCII only: the count, the
// shown record and the statement an export runs all take the same test.
TEST(SQLFilterFolding, LettersOfEveryScriptCompareWithoutTheirCase) {
  const QString file = SQLTestSupport::MakeDatabase(QStringLiteral(
      "CREATE TABLE city(name TEXT);"
      "INSERT INTO city VALUES ('Zürich'), ('ZÜRICH'), ('zurich'), ('ΣΊΣΥΦΟΣ'), ('σίσυφος'), ('Ⱥb'), (X'FF5A');"));
  // Folding removes case and nothing else: zurich finds one row because u and ü stay different
  // letters. The final sigma folds to the ordinary one, so both spellings find the two Greek rows.
  // Ⱥ takes two bytes in UTF-8 and its small form three, so a comparison must not assume that
  // folding keeps the length. The filter z counts three city names, and the blob row adds none.
  const struct {
    const char* filter;
    bool matchCase;
    qint64 count;
  } cases[] = {
      {"zürich", false, 2},  {"ZÜRICH", false, 2},  {"ZüRICH", false, 2}, {"zürich", true, 0},
      {"Zürich", true, 1},   {"ZÜRICH", true, 1},   {"zurich", false, 1}, {"ÜR", false, 2},
      {"σίσυφος", false, 2}, {"ΣΊΣΥΦΟΣ", false, 2}, {"σίσυφοσ", false, 2}, {"ΣΊΣΥΦΟΣ", true, 1},
      {"ⱥB", false, 1},      {"ⱥ", true, 0},        {"z", false, 3},
  };
  for (const auto& c : cases) {
    SQLDataWork::Query payload = QueryPayload(file, QStringLiteral("city"), 0, QString::fromUtf8(c.filter));
    payload.filter.matchCase = c.matchCase;
    const SQLDataWork::QueryResult result = Query(payload);
    EXPECT_EQ(result.error, QString()) << c.filter;
    EXPECT_EQ(result.count, c.count) << c.filter << (c.matchCase ? " with" : " without") << " Match case";
    // The export runs the page's own statement over the whole table.
    SQLDataWork::Manual all = ManualPayload(file, QStringLiteral("SELECT count(*) FROM (") +
                                                     result.sql.section(QStringLiteral(" ORDER BY "), 0, 0) +
                                                     QStringLiteral(")"));
    // A typed SELECT has no values to bind, so a question mark left in it would be refused.
    // Pasting the filter in as a quoted literal works here because none of the case texts contains
    // a quote or a question mark.
    all.manualSQL.replace(QStringLiteral("?"), QStringLiteral("'") + QString::fromUtf8(c.filter) + QStringLiteral("'"));
    EXPECT_EQ(Display(Manual(all), 0), QString::number(c.count)) << c.filter;
  }
}

// Numbers are matched through their text as SQLite writes it, infinities and exponents included,
// with or without Match case, and whatever a letter of the filter folds to; a text value that
// looks like a number is text and is always searched.
TEST(SQLFilterFolding, NumbersMatchThroughTheTextSQLiteGivesThem) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
  // The test works on a bare SQLite connection, so the two matching functions must be registered
  // on it before the statement that calls them is prepared.
  ASSERT_EQ(RegisterFilterMatch(db), SQLITE_OK);
  // The values cover the edges of number formatting: both ends of the 64-bit integer range,
  // products that overflow a double to plus and minus infinity, small and large exponents, and a
  // fraction that doesn't end. The texts beside them only look like numbers.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE t(v);"
                         "INSERT INTO t VALUES (0), (-5), (9223372036854775807), (-9223372036854775807 - 1),"
                         " (1e308 * 10), (-1e308 * 10), (1e20), (1.5e-7), (0.1), (12.5), (3.0), (1.0 / 3),"
                         " ('Inf'), ('-12.5e3'), ('Kelvin'), (NULL), (X'3132');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // What the value's text holds, folded per character as the filter is, from one of its characters.
  const auto folded = [](const QString& text) {
    QString out;
    // Goes through UTF-32 so that a character outside the basic plane is folded as a whole and not
    // as two surrogate halves. Folding one character at a time keeps the mapping one to one.
    for (const char32_t c : text.toUcs4()) {
      const char32_t f = QChar::toCaseFolded(c);
      out += QString::fromUcs4(&f, 1);
    }
    return out;
  };
  // Some needles reach ASCII letters only by folding: U+212A, the Kelvin sign, folds to k and so
  // finds Kelvin when case is ignored but not when it is respected. The fullwidth i in the needle
  // before nf does not fold to an ASCII i and must not find Inf.
  const char* needles[] = {"inf", "INF", "Inf", "-inf", "nan", "NaN", "e+", "E+2", "e-0", "1.5e-07", ".",
                           "-",   "+",   "3.0", "0.333", "922", "808", "7",   "12.5", "name7919", "x",
                           "K",   "k",   "\u212A", "\u01C5", "\u0130", "\u0131", "\uFF49nf", "Infinity", " "};
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT CAST(v AS TEXT), typeof(v), norvalk_contains(v, ?1), "
                               "norvalk_contains_case(v, ?1) FROM t",
                               -1, &statement, nullptr),
            SQLITE_OK);
  for (const char* needle : needles) {
    const QString wanted = QString::fromUtf8(needle);
    // SQLITE_STATIC tells SQLite not to copy the text. That holds because the needles are string
    // literals, which outlive the statement.
    sqlite3_bind_text(statement, 1, needle, -1, SQLITE_STATIC);
    int rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      ++rows;
      const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
      const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
      // The type decides, not the text: CAST gives a blob a text as well, so comparing texts alone
      // would expect a match that the functions must not report. For NULL both functions must give
      // 0, not NULL.
      const bool counted = type != QLatin1String("null") && type != QLatin1String("blob");
      EXPECT_EQ(sqlite3_column_int(statement, 2), int(counted && folded(text).contains(folded(wanted))))
          << needle << " in the " << qPrintable(type) << " " << qPrintable(text);
      EXPECT_EQ(sqlite3_column_int(statement, 3), int(counted && text.contains(wanted)))
          << needle << " with Match case in the " << qPrintable(type) << " " << qPrintable(text);
    }
    // Twelve numbers plus three texts, a NULL and a blob. Counting the rows shows that stepping
    // went through the whole table and didn't end early on an error.
    EXPECT_EQ(rows, 17);
    // A statement that has been stepped accepts a new binding only after a reset; without this,
    // the following needles would not be bound.
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

TEST_F(SQLTableQueryTest, ViewsEmptyTablesOddNamesAndHiddenColumns) {
  SQLDataWork::QueryResult result = Query(QueryPayload(mFile, QStringLiteral("adults"), 1));
  EXPECT_EQ(result.rowID, QString());
  EXPECT_EQ(result.count, 3);
  // The view keeps ids below 5, so Abe, Bea and Cleo in name order, and position 1 is Bea. A view
  // has no rowid to order by or to report, so the row's identity stays unset.
  EXPECT_EQ(Display(result, 0), QStringLiteral("Bea"));  // ordered by all columns, bytewise
  EXPECT_FALSE(result.rows.value(0).rowID.has_value());

  result = Query(QueryPayload(mFile, QStringLiteral("empty")));
  EXPECT_EQ(result.error, QString());
  EXPECT_EQ(result.count, 0);
  EXPECT_TRUE(result.rows.isEmpty());
  EXPECT_EQ(result.names, (QStringList{"a", "b"}));

  // The name holds a double quote, a dot and a space. It reads only if the quote is doubled inside
  // the quoted identifier; the dot must not be taken for a schema separator.
  result = Query(QueryPayload(mFile, QStringLiteral("od\"d. name"), 0, QStringLiteral("q")));
  EXPECT_EQ(result.error, QString());
  EXPECT_EQ(Display(result, 0), QStringLiteral("q"));

  result = Query(QueryPayload(mFile, QStringLiteral("gen")));
  EXPECT_EQ(result.names, (QStringList{"a", "b", "c"}));
  const QList<SQLColumnFact> gen = result.structure;
  // The numbers are those of SQLite's table_xinfo: 2 for a generated column computed on reading, 3
  // for a stored one and 1 for a hidden column of a virtual table. Generated columns are part of
  // the record, so b shows 5 * 2 = 10.
  EXPECT_EQ(gen.value(1).hidden, 2);
  EXPECT_EQ(gen.value(2).hidden, 3);
  EXPECT_EQ(Display(result, 1), QStringLiteral("10"));

  result = Query(QueryPayload(mFile, QStringLiteral("docs")));
  EXPECT_EQ(result.error, QString());
  EXPECT_EQ(result.names, QStringList{"body"});
  const QList<SQLColumnFact> docs = result.structure;
  // The hidden columns of the fts5 table appear in the structure but not among the result's names,
  // because SELECT * leaves them out. The two lists can therefore differ in length and must not be
  // matched by index without looking at hidden.
  EXPECT_GT(docs.size(), 1);
  EXPECT_EQ(docs.value(1).hidden, 1);

  // The key is declared as (z, x), yet the order follows the position of the columns in the table,
  // x before z, with the rowid last.
  result = Query(QueryPayload(mFile, QStringLiteral("pair")));
  EXPECT_EQ(result.sql,
            QStringLiteral("SELECT * FROM \"pair\" ORDER BY \"x\", \"z\", \"pair\".\"rowid\""));

  // An unknown table fails while the column names are read. The text and number come from SQLite,
  // where 1 is its general error code.
  result = Query(QueryPayload(mFile, QStringLiteral("gone")));
  EXPECT_EQ(result.phase, QStringLiteral("Reading column names"));
  EXPECT_TRUE(result.error.startsWith(QLatin1String("no such table")));
  EXPECT_EQ(result.errorNumber, 1);
}

TEST_F(SQLTableQueryTest, PageReadsReportTheSchemaVersionSoOutsideChangesShow) {
  // The version seen at opening is the reference. A page read that reports a larger one tells the
  // caller that the list of tables it holds may be out of date.
  const qint64 opened = Open(mFile).schemaVersion;
  const SQLDataWork::QueryResult query = Query(QueryPayload(mFile, QStringLiteral("people")));
  SQLDataWork::ManualResult manual;
  RunManualQuery(ManualPayload(mFile, QStringLiteral("SELECT 1")), SQLTestSupport::NewRequest(), manual);
  EXPECT_EQ(query.schemaVersion, opened);
  EXPECT_EQ(manual.schemaVersion, opened);
  // Another program adds a table: both reads now see a newer version.
  SQLTestSupport::RunSQL(mFile, QStringLiteral("CREATE TABLE added(x);"));
  const SQLDataWork::QueryResult after = Query(QueryPayload(mFile, QStringLiteral("people")));
  SQLDataWork::ManualResult manualAfter;
  RunManualQuery(ManualPayload(mFile, QStringLiteral("SELECT 1")), SQLTestSupport::NewRequest(), manualAfter);
  EXPECT_GT(after.schemaVersion, opened);
  EXPECT_EQ(manualAfter.schemaVersion, after.schemaVersion);
}

TEST_F(SQLTableQueryTest, AStopEndsTheRunningQueryAndLeavesNothingOpen) {
  // A view slow enough to be stopped while it counts.
  SQLTestSupport::RunSQL(mFile, QStringLiteral(
      "CREATE VIEW slow AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
      "SELECT x FROM c LIMIT 4000000000;"));
  // The view's recursion would run to four billion rows, so the count can't finish by itself
  // within the test. If the stop did not reach the running statement, join would wait for a very
  // long time.
  const SQLDataWork::Query payload = QueryPayload(mFile, QStringLiteral("slow"));
  auto request = SQLTestSupport::NewRequest(payload);
  SQLDataWork::QueryResult result;
  std::thread worker([&] { RunTableQuery(payload, request, result); });
  // Opening and the structure reads take milliseconds; the count of the view never ends.
  while (!request->AttachedDatabase()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // An attached connection shows that the file is open, not that the count has begun. The pause
  // makes it likely that the cancel lands inside the counting statement and not between two short
  // ones.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  request->RequestCancel();
  worker.join();
  // A stopped read records no failure: it is dropped, never shown.
  EXPECT_EQ(result.error, QString());
  EXPECT_EQ(result.errorNumber, 0);
  EXPECT_EQ(request->AttachedDatabase(), nullptr);
  // Nothing is left holding the file: an exclusive writer gets it at once.
  EXPECT_NO_THROW(SQLTestSupport::RunSQL(mFile, QStringLiteral("BEGIN EXCLUSIVE; COMMIT;")));
}

TEST_F(SQLTableQueryTest, AFileReplacedWhileTheQueryRunsFailsTheFinalCheck) {
  SQLTestSupport::RunSQL(mFile, QStringLiteral(
      "CREATE VIEW counted AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
      "SELECT x FROM c LIMIT 1500000;"));
  // The payload, and with it the identity of the first file, must exist before the worker starts
  // and before the rename; otherwise the final check would have nothing to find different.
  const SQLDataWork::Query payload = QueryPayload(mFile, QStringLiteral("counted"));
  auto request = SQLTestSupport::NewRequest(payload);
  SQLDataWork::QueryResult result;
  std::thread worker([&] { RunTableQuery(payload, request, result); });
  while (!request->AttachedDatabase()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The open connection keeps reading the old file; the path now names another one.
  const QString other = SQLTestSupport::MakeDatabase(QStringLiteral("CREATE TABLE z(a);"));
  ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(mFile).constData()), 0);
  worker.join();
  EXPECT_EQ(result.phase, QStringLiteral("Verifying the source"));
  EXPECT_EQ(result.error,
            QStringLiteral("The database file was replaced. Close this viewer and open the database again."));
  // The read had finished its work before the last check refused it, so count and row are filled
  // although the result is an error. A caller has to look at error before it uses the other
  // fields.
  EXPECT_EQ(result.count, 1500000);
  EXPECT_EQ(result.rows.size(), 1);
}

TEST_F(SQLTableQueryTest, CachedCountsAndSeeksMatchPlainOffsetReads) {
  // The table big gets ids 3 to 180 in steps of three, with every fourth value a hit, so 15 of 60
  // rows pass the filter. In plain, deleting every seventh rowid leaves gaps and 13 hits. INTEGER
  // PRIMARY KEY DESC is not an alias of the rowid in SQLite, so down has a key column apart from
  // it.
  SQLTestSupport::RunSQL(mFile, QStringLiteral(
      "CREATE TABLE big(id INTEGER PRIMARY KEY, v TEXT);"
      "CREATE TABLE plain(v TEXT); CREATE TABLE down(id INTEGER PRIMARY KEY DESC, v TEXT);"
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 60) "
      "INSERT INTO big SELECT x * 3, CASE WHEN x % 4 = 0 THEN 'hit' || x ELSE 'miss' END FROM c;"
      "INSERT INTO plain SELECT v FROM big ORDER BY id DESC; INSERT INTO down SELECT * FROM big;"
      "DELETE FROM plain WHERE rowid % 7 = 0;"));
  for (const char* table : {"big", "plain", "down"}) {
    for (const QString& filter : {QString(), QStringLiteral("HIT")}) {
      // The expected order, from a plain OFFSET read of every position.
      QStringList expected;
      SQLPageCache::Shared().Clear();
      const qint64 count = Query(QueryPayload(mFile, QString::fromLatin1(table), 0, filter)).count;
      for (qint64 p = 0; p < count; ++p) {
        // Clearing the cache before each read removes any remembered count or position, so the
        // expected values can't come from the shortcuts that the walk below is meant to test.
        SQLPageCache::Shared().Clear();
        expected.append(Display(Query(QueryPayload(mFile, QString::fromLatin1(table), p, filter)), 1));
      }
      ASSERT_GT(count, 10);
      // Forward, backward and jumping, with the cache filled as a user would fill it.
      SQLPageCache::Shared().Clear();
      QList<qint64> walk;
      for (qint64 p = 0; p < count; ++p) walk.append(p);
      for (qint64 p = count - 1; p >= 0; --p) walk.append(p);
      // Beyond the steps forward and backward, these jumps mix short moves with long ones: next
      // and previous neighbours, a leap to the end, and one back to the start. A seek from a
      // wrongly remembered neighbour would show a different record.
      walk << 5 << 6 << 4 << 9 << count - 1 << count - 2 << 0;
      for (qint64 p : walk) {
        const SQLDataWork::QueryResult result = Query(QueryPayload(mFile, QString::fromLatin1(table), p, filter));
        ASSERT_EQ(result.count, count);
        ASSERT_EQ(Display(result, 1), expected.at(p)) << table << " " << filter.toStdString() << " " << p;
      }
    }
  }
  // A change to the file is never answered from the cache.
  const qint64 before = Query(QueryPayload(mFile, QStringLiteral("big"))).count;
  SQLTestSupport::RunSQL(mFile, QStringLiteral("INSERT INTO big(v) VALUES ('new')"));
  // The insert gives no id, so SQLite takes the largest plus one, 181, and the row comes last.
  // Offset 9999 is clamped to the last record, which is the new one only if the count was read
  // afresh.
  const SQLDataWork::QueryResult after = Query(QueryPayload(mFile, QStringLiteral("big"), 9999));
  EXPECT_EQ(after.count, before + 1);
  EXPECT_EQ(Display(after, 1), QStringLiteral("new"));
}

// The first page of a filter is read before the matches are counted where the order allows it;
// counts, positions and records stay those of a plain count and OFFSET read, at every offset.
TEST_F(SQLTableQueryTest, FilteredCountsAndRecordsMatchAPlainCountAtEveryOffset) {
  // Nine values in gaps begin with Hit: x = 1 and the multiples of five up to 40. Deleting ids 12
  // to 16 and every sixth rowid of plainrows makes positions differ from row ids. The comp table
  // has a key of two columns whose first one repeats.
  SQLTestSupport::RunSQL(mFile, QStringLiteral(
      "CREATE TABLE gaps(id INTEGER PRIMARY KEY, v TEXT); CREATE TABLE plainrows(k, v);"
      "CREATE TABLE down(id INTEGER PRIMARY KEY DESC, v TEXT); CREATE TABLE comp(k, v, PRIMARY KEY(k, v));"
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 40) "
      "INSERT INTO gaps SELECT x * 2, CASE WHEN x % 5 = 0 OR x IN (1, 40) THEN 'Hit' || x ELSE 'miss' || x END FROM c;"
      "DELETE FROM gaps WHERE id IN (12, 14, 16);"
      "INSERT INTO plainrows SELECT 50 - id, v FROM gaps ORDER BY id DESC; DELETE FROM plainrows WHERE rowid % 6 = 0;"
      "INSERT INTO down SELECT * FROM gaps; INSERT INTO comp SELECT id % 7, v FROM gaps;"));
  struct Case {
    const char* table;
    const char* order;
  };
  // The order text is what the comparison statement sorts by. For down the rowid serves because
  // its rows were copied in id order, so sorting by either gives the same sequence.
  const Case tables[] = {{"gaps", "rowid"}, {"plainrows", "rowid"}, {"down", "rowid"}, {"comp", "k, v, rowid"}};
  auto db = SQLReadDatabase::Open(mFile, nullptr, false);
  for (const Case& c : tables) {
    const QString table = QString::fromLatin1(c.table);
    for (const QString& filter : {QStringLiteral("hit"), QStringLiteral("Hit4"), QStringLiteral("i"),
                                  QStringLiteral("zzz"), QStringLiteral("miss3")}) {
      for (const bool matchCase : {false, true}) {
        // The expected figures come from SQLite's own instr and lower, independent of the
        // functions under test. lower folds ASCII letters only, which is enough because data and
        // filters here are plain ASCII.
        const QString where = matchCase ? QStringLiteral(" WHERE instr(CAST(v AS TEXT), ?) > 0")
                                        : QStringLiteral(" WHERE instr(lower(CAST(v AS TEXT)), lower(?)) > 0");
        auto counted = db->SelectSQL(QStringLiteral("SELECT count(*) FROM ") + table + where, filter);
        const qint64 count = counted->IntegerAt(0);
        counted->Close();
        // The offsets straddle both ends of the range. For the filter zzz the count is 0, so count
        // - 1 is -1 and the list also covers a negative and a positive offset into an empty
        // result.
        for (const qint64 offset : {qint64(-2), qint64(0), qint64(1), qint64(3), count - 1, count, count + 7}) {
          SQLPageCache::Shared().Clear();
          SQLDataWork::Query payload = QueryPayload(mFile, table, offset, filter);
          payload.filter.matchCase = matchCase;
          payload.filter.allColumns = false;
          payload.filter.column = QStringLiteral("v");
          const SQLDataWork::QueryResult result = Query(payload);
          const std::string at = table.toStdString() + " " + filter.toStdString() + " case " +
                                 std::to_string(matchCase) + " offset " + std::to_string(offset);
          ASSERT_EQ(result.error, QString()) << at;
          EXPECT_EQ(result.count, count) << at;
          // With nine matches, offset 16 becomes 8. The inner max keeps the upper bound at 0 when
          // nothing matches, since std::clamp is undefined if its upper bound lies below the lower
          // one.
          const qint64 position = std::clamp<qint64>(offset, 0, std::max<qint64>(count - 1, 0));
          EXPECT_EQ(result.offset, position) << at;
          QString expected;
          auto record = db->SelectSQLWithValues(QStringLiteral("SELECT v FROM ") + table + where +
                                                    QStringLiteral(" ORDER BY ") + QLatin1String(c.order) +
                                                    QStringLiteral(" LIMIT 1 OFFSET ?"),
                                                {filter, position});
          // With no match there is no row to read, so the expected text stays empty, which is also
          // what Display returns for a page without rows.
          if (!record->AfterLastRow()) expected = record->TextAt(0);
          record->Close();
          EXPECT_EQ(Display(result, 1), expected) << at;
          // A second look at the same page is answered from the cache with the same figures.
          const SQLDataWork::QueryResult again = Query(payload);
          EXPECT_EQ(again.count, count) << at;
          EXPECT_EQ(Display(again, 1), expected) << at;
        }
      }
    }
  }
}

// A page read reads the object's schema entries once and probes the rowid once, and the same
// probe says whether the next record is reached by seeking on it: where the rowid alone orders
// the rows.
TEST(SQLTableQueryProbes, TheSchemaIsReadAndTheRowIDProbedOncePerPage) {
  // Every value contains an o, so the filter matches all three rows of each table, and the
  // expected order is one, two, four. The key columns make named and pairs sort by something other
  // than the rowid, which rules out seeking on it.
  const QString file = SQLTestSupport::MakeDatabase(QStringLiteral(
      "CREATE TABLE keyed(id INTEGER PRIMARY KEY, v TEXT);"
      "CREATE TABLE plain(v TEXT);"
      "CREATE TABLE named(k TEXT PRIMARY KEY, v TEXT);"
      "CREATE TABLE pairs(a INTEGER, b INTEGER, v TEXT, PRIMARY KEY(a, b));"
      "INSERT INTO keyed VALUES (3, 'four'), (1, 'one'), (2, 'two');"
      "INSERT INTO plain VALUES ('one'), ('two'), ('four');"
      "INSERT INTO named VALUES ('c', 'four'), ('a', 'one'), ('b', 'two');"
      "INSERT INTO pairs VALUES (2, 1, 'four'), (1, 1, 'one'), (1, 2, 'two');"));
  const struct {
    const char* table;
    bool seeks;
  } cases[] = {{"keyed", true}, {"plain", true}, {"named", false}, {"pairs", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    const QString table = QString::fromLatin1(c.table);
    const QString rowID = QStringLiteral("\"") + table + QStringLiteral("\".\"rowid\"");
    // The first page is read from an empty cache and leaves the position that a seek can start
    // from. The trace is created only after it, so the counts below belong to the second page
    // alone.
    SQLPageCache::Shared().Clear();
    const SQLDataWork::QueryResult first = Query(QueryPayload(file, table, 0, QStringLiteral("o")));
    // The tables have different numbers of columns before v, so its index is looked up by name: 0
    // in plain, 1 in keyed and named, 2 in pairs.
    const int value = int(first.names.indexOf(QStringLiteral("v")));
    ASSERT_EQ(Display(first, value), QStringLiteral("one"));
    SQLTestSupport::StatementTrace trace;
    const SQLDataWork::QueryResult next = Query(QueryPayload(file, table, 1, QStringLiteral("o")));
    ASSERT_EQ(next.error, QString());
    EXPECT_EQ(Display(next, value), QStringLiteral("two"));
    EXPECT_EQ(next.count, 3);
    // LIMIT 0 makes the probe a question about whether the rowid exists: preparing it succeeds or
    // fails, and no record is read.
    EXPECT_EQ(trace.Count(QStringLiteral("SELECT ") + rowID + QStringLiteral(" FROM \"") + table +
                          QStringLiteral("\" LIMIT 0")),
              1);
    // The condition on the rowid with a bound value is the mark of a seek. It must appear once for
    // keyed and plain, and not at all where the key columns come first in the order.
    EXPECT_EQ(trace.Count(rowID + QStringLiteral(" > ?")), c.seeks ? 1 : 0) << trace.Statements().join('\n').toStdString();
    EXPECT_EQ(trace.Count(QStringLiteral("sqlite_master")), 1);
    ASSERT_TRUE(next.specification.has_value());
    EXPECT_TRUE(next.specification->startsWith(QStringLiteral("CREATE TABLE ") + table + QLatin1Char('(')));
  }
}

TEST_F(SQLTableQueryTest, AFilteredPageIsPublishedBeforeItsCount) {
  SQLDataWork::Query payload = QueryPayload(mFile, QStringLiteral("people"), 1, QStringLiteral("ab"));
  // The request is kept in a variable because the early page is handed over through it, while the
  // finished one arrives in the result.
  auto request = SQLTestSupport::NewRequest(payload);
  SQLDataWork::QueryResult result;
  RunTableQuery(payload, request, result);
  const std::optional<SQLDataWork::QueryResult> partial = request->TakePartialResult();
  ASSERT_TRUE(partial.has_value());
  EXPECT_TRUE(partial->countPending);
  EXPECT_EQ(partial->allCount, 4);
  EXPECT_EQ(partial->offset, 1);
  EXPECT_EQ(Display(*partial, 1), QStringLiteral("abby"));
  EXPECT_EQ(Display(*partial, 1), Display(result, 1));
  EXPECT_EQ(partial->sql, result.sql);
  EXPECT_EQ(partial->names, result.names);
  EXPECT_FALSE(result.countPending);
  EXPECT_FALSE(partial->specification.has_value()) << "read once the matches are counted";
  EXPECT_EQ(result.count, 2);
  EXPECT_TRUE(result.pagePublished) << "the full result says its page is the one published";
  EXPECT_FALSE(request->TakePartialResult().has_value()) << "taken once";

  // A view's first page comes early too.
  payload = QueryPayload(mFile, QStringLiteral("adults"), 1, QStringLiteral("b"));
  request = SQLTestSupport::NewRequest(payload);
  // A fresh result, so nothing from the run before can satisfy the checks that follow.
  result = SQLDataWork::QueryResult();
  RunTableQuery(payload, request, result);
  const std::optional<SQLDataWork::QueryResult> view = request->TakePartialResult();
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(Display(*view, 0), QStringLiteral("Bea"));
  EXPECT_EQ(Display(result, 0), QStringLiteral("Bea"));
  EXPECT_EQ(result.count, 2);

  // Without a filter, past the last match, or when a new record is looked for, nothing comes
  // early.
  SQLPageCache::Shared().Clear();
  SQLDataWork::Query inserted = QueryPayload(mFile, QStringLiteral("people"), 0, QStringLiteral("ab"));
  inserted.insertedRowID = 7;
  for (const SQLDataWork::Query& other : {QueryPayload(mFile, QStringLiteral("people")),
                                  QueryPayload(mFile, QStringLiteral("people"), 9, QStringLiteral("ab")),
                                  QueryPayload(mFile, QStringLiteral("adults"), 5, QStringLiteral("b")), inserted}) {
    auto quiet = SQLTestSupport::NewRequest(other);
    SQLDataWork::QueryResult ignored;
    RunTableQuery(other, quiet, ignored);
    EXPECT_EQ(ignored.error, QString());
    EXPECT_FALSE(quiet->TakePartialResult().has_value()) << other.table.toStdString();
    EXPECT_FALSE(ignored.pagePublished) << other.table.toStdString();
  }
}

TEST_F(SQLTableQueryTest, ALargeTablesRecordIsPublishedBeforeItIsCounted) {
  const QString large = SQLTestSupport::MakeLargeDatabase(50000);
  // What the request had published when each count began.
  std::shared_ptr<SQLDataRequest> request;
  QList<std::optional<SQLDataWork::QueryResult>> before;
  // The hook captures request and before by reference, so it follows the request that the loop
  // assigns for each case. Taking the partial result in the hook records what a viewer could
  // already have shown when that count began.
  SetBeforeCountHook([&] { before.append(request->TakePartialResult()); });
  // Clears the hook in its destructor, which also runs when an ASSERT leaves the test early. It is
  // declared after the captured variables and so destroyed before them; a hook left in place would
  // refer to variables that no longer exist.
  struct Restore {
    ~Restore() { SetBeforeCountHook({}); }
  } restore;

  SQLDataWork::Query inserted = QueryPayload(large, QStringLiteral("big"));
  inserted.insertedRowID = 7;
  struct Case {
    const char* name;
    SQLDataWork::Query payload;
    QList<qint64> early;  // per count: the offset of the record published before it, or -1
    qint64 offset;
    qint64 count;
  };
  const Case cases[] = {
      {"first record", QueryPayload(large, QStringLiteral("big")), {0}, 0, 50000},
      {"a later record", QueryPayload(large, QStringLiteral("big"), 123), {123}, 123, 50000},
      // Nothing is there to show before the count says where the last record is.
      {"past the end", QueryPayload(large, QStringLiteral("big"), 60000), {-1}, 49999, 50000},
      // Its position is known only once the records are counted.
      {"a new record", inserted, {-1}, 6, 50000},
      // A filter's record comes before the whole count, and again with it before the matches
      // are counted.
      {"filtered", QueryPayload(large, QStringLiteral("big"), 0, QStringLiteral("49999")), {0, 0}, 0, 1},
      {"small table", QueryPayload(mFile, QStringLiteral("people")), {-1}, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQLPageCache::Shared().Clear();
    before.clear();
    request = SQLTestSupport::NewRequest(c.payload);
    SQLDataWork::QueryResult result;
    RunTableQuery(c.payload, request, result);
    ASSERT_EQ(result.error, QString());
    EXPECT_FALSE(result.countPending);
    EXPECT_EQ(result.count, c.count);
    EXPECT_EQ(result.offset, c.offset);
    EXPECT_FALSE(request->TakePartialResult().has_value());
    // The number of hook calls is the number of counts made: one without a filter, two with one,
    // since the whole table and the matches are counted separately.
    ASSERT_EQ(before.size(), c.early.size());
    EXPECT_EQ(result.pagePublished, c.early.last() >= 0);
    for (qsizetype k = 0; k < before.size(); ++k) {
      if (c.early.at(k) < 0) {
        EXPECT_FALSE(before.at(k).has_value()) << "count " << k;
        continue;
      }
      ASSERT_TRUE(before.at(k).has_value()) << "count " << k;
      const SQLDataWork::QueryResult& partial = *before.at(k);
      EXPECT_TRUE(partial.countPending);
      EXPECT_EQ(partial.offset, c.early.at(k));
      // Until the count is done, the partial result claims just the records it can vouch for. At
      // offset 123 that is 124, although the table holds 50000.
      EXPECT_EQ(partial.count, c.early.at(k) + 1) << "the records known so far";
      EXPECT_EQ(partial.rows, result.rows);
      EXPECT_EQ(partial.names, result.names);
      EXPECT_EQ(partial.structure, result.structure);
      EXPECT_EQ(partial.sql, result.sql);
      EXPECT_EQ(partial.rowID, result.rowID);
      // The first says the table is not counted yet; the one after the table's count gives it.
      EXPECT_EQ(partial.allCountPending, k == 0);
      EXPECT_EQ(partial.allCount, k == 0 ? 0 : result.allCount);
      EXPECT_EQ(partial.pagePublished, k > 0) << "a page published again says it is the one before";
    }
  }
  EXPECT_EQ(Display(Query(QueryPayload(large, QStringLiteral("big"), 123)), 0), QStringLiteral("124"));

  // Counts already known are not read again, and nothing comes early.
  before.clear();
  // Runs the first case again without clearing the cache, so the table's count is already known.
  // There is then nothing slow to wait for, and the record arrives with the full result.
  request = SQLTestSupport::NewRequest(cases[0].payload);
  SQLDataWork::QueryResult again;
  RunTableQuery(cases[0].payload, request, again);
  EXPECT_TRUE(before.isEmpty());
  EXPECT_EQ(again.count, 50000);
  EXPECT_FALSE(request->TakePartialResult().has_value());
  EXPECT_FALSE(again.pagePublished);
}

// ---- MANUAL ---------------------------------------------------------------------------------

TEST(SQLManualQueryTest, PagesThroughATypedSelect) {
  const QString file = SQLTestSupport::MakeDatabase(
      QStringLiteral("CREATE TABLE t(n INTEGER, s TEXT); INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c');"));
  const QString sql = QStringLiteral("SELECT n, s FROM t ORDER BY n; -- last");
  struct Step {
    qint64 offset;
    qint64 count;
    bool hasMore;
    const char* shown;
  };
  // A typed SELECT is not counted as a whole: count covers the records known up to the page, and
  // hasMore tells that another follows. So offset 0 gives 1, offset 2 gives 3 with nothing after
  // it, and offset 5, past the three rows, gives 5 with an empty page. A negative offset reads as
  // 0.
  for (const Step& step : {Step{0, 1, true, "1"}, Step{1, 2, true, "2"}, Step{2, 3, false, "3"},
                           Step{5, 5, false, nullptr}, Step{-3, 1, true, "1"}}) {
    const SQLDataWork::ManualResult result = Manual(ManualPayload(file, sql, step.offset));
    EXPECT_EQ(result.count, step.count) << step.offset;
    EXPECT_EQ(result.allCount, step.count);
    EXPECT_EQ(result.hasMore, step.hasMore) << step.offset;
    EXPECT_EQ(result.offset, std::max<qint64>(step.offset, 0));
    if (step.shown) EXPECT_EQ(Display(result, 0), QString::fromLatin1(step.shown));
    else EXPECT_TRUE(result.rows.isEmpty());
  }
  const SQLDataWork::ManualResult result = Manual(ManualPayload(file, sql));
  // The closing semicolon and the comment after it are dropped before the text is wrapped. Kept,
  // the comment would swallow the closing bracket and the semicolon would end the statement inside
  // it.
  EXPECT_EQ(result.sql,
            QStringLiteral("SELECT * FROM (SELECT n, s FROM t ORDER BY n) AS \"Norvalk_Query\""));
  EXPECT_TRUE(result.parameters.isEmpty());
  EXPECT_EQ(result.names, (QStringList{"n", "s"}));
  EXPECT_EQ(result.structure.value(0).type, QStringLiteral("Result"));
  EXPECT_EQ(result.phase, QStringLiteral("Running the SELECT query"));

  const SQLDataWork::ManualResult none = Manual(ManualPayload(file, QStringLiteral("SELECT * FROM t WHERE 0")));
  // The names come from the prepared statement and not from a row, so a query without records
  // still has its columns.
  EXPECT_EQ(none.names, (QStringList{"n", "s"}));
  EXPECT_FALSE(none.hasMore);
}

TEST(SQLManualQueryTest, RefusalsAndLimits) {
  const QString file = SQLTestSupport::MakeDatabase(QStringLiteral("CREATE TABLE t(n);"));
  QString failure;
  // The refusal comes in the first phase, before any SQL runs, because the text itself is not a
  // SELECT. An unknown column, by contrast, passes that check and fails with SQLite's own message.
  SQLDataWork::ManualResult result = Manual(ManualPayload(file, QStringLiteral("DELETE FROM t")), &failure);
  EXPECT_EQ(failure, QStringLiteral("Only SELECT queries are available. Quote table or column names "
                                    "that use SQL command words."));
  EXPECT_EQ(result.phase, QStringLiteral("Checking the source"));

  Manual(ManualPayload(file, QStringLiteral("SELECT missing FROM t")), &failure);
  EXPECT_TRUE(failure.startsWith(QLatin1String("no such column"))) << failure.toStdString();

  // Parameter marks pass the SELECT check; the statement guard then refuses named ones, and a
  // lone "?" has no value to bind.
  Manual(ManualPayload(file, QStringLiteral("SELECT :a")), &failure);
  EXPECT_EQ(failure, QStringLiteral("Named SQL parameters are not supported."));
  Manual(ManualPayload(file, QStringLiteral("SELECT #a")), &failure);
  EXPECT_EQ(failure, QStringLiteral("Named SQL parameters are not supported."));
  Manual(ManualPayload(file, QStringLiteral("SELECT ?")), &failure);
  EXPECT_EQ(failure, QStringLiteral("The SQL statement and its parameter values do not match."));

  // The wrapper adds 52 bytes: a text that passes the check can still be too large to run.
  const QString head = QStringLiteral("SELECT 1 AS ");
  // 262092 characters plus the 52 added bytes make 262144, exactly 256 KiB, which still runs; one
  // more x goes over. The text is plain ASCII, so characters and bytes count the same.
  QString longest = head + QString(262092 - head.size(), QLatin1Char('x'));
  Manual(ManualPayload(file, longest), &failure);
  EXPECT_EQ(failure, QString());
  Manual(ManualPayload(file, longest + QLatin1Char('x')), &failure);
  EXPECT_EQ(failure, QStringLiteral("The SQL statement is too large."));
}

// ---- Specification --------------------------------------------------------------------------

TEST(SQLTableSpecificationTest, ObjectThenIndexesThenTriggers) {
  const QString file = SQLTestSupport::MakeDatabase(QStringLiteral(
      "CREATE TABLE t(a UNIQUE, b);"
      "CREATE INDEX b_idx ON t(b);  CREATE INDEX alpha ON t(a, b); CREATE INDEX Zeta ON t(b, a);"
      "CREATE TRIGGER trg AFTER INSERT ON t BEGIN SELECT 1; END;"
      "CREATE TABLE u(x UNIQUE);"
      "CREATE VIEW v AS SELECT a FROM t;"
      "CREATE TRIGGER v_ins INSTEAD OF INSERT ON v BEGIN INSERT INTO t(a) VALUES (NEW.a); END;"));
  auto db = SQLReadDatabase::Open(file, nullptr, false);
  // Indexes and triggers sort bytewise, capitals first, so Zeta stands before alpha, unlike the
  // list of tables at opening. The index that SQLite makes for UNIQUE has no SQL text of its own
  // and therefore doesn't appear.
  EXPECT_EQ(ReadTableSpecification(*db, QStringLiteral("t"), nullptr).Text(),
            QStringLiteral("CREATE TABLE t(a UNIQUE, b);\n\nCREATE INDEX Zeta ON t(b, a);\n\n"
                           "CREATE INDEX alpha ON t(a, b);\n\nCREATE INDEX b_idx ON t(b);\n\n"
                           "CREATE TRIGGER trg AFTER INSERT ON t BEGIN SELECT 1; END;"));
  EXPECT_EQ(ReadTableSpecification(*db, QStringLiteral("u"), nullptr).Text(),
            QStringLiteral("CREATE TABLE u(x UNIQUE);"));
  EXPECT_EQ(ReadTableSpecification(*db, QStringLiteral("v"), nullptr).Text(),
            QStringLiteral("CREATE VIEW v AS SELECT a FROM t;\n\nCREATE TRIGGER v_ins INSTEAD OF "
                           "INSERT ON v BEGIN INSERT INTO t(a) VALUES (NEW.a); END;"));
  // The name is compared exactly here, although SQL itself ignores case in table names: T finds
  // nothing and gives an empty text, not an error.
  EXPECT_EQ(ReadTableSpecification(*db, QStringLiteral("T"), nullptr).Text(), QString());
  db->Close();

  // Stored texts that already end in ";" and white space get trimmed, not a second ";".
  SQLTestSupport::RunSQL(file, QStringLiteral(
      "PRAGMA writable_schema = ON;"
      "UPDATE sqlite_master SET sql = sql || ';  ' || char(10) WHERE name IN ('u', 'v');"));
  // The old connection was closed before the stored texts were changed. The new one loads the
  // schema as it now stands.
  db = SQLReadDatabase::Open(file, nullptr, false);
  EXPECT_EQ(ReadTableSpecification(*db, QStringLiteral("u"), nullptr).Text(),
            QStringLiteral("CREATE TABLE u(x UNIQUE);"));
}

TEST(SQLTableSpecificationTest, AtMostOneMebibyte) {
  // No single statement may pass the 256 KiB statement limit (the schema would not load), so
  // the mebibyte is made of a table and five triggers; "u" gets one byte more than "t".
  auto schema = [](const QString& table, int extra) {
    const QString create = QStringLiteral("CREATE TABLE %1(x)").arg(table);
    qint64 total = create.size() + 1;
    QString sql = create + QStringLiteral(";");
    for (int k = 0; k < 5; ++k) {
      const QString head = QStringLiteral("CREATE TRIGGER %1_%2 AFTER INSERT ON %1 BEGIN SELECT 1 /*")
                               .arg(table).arg(k);
      const QString tail = QStringLiteral("*/; END");
      // The last trigger takes up what is left. For t, the table statement with its semicolon is
      // 18 bytes and four triggers add 800000, so the fifth gets 1048576 - 800018 = 248558, still
      // below the limit for one statement. The padding leaves one byte of the piece for the
      // semicolon.
      const qint64 piece = k < 4 ? 200000 : 1048576 + extra - total;
      sql += head + QString(piece - 1 - head.size() - tail.size(), QLatin1Char('p')) + tail +
             QStringLiteral(";");
      total += piece;
    }
    return sql;
  };
  const QString file = SQLTestSupport::MakeDatabase(schema(QStringLiteral("t"), 0) +
                                                    schema(QStringLiteral("u"), 1));
  auto db = SQLReadDatabase::Open(file, nullptr, false);
  const QString text = ReadTableSpecification(*db, QStringLiteral("t"), nullptr).Text();
  // Six statements are joined by five separators of two line breaks, ten bytes that come on top of
  // the mebibyte without counting against it.
  EXPECT_EQ(text.toUtf8().size(), 1048576 + 5 * 2);  // the separators are not counted
  EXPECT_EQ(FailureOf([&] { ReadTableSpecification(*db, QStringLiteral("u"), nullptr).Text(); }),
            QStringLiteral("The table specification exceeds 1 MB and could not be displayed."));
  db->Close();
  // A page of that table fails with it where the specification is asked for, after its record.
  const SQLDataWork::QueryResult page = Query(QueryPayload(file, QStringLiteral("u")));
  EXPECT_EQ(page.error, QStringLiteral("The table specification exceeds 1 MB and could not be displayed."));
  EXPECT_EQ(page.phase, QStringLiteral("Reading the record"));
  EXPECT_EQ(Query(QueryPayload(file, QStringLiteral("t"))).error, QString());
}

// ---- Reads leave the database alone ---------------------------------------------------------

void ReadEverything(const QString& file) {
  // Drives the three kinds of read over whatever the database lists. The open must succeed, but
  // failures of the later reads are dropped on purpose: some schemas contain views that are meant
  // to fail, and what matters to the callers is whether the file changed.
  const SQLDataWork::OpenResult open = Open(file);
  for (const QString& table : open.tables) {
    Query(QueryPayload(file, table));
    Query(QueryPayload(file, table, 1, QStringLiteral("a")));
    QString ignored;
    // Quotes inside a table name are doubled, so a name that looks like SQL stays one identifier
    // in the typed SELECT.
    Manual(ManualPayload(file, QStringLiteral("SELECT * FROM \"") + QString(table).replace("\"", "\"\"") +
                                   QStringLiteral("\"")),
           &ignored);
  }
}

class SQLNoWrite : public ::testing::Test {
 protected:
  // Waits so that a write made during the reads would get a modification time different from the
  // one left by the setup. Without the pause, both could fall within one tick of the clock and the
  // comparison would miss it.
  static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }
};

TEST_F(SQLNoWrite, RollbackJournalDatabase) {
  // A persistent journal stays behind, non-empty, after every transaction: it is no hot one.
  for (const char* mode : {"DELETE", "PERSIST"}) {
    const QString file = SQLTestSupport::MakeDatabase(QStringLiteral(
        "PRAGMA journal_mode = %1; CREATE TABLE a(x, y); INSERT INTO a VALUES ('a', 1), ('b', 2);"
        "CREATE VIEW av AS SELECT * FROM a;").arg(QLatin1String(mode)));
    Settle();
    // The capture holds the bytes and the modification time, so even a write that puts back
    // identical content is noticed.
    const auto before = SQLTestSupport::Capture(file);
    ReadEverything(file);
    EXPECT_TRUE(SQLTestSupport::Capture(file) == before) << mode;
  }
}

// A database whose writer died in the middle of a commit: the database file already holds some
// of the new pages, and its hot journal the old ones.
QString DatabaseWithAHotJournal() {
  const QString file = SQLTestSupport::MakeDatabase(QStringLiteral(
      "PRAGMA journal_mode = DELETE; CREATE TABLE k(v); INSERT INTO k VALUES ('old'); CREATE TABLE t(v);"
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 400) "
      "INSERT INTO t SELECT randomblob(900) FROM c;"));
  const QByteArray committed = SQLTestSupport::Capture(file).bytes;
  const pid_t child = ::fork();
  // A failed fork gives a null path, which the callers check before they use it.
  if (child < 0) return QString();
  if (child == 0) {
    // A one-page cache spills the change into the database file long before the commit.
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    // k is updated before t, so its page is among those pushed out as the 400 large rows go
    // through the tiny cache. The child then exits without commit or close, and _exit also skips
    // the exit handlers inherited from the test program, so the journal stays behind.
    sqlite3_exec(db, "PRAGMA cache_size = 1; BEGIN; UPDATE k SET v = 'new'; UPDATE t SET v = randomblob(900);",
                 nullptr, nullptr, nullptr);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // The parent has waited for the child, so its locks are gone. A journal with content and no
  // living writer is what makes SQLite treat it as hot.
  EXPECT_TRUE(QFileInfo(file + QStringLiteral("-journal")).size() > 0);
  EXPECT_NE(SQLTestSupport::Capture(file).bytes, committed) << "the crash left part of the change in the file";
  return file;
}

// Gives SQLite's verdict, ok for a sound file. If the file can't be opened or the statement can't
// be prepared or stepped, the answer stays empty, which no caller takes for ok.
QString QuickCheck(const QString& file) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  QString answer;
  if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW)
    answer = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return answer;
}

// Where it may write, the open lets SQLite roll the unfinished commit back: the database opens
// with the content it had before, whole, and every read then goes on as for any database.
TEST(SQLHotJournal, AWritableDatabaseOpensWithItsContentFromBeforeTheCrash) {
  const QString file = DatabaseWithAHotJournal();
  ASSERT_FALSE(file.isEmpty());
  const SQLDataWork::OpenResult open = Open(file);
  EXPECT_EQ(open.tables, (QStringList{"k", "t"}));
  EXPECT_TRUE(open.writeable);
  EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-journal")));
  EXPECT_EQ(Display(Query(QueryPayload(file, QStringLiteral("k"))), 0), QStringLiteral("old"));
  EXPECT_EQ(QuickCheck(file), QStringLiteral("ok"));
  // Captured only after the first open, because rolling back writes the database and removes the
  // journal. From here on nothing may change.
  const auto before = SQLTestSupport::Capture(file);
  ReadEverything(file);
  EXPECT_TRUE(SQLTestSupport::Capture(file) == before) << "once rolled back, reads write nothing";
}

// Where it may not, nothing is written and the message says what the database needs.
TEST(SQLHotJournal, AWriteProtectedDatabaseSaysItHoldsAnUnfinishedChange) {
  const QString unfinished = QStringLiteral(
      "The database holds an unfinished change, left by a program that stopped while writing it, and undoing it "
      "needs write access. Open the database where its file and folder can be written.");
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "read-only folder" : "read-only file");
    const QString file = DatabaseWithAHotJournal();
    ASSERT_FALSE(file.isEmpty());
    // Each pass takes write permission from one item only. Rolling back has to write the database
    // file and delete the journal from the folder, so the lack of either permission prevents it.
    const QString protectedItem = folder ? QFileInfo(file).absolutePath() : file;
    const QFileDevice::Permissions permissions = QFile::permissions(protectedItem);
    // Without any write permission, even for root, whom the mode bits do not stop.
    QFile::setPermissions(protectedItem, permissions & ~(QFileDevice::WriteOwner | QFileDevice::WriteUser |
                                                         QFileDevice::WriteGroup | QFileDevice::WriteOther));
    const auto before = SQLTestSupport::Capture(file);
    const auto journalBefore = SQLTestSupport::Capture(file + QStringLiteral("-journal"));
    QString failure;
    const SQLDataWork::OpenResult open = Open(file, QString(), &failure);
    EXPECT_EQ(failure, unfinished);
    EXPECT_EQ(open.phase, QStringLiteral("Checking the database schema"));
    // A query that was not preceded by a successful open reports the same message, so the
    // explanation doesn't depend on which read meets the journal first.
    EXPECT_EQ(Query(QueryPayload(file, QStringLiteral("k"))).error, unfinished);
    EXPECT_TRUE(SQLTestSupport::Capture(file) == before);
    EXPECT_TRUE(SQLTestSupport::Capture(file + QStringLiteral("-journal")) == journalBefore);
    // The folder must be writable again before anything in it can be removed.
    QFile::setPermissions(protectedItem, permissions);
  }
}

// A hot journal that another user's program left: the database's owner may write the database
// and its folder but not that journal, so the open is told whose journal it is and what can be
// done, and writes nothing; root, who may write the journal, rolls the change back.
TEST(SQLHotJournal, AnotherUsersJournalIsNamedWithWhatTheDatabasesOwnerCanDo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  // The ids need no accounts behind them; the kernel accepts any number when root sets it.
  constexpr uid_t kWriter = 61001;
  constexpr uid_t kOwner = 61002;
  constexpr gid_t kShare = 61000;
  QByteArray pattern("/tmp/norvalk-journal-XXXXXX");
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const QString shared = QFile::decodeName(pattern);
  // Removes the folder when the test ends, also when an ASSERT returns early.
  struct Removal {
    QString path;
    ~Removal() { QDir(path).removeRecursively(); }
  } removal{shared};
  // mkdtemp creates the folder for its owner alone. The other two users need to pass through it to
  // reach the database.
  ASSERT_EQ(::chmod(pattern.constData(), 0755), 0);
  const QString folder = shared + QStringLiteral("/d");
  const QString file = folder + QStringLiteral("/db.sqlite");
  ASSERT_TRUE(QDir().mkdir(folder));
  ASSERT_TRUE(QFile::copy(SQLTestSupport::MakeDatabase(QStringLiteral(
                              "PRAGMA journal_mode = DELETE; CREATE TABLE k(v); INSERT INTO k VALUES ('old'); CREATE TABLE t(v);"
                              "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 400) "
                              "INSERT INTO t SELECT randomblob(900) FROM c;")),
                          file));
  for (const QString& item : {folder, file}) ASSERT_EQ(::chown(QFile::encodeName(item).constData(), kOwner, kShare), 0);
  // Group write on the folder lets the writer create a journal there, and group write on the file
  // lets it change the database that the other user owns.
  ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0775), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0664), 0);
  const auto become = [](uid_t user) {
    const gid_t groups[] = {kShare};
    // The order matters: after setuid the process is no longer root and could not change its
    // groups. The main group becomes the user's own number, not the shared one, so the journal
    // that the writer creates doesn't belong to the group it has in common with the database's
    // owner.
    if (::setgroups(1, groups) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(3);
  };

  // The writer, a member of the group, dies in the middle of a commit.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    become(kWriter);
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA cache_size = 1; BEGIN; UPDATE k SET v = 'new'; UPDATE t SET v = randomblob(900);",
                 nullptr, nullptr, nullptr);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  const QString journal = file + QStringLiteral("-journal");
  ASSERT_GT(QFileInfo(journal).size(), 0);
  ASSERT_EQ(QFileInfo(journal).ownerId(), kWriter);
  const auto before = SQLTestSupport::Capture(file);
  const auto journalBefore = SQLTestSupport::Capture(journal);

  // Giving up root can't be undone in a process, so the open runs in a child and its message comes
  // back through a pipe.
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe[0]);
    become(kOwner);
    QString failure;
    Open(file, QString(), &failure);
    // The exit status tells how the child fared: 0 when the whole message was written, 1 when it
    // wasn't, and 3 when the change of user failed.
    const QByteArray bytes = failure.toUtf8();
    ::_exit(::write(pipe[1], bytes.constData(), size_t(bytes.size())) == bytes.size() ? 0 : 1);
  }
  ::close(pipe[1]);
  QByteArray told;
  char buffer[4096];
  // read returns 0 once no process holds the writing end, so the parent has to close its own copy
  // before this loop; with it open, the loop would wait forever.
  for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) told.append(buffer, got);
  ::close(pipe[0]);
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const QString failure = QString::fromUtf8(told);
  EXPECT_TRUE(failure.contains(QStringLiteral("Its journal “db.sqlite-journal” belongs to 61001"))) << failure.toStdString();
  EXPECT_TRUE(failure.contains(QStringLiteral("The database is intact"))) << failure.toStdString();
  EXPECT_TRUE(failure.contains(QStringLiteral("Do not delete the journal"))) << failure.toStdString();
  EXPECT_TRUE(SQLTestSupport::Capture(file) == before);
  EXPECT_TRUE(SQLTestSupport::Capture(journal) == journalBefore);

  // The test process is still root and may write the journal, so this open rolls the change back.
  // The same files that the owner could not open now give the old content.
  Open(file);
  EXPECT_FALSE(QFileInfo::exists(journal));
  EXPECT_EQ(Display(Query(QueryPayload(file, QStringLiteral("k"))), 0), QStringLiteral("old"));
  EXPECT_EQ(QuickCheck(file), QStringLiteral("ok"));
}

TEST_F(SQLNoWrite, WALDatabaseWithUncheckpointedFrames) {
  const QString folder = TestEnvironment::NewScratchFolder();
  const QString file = folder + QStringLiteral("/wal.db");
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer,
                         "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                         "CREATE TABLE a(x); INSERT INTO a VALUES ('a'), ('b');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Closing the last connection would normally move the frames into the database and delete the
  // log. This setting, together with automatic checkpoints turned off, leaves the rows in the log
  // for the reads to find.
  sqlite3_db_config(writer, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close(writer);
  ASSERT_TRUE(QFileInfo::exists(file + QStringLiteral("-wal")));
  Settle();
  const auto before = SQLTestSupport::Capture(file);
  const auto walBefore = SQLTestSupport::Capture(file + QStringLiteral("-wal"));
  ReadEverything(file);
  const SQLDataWork::QueryResult result = Query(QueryPayload(file, QStringLiteral("a"), 1));
  EXPECT_EQ(Display(result, 0), QStringLiteral("b"));  // the rows in the WAL are seen
  const auto after = SQLTestSupport::Capture(file);
  const auto walAfter = SQLTestSupport::Capture(file + QStringLiteral("-wal"));
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_EQ(after.modified, before.modified);
  EXPECT_EQ(walAfter.bytes, walBefore.bytes);
  EXPECT_EQ(walAfter.modified, walBefore.modified);
  // The index file beside the log is checked by name only, since readers of a WAL database use it
  // for their own bookkeeping. Its content is not part of the database.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{"wal.db", "wal.db-shm", "wal.db-wal"}));
}

// Reads of a WAL database leave an empty log and its index beside it; releasing them removes
// both without writing the database, unless the log holds frames or another connection is open.
TEST_F(SQLNoWrite, AnEmptyLogLeftByReadsIsReleased) {
  const QString folder = TestEnvironment::NewScratchFolder();
  const QString file = folder + QStringLiteral("/wal.db");
  SQLTestSupport::RunSQL(file, QStringLiteral("PRAGMA journal_mode = WAL; CREATE TABLE a(x); INSERT INTO a VALUES ('a');"));
  // RunSQL has closed its connection, the last one, so SQLite has removed the log and its index.
  // The two files seen after the reads must therefore come from the reads.
  ASSERT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("wal.db")});
  Settle();
  const auto before = SQLTestSupport::Capture(file);
  ReadEverything(file);
  EXPECT_EQ(Display(Query(QueryPayload(file, QStringLiteral("a"))), 0), QStringLiteral("a"));
  ASSERT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{"wal.db", "wal.db-shm", "wal.db-wal"}));

  // Another reader keeps them: the release needs the last connection.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // The open transaction has read from the table, so this connection really holds the database and
  // isn't just a handle that has not touched the file yet.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN; SELECT count(*) FROM a;", nullptr, nullptr, nullptr), SQLITE_OK);
  ReleaseEmptyWAL(file);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{"wal.db", "wal.db-shm", "wal.db-wal"}));
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  ReleaseEmptyWAL(file);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("wal.db")});
  const auto after = SQLTestSupport::Capture(file);
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_EQ(after.modified, before.modified);

  // A log with frames is another writer's: kept, byte for byte.
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "PRAGMA wal_autocheckpoint = 0; INSERT INTO a VALUES ('b');", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_db_config(writer, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close(writer);
  // These frames hold a row that the database file doesn't have yet. Releasing the log as if it
  // were empty would lose the insert.
  const auto log = SQLTestSupport::Capture(file + QStringLiteral("-wal"));
  ASSERT_FALSE(log.bytes.isEmpty());
  ReleaseEmptyWAL(file);
  EXPECT_EQ(SQLTestSupport::Capture(file + QStringLiteral("-wal")).bytes, log.bytes);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{"wal.db", "wal.db-shm", "wal.db-wal"}));
}

TEST_F(SQLNoWrite, HostileSchema) {
  // Names that contain quotes, semicolons and whole statements show whether identifiers are quoted
  // at each step: a slip would drop or empty table a, and the final comparison would show it. The
  // trigger that empties a is created after the insert, so its row stays unless a read causes an
  // insert.
  const QString file = SQLTestSupport::MakeDatabase(QStringLiteral(
      "CREATE TABLE \"x\"\"; DROP TABLE a; --\"(\"'); DELETE FROM a; --\" TEXT);"
      "INSERT INTO \"x\"\"; DROP TABLE a; --\" VALUES ('a');"
      "CREATE TABLE a(x CHECK (length(x) < 100), y DEFAULT (random()), z AS (upper(x)));"
      "INSERT INTO a(x) VALUES ('abc');"
      "CREATE INDEX ai ON a(lower(x));"
      "CREATE TRIGGER at AFTER INSERT ON a BEGIN DELETE FROM a; END;"
      "CREATE VIEW loads AS SELECT load_extension('/nonexistent/evil') AS e;"
      "CREATE VIEW pragmas AS SELECT * FROM pragma_function_list;"
      "CREATE VIEW fts AS SELECT fts3_tokenizer('simple') AS t;"
      "CREATE VIEW random_view AS SELECT randomblob(4) AS r, * FROM a;"));
  Settle();
  const auto before = SQLTestSupport::Capture(file);
  ReadEverything(file);
  // Views that would load code or call unsafe functions fail instead of running.
  for (const char* view : {"loads", "pragmas", "fts"}) {
    const SQLDataWork::QueryResult result = Query(QueryPayload(file, QString::fromLatin1(view)));
    EXPECT_FALSE(result.error.isEmpty()) << view;
  }
  // Table a has a check, a random default, a generated column and an index on an expression. None
  // of these may stop an ordinary read, so the restrictions must not reach further than the three
  // views above.
  EXPECT_EQ(Query(QueryPayload(file, QStringLiteral("a"))).error,
            QString());
  EXPECT_TRUE(SQLTestSupport::Capture(file) == before);
}

}  // namespace

// U+FEFF at the start of a name or value inside a database is a character, not a byte-order mark.
TEST(SQLInnerByteOrderMark, NamesAndValuesKeepALeadingFEFF) {
  // Built from the code point because the character is invisible in source text. In the SQL below
  // it stands inside the statement, never at its start, so only the handling of single names and
  // values decides whether it survives.
  const QString mark(QChar(0xFEFF));
  const QString table = mark + QStringLiteral("items");
  const QString column = mark + QStringLiteral("note");
  const QString file = SQLTestSupport::MakeDatabase(QStringLiteral("CREATE TABLE \"%1\"(\"%2\" TEXT);"
                                                                   "INSERT INTO \"%1\" VALUES ('%3value');")
                                                        .arg(table, column, mark));
  const SQLDataWork::OpenResult opened = Open(file);
  // The listed name has to match to the character, since the query that follows finds the table by
  // it; a dropped mark would lead to a table that doesn't exist.
  EXPECT_EQ(opened.tables, QStringList{table});
  const SQLDataWork::QueryResult result = Query(QueryPayload(file, table));
  EXPECT_EQ(result.error, QString()) << "the listed name reads back";
  EXPECT_EQ(result.names, QStringList{column});
  EXPECT_EQ(Display(result, 0), mark + QStringLiteral("value"));
}

// ---- Virtual tables and the widest tables ---------------------------------------------------

namespace {

// An R*Tree connects by preparing writes to its own node, row id and parent tables; the read-only
// connection must let those through and still refuse everything a read may not do.
TEST(SQLVirtualTableReads, AnRTreeReadsLikeAnyTableAndStaysUntouched) {
  const QString file = SQLTestSupport::MakeDatabase(QStringLiteral(
      "CREATE VIRTUAL TABLE boxes USING rtree(id, minX, maxX, minY, maxY);"
      "INSERT INTO boxes VALUES (1, 0, 10, 0, 5), (2, 20, 30, -5, 5), (3, 1, 2, 1, 2);"
      "CREATE VIRTUAL TABLE labelled USING rtree_i32(id, minX, maxX, +label);"
      "INSERT INTO labelled VALUES (1, 0, 10, 'first'), (2, 20, 30, 'second');"));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const auto before = SQLTestSupport::Capture(file);

  const SQLDataWork::OpenResult open = Open(file);
  EXPECT_TRUE(open.tables.contains(QStringLiteral("boxes")));
  // Listed for viewing but without an entry for editing, as with the other virtual table above.
  EXPECT_FALSE(open.editableTables.HasKey(QStringLiteral("boxes")));

  SQLDataWork::QueryResult page = Query(QueryPayload(file, QStringLiteral("boxes"), 1));
  EXPECT_EQ(page.error, QString()) << page.phase.toStdString();
  EXPECT_EQ(page.names, (QStringList{"id", "minX", "maxX", "minY", "maxY"}));
  EXPECT_EQ(page.count, 3);
  EXPECT_EQ(Display(page, 0), QStringLiteral("2"));
  // The cell is maxX of box 2, which is 30. R*Tree keeps its coordinates as 32-bit floats, so it
  // comes back as a real and is shown in exponent form.
  EXPECT_EQ(Display(page, 2), QStringLiteral("3E+001"));
  page = Query(QueryPayload(file, QStringLiteral("labelled"), 0, QStringLiteral("second")));
  EXPECT_EQ(page.error, QString()) << page.phase.toStdString();
  EXPECT_EQ(page.count, 1);
  // The label column, declared with a plus sign, is stored beside the coordinates and not indexed
  // by the tree. The filter must reach it like any other column.
  EXPECT_EQ(Display(page, 3), QStringLiteral("second"));
  // The shadow tables read too.
  EXPECT_EQ(Query(QueryPayload(file, QStringLiteral("boxes_node"))).error, QString());

  // A typed SELECT is the connection's first statement, so the table connects while it is
  // prepared rather than while a pragma function runs.
  SQLDataWork::ManualResult manual =
      Manual(ManualPayload(file, QStringLiteral("SELECT id, maxY FROM boxes WHERE minX >= 1 AND maxX <= 30")));
  EXPECT_EQ(Display(manual, 0), QStringLiteral("2"));

  // On the connection itself: the R*Tree's own writes are prepared, a write of ours is not.
  const auto db = SQLReadDatabase::Open(file, nullptr, false);
  auto rows = db->SelectSQL(QStringLiteral("SELECT count(*) FROM boxes WHERE maxY > 0"));
  EXPECT_EQ(rows->IntegerAt(0), 3);
  rows->Close();
  // The refusal has to come from SelectSQL itself. Letting the tree prepare its own writes must
  // not open the same way to a statement passed in by a caller.
  EXPECT_EQ(FailureOf([&] { db->SelectSQL(QStringLiteral("INSERT INTO boxes VALUES (9, 0, 1, 0, 1, 'x')")); }),
            QStringLiteral("This connection is read-only."));
  EXPECT_EQ(FailureOf([&] { db->SelectSQL(QStringLiteral("SELECT * FROM pragma_function_list")); }),
            QStringLiteral("not authorized"));
  db->Close();

  ReadEverything(file);
  EXPECT_TRUE(SQLTestSupport::Capture(file) == before);
}

// A rowid table with as many columns as SQLite allows in a result, and one fewer: the record
// reads the same either way, at every position and through the row id seek.
TEST(SQLWideTableReads, ATableOfTheMostColumnsReadsItsRecords) {
  // Reading the rowid beside the columns adds one to the result: 1999 + 1 just fits the limit of
  // 2000, while 2000 + 1 does not. The wider table therefore can't use the same statement, yet
  // must report the same row id.
  for (const int columns : {1999, 2000}) {
    QStringList names;
    QStringList first;
    QStringList second;
    for (int i = 1; i <= columns; ++i) {
      names << QStringLiteral("c%1").arg(i);
      first << QString::number(i);
      second << QStringLiteral("'v%1'").arg(i);
    }
    const QString file = SQLTestSupport::MakeDatabase(
        QStringLiteral("CREATE TABLE wide(%1); INSERT INTO wide VALUES (%2); INSERT INTO wide VALUES (%3);"
                       "INSERT INTO wide(c1) VALUES ('third');")
            .arg(names.join(QLatin1Char(',')), first.join(QLatin1Char(',')), second.join(QLatin1Char(','))));
    SQLPageCache::Shared().Clear();
    // Goes forward and then back, so after the first read the neighbours can be reached from a
    // remembered row id in both directions.
    for (const qint64 position : {0, 1, 2, 1, 0}) {
      const SQLDataWork::QueryResult page = Query(QueryPayload(file, QStringLiteral("wide"), position));
      ASSERT_EQ(page.error, QString()) << columns << " " << page.phase.toStdString();
      EXPECT_EQ(page.names.size(), columns);
      EXPECT_EQ(page.rowID, QStringLiteral("rowid"));
      EXPECT_EQ(page.count, 3);
      ASSERT_EQ(page.rows.size(), 1);
      EXPECT_EQ(page.rows.front().cells.size(), columns);
      EXPECT_EQ(page.rows.front().rowID, position + 1);
      // The last cell would be the first to suffer if a column were cut off or the row id mixed
      // in. In the 2000-column table it reads 2000 in the first record, v2000 in the second and
      // NULL in the third, which sets c1 alone.
      const QString last = page.rows.front().cells.value(columns - 1).display;
      EXPECT_EQ(last, position == 0 ? QString::number(columns)
                      : position == 1 ? QStringLiteral("v%1").arg(columns)
                                      : QStringLiteral("NULL"))
          << columns << " " << position;
    }
    // A filter over every column finds the one record that holds its text.
    const SQLDataWork::QueryResult match = Query(QueryPayload(file, QStringLiteral("wide"), 0, QStringLiteral("v")));
    ASSERT_EQ(match.error, QString()) << columns << " " << match.phase.toStdString();
    // The first record holds only digits and the third only the word third and NULLs, so the
    // letter v occurs in the second record alone.
    EXPECT_EQ(match.count, 1);
    EXPECT_EQ(match.rows.value(0).rowID, 2);
  }
}

}  // namespace
