#pragma once

#include <QString>

// The desktop's type of a file, told by its name alone (no file is opened), for worker threads.
// The shared MIME database takes one lock for every caller and some microseconds a look-up, so
// each thread keeps the answers by the name's suffix. Thread-safe.
namespace MimeKindCache {

struct Kind {
  QString Description;      // "Plain text document"; empty when the name says nothing
  QString IconName;         // the type's icon name in the desktop's icon themes ("text-plain")
  QString GenericIconName;  // its generic icon name ("text-x-generic")
};

// By the item's name; folder gives the folder type whatever the name.
Kind KindOf(const QString& name, bool folder);

// Forgets what the calling thread learnt (tests).
void Clear();

}  // namespace MimeKindCache
