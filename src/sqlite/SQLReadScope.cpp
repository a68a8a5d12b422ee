/*
 * Opens an existing database for reading and proves that the connection stands on the file the
 * caller looked at. CheckedDatabaseSource takes a snapshot of the file, and that same snapshot
 * travels with the path to OpenDatabaseForReading. There a leftover journal is rolled back through
 * a short-lived writable connection before the read-only one is opened, attached to the request
 * and verified. SQLReadScope wraps this in a transaction, so its queries see one state of the
 * data, and EndDatabaseRead takes everything down again in a fixed order.
 */
#include "sqlite/SQLReadScope.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include "core/IOException.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLReadDatabase.h"
#include "sqlite/SQLReadRows.h"

namespace SQLDatabaseTasks {

namespace {

const QString kUnavailable =
    QStringLiteral("The database file is unavailable. Check its location and access permissions.");

}  // namespace

// stat follows symbolic links, so a link counts by its target and a dangling one as missing.
// Anything that is not a folder passes, not only regular files.
bool IsExistingFile(const QString& file) {
  struct stat info {};
  return !file.isEmpty() && ::stat(QFile::encodeName(file).constData(), &info) == 0 &&
         !S_ISDIR(info.st_mode);
}

bool IsWritableItem(const QByteArray& path) {
  if (::access(path.constData(), W_OK) != 0) return false;
  // For root, access grants writing whatever the mode bits say. Root therefore also needs at least
  // one write bit set: mode 0644 passes, 0444 does not.
  if (::geteuid() != 0) return true;
  struct stat info {};
  return ::stat(path.constData(), &info) == 0 && (info.st_mode & 0222) != 0;
}

// The folder matters as much as the file, because SQLite creates and deletes its journal beside
// the database.
bool IsWritableByUser(const QString& file) {
  return IsWritableItem(QFile::encodeName(file)) &&
         IsWritableItem(QFile::encodeName(QFileInfo(file).absolutePath()));
}

QString SQLFileIdentity(const QString& file) { return Files::FileSnapshot::Of(file, true).Identity(); }

// Without a sourceIdentity, an existing file whose identity can be read is accepted. With one, the
// file must still be the same; an empty expected identity never matches, as the file's own is
// known to be non-empty by then.
DatabaseSource CheckedDatabaseSource(const QString& file, const std::optional<QString>& sourceIdentity) {
  DatabaseSource source{file, Files::FileSnapshot::Of(file, true)};
  if (!source.look.Exists() || source.look.IsFolder()) throw IOException(kUnavailable, 0);
  const QString& identity = source.look.Identity();
  if (identity.isEmpty())
    throw IOException(QStringLiteral("The database file could not be verified. Check its location "
                                     "and access permissions."),
                      0);
  if (sourceIdentity && identity != *sourceIdentity)
    throw IOException(QStringLiteral("The database file was replaced. Close this viewer and open "
                                     "the database again."),
                      0);
  return source;
}

void RequireSourceIdentity(const QString& sourceIdentity) {
  if (sourceIdentity.isEmpty())
    throw IOException(QStringLiteral("The database file could not be verified. Check its location "
                                     "and access permissions."),
                      0);
}

// On success the connection is returned still attached to the request, and EndDatabaseRead later
// detaches it. On failure it is detached and closed here, so the caller has nothing to undo.
std::shared_ptr<SQLReadDatabase> OpenDatabaseForReading(
    const DatabaseSource& source, const std::shared_ptr<SQLDataRequest>& request) {
  const QString& file = source.file;
  if (file.isEmpty()) throw IOException(QStringLiteral("The database file is unavailable."), 0);
  if (!source.look.Exists() || source.look.IsFolder()) throw IOException(kUnavailable, 0);
  // Must come before the read-only open: a read-only connection cannot play a hot journal back,
  // and its reads would fail.
  RollBackHotJournal(file, request);
  std::shared_ptr<SQLReadDatabase> connection = SQLReadDatabase::Open(file, request, false);
  try {
    // Attached before the check, so a stop can already interrupt the queries that the check runs.
    if (request) request->AttachDatabase(connection);
    VerifyDatabaseConnection(*connection, source.look, true);
  } catch (...) {
    if (request) request->DetachDatabase(connection.get());
    connection->Close();
    throw;
  }
  return connection;
}

// Runs in a destructor, so failures are swallowed, and separate try blocks let the later steps go
// on after an earlier one fails. Cursors are closed first because their statements belong to the
// connection. Null cursors and a null connection are skipped.
void EndDatabaseRead(const std::shared_ptr<SQLReadDatabase>& connection, bool begun,
                     const std::shared_ptr<SQLDataRequest>& request,
                     std::initializer_list<std::unique_ptr<SQLReadRows>*> cursors) {
  for (std::unique_ptr<SQLReadRows>* cursor : cursors) {
    if (!cursor || !*cursor) continue;
    try {
      (*cursor)->Close();
    } catch (...) {
    }
  }
  if (!connection) return;
  // SQLite reports an error for ROLLBACK outside a transaction, so it is sent only when BEGIN
  // succeeded.
  if (begun) {
    try {
      connection->ExecuteSQL(QStringLiteral("ROLLBACK"));
    } catch (...) {
    }
  }
  try {
    if (request) request->DetachDatabase(connection.get());
    connection->Close();
  } catch (...) {
  }
}

// Makes two checks: query_only must equal readOnly, so a connection of the other kind is refused,
// and the main database must be the file in the snapshot. The path is taken from SQLite itself,
// not from the name that was passed to it.
void VerifyDatabaseConnection(SQLReadDatabase& connection, const Files::FileSnapshot& look, bool readOnly) {
  bool queryOnly = false;
  {
    auto rows = connection.SelectSQL(QStringLiteral("PRAGMA query_only"));
    try {
      queryOnly = !rows->AfterLastRow() && rows->IntegerAt(0) == 1;
    } catch (...) {
      rows->Close();
      throw;
    }
    rows->Close();
  }
  if (queryOnly != readOnly)
    throw IOException(QStringLiteral("The database could not be opened for viewing safely. Close "
                                     "this viewer and try opening the file again."),
                      0);
  auto rows = connection.SelectSQL(QStringLiteral("PRAGMA database_list"));
  try {
    QString mainPath;
    const qint64 nameColumn = rows->IndexOfColumn(QStringLiteral("name"));
    const qint64 fileColumn = rows->IndexOfColumn(QStringLiteral("file"));
    // SelectSQL returns a cursor already on its first row, so the loop reads before it moves.
    while (!rows->AfterLastRow()) {
      if (rows->TextAt(nameColumn).compare(QLatin1String("main"), Qt::CaseInsensitive) == 0)
        mainPath = rows->TextAt(fileColumn);
      rows->MoveToNextRow();
    }
    // SQLite reports an empty path for a database without a file, such as one in memory.
    if (mainPath.isEmpty())
      throw IOException(QStringLiteral("The database connection did not open the selected file. "
                                       "Close this viewer and open the database again."),
                        0);
    // Against the look the step began with, not a new one: a file put in its place since then is
    // another file.
    const QString& expected = look.Identity();
    const QString actual = SQLFileIdentity(mainPath);
    if (expected.isEmpty() || actual != expected)
      throw IOException(QStringLiteral("The database connection opened a different file. Close "
                                       "this viewer and open the database again."),
                        0);
  } catch (...) {
    rows->Close();
    throw;
  }
  // Closed explicitly so that a failure reaches the caller; the cursor's destructor would only
  // print it.
  rows->Close();
}

// Does its work by side effect: a writable connection makes one read and is closed again before
// the caller opens the read-only one. It returns quietly when there is nothing to roll back or no
// permission to do so.
void RollBackHotJournal(const QString& file, const std::shared_ptr<SQLDataRequest>& request) {
  const QFileInfo journal(file + QStringLiteral("-journal"));
  // An empty journal holds nothing to play back, and a link or a folder under that name is left
  // alone.
  if (!journal.exists() || journal.isSymLink() || !journal.isFile() || journal.size() == 0) return;
  if (!IsExistingFile(file) || !IsWritableByUser(file)) return;
  {
    // A journal kept in "persist" mode starts with zeros once its transaction is over: not hot.
    QFile header(journal.filePath());
    char first = 0;
    if (!header.open(QIODevice::ReadOnly) || header.read(&first, 1) != 1 || first == 0) return;
  }
  std::shared_ptr<SQLReadDatabase> connection;
  try {
    connection = SQLReadDatabase::Open(file, request, true);
    // Attached, so that a stop interrupts the wait for another program's lock.
    if (request) request->AttachDatabase(connection);
    // The first read takes the shared lock, and with it SQLite plays a hot journal back.
    connection->SelectSQL(QStringLiteral("SELECT count(*) FROM sqlite_schema"))->Close();
  } catch (const std::exception&) {
    // Left as it is: the read-only connection then says what keeps the database from opening.
  }
  // Null only if opening failed. If the read failed instead, the connection exists and still has
  // to be detached and closed.
  if (!connection) return;
  if (request) request->DetachDatabase(connection.get());
  connection->Close();
}

SQLReadScope::SQLReadScope(const DatabaseSource& source, const std::shared_ptr<SQLDataRequest>& request)
    : mRequest(request) {
  // Outside the try block, because OpenDatabaseForReading cleans up after its own failures.
  mConnection = OpenDatabaseForReading(source, request);
  try {
    // DEFERRED takes no lock yet; the state that later queries share is fixed by the first read
    // after this.
    mConnection->ExecuteSQL(QStringLiteral("BEGIN DEFERRED TRANSACTION"));
  } catch (...) {
    // The destructor does not run for an object whose constructor raised, so the connection must
    // be ended here, without a ROLLBACK.
    EndDatabaseRead(mConnection, false, mRequest, {});
    throw;
  }
  mBegun = true;
}

SQLReadScope::~SQLReadScope() { EndDatabaseRead(mConnection, mBegun, mRequest, {&rows, &structure}); }

// Borrows the scope's shared rows cursor: a result still held there is destroyed by the
// assignment, and rows is null afterwards. Call it only when that result is no longer needed.
qint64 SQLReadScope::SchemaVersion() {
  rows = mConnection->SelectSQL(QStringLiteral("PRAGMA schema_version"));
  const qint64 version = rows->IntegerAt(0);
  rows->Close();
  rows.reset();
  return version;
}

}  // namespace SQLDatabaseTasks
