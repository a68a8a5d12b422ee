/*
 * Sends edits through the worker and reads the file back over a separate SQLite connection, so a
 * result is checked against what is really on disk. EditOf opens the file to learn its identity
 * and schema version, RecordEdit adds a snapshot of one row, and Run executes the edit and ties
 * saved to an empty error. An edit describes the file as it was when built: it has to be built
 * again after a schema change, and tests of stale edits change the file in between. The last two
 * tests make their own files, because they depend on permissions and on the length of the name.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include <thread>

#include "SQLTestSupport.h"
#include "core/RuntimeException.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLDatabaseMutation.h"
#include "sqlite/SQLDatabaseOpen.h"
#include "sqlite/SQLReadDatabase.h"
#include "sqlite/SQLTableQuery.h"

namespace {

using namespace SQLDatabaseTasks;
using Action = SQLDataWork::MutateAction;

// A value no edit has, as a damaged message would carry it.
constexpr auto kUnknownEdit = static_cast<Action>(99);

// A drop, rename or record edit of the file as a window that just opened it sends it.
SQLDataWork::Mutate EditOf(const QString& file, SQLDataWork::MutateAction action, const QString& table) {
  // Opening again on each call gives the schema version of this moment, so edits can follow one
  // another on the same file.
  const SQLDataWork::Open open{file, std::nullopt, 1};
  SQLDataWork::OpenResult opened;
  RunDatabaseOpen(open, SQLTestSupport::NewRequest(open), opened);
  SQLDataWork::Mutate edit;
  edit.path = file;
  edit.sourceIdentity = opened.sourceIdentity;
  edit.schemaVersion = opened.schemaVersion;
  edit.action = action;
  edit.table = table;
  return edit;
}

SQLDataWork::MutateResult Worker(const SQLDataWork::Mutate& edit) {
  auto request = SQLTestSupport::NewRequest(edit);
  RunDataWorker(request);
  // Throws when there is no reply or when it belongs to another operation, which fails the test at
  // this point.
  return std::get<SQLDataWork::MutateResult>(request->Reply().value());
}

// What a plain connection reads back, one line per row, values joined by "|".
QStringList Rows(const QString& file, const QString& sql) {
  sqlite3* db = nullptr;
  // Read-only and without the create flag: a check cannot alter the file, and a wrong path does
  // not leave an empty database behind.
  sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr);
  QStringList out;
  // The loop ends at the first step that yields no row, so a failing query returns an empty list,
  // just like a query without matches.
  while (sqlite3_step(st) == SQLITE_ROW) {
    QStringList cells;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      // SQLite returns a null pointer for an SQL NULL. The text it returns otherwise belongs to
      // the statement and lasts only until the next step, so it is copied here.
      cells << (text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
    }
    out << cells.join(QLatin1Char('|'));
  }
  // The statement has to go first: sqlite3_close refuses to close a connection that still has one.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// Gives each test a fresh database in mFile and the helpers that build, change and run an edit on
// it.
class Mutation : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each object serves a case: people has a rowid alias, a NOCASE column, a real, a blob and
    // NULLs; strictly limits its column types; pairs holds two equal rows; keyed has no rowid;
    // names is a view; docs is a virtual table with shadow tables such as docs_data. The temporary
    // table scratch exists only in the connection that creates it, so a later edit does not find
    // it in the file.
    mFile = SQLTestSupport::MakeDatabase(QStringLiteral(
        "CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT COLLATE NOCASE, score REAL, pic BLOB);"
        "INSERT INTO people VALUES (1, 'abe', 0.1, X'00FF'), (2, 'bea', NULL, NULL);"
        "CREATE TABLE strictly(a INTEGER) STRICT;"
        "CREATE TABLE pairs(x, y) ; INSERT INTO pairs VALUES (1, 'same'), (1, 'same');"
        "CREATE TABLE keyed(k TEXT PRIMARY KEY, v) WITHOUT ROWID;"
        "CREATE VIEW names AS SELECT name FROM people;"
        "CREATE VIRTUAL TABLE docs USING fts5(body);"
        "CREATE TEMP TABLE scratch(a);"));
  }

  SQLDataWork::Mutate Base(SQLDataWork::MutateAction action, const QString& table) { return EditOf(mFile, action, table); }

  // The record view's snapshot of the row at a position, as a record edit sends it.
  SQLDataWork::Mutate RecordEdit(SQLDataWork::MutateAction action, const QString& table, qint64 offset) {
    // The edit is built first and lends its identity to the query, so the page and the edit speak
    // of the same file.
    SQLDataWork::Mutate payload = Base(action, table);
    SQLDataWork::Query query;
    query.path = mFile;
    query.sourceIdentity = payload.sourceIdentity;
    query.generation = 1;
    query.table = table;
    // Positions count from 0: in people, offset 1 is the row with id 2.
    query.offset = offset;
    SQLDataWork::QueryResult page;
    RunTableQuery(query, SQLTestSupport::NewRequest(query), page);
    EXPECT_EQ(page.error, QString());
    payload.names = page.names;
    payload.rowID = page.rowID;
    // Without a row at that position the record stays empty, and an update or delete has nothing
    // to search for.
    if (!page.rows.isEmpty()) payload.record = page.rows.front();
    return payload;
  }

  // Records one changed cell under its column index, written as text, which points into the
  // payload's names. With the default expression the value is bound: column 1 of people becomes
  // "name" = ? with the value as parameter. A literal such as X'CAFE' goes in as the expression,
  // with a null value beside it.
  static void Change(SQLDataWork::Mutate& payload, int column, const QVariant& value, const QString& expression = "?") {
    payload.changes.SetValue(QString::number(column),
                             Dictionary{{QStringLiteral("expression"), expression}, {QStringLiteral("value"), value}}.ToVariant());
  }

  // The message raised, empty when the edit went through; the result is kept.
  static QString Run(const SQLDataWork::Mutate& payload, SQLDataWork::MutateResult* resultOut = nullptr) {
    const SQLDataWork::MutateResult result = Worker(payload);
    if (resultOut) *resultOut = result;
    // Holds for each edit sent through here: it is either saved or says why not. A cancelled edit
    // is neither, so the test for stops calls the worker directly.
    EXPECT_EQ(result.saved, result.error.isEmpty()) << result.error.toStdString();
    return result.error;
  }

  QString mFile;
};

}  // namespace

TEST_F(Mutation, SchemaEditsAndTheirRefusals) {
  struct Case {
    SQLDataWork::MutateAction action;
    const char* table;
    const char* name;
    const char* column;
    const char* type;
    const char* error;  // empty: saved
    const char* check;  // a query whose first row proves the change
    const char* expected;
  };
  // The cases share one file and run in order, so a saved edit stays in force for those after it.
  // INT is refused for the ordinary table people but accepted for the STRICT one, and NUMERIC is
  // refused there. An unknown edit of a view reports the view, which shows that the table is
  // checked before the kind of edit. For CreateTable the new name is in name; table is only an
  // existing one.
  const Case cases[] = {
      {Action::CreateTable, "people", "new one", "", "", "", "SELECT sql FROM sqlite_schema WHERE name = 'new one'",
       "CREATE TABLE \"new one\" (id INTEGER PRIMARY KEY)"},
      {Action::CreateTable, "people", "people", "", "", "table \"people\" already exists", "", ""},
      {Action::AddColumn, "people", "n", "", "integer", "", "SELECT instr(sql, '\"n\" integer') > 0 FROM sqlite_schema WHERE name = 'people'", "1"},
      {Action::AddColumn, "people", "n2", "", "VARCHAR(20)", "This table does not support that column type.", "", ""},
      {Action::AddColumn, "people", "n3", "", "INT", "This table does not support that column type.", "", ""},
      {Action::AddColumn, "strictly", "b", "", "INT", "", "SELECT type FROM pragma_table_info('strictly') WHERE name = 'b'", "INT"},
      {Action::AddColumn, "strictly", "c", "", "NUMERIC", "This table does not support that column type.", "", ""},
      {Action::RenameColumn, "people", "Full \"Name\"", "name", "", "",
       "SELECT name FROM pragma_table_info('people') WHERE cid = 1", "Full \"Name\""},
      {Action::DropColumn, "people", "", "id", "", "cannot drop PRIMARY KEY column: \"id\"", "", ""},
      {Action::DropTable, "names", "", "", "", "The selected object is not an editable table.", "", ""},
      {Action::DropTable, "docs", "", "", "", "The selected object is not an editable table.", "", ""},
      {Action::DropTable, "docs_data", "", "", "", "The selected object is not an editable table.", "", ""},
      {Action::DropTable, "scratch", "", "", "", "The selected object is not an editable table.", "", ""},
      {Action::DropTable, "SQLITE_SCHEMA", "", "", "", "The selected object is not an editable table.", "", ""},
      {kUnknownEdit, "people", "", "", "", "Unknown database edit.", "", ""},
      {kUnknownEdit, "names", "", "", "", "The selected object is not an editable table.", "", ""},
      {Action::RenameTable, "pairs", "twins", "", "", "", "SELECT count(*) FROM twins", "2"},
      {Action::DropTable, "keyed", "", "", "", "", "SELECT count(*) FROM sqlite_schema WHERE name = 'keyed'", "0"},
      // The names the window refuses, the edit refuses too.
      {Action::AddColumn, "people", "", "", "integer", "Enter a name for the table or column.", "", ""},
      {Action::AddColumn, "people", " \t", "", "integer", "Enter a name for the table or column.", "", ""},
      {Action::CreateTable, "people", "", "", "", "Enter a name for the table or column.", "", ""},
      {Action::RenameTable, "people", " ", "", "", "Enter a name for the table or column.", "", ""},
      {Action::RenameColumn, "people", "", "name", "", "Enter a name for the table or column.", "", ""},
  };
  for (const Case& c : cases) {
    // Built anew for each case, since a saved case changes the schema version and would make an
    // edit prepared earlier stale.
    SQLDataWork::Mutate payload = Base(c.action, QString::fromLatin1(c.table));
    payload.name = QString::fromUtf8(c.name);
    payload.column = QString::fromUtf8(c.column);
    payload.type = QString::fromUtf8(c.type);
    // The joined CREATE statements serve as a fingerprint of the schema. Rows are not part of it.
    const QString before = Rows(mFile, QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_schema")).join(QString());
    SQLDataWork::MutateResult result;
    EXPECT_EQ(Run(payload, &result), QString::fromUtf8(c.error)) << int(c.action) << " " << c.table;
    if (*c.check) {
      // value(0) yields an empty string when the query finds nothing, so a missing change shows up
      // as a plain mismatch.
      EXPECT_EQ(Rows(mFile, QString::fromUtf8(c.check)).value(0), QString::fromUtf8(c.expected)) << int(c.action) << " " << c.table;
    } else {
      EXPECT_EQ(Rows(mFile, QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_schema")).join(QString()), before)
          << int(c.action) << " " << c.table << ": a refused edit changes nothing";
    }
  }
}

// A name with a NUL character is refused as the window refuses it; a column that another program
// left without a name can still be renamed or dropped.
TEST_F(Mutation, NamesTheWindowRefusesAndColumnsWithoutOne) {
  SQLDataWork::Mutate payload = Base(Action::AddColumn, QStringLiteral("people"));
  // SQLite reads SQL text only up to the first NUL, so such a name could not reach it whole. It
  // has to be refused, not shortened to "a".
  payload.name = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
  payload.type = QStringLiteral("TEXT");
  EXPECT_EQ(Run(payload), QStringLiteral("Enter a name for the table or column."));
  // Adds the nameless column from outside the edit path. This changes the schema, so the payload
  // is built again afterwards.
  SQLTestSupport::RunSQL(mFile, QStringLiteral("ALTER TABLE pairs ADD COLUMN \"\" integer;"));
  payload = Base(Action::RenameColumn, QStringLiteral("pairs"));
  // Here an empty column is a real target, the column named "". Only the new name must not be
  // empty.
  payload.column = QString();
  payload.name = QStringLiteral("named");
  EXPECT_EQ(Run(payload), QString());
  EXPECT_EQ(Rows(mFile, QStringLiteral("SELECT group_concat(name) FROM pragma_table_info('pairs')")),
            QStringList{QStringLiteral("x,y,named")});
}

TEST_F(Mutation, ACaseOnlyRenameGoesThroughAFreeName) {
  // SQLite compares table names without regard to case, so for it the new name is already taken by
  // the table itself.
  SQLDataWork::Mutate payload = Base(Action::RenameTable, QStringLiteral("people"));
  payload.name = QStringLiteral("People");
  EXPECT_EQ(Run(payload), QString());
  // LIKE ignores case for these letters, so the list would also show a leftover "people". A table
  // stuck under an in-between name would make it empty.
  EXPECT_EQ(Rows(mFile, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND name LIKE 'people'")),
            QStringList{QStringLiteral("People")});
  EXPECT_EQ(Rows(mFile, QStringLiteral("SELECT count(*) FROM People")), QStringList{QStringLiteral("2")});
}

TEST_F(Mutation, AnOutsideSchemaChangeRefusesEveryEdit) {
  // The snapshot is taken before the index is made. That index belongs to pairs, yet the delete in
  // people is refused too, because the check covers the whole schema and not just the edited
  // table.
  SQLDataWork::Mutate payload = RecordEdit(Action::Delete, QStringLiteral("people"), 1);
  SQLTestSupport::RunSQL(mFile, QStringLiteral("CREATE INDEX other ON pairs(x);"));
  EXPECT_EQ(Run(payload), QStringLiteral("The database structure changed. Reopen the database before editing it."));
  EXPECT_EQ(Rows(mFile, QStringLiteral("SELECT count(*) FROM people")), QStringList{QStringLiteral("2")});
}

TEST_F(Mutation, WritersMustKnowTheFileTheyEdit) {
  SQLDataWork::Mutate payload = Base(Action::DropTable, QStringLiteral("pairs"));
  // The schema version is still right, so the refusal can only come from the missing identity.
  payload.sourceIdentity.clear();
  EXPECT_EQ(Run(payload), QStringLiteral("The database file could not be verified. Check its location and access permissions."));
  EXPECT_EQ(Rows(mFile, QStringLiteral("SELECT count(*) FROM pairs")), QStringList{QStringLiteral("2")});
}

TEST_F(Mutation, RecordEditsBindEveryValueAndFindTheRowByStorageAndValue) {
  // Update the name of the first row: its real 0.1 and its blob must match exactly.
  SQLDataWork::Mutate update = RecordEdit(Action::Update, QStringLiteral("people"), 0);
  // The quote and the statement inside the value would end the string if it were pasted into the
  // SQL. Bound as a parameter, it must arrive in the row letter for letter.
  Change(update, 1, QStringLiteral("Abe'); DROP TABLE people; --"));
  QVariantList parameters;
  const QString sql = RecordMutationSQL(update, QStringLiteral("main.\"people\""), parameters);
  // Each old value is compared by storage type as well, since SQLite treats 1 and 1.0 as equal.
  // COLLATE BINARY overrides the column's NOCASE. The rowid is compared in addition to the values,
  // so a row that has kept its id but changed its contents no longer matches.
  EXPECT_EQ(sql, QStringLiteral(
                     "UPDATE main.\"people\" SET \"name\" = ? WHERE \"rowid\" IS ? AND typeof(\"id\") = 'integer' AND \"id\" IS ? "
                     "AND typeof(\"name\") = 'text' AND \"name\" COLLATE BINARY IS ? AND typeof(\"score\") = 'real' AND "
                     "\"score\" IS ? AND typeof(\"pic\") = 'blob' AND \"pic\" = ?"));
  // In the order of the placeholders: the new name, the rowid, then the old id, name, score and
  // pic. The real is therefore at index 4 and the blob at index 5.
  ASSERT_EQ(parameters.size(), 6);
  // The number must come back as exactly the same double; a rounded one would not find the row.
  EXPECT_EQ(parameters.at(4).toDouble(), 0.1);
  EXPECT_EQ(parameters.at(5).value<SQLBlobValue>().Bytes, QByteArray::fromHex("00FF"));
  EXPECT_EQ(Run(update), QString());
  EXPECT_EQ(Rows(mFile, QStringLiteral("SELECT name FROM people WHERE id = 1")),
            QStringList{QStringLiteral("Abe'); DROP TABLE people; --")});

  // The same letters in another case do not match a NOCASE column's snapshot.
  SQLDataWork::Mutate stale = RecordEdit(Action::Delete, QStringLiteral("people"), 1);
  // Only data changes here, so the schema check still passes and the refusal comes from the row
  // comparison.
  SQLTestSupport::RunSQL(mFile, QStringLiteral("UPDATE people SET name = 'BEA' WHERE id = 2;"));
  EXPECT_EQ(Run(stale), QStringLiteral("The record changed on disk or could not be uniquely identified. "
                                       "Refresh the table and try again."));

  // Two identical rows without a rowid alias are ambiguous.
  SQLDataWork::Mutate twin = RecordEdit(Action::Delete, QStringLiteral("pairs"), 0);
  // The rowid would tell the twins apart. Without it the condition consists of values only and
  // fits both rows, and the count below shows that neither was deleted.
  twin.rowID.clear();
  EXPECT_EQ(Run(twin), QStringLiteral("The record changed on disk or could not be uniquely identified. "
                                      "Refresh the table and try again."));
  EXPECT_EQ(Rows(mFile, QStringLiteral("SELECT count(*) FROM pairs")), QStringList{QStringLiteral("2")});

  // An insert: a blob typed as hex is bound as a blob, a default row needs no values.
  SQLDataWork::Mutate insert = Base(Action::Insert, QStringLiteral("people"));
  // The change keys are positions in this list: 3 is pic and 1 is name. Neither id nor score gets
  // a value, so SQLite assigns the next id, 3 after rows 1 and 2.
  insert.names = QStringList{"id", "name", "score", "pic"};
  insert.rowID = QStringLiteral("id");
  Change(insert, 3, QVariant(), QStringLiteral("X'CAFE'"));
  Change(insert, 1, QStringLiteral("cy"));
  SQLDataWork::MutateResult result;
  EXPECT_EQ(Run(insert, &result), QString());
  EXPECT_EQ(result.insertedRowID, std::optional<qint64>(3));
  EXPECT_EQ(Rows(mFile, QStringLiteral("SELECT name, typeof(pic), hex(pic) FROM people WHERE id = 3")),
            QStringList{QStringLiteral("cy|blob|CAFE")});
  // Only the SQL text is checked for this edit; it is not run.
  SQLDataWork::Mutate empty = Base(Action::Insert, QStringLiteral("keyed"));
  empty.names = QStringList{"k", "v"};
  QVariantList none;
  EXPECT_EQ(RecordMutationSQL(empty, QStringLiteral("main.\"keyed\""), none),
            QStringLiteral("INSERT INTO main.\"keyed\" DEFAULT VALUES"));
  EXPECT_TRUE(none.isEmpty());
  SQLDataWork::Mutate keyed = Base(Action::Insert, QStringLiteral("keyed"));
  keyed.names = QStringList{"k", "v"};
  Change(keyed, 0, QStringLiteral("key"));
  EXPECT_EQ(Run(keyed, &result), QString());
  // The same result variable held 3 from the insert before. Run replaces it as a whole, so an
  // empty value here belongs to this insert: a WITHOUT ROWID table has no rowid to report.
  EXPECT_FALSE(result.insertedRowID.has_value());

  // No snapshot: nothing to find.
  SQLDataWork::Mutate gone = Base(Action::Delete, QStringLiteral("people"));
  // Names alone are not enough: the record itself is empty.
  gone.names = QStringList{"id"};
  EXPECT_EQ(Run(gone), QStringLiteral("The selected record is no longer available."));
}

TEST_F(Mutation, LargeBlobRowsCanBeUpdatedAndDeleted) {
  // Hex comparison texts used to pass the parameter limit above 8 MiB; bytes are compared now.
  const QByteArray big(9 * 1024 * 1024, '\x5a');
  {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(mFile).constData(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "UPDATE people SET pic = ? WHERE id = 2", -1, &st, nullptr);
    // SQLITE_STATIC means that SQLite does not copy the bytes. They must stay valid until the
    // statement is finished, which holds because big outlives this block.
    sqlite3_bind_blob(st, 1, big.constData(), int(big.size()), SQLITE_STATIC);
    sqlite3_step(st);
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  SQLDataWork::Mutate update = RecordEdit(Action::Update, QStringLiteral("people"), 1);
  // 120000 bytes become 240000 hex digits. The update thus carries a new blob and, for finding the
  // row, the old one of 9 MiB in the same statement.
  Change(update, 3, QVariant(), QStringLiteral("X'") + QString::fromLatin1(QByteArray(120000, '\x01').toHex()) + "'");
  Change(update, 1, QStringLiteral("two blobs"));
  EXPECT_EQ(Run(update), QString());
  EXPECT_EQ(Rows(mFile, QStringLiteral("SELECT name, length(pic) FROM people WHERE id = 2")),
            QStringList{QStringLiteral("two blobs|120000")});
  // The update left a smaller blob, so the row is made large again: 9437184 is 9 * 1024 * 1024.
  // This time the bytes are all zero, and the delete must still compare the full length.
  SQLTestSupport::RunSQL(mFile, QStringLiteral("UPDATE people SET pic = zeroblob(9437184) WHERE id = 2;"));
  SQLDataWork::Mutate remove = RecordEdit(Action::Delete, QStringLiteral("people"), 1);
  EXPECT_EQ(Run(remove), QString());
  EXPECT_EQ(Rows(mFile, QStringLiteral("SELECT count(*) FROM people")), QStringList{QStringLiteral("1")});
}

TEST_F(Mutation, AStopOrALockChangesNothing) {
  // The whole file is kept, byte for byte, so even a change that leaves the tables alike would be
  // noticed at the end.
  const QByteArray before = [this] {
    QFile f(mFile);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  // A stopped request never commits, even when the edit runs after the stop, and reports no error.
  const SQLDataWork::Mutate payload = Base(Action::DropTable, QStringLiteral("pairs"));
  // Calling the mutation directly goes past the worker, which would not start a request cancelled
  // in advance. The edit itself has to respect the stop here.
  auto late = SQLTestSupport::NewRequest(payload);
  late->RequestCancel();
  SQLDataWork::MutateResult unsaved;
  try {
    RunDatabaseMutation(payload, late, unsaved);
  } catch (const RuntimeException&) {
    // The interrupt of the stopped request may end it early; nothing is committed either way.
  }
  EXPECT_FALSE(unsaved.saved);
  // The same stop, now through the worker, must come back as cancelled and not as a failure.
  auto request = SQLTestSupport::NewRequest(payload);
  request->RequestCancel();
  RunDataWorker(request);
  const auto stopped = std::get<SQLDataWork::MutateResult>(request->Reply().value());
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_EQ(stopped.error, QString());

  // Another program holds the write lock past the 3 s wait.
  sqlite3* holder = nullptr;
  sqlite3_open(QFile::encodeName(mFile).constData(), &holder);
  // BEGIN IMMEDIATE takes the write lock without changing anything. Others can still read, so Base
  // can open the file below while the lock is held.
  sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  SQLDataWork::MutateResult locked;
  EXPECT_EQ(Run(Base(Action::DropTable, QStringLiteral("pairs")), &locked), QStringLiteral("database is locked"));
  // The phase is still the first one, so the edit gave up before it reached any later step.
  EXPECT_EQ(locked.phase, QStringLiteral("Starting the operation"));
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);

  // The holder rolled back without writing, so a difference in the bytes could only come from one
  // of the edits.
  QFile f(mFile);
  f.open(QIODevice::ReadOnly);
  EXPECT_EQ(f.readAll(), before);
}

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// A database or folder that became read-only after it was opened: the edit is refused, SQLite's
// reason is kept and the result says which of the two cannot be written. The edit runs as a
// user without rights of its own (root writes regardless of the mode bits).
TEST(MutationReadOnly, ARefusedSaveSaysWhatIsReadOnly) {
  struct Case {
    const char* name;
    mode_t file, folder;
    const char* readOnly;
  };
  // With 0444 the file itself refuses writing. With 0555 the file is open to everyone, but no
  // journal can be created beside it. The file needs 0666 there: when the test starts as root the
  // child is not its owner, and a narrower mode would make the file the obstacle.
  const Case cases[] = {
      {"file", 0444, 0755, "The database file is read-only."},
      {"folder", 0666, 0555, "The folder that holds the database is read-only."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char folderName[] = "/tmp/norvalk-readonly-XXXXXX";
    // mkdtemp writes the final name into the array, so it cannot be a literal. It creates the
    // folder for its owner alone; the chmod further down lets the child's user in.
    ASSERT_NE(::mkdtemp(folderName), nullptr);
    const QString folder = QString::fromLocal8Bit(folderName);
    const QString file = folder + QStringLiteral("/db.sqlite");
    // Made under a short name: SQLite needs the journal to make it, too.
    const QString made = folder + QStringLiteral("/made.sqlite");
    SQLTestSupport::RunSQL(made, QStringLiteral("CREATE TABLE t(a); INSERT INTO t VALUES (1);"));
    ASSERT_TRUE(QFile::rename(made, file));
    const SQLDataWork::Open open{file, std::nullopt, 1};
    SQLDataWork::OpenResult opened;
    RunDatabaseOpen(open, SQLTestSupport::NewRequest(open), opened);
    ASSERT_EQ(opened.error, QString());
    // Built while everything is still writable, as for a window that was open before the
    // permissions changed.
    const SQLDataWork::Mutate payload = EditOf(file, Action::DropTable, QStringLiteral("t"));
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.file), 0);
    ASSERT_EQ(::chmod(folderName, c.folder), 0);

    // The edit in a child process that has given up root; it writes back what the result holds.
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    // Dropping root cannot be undone within a process, so it happens in a child. The child leaves
    // through _exit, which skips the exit handlers and buffered output inherited from the test
    // program, and the alarm ends it if the edit hangs.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe[0]);
      ::alarm(30);
      // The group goes first, because after setuid the process may no longer change it. A test
      // that is not started as root keeps its user, for whom the mode bits count anyway.
      if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
      const SQLDataWork::MutateResult result = Worker(payload);
      // One field per line, in the order the parent reads them: the read-only message, SQLite's
      // error, the outcome.
      const QByteArray out =
          (result.readOnly + QLatin1Char('\n') + result.error + QLatin1Char('\n') + (result.saved ? "saved" : "refused"))
              .toUtf8();
      const bool written = ::write(pipe[1], out.constData(), static_cast<size_t>(out.size())) == out.size();
      ::_exit(written ? 0 : 3);
    }
    ::close(pipe[1]);
    // The parent has closed its own write end by now. Otherwise the read below would wait for more
    // data even after the child is gone.
    QByteArray answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<int>(n));
    ::close(pipe[0]);
    // The child is waited for only after the pipe is drained, so it cannot be stuck on a full
    // pipe.
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by the alarm did not exit normally and fails here. Status 2 means root could
    // not be given up, 3 that the answer was not written in full.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const QStringList lines = QString::fromUtf8(answer).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << answer.toStdString();
    EXPECT_EQ(lines[0], QString::fromUtf8(c.readOnly));
    // Only required to be there: the wording is left open, while the line before it must match
    // exactly.
    EXPECT_FALSE(lines[1].isEmpty());
    EXPECT_EQ(lines[2], QStringLiteral("refused"));
    EXPECT_EQ(Rows(file, QStringLiteral("SELECT count(*) FROM t")), QStringList{QStringLiteral("1")});

    // A writable database says nothing of the kind when an edit fails for another reason.
    ::chmod(folderName, 0755);
    ::chmod(QFile::encodeName(file).constData(), 0644);
    EXPECT_EQ(ReadOnlyDatabaseLocation(file), QString());
    // Deleting a file needs a writable folder, so the cleanup has to follow the restored modes.
    QFile::remove(file);
    ::rmdir(folderName);
  }
}

// A name with no room for "-journal" opens and reads, but every edit fails where SQLite makes the
// journal: the result says why before SQLite's "unable to open database file". A name just short
// enough edits as before.
TEST(MutationJournalName, ANameTooLongForTheJournalSaysSo) {
  // The database made here is not used itself; only its folder is.
  const QString folder = QFileInfo(SQLTestSupport::MakeDatabase(QStringLiteral("CREATE TABLE x(a);"))).absolutePath();
  // "-journal" adds 8 characters, and common file systems allow 255 bytes for a name. 250 gives
  // 258, which is too long; 247 gives exactly 255, which still fits.
  for (const int length : {250, 247}) {
    SCOPED_TRACE(length);
    // ".sqlite" takes 7 of the characters: for 250 the name is 243 times "d" and the ending.
    const QString file = folder + QLatin1Char('/') + QString(length - 7, QLatin1Char('d')) + QStringLiteral(".sqlite");
    // Made under a short name: SQLite needs the journal to make it, too.
    const QString made = folder + QStringLiteral("/made.sqlite");
    SQLTestSupport::RunSQL(made, QStringLiteral("CREATE TABLE t(a); INSERT INTO t VALUES (1);"));
    ASSERT_TRUE(QFile::rename(made, file));
    const SQLDataWork::Open open{file, std::nullopt, 1};
    SQLDataWork::OpenResult opened;
    RunDatabaseOpen(open, SQLTestSupport::NewRequest(open), opened);
    ASSERT_EQ(opened.error, QString());
    const SQLDataWork::Mutate payload = EditOf(file, Action::DropTable, QStringLiteral("t"));
    const SQLDataWork::MutateResult result = Worker(payload);
    if (length == 250) {
      EXPECT_FALSE(result.saved);
      EXPECT_EQ(result.readOnly,
                QStringLiteral("The file name is too long for the database\u2019s journal file. Rename the database with a "
                               "shorter name to edit it."));
      // SQLite's own message stays in error; the explanation is kept apart in readOnly.
      EXPECT_EQ(result.error, QStringLiteral("unable to open database file"));
      EXPECT_EQ(Rows(file, QStringLiteral("SELECT a FROM t")), QStringList{QStringLiteral("1")});
    } else {
      // The shorter name must really save the drop and must not carry the explanation.
      EXPECT_EQ(result.error, QString());
      EXPECT_TRUE(result.saved);
      EXPECT_EQ(result.readOnly, QString());
    }
  }
}
