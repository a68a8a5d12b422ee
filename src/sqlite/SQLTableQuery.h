#pragma once

#include <memory>

#include "sqlite/SQLDataWork.h"

class SQLDataRequest;

namespace SQLDatabaseTasks {

// The QUERY operation: one record of a table or view, filtered and in a stable order, with its
// counts, structure, column names and specification, read in one rolled-back read transaction.
// A failure is recorded in the result ("error", "errorNumber"), not raised. A filtered read
// publishes its first page on the request before it counts the matches.
void RunTableQuery(const SQLDataWork::Query& payload, const std::shared_ptr<SQLDataRequest>& request,
                   SQLDataWork::QueryResult& result);

}  // namespace SQLDatabaseTasks
