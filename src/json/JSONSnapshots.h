#pragma once

#include "json/model/JSONTree.h"
#include "tree/SourceSnapshotCache.h"

#include <memory>

// The JSON engine's forms in the shared snapshot cache: the parsed tree of a source.
namespace SourceSnapshotCache {

inline std::shared_ptr<const JSONTree> FindJSON(const QByteArray& bytes) { return Find<JSONTree>(bytes); }

inline void StoreJSON(const QByteArray& bytes, std::shared_ptr<const JSONTree> tree) {
  qint64 cost = 0;
  if (tree) {
    // a good part of the text again in deep or array-heavy documents, and the tree's own text
    // when it is not the same buffer
    cost = static_cast<qint64>(tree->MemoryBytes());
    if (tree->Text().constData() != bytes.constData()) cost += tree->Text().size();
  }
  Store<JSONTree>(bytes, std::move(tree), cost);
}

}  // namespace SourceSnapshotCache
