#pragma once

#include <QList>

class ClosableDocument;

// The open document windows, front to back. Main thread only.
namespace DocumentRegistry {

// Adds the document in front; a document already listed moves to the front.
void Register(ClosableDocument* document);
void BringToFront(ClosableDocument* document);
void Unregister(ClosableDocument* document);
bool Contains(ClosableDocument* document);
// A copy, so closing documents does not disturb a walk over it.
QList<ClosableDocument*> Snapshot();

}  // namespace DocumentRegistry
