/*
 * Exercises SQLReadDatabase, its cursors and SQLDataRequest against a small real database file.
 * Statements pass a text guard, then SQLite's own authorisation, and rows are copied out under a
 * size limit. A request given to a connection is checked for cancellation before commands and
 * cursor steps, and once the connection is attached to it, a cancel also interrupts a running
 * statement. Two tests use a second thread to show that neither a refused command nor a stop waits
 * for the one in progress.
 */
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "SQLTestSupport.h"
#include "common/TestEnvironment.h"
#include "core/InvalidArgumentException.h"
#include "core/OutOfBoundsException.h"
#include "sqlite/DatabaseException.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLReadDatabase.h"

namespace {

using SQLTestSupport::FailureOf;

const QString kStopped = QStringLiteral("The operation was stopped.");

// A statement that runs until it is interrupted.
const QString kEndless = QStringLiteral(
    "SELECT count(*) FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
    "SELECT x FROM c LIMIT 4000000000)");

class SQLConnection : public ::testing::Test {
 protected:
  // Makes a new file with three rows for each test, so edits and changed permissions do not carry
  // over.
  void SetUp() override {
    mFile = SQLTestSupport::MakeDatabase(QStringLiteral(
        "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO t VALUES (1, 'a'), (2, "
        "'b'), (3, 'c');"));
  }
  // A null request means a connection that nobody can cancel; the false opens it for reading.
  std::shared_ptr<SQLReadDatabase> OpenRead(std::shared_ptr<SQLDataRequest> request = nullptr) {
    return SQLReadDatabase::Open(mFile, std::move(request), false);
  }
  QString mFile;
};

TEST_F(SQLConnection, OpeningAMissingFileFailsWithSQLiteAndCreatesNothing) {
  const QString missing = QFileInfo(mFile).absolutePath() + QStringLiteral("/missing.sqlite");
  int number = 0;
  // FailureOf gives the text of the failure, or an empty one when nothing was raised, and can also
  // hand out the error number.
  const QString message = FailureOf([&] { SQLReadDatabase::Open(missing, nullptr, false); }, &number);
  EXPECT_FALSE(message.isEmpty());
  EXPECT_EQ(number, 14);  // SQLITE_CANTOPEN
  EXPECT_FALSE(QFileInfo::exists(missing));
  EXPECT_EQ(FailureOf([&] { SQLReadDatabase::Open(QString(), nullptr, false); }),
            QStringLiteral("The database file is unavailable."));
  // A name that SQLite would read as a URI where URI names are on is a plain path here.
  const QString folder = QFileInfo(mFile).absolutePath();
  ASSERT_TRUE(QFile::copy(mFile, folder + QStringLiteral("/file:copy.sqlite")));
  const QString previous = QDir::currentPath();
  // The name must begin with "file:" to look like a URI, so it has to be relative, and that needs
  // the working directory moved to its folder.
  ASSERT_TRUE(QDir::setCurrent(folder));
  EXPECT_EQ(FailureOf([&] {
              SQLReadDatabase::Open(QStringLiteral("file:copy.sqlite"), nullptr, false)->Close();
            }),
            QString());
  // The working directory belongs to the whole process and would otherwise affect later tests.
  QDir::setCurrent(previous);
}

TEST_F(SQLConnection, AWriteProtectedFileDoesNotOpenForEditing) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes any file";
  QFile::setPermissions(mFile, QFileDevice::ReadOwner);
  // SQLite quietly opens a write-protected file for reading when asked for both, so the access
  // actually granted has to be checked after opening.
  EXPECT_EQ(FailureOf([&] { SQLReadDatabase::Open(mFile, nullptr, true); }),
            QStringLiteral("The requested database access mode is unavailable."));
  EXPECT_EQ(FailureOf([&] { OpenRead()->Close(); }), QString());
}

