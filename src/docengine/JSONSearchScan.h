#pragma once

#include "docengine/JSONTree.h"

#include <QString>

#include <functional>

// A quick pass over a parsed tree that answers whether a SEARCH can find anything, without the
// sorted walk, labels or paths as QStrings. It first looks for the query's longest piece that
// must lie inside one key or value in the raw source bytes (and in the few strings an escape
// changes); where that is nowhere, nothing can match. Otherwise it goes node by node: a node's
// search text is its label, a space, its path and, for a scalar, a space and its text, built as
// ASCII bytes in reused buffers. Where that cannot be done exactly (a non-ASCII query or key, an
// unusual key) it says Unknown and the full walk decides; a non-ASCII value is matched exactly
// through QString.
namespace JSONSearchScan {

enum class Answer { NoHit, Hit, Unknown };

Answer Scan(const JSONTree& tree, const QString& query, const std::function<bool()>& cancelled);

}  // namespace JSONSearchScan
