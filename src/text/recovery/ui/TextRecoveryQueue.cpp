// The waiting requests, one under each key, in the order their keys first came.
#include "text/recovery/ui/TextRecovery.h"

#include <utility>

using namespace TextRecoveryWork;

// Searches a plain list from the front, with at most one entry for a key. Setting a known key
// replaces its request in place, so with A and B waiting a new A still comes before B.
void TextRecoveryQueue::Set(const QString& key, Request request) {
  for (Entry& entry : mEntries)
    if (entry.Key == key) {
      entry.Request = std::move(request);
      return;
    }
  mEntries.push_back({key, std::move(request)});
}

// The pointer leads into the list; do not keep it across Set or Remove.
const Request* TextRecoveryQueue::Value(const QString& key) const {
  for (const Entry& entry : mEntries)
    if (entry.Key == key) return &entry.Request;
  return nullptr;
}

bool TextRecoveryQueue::Remove(const QString& key) {
  for (auto it = mEntries.begin(); it != mEntries.end(); ++it)
    if (it->Key == key) {
      mEntries.erase(it);
      return true;
    }
  return false;
}

QStringList TextRecoveryQueue::Keys() const {
  QStringList keys;
  for (const Entry& entry : mEntries) keys.append(entry.Key);
  return keys;
}
