#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class SQLDataRequest;
class SQLReadDatabase;

namespace SQLDatabaseTasks {

// A table's or view's entries in the schema table, read in one statement: the object's own type
// and the statements its specification is made of.
struct TableSpecification {
  // "table" or "view", as the schema table names the object; empty when it holds no such entry.
  QString type;
  // The SQL that creates the table or view, then its indexes and its triggers (each by name,
  // bytewise), each ending in ";" with one empty line between them; raises when they exceed 1 MiB.
  QString Text() const;

  QStringList pieces;
  bool tooLarge = false;
};

TableSpecification ReadTableSpecification(SQLReadDatabase& connection, const QString& table,
                                          const std::shared_ptr<SQLDataRequest>& request);

}  // namespace SQLDatabaseTasks
