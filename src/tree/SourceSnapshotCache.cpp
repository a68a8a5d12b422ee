#include "tree/SourceSnapshotCache.h"

#include "core/WorkerJob.h"

#include <QMutex>

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <utility>

namespace {

struct Entry {
  QByteArray bytes;  // holding the bytes keeps their buffer, so a pointer match is a content match
  std::type_index form = typeid(void);
  std::shared_ptr<const void> held;
  qint64 heldCost = 0;  // what held holds beside the bytes, as its kind counted it when stored
};

// Few entries: one per open document window is the common case, plus the previous edit.
constexpr size_t kMaxEntries = 6;
qint64 gMaxBytes = qint64(768) * 1024 * 1024;

// An entry's memory: its bytes and its tree or document (for a JSON tree a good part of the text
// again in deep or array-heavy documents; for an XML document many times the text), and a tree's
// own text when it is not the same buffer.
qint64 Cost(const Entry& entry) { return entry.bytes.size() + entry.heldCost; }

QMutex gLock;
std::deque<Entry> gEntries;  // most recent first

bool SameBytes(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  if (a.constData() == b.constData()) return true;
  return std::memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

void Store(Entry entry) {
  QMutexLocker lock(&gLock);
  gEntries.push_front(std::move(entry));
  qint64 total = 0;
  size_t keep = 0;
  for (; keep < gEntries.size() && keep < kMaxEntries; ++keep) {
    total += Cost(gEntries[keep]);
    if (keep > 0 && total > gMaxBytes) break;
  }
  while (gEntries.size() > keep) gEntries.pop_back();
}

// The entry of these bytes that holds the form asked for, moved to the front as the one used
// last; null when there is none. Called with gLock held.
template <typename Holds>
const Entry* TakeToFront(const QByteArray& bytes, Holds holds) {
  for (auto it = gEntries.begin(); it != gEntries.end(); ++it) {
    if (!holds(*it) || !SameBytes(it->bytes, bytes)) continue;
    Entry moved = std::move(*it);
    gEntries.erase(it);
    gEntries.push_front(std::move(moved));
    return &gEntries.front();
  }
  return nullptr;
}

}  // namespace

namespace SourceSnapshotCache {

std::shared_ptr<const void> FindForm(std::type_index form, const QByteArray& bytes) {
  QMutexLocker lock(&gLock);
  const Entry* found = TakeToFront(bytes, [&](const Entry& e) { return e.held != nullptr && e.form == form; });
  return found ? found->held : nullptr;
}

void StoreForm(std::type_index form, const QByteArray& bytes, std::shared_ptr<const void> held, qint64 cost) {
  Entry e;
  e.bytes = bytes;
  e.form = form;
  e.held = std::move(held);
  e.heldCost = e.held ? cost : 0;
  Store(std::move(e));
}

void Drop(const QByteArray& bytes) {
  std::deque<Entry> dropped;  // freed outside the lock
  {
    QMutexLocker lock(&gLock);
    for (auto it = gEntries.begin(); it != gEntries.end();) {
      if (SameBytes(it->bytes, bytes)) {
        dropped.push_back(std::move(*it));
        it = gEntries.erase(it);
      } else {
        ++it;
      }
    }
  }
}

void Release(const QList<QByteArray>& sources) {
  auto dropped = std::make_shared<std::deque<Entry>>();
  {
    QMutexLocker lock(&gLock);
    for (auto it = gEntries.begin(); it != gEntries.end();) {
      const bool shown = std::any_of(sources.begin(), sources.end(),
                                     [&](const QByteArray& source) { return !source.isEmpty() && SameBytes(it->bytes, source); });
      if (shown) {
        dropped->push_back(std::move(*it));
        it = gEntries.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (dropped->empty()) return;
  try {
    WorkerThread::Start([dropped = std::move(dropped)]() mutable { dropped.reset(); });
  } catch (const std::exception&) {
    // no thread: the entries are freed here
  }
}

void Clear() {
  QMutexLocker lock(&gLock);
  gEntries.clear();
}

qint64 SetMaxBytes(qint64 bytes) {
  QMutexLocker lock(&gLock);
  return std::exchange(gMaxBytes, bytes);
}

}  // namespace SourceSnapshotCache
