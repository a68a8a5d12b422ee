#pragma once

#include "json/model/JSONTree.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <vector>

// A JSON row's path and its parts: "$", then "[" + key literal or index + "]" for each step,
// read into parts (keys as texts, items as numbers) and back, and resolved in a document's tree.
// Plain functions, so the window and the engine read paths the same way without an engine.
namespace JSONRowPath {

// The parts of a row path; raises a readable failure for a path that is not one. Stops with the
// parts read so far when cancelled answers true.
QVariantList Parts(const QString& path, const std::function<bool()>& cancelled = {});
// The JSON string literal of a member name, as child paths write it.
QString KeyLiteral(const QString& key);
// The row path of parts, as Parts reads it back, and the step of one part.
QString Of(const QVariantList& parts);
QString Step(const QVariant& part);

// The node a row path's parts name (keys as texts, items as numbers, a member by its place as an
// unsigned number); raises a readable failure when a part does not resolve. Stops early when
// cancelled answers true.
JSONValue Resolve(const JSONValue& root, const QVariantList& parts, const std::function<bool()>& cancelled = {});
// Where the last resolutions stood at each step: resolving rows in document order with one
// cursor walks each long array once, instead of from its first item for every row.
struct StepCursor {
  struct Step {
    const JSONTree* tree = nullptr;
    quint32 parent = 0;
    quint32 position = 0;
    quint32 child = 0;
  };
  std::vector<Step> steps;
};
JSONValue Resolve(const JSONValue& root, const QVariantList& parts, const std::function<bool()>& cancelled,
                  StepCursor* cursor);

}  // namespace JSONRowPath