TEST_F(SQLConnection, ACancelledRequestStopsEverythingButRollback) {
  auto request = SQLTestSupport::NewRequest();
  request->RequestCancel();
  int number = 0;
  EXPECT_EQ(FailureOf([&] { OpenRead(request); }, &number), kStopped);
  // The number SQLite uses for an interrupted operation, so callers can treat a cancel seen early
  // like one that hit a running statement.
  EXPECT_EQ(number, 9);

  auto live = SQLTestSupport::NewRequest();
  auto db = OpenRead(live);
  db->ExecuteSQL(QStringLiteral("BEGIN DEFERRED TRANSACTION"));
  // An open cursor inside a transaction: after the cancel its next step must fail, yet the
  // transaction can still be ended.
  auto open = db->SelectSQL(QStringLiteral("SELECT id FROM t ORDER BY id"));
  live->RequestCancel();
  // The cancel is seen before the guard reads the text.
  EXPECT_EQ(FailureOf([&] { db->SelectSQL(QStringLiteral("DROP TABLE t")); }, &number), kStopped);
  EXPECT_EQ(number, 9);
  EXPECT_EQ(FailureOf([&] { open->MoveToNextRow(); }), kStopped);
  // Rollback is let through after a cancel, since otherwise the transaction and its lock would
  // stay until the connection closes.
  EXPECT_EQ(FailureOf([&] { db->ExecuteSQL(QStringLiteral("rollback")); }), QString());
  db->Close();
}

TEST_F(SQLConnection, FixedCommandsAreTheOnlyCommands) {
  auto db = OpenRead();
  const QString refused = QStringLiteral("The connection command is not permitted.");
  // Commands are compared as whole texts, so a leading space or a trailing semicolon is enough for
  // a refusal. COMMIT and BEGIN IMMEDIATE are refused because this connection only reads; the
  // editing one below accepts both.
  for (const char* text : {"ROLLBACK;", " ROLLBACK", "COMMIT", "PRAGMA foreign_keys = ON",
                           "BEGIN IMMEDIATE TRANSACTION", "SELECT 1", "PRAGMA query_only = OFF"})
    EXPECT_EQ(FailureOf([&] { db->ExecuteSQL(QString::fromLatin1(text)); }), refused) << text;
  EXPECT_EQ(FailureOf([&] {
              // Letter case does not matter in the comparison.
              db->ExecuteSQL(QStringLiteral("begin deferred transaction"));
              db->ExecuteSQL(QStringLiteral("ROLLBACK"));
            }),
            QString());
  EXPECT_EQ(FailureOf([&] { db->ExecuteEdit(QStringLiteral("DELETE FROM t"), {}); }),
            QStringLiteral("This connection is read-only."));
  // Every text passes the guard before SQLite sees it.
  EXPECT_EQ(FailureOf([&] { db->SelectSQL(QStringLiteral("DELETE FROM t")); }),
            QStringLiteral("This connection is read-only."));
  EXPECT_EQ(FailureOf([&] { db->SelectSQL(QStringLiteral("SELECT 1; SELECT 2")); }),
            QStringLiteral("Only one SQL statement can run at a time."));

  auto editing = SQLReadDatabase::Open(mFile, nullptr, true);
  editing->ExecuteSQL(QStringLiteral("BEGIN IMMEDIATE TRANSACTION"));
  editing->ExecuteEdit(QStringLiteral("INSERT INTO t(name) VALUES (?)"), {QStringLiteral("d")});
  editing->ExecuteSQL(QStringLiteral("COMMIT"));
  editing->Close();
  auto rows = db->SelectSQL(QStringLiteral("SELECT count(*) FROM t"));
  // Three rows from the setup and the one committed through the other connection.
  EXPECT_EQ(rows->IntegerAt(0), 4);
}

TEST_F(SQLConnection, ReadConnectionsRefuseAnythingButReadsWhateverPassesTheText) {
  auto db = OpenRead();
  auto pragma = db->SelectSQL(QStringLiteral("PRAGMA query_only"));
  // Reading the setting is allowed and shows that SQLite itself is told to refuse writes on this
  // connection.
  EXPECT_EQ(pragma->IntegerAt(0), 1);
  pragma->Close();
  // Each of these passes the statement guard; SQLite itself must refuse them.
  for (const char* text : {"SELECT load_extension('/tmp/x.so')", "SELECT fts3_tokenizer('simple')",
                           "SELECT * FROM pragma_table_info('t') JOIN t",
                           "SELECT * FROM temp.pragma_function_list()"})
    EXPECT_TRUE(FailureOf([&] { db->SelectSQL(QString::fromLatin1(text)); })
                    .startsWith(QLatin1String("not authorized")))
        << text;
  auto xinfo = db->SelectSQL(
      QStringLiteral("SELECT name FROM temp.pragma_table_xinfo(?, 'main') ORDER BY cid"),
      QStringLiteral("t"));
  EXPECT_EQ(xinfo->TextAt(0), QStringLiteral("id"));
}

