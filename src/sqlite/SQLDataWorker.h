#pragma once

#include <functional>
#include <memory>

#include "sqlite/SQLDataWork.h"

class SQLDataRequest;

namespace SQLDatabaseTasks {

// The body of QUERY: RunTableQuery, unless a test puts another in its place to hold the read or
// inject a failure; an empty body puts RunTableQuery back. A read runs the body set when it
// starts.
using TableQueryBody = std::function<void(const SQLDataWork::Query& query, const std::shared_ptr<SQLDataRequest>& request,
                                          SQLDataWork::QueryResult& result)>;
void SetTableQueryBody(TableQueryBody body);

// The body of a database window's worker thread: marks the request started, runs its operation
// unless the request is already cancelled, turns every outcome into the operation's one result
// and publishes it.
void RunDataWorker(const std::shared_ptr<SQLDataRequest>& request);

}  // namespace SQLDatabaseTasks
