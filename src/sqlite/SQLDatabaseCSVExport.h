#pragma once

#include <memory>

#include "sqlite/SQLDataWork.h"

class SQLDataRequest;

namespace SQLDatabaseTasks {

// EXPORT_DATABASE: every table of the main schema as one CSV file, plus "Tables.csv", in a new
// folder inside "parentPath". The folder is built under a hidden name, checked file by file and
// moved to its final name without replacing anything; unfinished work that is provably this
// run's own is removed. Tables whose module the library lacks are skipped and listed under
// "skippedTables".
void RunDatabaseCSVExport(const SQLDataWork::ExportDatabase& payload, const std::shared_ptr<SQLDataRequest>& request,
                          SQLDataWork::ExportDatabaseResult& result);

}  // namespace SQLDatabaseTasks
