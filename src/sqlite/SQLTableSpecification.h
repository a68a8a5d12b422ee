#pragma once

#include <QString>

#include <memory>

class SQLDataRequest;
class SQLReadDatabase;

namespace SQLDatabaseTasks {

// The SQL that creates the table or view, then its indexes and its triggers (each by name,
// bytewise), each ending in ";" with one empty line between them; at most 1 MiB.
QString ReadTableSpecification(SQLReadDatabase& connection, const QString& table,
                               const std::shared_ptr<SQLDataRequest>& request);

}  // namespace SQLDatabaseTasks
