#pragma once

#include <QByteArray>
#include <QString>

#include "core/Dictionary.h"

// The record form's two directions: the text a stored value is edited as, and the value an
// edited text stands for.
namespace SQLDatabaseTasks {

// The input text of a value of the page row (its export bytes and storage code): a blob as
// upper-case hex, NULL as nothing, anything else as its text.
QString RecordInput(const QByteArray& stored, int storage);

// The typed value of a kind ("text", "integer", "real", "blob", "null") as "value" and the SQL
// "expression" that binds it; raises InvalidArgumentException with the message the user reads
// when the input cannot be stored as that kind.
Dictionary RecordValue(const QString& kind, const QString& input);

}  // namespace SQLDatabaseTasks
