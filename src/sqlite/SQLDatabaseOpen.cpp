#include "sqlite/SQLDatabaseOpen.h"

#include "files/FileSnapshot.h"

#include <QFileInfo>

#include <QFile>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <sqlite3.h>

#include "core/IOException.h"
#include "sqlite/DatabaseException.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLReadDatabase.h"
#include "sqlite/SQLReadScope.h"
#include "sqlite/SQLReadRows.h"

namespace SQLDatabaseTasks {

namespace {

const QString kUnavailable =
    QStringLiteral("The database file is unavailable. Check its location and access permissions.");

bool IsExistingFile(const QString& file) {
  struct stat info {};
  return !file.isEmpty() && ::stat(QFile::encodeName(file).constData(), &info) == 0 &&
         !S_ISDIR(info.st_mode);
}

// Whether the user may write the file. For root, whom access() never refuses, a file without
// any write permission counts as write-protected, as the user meant it to be.
bool IsWritableItem(const QByteArray& path) {
  if (::access(path.constData(), W_OK) != 0) return false;
  if (::geteuid() != 0) return true;
  struct stat info {};
  return ::stat(path.constData(), &info) == 0 && (info.st_mode & 0222) != 0;
}

// SQLite writes its journal beside the database, so an edit needs the folder too.
bool IsWritableByUser(const QString& file) {
  return IsWritableItem(QFile::encodeName(file)) &&
         IsWritableItem(QFile::encodeName(QFileInfo(file).absolutePath()));
}

}  // namespace

QString SQLFileIdentity(const QString& file) { return Files::FileSnapshot::Of(file, true).Identity(); }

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

std::shared_ptr<SQLReadDatabase> OpenDatabaseForReading(
    const DatabaseSource& source, const std::shared_ptr<SQLDataRequest>& request) {
  const QString& file = source.file;
  if (file.isEmpty()) throw IOException(QStringLiteral("The database file is unavailable."), 0);
  if (!source.look.Exists() || source.look.IsFolder()) throw IOException(kUnavailable, 0);
  RollBackHotJournal(file, request);
  std::shared_ptr<SQLReadDatabase> connection = SQLReadDatabase::Open(file, request, false);
  try {
    if (request) request->AttachDatabase(connection);
    VerifyDatabaseConnection(*connection, source.look, true);
  } catch (...) {
    if (request) request->DetachDatabase(connection.get());
    connection->Close();
    throw;
  }
  return connection;
}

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
    while (!rows->AfterLastRow()) {
      if (rows->TextAt(nameColumn).compare(QLatin1String("main"), Qt::CaseInsensitive) == 0)
        mainPath = rows->TextAt(fileColumn);
      rows->MoveToNextRow();
    }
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
  rows->Close();
}

