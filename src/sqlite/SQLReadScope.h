#pragma once

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>

#include "files/FileSnapshot.h"

class SQLDataRequest;
class SQLReadDatabase;
class SQLReadRows;

namespace SQLDatabaseTasks {

// Whether the path names something that exists and is no folder.
bool IsExistingFile(const QString& file);
// Whether the user may write the file. For root, whom access() never refuses, a file without
// any write permission counts as write-protected, as the user meant it to be.
bool IsWritableItem(const QByteArray& path);
// SQLite writes its journal beside the database, so an edit needs the folder too.
bool IsWritableByUser(const QString& file);

// The file identity of an existing file: device and inode of the path with links resolved,
// joined by ":"; empty when there is none. Asks the file system by path only: the database
// file is never opened through a second descriptor.
QString SQLFileIdentity(const QString& file);

// The database file and the one look at it (links followed) that a step takes as it begins. The
// step hands the look on to its connection's checks, so the file is measured once before it is
// opened.
struct DatabaseSource {
  QString file;
  Files::FileSnapshot look;
};

// The database file at "path", refused when missing, unverifiable or replaced (a
// "sourceIdentity" given that differs from the file's).
DatabaseSource CheckedDatabaseSource(const QString& file, const std::optional<QString>& sourceIdentity);

// Steps that write (edits, exports) insist on knowing which file the window opened: a missing
// or empty "sourceIdentity" is refused before anything is opened.
void RequireSourceIdentity(const QString& sourceIdentity);

// A read-only connection on the checked file, attached to the request and verified against the
// look the check took.
std::shared_ptr<SQLReadDatabase> OpenDatabaseForReading(
    const DatabaseSource& source, const std::shared_ptr<SQLDataRequest>& request);

// The way out of every read task, done or failed: closes the open cursors, rolls the read
// transaction back when one was begun, detaches the connection from the request and closes it.
// Never raises, so it can run while another exception is on its way.
void EndDatabaseRead(const std::shared_ptr<SQLReadDatabase>& connection, bool begun,
                     const std::shared_ptr<SQLDataRequest>& request,
                     std::initializer_list<std::unique_ptr<SQLReadRows>*> cursors);

// Raises unless the connection is in the requested mode and really opened the file the look
// found.
void VerifyDatabaseConnection(SQLReadDatabase& connection, const Files::FileSnapshot& look, bool readOnly);

// A program stopped in the middle of a commit leaves a hot journal beside the database, which a
// read-only connection cannot roll back. Where the file and its folder may be written, a short
// writing connection that only reads lets SQLite roll the journal back, so the read-only reads
// find the database as it was before that commit. A journal whose writer still holds its lock
// is not hot, and SQLite leaves it alone. Never raises.
void RollBackHotJournal(const QString& file, const std::shared_ptr<SQLDataRequest>& request);

// One read task's connection, in a deferred read transaction, and the cursors it reads through.
// Leaving the scope, done or by an exception, is the way out of the read: the cursors are closed,
// the transaction rolled back, the connection detached from the request and closed.
class SQLReadScope {
 public:
  // Opens a read-only connection on the checked source and begins the read transaction.
  SQLReadScope(const DatabaseSource& source, const std::shared_ptr<SQLDataRequest>& request);
  ~SQLReadScope();
  SQLReadScope(const SQLReadScope&) = delete;
  SQLReadScope& operator=(const SQLReadScope&) = delete;

  SQLReadDatabase& Connection() const { return *mConnection; }
  // The schema version as this transaction sees it.
  qint64 SchemaVersion();

  std::unique_ptr<SQLReadRows> rows;       // the record, count or list cursor
  std::unique_ptr<SQLReadRows> structure;  // a second cursor, for the structure

 private:
  std::shared_ptr<SQLDataRequest> mRequest;
  std::shared_ptr<SQLReadDatabase> mConnection;
  bool mBegun = false;
};

}  // namespace SQLDatabaseTasks
