/*
 * Doubles inner quotes before adding the outer pair: a"b comes out as "a""b".
 */
#include "sqlite/SQLIdentifier.h"

namespace SQLDatabaseTasks {

QString QuoteIdentifier(const QString& name) {
  QString quoted = name;
  quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace SQLDatabaseTasks
