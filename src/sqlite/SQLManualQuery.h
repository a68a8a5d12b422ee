#pragma once

#include <memory>

#include "sqlite/SQLDataWork.h"

class SQLDataRequest;

namespace SQLDatabaseTasks {

// The MANUAL operation: one record of a typed read-only SELECT, wrapped as a subquery and
// stepped at most twice. Failures are raised after the clean-up.
void RunManualQuery(const SQLDataWork::Manual& payload, const std::shared_ptr<SQLDataRequest>& request,
                    SQLDataWork::ManualResult& result);

}  // namespace SQLDatabaseTasks
