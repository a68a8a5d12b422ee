#pragma once

#include <memory>

#include "core/Dictionary.h"

class SQLDataRequest;

namespace SQLDatabaseTasks {

// The QUERY operation: one record of a table or view, filtered and in a stable order, with its
// counts, structure, column names and specification, read in one rolled-back read transaction.
// A failure is recorded in the result ("error", "errorNumber"), not raised.
void RunTableQuery(const Dictionary& payload, const std::shared_ptr<SQLDataRequest>& request,
                   Dictionary& result);

}  // namespace SQLDatabaseTasks