void RunDatabaseOpen(const SQLDataWork::Open& open, const std::shared_ptr<SQLDataRequest>& request,
                     SQLDataWork::OpenResult& result) {
  if (request && request->IsCancelled()) return;
  auto cancelled = [&request] { return request && request->IsCancelled(); };

  result.phase = QStringLiteral("Checking the source");
  const DatabaseSource source = CheckedDatabaseSource(open.path, open.sourceIdentity);
  const QString& identityBefore = source.look.Identity();

  result.phase = QStringLiteral("Opening the read-only database");
  SQLReadScope read(source, request);

  result.phase = QStringLiteral("Checking the database schema");
  result.schemaVersion = read.SchemaVersion();

  QStringList names;
  Dictionary editable;
  if (!cancelled()) {
    result.phase = QStringLiteral("Reading the table list");
    read.rows = read.Connection().SelectSQL(QStringLiteral(
        // The table list is read once: joined directly, the pragma runs again for every row,
        // and a catalog of 10,000 tables took minutes.
        // (The ordered subquery is materialized once and searched by an index.)
        "SELECT m.name, l.type, l.strict FROM main.sqlite_master AS m LEFT JOIN "
        "(SELECT name, type, strict FROM temp.pragma_table_list() WHERE schema = 'main' ORDER BY name) AS l "
        "ON m.name = l.name WHERE m.type IN ('table', 'view') ORDER BY m.name COLLATE NOCASE, m.name COLLATE BINARY"));
    if (!read.rows)
      throw DatabaseException(QStringLiteral("The database did not return its table list."), 0);
    while (!read.rows->AfterLastRow() && !cancelled()) {
      const QString name = read.rows->TextAt(0);
      names.append(name);
      if (read.rows->TextAt(1).compare(QLatin1String("table"), Qt::CaseInsensitive) == 0 &&
          !name.toLower().startsWith(QLatin1String("sqlite_")))
        editable.SetValue(name, read.rows->IntegerAt(2) != 0);
      read.rows->MoveToNextRow();
    }
    read.rows->Close();
    read.rows.reset();
  }

  result.phase = QStringLiteral("Verifying the source");
  if (SQLFileIdentity(source.file) != identityBefore)
    throw IOException(
        QStringLiteral("The database file changed while it was opening. Open it again."), 0);

  result.tables = names;
  result.editableTables = editable;
  result.writeable = IsWritableByUser(source.file);
  result.sourceIdentity = identityBefore;
}

QString ReadOnlyDatabaseLocation(const QString& file) {
  if (!IsExistingFile(file)) return QString();
  if (!IsWritableItem(QFile::encodeName(file))) return QStringLiteral("The database file is read-only.");
  if (!IsWritableItem(QFile::encodeName(QFileInfo(file).absolutePath())))
    return QStringLiteral("The folder that holds the database is read-only.");
  return QString();
}

QString JournalNameTooLong(const QString& file) {
  if (!IsExistingFile(file)) return QString();
  const QFileInfo info(file);
  const long limit = ::pathconf(QFile::encodeName(info.absolutePath()).constData(), _PC_NAME_MAX);
  const qsizetype longest = limit > 0 ? qsizetype(limit) : qsizetype(NAME_MAX);
  // SQLite names its companions by appending to the database's own name.
  if (QFile::encodeName(info.fileName()).size() + qsizetype(sizeof "-journal" - 1) <= longest) return QString();
  return QStringLiteral("The file name is too long for the database\u2019s journal file. Rename the database with a "
                        "shorter name to edit it.");
}

void ReleaseEmptyWAL(const QString& file) {
  const QFileInfo log(file + QStringLiteral("-wal"));
  if (!log.exists() || log.isSymLink() || !log.isFile() || log.size() != 0) return;
  if (!IsExistingFile(file) || !IsWritableByUser(file)) return;
  try {
    std::shared_ptr<SQLReadDatabase> connection = SQLReadDatabase::Open(file, nullptr, true);
    // The first read opens the log, so the close sees it.
    std::unique_ptr<SQLReadRows> rows = connection->SelectSQL(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
    rows->Close();
    connection->Close();
  } catch (const std::exception&) {
    // Left as it is: another program holds the database, or it cannot be opened for writing.
  }
}

void RollBackHotJournal(const QString& file, const std::shared_ptr<SQLDataRequest>& request) {
  const QFileInfo journal(file + QStringLiteral("-journal"));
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
  if (!connection) return;
  if (request) request->DetachDatabase(connection.get());
  connection->Close();
}

QString DatabaseFailureDetails(const SQLDataWork::Outcome& result) {
  if (result.error.isEmpty()) return QString();
  if (result.phase.isEmpty()) return result.error;
  return result.phase + QStringLiteral(":\n") + result.error;
}

bool DatabaseInUseFailure(const SQLDataWork::Outcome& result) {
  if (result.error.isEmpty()) return false;
  const qint64 primary = result.errorNumber & 0xFF;  // extended codes too
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

}  // namespace SQLDatabaseTasks
