#include "sqlite/SQLValueType.h"

#include "core/Dictionary.h"

namespace SQLValueType {

QString StorageKey(qsizetype column) { return QStringLiteral("storage") + QString::number(column); }

int StorageAt(const Dictionary& row, qsizetype column) { return row.Value(StorageKey(column)).toInt(); }

QString KindName(int code) {
  switch (code) {
    case Null: return QStringLiteral("Null");
    case Integer: return QStringLiteral("Integer");
    case Real: return QStringLiteral("Real");
    case Blob: return QStringLiteral("Blob");
    default: return QStringLiteral("Text");
  }
}

}  // namespace SQLValueType
