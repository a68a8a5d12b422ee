#pragma once

#include <QString>
#include <QVariant>

#include "core/Dictionary.h"

namespace SQLDatabaseTasks {

// The strict lookup of a worker payload: a key that a step reads must be there.
QVariant RequiredValue(const Dictionary& payload, const QString& key);

}  // namespace SQLDatabaseTasks
