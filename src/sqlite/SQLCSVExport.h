#pragma once

#include <memory>

#include "sqlite/SQLDataWork.h"

class SQLDataRequest;

namespace SQLDatabaseTasks {

// EXPORT_PREPARE: checks the database file, refuses a destination that could replace it or its
// companion files, and takes the destination's snapshot (a missing one when nothing is there).
void RunCSVPreflight(const SQLDataWork::ExportPrepare& payload, const std::shared_ptr<SQLDataRequest>& request,
                     SQLDataWork::ExportPrepareResult& result);

// EXPORT: writes the view's rows, one record or a specification through a staged file and
// publishes it only while the destination still matches the preflight's snapshot. Nothing is
// left behind on failure or stop.
void RunCSVExport(const SQLDataWork::Export& payload, const std::shared_ptr<SQLDataRequest>& request,
                  SQLDataWork::ExportResult& result);

}  // namespace SQLDatabaseTasks