TEST_F(SQLConnection, AnInterruptStopsTheRunningStatementAndASecondCommandWaitsNoTurn) {
  auto request = SQLTestSupport::NewRequest();
  auto db = OpenRead(request);
  // Attaching is what lets RequestCancel reach the connection and interrupt the statement it is
  // running.
  request->AttachDatabase(db);
  // Both statements are prepared here without being stepped, so the long count runs on the worker
  // and the probes below need no prepare.
  auto endless = db->PrepareSQL(kEndless, {}, false);
  auto other = db->PrepareSQL(QStringLiteral("SELECT 1"), {}, false);

  std::atomic<bool> done{false};
  // Plain variables written by the worker, so this thread may read them only after join. Just the
  // done flag is atomic, because it is read while the worker still runs.
  QString message;
  int number = 0;
  const QString running = QStringLiteral("A database command is already running.");
  std::thread worker([&] {
    // Refused only while a probe below holds the connection: the step is tried again.
    do message = FailureOf([&] { endless->MoveToNextRow(); }, &number);
    while (message == running);
    done = true;
  });
  // Wait until the step runs, then try a second command on this thread.
  QString second;
  // A probe made before the worker's step starts succeeds and leaves the text empty, so it is
  // tried again, for at least 10 seconds (2000 times 5 ms) before giving up.
  for (int i = 0; i < 2000 && second.isEmpty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    second = FailureOf([&] { other->MoveToNextRow(); });
  }
  EXPECT_EQ(second, running);
  // The endless statement is still running, so the refusal came at once and did not wait for its
  // end.
  EXPECT_FALSE(done);
  request->RequestCancel();
  worker.join();
  EXPECT_EQ(number, 9);
  EXPECT_FALSE(message.isEmpty());
  // Cursors are closed before the connection they belong to.
  endless->Close();
  other->Close();
  request->DetachDatabase(db.get());
  db->Close();
}

TEST_F(SQLConnection, AStopNeverWaitsForAPrepareThatWaitsForALock) {
  auto request = SQLTestSupport::NewRequest();
  auto db = OpenRead(request);
  request->AttachDatabase(db);
  // Another process-like writer holds the file, so loading the schema waits in the busy loop.
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(mFile.toUtf8().constData(), &writer), SQLITE_OK);
  // An exclusive transaction keeps other connections from reading the file, even its schema.
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  std::atomic<bool> done{false};
  QString message;
  std::thread worker([&] {
    message = FailureOf([&] { db->SelectSQL(QStringLiteral("SELECT * FROM t")); });
    done = true;
  });
  // Gives the worker time to reach the lock; the check below proves that it is waiting and has not
  // already failed.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_FALSE(done) << "the prepare did not wait for the lock";
  request->RequestCancel();            // returns at once, the prepare still waiting
  request->InterruptAttachedDatabase();
  // Still waiting after both calls returned, so neither of them waited for the prepare.
  EXPECT_FALSE(done);
  // Gives up the lock so that the prepare can end and the worker can be joined.
  sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
  worker.join();
  // Some failure must be reported after the cancel, but its text is left open.
  EXPECT_FALSE(message.isEmpty());
  request->DetachDatabase(db.get());
  db->Close();
}

TEST_F(SQLConnection, InterruptAndCloseAreSafeInAnyState) {
  auto db = OpenRead();
  db->Interrupt();  // no command
  auto rows = db->SelectSQL(QStringLiteral("SELECT id FROM t"));
  // Closes with a cursor still open. The cursor then reports its own closed state, and closing it
  // afterwards is harmless, as is closing the connection twice.
  db->Close();
  db->Close();
  db->Interrupt();
  EXPECT_FALSE(db->IsOpen());
  EXPECT_EQ(FailureOf([&] { rows->MoveToNextRow(); }), QStringLiteral("The result is closed."));
  EXPECT_EQ(FailureOf([&] { rows->Close(); }), QString());
  EXPECT_EQ(FailureOf([&] { db->SelectSQL(QStringLiteral("SELECT 1")); }),
            QStringLiteral("The database connection is closed."));
}

