#include "sqlite/SQLReadScope.h"

#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLReadDatabase.h"

namespace SQLDatabaseTasks {

SQLReadScope::SQLReadScope(const DatabaseSource& source, const std::shared_ptr<SQLDataRequest>& request)
    : mRequest(request) {
  mConnection = OpenDatabaseForReading(source, request);
  try {
    mConnection->ExecuteSQL(QStringLiteral("BEGIN DEFERRED TRANSACTION"));
  } catch (...) {
    EndDatabaseRead(mConnection, false, mRequest, {});
    throw;
  }
  mBegun = true;
}

SQLReadScope::~SQLReadScope() { EndDatabaseRead(mConnection, mBegun, mRequest, {&rows, &structure}); }

qint64 SQLReadScope::SchemaVersion() {
  rows = mConnection->SelectSQL(QStringLiteral("PRAGMA schema_version"));
  const qint64 version = rows->IntegerAt(0);
  rows->Close();
  rows.reset();
  return version;
}

}  // namespace SQLDatabaseTasks
