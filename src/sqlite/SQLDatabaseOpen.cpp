/*
 * Reads the table list and identity of a database for the window, and supplies the wording and
 * tests used when an open or edit fails. The open goes from source check to read scope to catalog
 * to a second identity check, and sets result.phase before those steps, so a throw leaves the
 * phase of the step that failed. DatabaseFailureDetails puts that phase in front of the error. The
 * other functions keep no state between calls.
 */
#include "sqlite/SQLDatabaseOpen.h"

#include "files/FileSnapshot.h"

#include <QFileInfo>

#include <QFile>
#include <QStringList>

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <sqlite3.h>

#include "core/IOException.h"
#include "sqlite/DatabaseException.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLReadDatabase.h"
#include "sqlite/SQLReadRows.h"
#include "sqlite/SQLReadScope.h"

namespace SQLDatabaseTasks {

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
    // A cancel ends the loop with a partial list and no error set. SQLDatabaseWork drops such a
    // result because its IsFresh asks the request itself.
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
  // The list must belong to the identity returned with it, since later page reads carry that
  // identity as their sourceIdentity.
  if (SQLFileIdentity(source.file) != identityBefore)
    throw IOException(
        QStringLiteral("The database file changed while it was opening. Open it again."), 0);

  result.tables = names;
  result.editableTables = editable;
  result.writeable = IsWritableByUser(source.file);
  result.sourceIdentity = identityBefore;
}

// An empty answer also covers a missing file, so it does not prove that a write will succeed. The
// folder counts because SQLite creates its journal beside the database.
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
  // pathconf gives -1 on failure or when there is no limit, so NAME_MAX stands in. Sizes are
  // encoded bytes, not characters: with a limit of 255, the 8 bytes of "-journal" leave 247 for
  // the name, and 248 is too long.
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
    // The rows go first because SQLite does not finish closing a connection that still has an open
    // statement.
    rows->Close();
    connection->Close();
  } catch (const std::exception&) {
    // Left as it is: another program holds the database, or it cannot be opened for writing.
  }
}

QString DatabaseFailureDetails(const SQLDataWork::Outcome& result) {
  // Callers use the empty text as the sign of success, so a phase without an error must not
  // produce any.
  if (result.error.isEmpty()) return QString();
  if (result.phase.isEmpty()) return result.error;
  return result.phase + QStringLiteral(":\n") + result.error;
}

bool DatabaseInUseFailure(const SQLDataWork::Outcome& result) {
  if (result.error.isEmpty()) return false;
  // The low byte holds the primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5,
  // SQLITE_BUSY.
  const qint64 primary = result.errorNumber & 0xFF;  // extended codes too
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

}  // namespace SQLDatabaseTasks