TEST_F(SQLConnection, RequestKeepsItsFlagsAndAttachment) {
  auto request = SQLTestSupport::NewRequest(SQLDataWork::Open{QStringLiteral("/db"), std::nullopt, 3});
  EXPECT_FALSE(request->HasStarted());
  EXPECT_FALSE(request->HasResult());
  EXPECT_EQ(request->Written(), 0);
  auto db = OpenRead(request);
  auto other = OpenRead();
  request->AttachDatabase(db);
  request->InterruptAttachedDatabase();  // not cancelled: nothing happens
  // Detaching names the connection meant, so a late detach for another one leaves the current
  // attachment in place.
  request->DetachDatabase(other.get());
  EXPECT_EQ(request->AttachedDatabase(), db);
  request->AttachDatabase(nullptr);
  EXPECT_EQ(request->AttachedDatabase(), nullptr);
  request->AttachDatabase(db);
  db->Close();  // a closed connection never stays attached
  EXPECT_EQ(request->AttachedDatabase(), nullptr);
  request->RequestCancel();
  request->RequestCancel();
  EXPECT_TRUE(request->IsCancelled());
  // A request that was cancelled first can no longer start publishing; the end of this test shows
  // the opposite order.
  EXPECT_FALSE(request->BeginPublication());
  request->MarkStarted();
  request->SetWritten(300);
  SQLDataWork::OpenResult result;
  result.tables = QStringList{QStringLiteral("t")};
  request->SetResult(result);
  EXPECT_TRUE(request->HasStarted());
  EXPECT_EQ(request->Written(), 300);
  ASSERT_TRUE(request->HasResult());
  EXPECT_TRUE(std::get<SQLDataWork::OpenResult>(*request->Reply()) == result);
  EXPECT_EQ(std::get<SQLDataWork::Open>(request->Work).generation, 3);
  // Publishing is tested and marked in one step: a stop after it no longer counts, so a
  // publish that fails afterwards is still reported.
  auto publishing = SQLTestSupport::NewRequest();
  EXPECT_TRUE(publishing->BeginPublication());
  publishing->RequestCancel();
  EXPECT_FALSE(publishing->IsCancelled());
}

// ---- The cursor -----------------------------------------------------------------------------

TEST_F(SQLConnection, CursorWithoutRowsKeepsItsColumns) {
  auto db = OpenRead();
  auto rows = db->SelectSQL(QStringLiteral("SELECT id, name FROM t WHERE id < 0"));
  EXPECT_TRUE(rows->AfterLastRow());
  EXPECT_EQ(rows->ColumnCount(), 2);
  EXPECT_EQ(rows->NameAt(1), QStringLiteral("name"));
  // Column names are known without a row, but there are no values to read.
  EXPECT_THROW(rows->TextAt(0), OutOfBoundsException);
  // Stepping past the end is allowed and changes nothing.
  rows->MoveToNextRow();
  EXPECT_TRUE(rows->AfterLastRow());
  // Column names match without regard to case.
  EXPECT_EQ(rows->IndexOfColumn(QStringLiteral("ID")), 0);
  EXPECT_EQ(FailureOf([&] { rows->IndexOfColumn(QStringLiteral("nope")); }),
            QStringLiteral("The column “nope” was not returned."));
  rows->Close();
  EXPECT_EQ(rows->ColumnCount(), 2);
  EXPECT_EQ(FailureOf([&] { rows->MoveToNextRow(); }), QStringLiteral("The result is closed."));
}

TEST_F(SQLConnection, CursorAfterTheEndStillSeesACancel) {
  auto request = SQLTestSupport::NewRequest();
  auto db = OpenRead(request);
  auto rows = db->SelectSQL(QStringLiteral("SELECT 1 WHERE 0"));
  ASSERT_TRUE(rows->AfterLastRow());
  request->RequestCancel();
  // Cancellation is checked before the end of the rows, so a finished cursor does not hide a stop.
  EXPECT_EQ(FailureOf([&] { rows->MoveToNextRow(); }), kStopped);
}

