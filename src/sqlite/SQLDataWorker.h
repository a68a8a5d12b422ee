#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "core/Dictionary.h"
#include "sqlite/SQLDataWork.h"

class SQLDataRequest;

namespace SQLDatabaseTasks {

// A worker operation: reads the payload, fills the result, raises or writes "error" on failure.
using DataOperation =
    std::function<void(const Dictionary& payload, const std::shared_ptr<SQLDataRequest>& request,
                       Dictionary& result)>;

// Installs the worker method of an operation that travels as a payload, by its name (none is
// built in). An empty operation removes it. Set before any worker runs.
void SetDataOperation(const QString& name, DataOperation operation);

// The body of QUERY: RunTableQuery, unless a test puts another in its place to hold the read or
// inject a failure; an empty body puts RunTableQuery back. A read runs the body set when it
// starts.
using TableQueryBody = std::function<void(const SQLDataWork::Query& query, const std::shared_ptr<SQLDataRequest>& request,
                                          SQLDataWork::QueryResult& result)>;
void SetTableQueryBody(TableQueryBody body);

// The result every operation starts from, keys in their fixed order.
Dictionary NewDataResult();

// The body of a database window's worker thread: marks the request started, runs its operation
// (a payload's by its "operation", letter case ignored) unless the request is already
// cancelled, turns every outcome into the operation's one result and publishes it.
void RunDataWorker(const std::shared_ptr<SQLDataRequest>& request);

}  // namespace SQLDatabaseTasks
