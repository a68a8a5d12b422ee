#pragma once

#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>

#include "files/FileSnapshot.h"
#include "sqlite/SQLDataWork.h"

class SQLDataRequest;
class SQLReadDatabase;
class SQLReadRows;

namespace SQLDatabaseTasks {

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

// The OPEN operation: schema version, tables and views with their editability, writability
// and the file identity, read in one rolled-back read transaction.
void RunDatabaseOpen(const SQLDataWork::Open& open, const std::shared_ptr<SQLDataRequest>& request,
                     SQLDataWork::OpenResult& result);

// The user text of a failed worker result: empty when it carries no failure.
QString DatabaseFailureDetails(const SQLDataWork::Outcome& result);
// Why an edit of this existing database cannot be written, when the file or its folder gives no
// write permission ("The database file is read-only." or its folder's sentence); else empty.
QString ReadOnlyDatabaseLocation(const QString& file);
// Why an edit that SQLite could not open a file for cannot be written when the database's name
// leaves no room in its folder for its journal's (the name and "-journal" longer than the file
// system allows); else empty.
QString JournalNameTooLong(const QString& file);
// Read-only connections make a WAL database's "-wal" and "-shm" but cannot remove them at their
// close, which takes a write lock. When the log is empty and the file writable, a writing
// connection that only reads and then closes as the last one removes both; its checkpoint has
// nothing to copy, so the database file is not written. A log with frames, or a database another
// connection holds open, is left as it is. Never raises.
void ReleaseEmptyWAL(const QString& file);
// A program stopped in the middle of a commit leaves a hot journal beside the database, which a
// read-only connection cannot roll back. Where the file and its folder may be written, a short
// writing connection that only reads lets SQLite roll the journal back, so the read-only reads
// find the database as it was before that commit. A journal whose writer still holds its lock
// is not hot, and SQLite leaves it alone. Never raises.
void RollBackHotJournal(const QString& file, const std::shared_ptr<SQLDataRequest>& request);
// The operation failed because another connection holds a lock on the database (SQLite's busy
// or locked error, after the busy wait); trying again later may succeed.
bool DatabaseInUseFailure(const SQLDataWork::Outcome& result);

}  // namespace SQLDatabaseTasks
