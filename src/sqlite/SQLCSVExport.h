#pragma once

#include <memory>

#include "core/Dictionary.h"

class SQLDataRequest;

namespace SQLDatabaseTasks {

// EXPORT_PREPARE: checks the database file, refuses a destination that could replace it or its
// companion files, and takes the destination's snapshot ("missing" when nothing is there).
void RunCSVPreflight(const Dictionary& payload, const std::shared_ptr<SQLDataRequest>& request, Dictionary& result);

// EXPORT: writes the view's rows, one record or a specification through a staged file and
// publishes it only while the destination still matches the preflight's snapshot. Nothing is
// left behind on failure or stop.
void RunCSVExport(const Dictionary& payload, const std::shared_ptr<SQLDataRequest>& request, Dictionary& result);

}  // namespace SQLDatabaseTasks
