#include "core/DocumentRegistry.h"

namespace {

QList<ClosableDocument*>& Documents() {
  static QList<ClosableDocument*> documents;
  return documents;
}

}  // namespace

namespace DocumentRegistry {

void Register(ClosableDocument* document) {
  if (!document) return;
  Documents().removeAll(document);
  Documents().prepend(document);
}

void BringToFront(ClosableDocument* document) {
  if (Documents().contains(document)) Register(document);
}

void Unregister(ClosableDocument* document) { Documents().removeAll(document); }

bool Contains(ClosableDocument* document) { return Documents().contains(document); }

QList<ClosableDocument*> Snapshot() { return Documents(); }

}  // namespace DocumentRegistry
