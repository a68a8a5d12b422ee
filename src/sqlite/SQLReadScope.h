#pragma once

#include <memory>

#include "sqlite/SQLDatabaseOpen.h"

class SQLDataRequest;
class SQLReadDatabase;
class SQLReadRows;

namespace SQLDatabaseTasks {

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
