#pragma once

#include <memory>

#include "core/Dictionary.h"

class SQLDataRequest;

namespace SQLDatabaseTasks {

// The MANUAL operation: one record of a typed read-only SELECT, wrapped as a subquery and
// stepped at most twice. Failures are raised after the clean-up.
void RunManualQuery(const Dictionary& payload, const std::shared_ptr<SQLDataRequest>& request,
                    Dictionary& result);

}  // namespace SQLDatabaseTasks
