#pragma once

#include <QString>

#include <memory>

#include "sqlite/SQLDataWork.h"

class SQLDataRequest;

namespace SQLDatabaseTasks {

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
// The operation failed because another connection holds a lock on the database (SQLite's busy
// or locked error, after the busy wait); trying again later may succeed.
bool DatabaseInUseFailure(const SQLDataWork::Outcome& result);

}  // namespace SQLDatabaseTasks
