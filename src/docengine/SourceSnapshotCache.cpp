/*
 * Keeps recently parsed JSON and XML documents in one deque that every function here reaches under
 * one mutex. A hit moves its entry to the front, so the back holds the least recently used one,
 * and that is where Store trims. Each entry carries either a tree or a document, and each finder
 * skips entries lacking its kind.
 */
#include "docengine/SourceSnapshotCache.h"

#include <QMutex>

#include <cstring>
#include <deque>

namespace {

struct Entry {
  QByteArray bytes;  // holding the bytes keeps their buffer, so a pointer match is a content match
  std::shared_ptr<const JSONTree> json;
  XMLDocumentHandle xml;
};

// Few entries: one per open document window is the common case, plus the previous edit.
constexpr size_t kMaxEntries = 6;
// Weighed against source bytes alone; the parsed trees are not counted.
constexpr qint64 kMaxBytes = qint64(768) * 1024 * 1024;

QMutex gLock;
std::deque<Entry> gEntries;  // most recent first

bool SameBytes(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  if (a.constData() == b.constData()) return true;
  return std::memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

// Takes the non-recursive gLock itself, so a caller already holding it would deadlock.
void Store(Entry entry) {
  QMutexLocker lock(&gLock);
  gEntries.push_front(std::move(entry));
  qint64 total = 0;
  size_t keep = 0;
  for (; keep < gEntries.size() && keep < kMaxEntries; ++keep) {
    total += gEntries[keep].bytes.size();
    // The newest entry stays even when it alone exceeds the budget. With three entries of 300 MB,
    // the total reaches 900 at index 2, so two are kept.
    if (keep > 0 && total > kMaxBytes) break;
  }
  while (gEntries.size() > keep) gEntries.pop_back();
}

}  // namespace

namespace SourceSnapshotCache {

std::shared_ptr<const JSONTree> FindJSON(const QByteArray& bytes) {
  QMutexLocker lock(&gLock);
  for (auto it = gEntries.begin(); it != gEntries.end(); ++it) {
    if (!it->json || !SameBytes(it->bytes, bytes)) continue;
    // Moved out first because erase invalidates the iterator; returning straight after keeps the
    // loop from using it again.
    Entry moved = std::move(*it);
    gEntries.erase(it);
    gEntries.push_front(std::move(moved));
    return gEntries.front().json;
  }
  return nullptr;
}

void StoreJSON(const QByteArray& bytes, std::shared_ptr<const JSONTree> tree) {
  Entry e;
  e.bytes = bytes;
  e.json = std::move(tree);
  Store(std::move(e));
}

XMLDocumentHandle FindXML(const QByteArray& bytes) {
  QMutexLocker lock(&gLock);
  for (auto it = gEntries.begin(); it != gEntries.end(); ++it) {
    if (!it->xml.IsValid() || !SameBytes(it->bytes, bytes)) continue;
    Entry moved = std::move(*it);
    gEntries.erase(it);
    gEntries.push_front(std::move(moved));
    return gEntries.front().xml;
  }
  return {};
}

void StoreXML(const QByteArray& bytes, const XMLDocumentHandle& document) {
  Entry e;
  e.bytes = bytes;
  e.xml = document;
  Store(std::move(e));
}

void Clear() {
  QMutexLocker lock(&gLock);
  gEntries.clear();
}

}  // namespace SourceSnapshotCache
