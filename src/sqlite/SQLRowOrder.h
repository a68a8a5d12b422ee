#pragma once

#include <QString>
#include <QStringList>

class SQLReadDatabase;

namespace SQLDatabaseTasks {

// ORDER BY terms that give every row of the table or view a fixed place: its key columns and
// rowid, or all columns compared bytewise. objectType is the object's type as the schema table
// names it (TableSpecification::type): only a table may have a rowid. rowIDAlias is set when a
// rowid alias is used.
// rowIDIsKey, when given, is set to whether the probe of that alias found the rowid to be the
// one key column (an INTEGER PRIMARY KEY, which SQLite names after the column), so that the
// rowid alone orders the rows.
QStringList StableRowOrder(SQLReadDatabase& db, const QString& tableName, const QString& objectType,
                           const QStringList& columns, const QStringList& keyColumns,
                           QString& rowIDAlias, bool* rowIDIsKey = nullptr);

}  // namespace SQLDatabaseTasks
