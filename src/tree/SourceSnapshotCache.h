#pragma once

#include "json/model/JSONTree.h"
#include "xml/model/XMLDocumentHandle.h"
#include "xml/model/XMLTree.h"

#include <QByteArray>
#include <QList>

#include <memory>

// The last few parsed documents, keyed by their exact source bytes, so that CHILDREN, DETAILS and
// SEARCH on an unchanged document reuse the tree LOAD built instead of parsing it again. A tree
// is a pure function of its bytes and is never changed after parsing, so a hit gives the same
// answer as a fresh parse. Safe to call from any thread.
namespace SourceSnapshotCache {

std::shared_ptr<const JSONTree> FindJSON(const QByteArray& bytes);
void StoreJSON(const QByteArray& bytes, std::shared_ptr<const JSONTree> tree);

XMLDocumentHandle FindXML(const QByteArray& bytes);
void StoreXML(const QByteArray& bytes, const XMLDocumentHandle& document);

std::shared_ptr<const XMLTree> FindXMLTree(const QByteArray& bytes);
void StoreXMLTree(const QByteArray& bytes, std::shared_ptr<const XMLTree> tree);

// Forgets what is kept for these bytes: a version an edit has replaced.
void Drop(const QByteArray& bytes);

// Forgets what is kept for the versions a closing window showed, at once; what they held is
// freed on a thread of its own, since a large XML document takes a while to free.
void Release(const QList<QByteArray>& sources);

void Clear();

// The most the entries may hold together: their bytes plus what their trees and documents hold. The newest entry
// is kept whatever its size. Answers the budget it replaces (for tests).
qint64 SetMaxBytes(qint64 bytes);

}  // namespace SourceSnapshotCache
