/*
 * Holds counts and row ids for up to 32 keys in one shared instance, with lookups, stores and
 * clearing under its mutex. Storing creates or renews an entry and may evict the oldest; lookups
 * neither create entries nor change their order. FileStamp touches no shared state and takes no
 * lock.
 */
#include "sqlite/SQLPageCache.h"

namespace {

constexpr qsizetype kMaxEntries = 32;
constexpr qsizetype kMaxPositions = 16;

QString StatText(const Files::FileSnapshot& item) {
  // A missing file gets its own mark, so a log that appears or vanishes changes the stamp.
  if (!item.Exists()) return QStringLiteral("-");
  return item.Identity() + QLatin1Char('|') + QString::number(item.Size()) + QLatin1Char('|') + item.ModifiedText();
}

}  // namespace

SQLPageCache& SQLPageCache::Shared() {
  static SQLPageCache cache;
  return cache;
}

QString SQLPageCache::FileStamp(const Files::FileSnapshot& file, const Files::FileSnapshot& log) {
  return StatText(file) + QLatin1Char('|') + StatText(log);
}

// The caller must hold mLock. The key moves to the end before trimming, so the returned entry is
// never the one evicted.
SQLPageCache::Entry& SQLPageCache::Touch(const QString& key) {
  mOrder.removeOne(key);
  mOrder.append(key);
  while (mOrder.size() > kMaxEntries) mEntries.remove(mOrder.takeFirst());
  return mEntries[key];
}

std::optional<SQLPageCache::Counts> SQLPageCache::FindCounts(const QString& key) {
  std::lock_guard guard(mLock);
  auto it = mEntries.find(key);
  if (it == mEntries.end()) return std::nullopt;
  return it->counts;
}

void SQLPageCache::StoreCounts(const QString& key, const Counts& counts) {
  std::lock_guard guard(mLock);
  Touch(key).counts = counts;
}

std::optional<qint64> SQLPageCache::FindRowID(const QString& key, qint64 position) {
  std::lock_guard guard(mLock);
  auto it = mEntries.find(key);
  if (it == mEntries.end()) return std::nullopt;
  auto found = it->rowIDs.find(position);
  if (found == it->rowIDs.end()) return std::nullopt;
  return *found;
}

void SQLPageCache::StoreRowID(const QString& key, qint64 position, qint64 rowID) {
  std::lock_guard guard(mLock);
  Entry& entry = Touch(key);
  entry.rowIDs.insert(position, rowID);
  // Keep the positions nearest the newest one.
  while (entry.rowIDs.size() > kMaxPositions) {
    const qint64 first = entry.rowIDs.firstKey();
    const qint64 last = entry.rowIDs.lastKey();
    // The farther end goes, the upper one on a tie: adding 5 to 10 through 25 drops 25.
    entry.rowIDs.remove(position - first > last - position ? first : last);
  }
}

void SQLPageCache::Clear() {
  std::lock_guard guard(mLock);
  mEntries.clear();
  mOrder.clear();
}
