#pragma once

#include "docengine/JSONTree.h"

#include <QString>

// The texts of one JSON tree row, made from the node's value alone: its type, its size and a
// one-line preview, and whether it gets a disclosure triangle. Main-thread or worker; pure.
namespace JSONNodeTexts {

QString NodeTypeName(const JSONValue& value);
QString NodeCountText(const JSONValue& value);
QString NodeValuePreview(const JSONValue& value);
bool NodeShouldBeExpandable(const JSONValue& value);

// Number of children of an object or array; 0 for anything else.
qint64 NodeChildCount(const JSONValue& value);

// The size column of a worker-prepared row: "entries", "items" or "bytes" (letter case ignored);
// empty for any other kind.
QString CountText(qint64 count, const QString& countKind);

// A text cut to one line: line ends become one space, ends trimmed, longer than 80 characters
// cut to 77 and "...".
QString OneLine(const QString& text);

}  // namespace JSONNodeTexts
