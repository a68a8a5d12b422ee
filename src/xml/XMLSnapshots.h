#pragma once

#include "tree/SourceSnapshotCache.h"
#include "xml/model/XMLDocumentHandle.h"
#include "xml/model/XMLTree.h"

#include <memory>

// The XML engine's forms in the shared snapshot cache: a source's parsed document and its
// compact tree, each kept on its own.
namespace SourceSnapshotCache {

inline XMLDocumentHandle FindXML(const QByteArray& bytes) {
  const auto found = Find<XMLDocumentHandle>(bytes);
  return found ? *found : XMLDocumentHandle();
}

inline void StoreXML(const QByteArray& bytes, const XMLDocumentHandle& document) {
  // an invalid handle takes an entry as any store does, but is never found
  if (!document.IsValid()) return Store<XMLDocumentHandle>(bytes, nullptr, 0);
  Store<XMLDocumentHandle>(bytes, std::make_shared<const XMLDocumentHandle>(document), document.MemoryBytes());
}

inline std::shared_ptr<const XMLTree> FindXMLTree(const QByteArray& bytes) { return Find<XMLTree>(bytes); }

inline void StoreXMLTree(const QByteArray& bytes, std::shared_ptr<const XMLTree> tree) {
  qint64 cost = 0;
  if (tree) {
    cost = static_cast<qint64>(tree->MemoryBytes());
    if (tree->Source().constData() != bytes.constData()) cost += tree->Source().size();
  }
  Store<XMLTree>(bytes, std::move(tree), cost);
}

}  // namespace SourceSnapshotCache