TEST_F(SQLConnection, BindingTakesEachKindOrRefusesIt) {
  auto db = OpenRead();
  // A null QString is bound as empty text, and only an invalid QVariant becomes NULL. The blob
  // holds a zero byte, which shows that its length is passed along and not searched for.
  auto rows = db->SelectSQL(QStringLiteral("SELECT typeof(?), typeof(?), ?, typeof(?), ?, ?"),
                            QString(), QVariant(), true, 2.5, qint64(9223372036854775807LL),
                            QByteArray("a\0b", 3));
  EXPECT_EQ(rows->TextAt(0), QStringLiteral("text"));
  EXPECT_EQ(rows->TextAt(1), QStringLiteral("null"));
  EXPECT_EQ(rows->IntegerAt(2), 1);
  EXPECT_EQ(rows->TextAt(3), QStringLiteral("real"));
  EXPECT_EQ(rows->IntegerAt(4), 9223372036854775807LL);
  EXPECT_EQ(rows->BytesAt(5), QByteArray("a\0b", 3));
  rows->Close();

  EXPECT_EQ(FailureOf([&] { db->SelectSQL(QStringLiteral("SELECT ?, ?, ?"), 1, 2); }),
            QStringLiteral("The SQL statement and its parameter values do not match."));
  // A type without a binding of its own is refused, not turned into text.
  EXPECT_EQ(FailureOf([&] { db->SelectSQL(QStringLiteral("SELECT ?"), QDate(2020, 1, 1)); }),
            QStringLiteral("This SQL parameter type is not supported."));
  // Exactly 16 * 1024 * 1024 bytes, which is still accepted; one more byte is refused below.
  const QByteArray limit(16777216, 'x');
  EXPECT_EQ(FailureOf([&] {
              auto r = db->SelectSQL(QStringLiteral("SELECT length(?)"), limit);
              EXPECT_EQ(r->IntegerAt(0), 16777216);
            }),
            QString());
  EXPECT_EQ(FailureOf([&] { db->SelectSQL(QStringLiteral("SELECT ?"), limit + 'x'); }),
            QStringLiteral("A SQL parameter exceeds the 16 MiB limit."));
}

TEST_F(SQLConnection, RowsAreCopiedExactlyAndWithinTheirLimit) {
  auto db = OpenRead();
  auto rows = db->SelectSQL(QStringLiteral(
      "SELECT 1234.5, -0.25, CAST(X'FF61' AS TEXT), X'', NULL, -42, 9223372036854775807, 0.1, 1.0"));
  // Real numbers become text with the shortest digits and an exponent of a sign and at least three
  // digits: 0.1 gives 1E-001.
  EXPECT_EQ(rows->TextAt(0), QStringLiteral("1.2345E+003"));
  EXPECT_EQ(rows->TextAt(1), QStringLiteral("-2.5E-001"));
  // The bytes FF 61 are not valid UTF-8, so they are compared as bytes; going through a QString
  // would have changed the first.
  EXPECT_EQ(rows->BytesAt(2), QByteArray("\xff" "a"));
  EXPECT_EQ(rows->ColumnType(2), 18);
  // SQLite hands out a null pointer for an empty blob, so NULL has to be told from the column type
  // and not from the pointer or the length.
  EXPECT_FALSE(rows->IsNullAt(3));
  EXPECT_EQ(rows->ColumnType(3), 14);
  EXPECT_EQ(rows->ByteCountAt(3), 0);
  EXPECT_TRUE(rows->IsNullAt(4));
  EXPECT_EQ(rows->IntegerAt(4), 0);
  // A number counts with the length of its text, here the three characters of -42; the row limit
  // below adds it up the same way.
  EXPECT_EQ(rows->ByteCountAt(5), 3);
  EXPECT_EQ(rows->IntegerAt(6), 9223372036854775807LL);
  EXPECT_EQ(rows->TextAt(7), QStringLiteral("1E-001"));
  EXPECT_EQ(rows->TextAt(8), QStringLiteral("1E+000"));
  // Reading 1234.5 as an integer drops the fraction.
  EXPECT_EQ(rows->IntegerAt(0), 1234);
  rows->Close();

  // 16,777,213 blob bytes and the three of -42 make exactly the limit.
  EXPECT_EQ(FailureOf([&] { db->SelectSQL(QStringLiteral("SELECT zeroblob(16777213), -42")); }),
            QString());
  // One blob byte more makes 16,777,217, one over the limit.
  EXPECT_EQ(FailureOf([&] { db->SelectSQL(QStringLiteral("SELECT zeroblob(16777214), -42")); }),
            QStringLiteral("A database row exceeds the 16 MiB viewing/export limit."));
}

}  // namespace
