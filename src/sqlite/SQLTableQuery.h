#pragma once

#include <functional>
#include <memory>

#include "sqlite/SQLDataWork.h"

class SQLDataRequest;

namespace SQLDatabaseTasks {

// The QUERY operation: one record of a table or view, filtered and in a stable order, with its
// counts, structure, column names and specification, read in one rolled-back read transaction.
// A failure is recorded in the result ("error", "errorNumber"), not raised. A filtered read, and
// the read of a large database, publish their first page on the request before they count; a
// filtered one publishes it again with the table's count before it counts the matches.
void RunTableQuery(const SQLDataWork::Query& payload, const std::shared_ptr<SQLDataRequest>& request,
                   SQLDataWork::QueryResult& result);

// Runs on the worker just before each count of a QUERY; a test holds the count there to see what
// comes before it. An empty hook removes it.
void SetBeforeCountHook(std::function<void()> hook);

}  // namespace SQLDatabaseTasks
