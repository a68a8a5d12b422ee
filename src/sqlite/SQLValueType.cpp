/*
 * Names a cell's type code for the record form; 18 and unlisted codes share the default branch.
 */
#include "sqlite/SQLValueType.h"

namespace SQLValueType {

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
