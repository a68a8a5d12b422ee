#pragma once

#include <QString>

namespace SQLDatabaseTasks {

// Any name as one SQL identifier: double quotes around it, inner double quotes doubled. Every
// statement the program builds names its tables and columns through this.
QString QuoteIdentifier(const QString& name);

}  // namespace SQLDatabaseTasks
