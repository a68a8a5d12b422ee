#pragma once

#include <QByteArray>
#include <QList>

#include <memory>
#include <typeindex>
#include <typeinfo>

// The last few parsed documents, keyed by their exact source bytes, so that CHILDREN, DETAILS and
// SEARCH on an unchanged document reuse the tree LOAD built instead of parsing it again. A tree
// is a pure function of its bytes and is never changed after parsing, so a hit gives the same
// answer as a fresh parse. Safe to call from any thread.
//
// The cache holds each kind's forms without knowing them: an entry holds one form, named by its
// type and read back only as that type, so only the kind that stored it reads it. The kinds'
// own entry points sit beside their engines (json/JSONSnapshots.h, xml/XMLSnapshots.h).
namespace SourceSnapshotCache {

// The form of these bytes of the given type; null when none is kept.
std::shared_ptr<const void> FindForm(std::type_index form, const QByteArray& bytes);
// Keeps held as the form of these bytes, costing cost beside the bytes (what it holds on the
// heap, and its own text when that is not the same buffer). A null held still takes an entry
// but is never found.
void StoreForm(std::type_index form, const QByteArray& bytes, std::shared_ptr<const void> held, qint64 cost);

template <typename T>
std::shared_ptr<const T> Find(const QByteArray& bytes) {
  return std::static_pointer_cast<const T>(FindForm(typeid(T), bytes));
}

template <typename T>
void Store(const QByteArray& bytes, std::shared_ptr<const T> held, qint64 cost) {
  StoreForm(typeid(T), bytes, std::move(held), cost);
}

// Forgets what is kept for these bytes: a version an edit has replaced.
void Drop(const QByteArray& bytes);

// Forgets what is kept for the versions a closing window showed, at once; what they held is
// freed on a thread of its own, since a large document takes a while to free.
void Release(const QList<QByteArray>& sources);

void Clear();

// The most the entries may hold together: their bytes plus what their trees and documents hold. The newest entry
// is kept whatever its size. Answers the budget it replaces (for tests).
qint64 SetMaxBytes(qint64 bytes);

}  // namespace SourceSnapshotCache
