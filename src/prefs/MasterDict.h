#pragma once

#include <QString>
#include <QVariant>

// Strict reads of raw stored values.
namespace MasterDict {

// The value stored under the key in the running application's domain; an invalid QVariant
// when absent. Raises IOException when the store is not loaded or cannot be read.
QVariant RawPreference(const QString& key);

}  // namespace MasterDict
