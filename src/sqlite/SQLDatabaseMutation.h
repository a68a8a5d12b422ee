#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

#include "sqlite/SQLDataWork.h"

class SQLDataRequest;

namespace SQLDatabaseTasks {

// Whether a table or column may take this name: not empty once trimmed, and without NUL
// characters. The window asks before it queues an edit; the edit refuses such a name itself with
// "Enter a name for the table or column.".
bool IsUsableSQLiteName(const QString& name);

// The column types a new column may be declared with, for a STRICT table or any other.
QStringList SQLiteColumnTypes(bool strict);

// The statement of a record edit ("insert", "update", "delete") of the MUTATE request, with its
// values appended to parameters in the order of their markers. Every value is bound, blobs as
// blobs; the displayed row is found again by its rowid and every shown value, each compared by
// storage class and exact value.
QString RecordMutationSQL(const SQLDataWork::Mutate& payload, const QString& target, QVariantList& parameters);

// The MUTATE operation: one schema or record edit in one immediate transaction on an editing
// connection, after proving the file, the connection, the schema version and the target.
// Failures raise; nothing is committed after a stop.
void RunDatabaseMutation(const SQLDataWork::Mutate& payload, const std::shared_ptr<SQLDataRequest>& request,
                         SQLDataWork::MutateResult& result);

}  // namespace SQLDatabaseTasks
