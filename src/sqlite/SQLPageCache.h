#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

#include "files/FileSnapshot.h"

// What a table page query may reuse from an earlier page of the same view: the two counts and
// the row ids of records already shown. Entries are keyed by everything the answer depends on
// (file identity, size and modification time of the file and its WAL, schema version, object,
// filter and order), so a changed database never meets an old entry.
class SQLPageCache {
 public:
  struct Counts {
    qint64 allCount = 0;
    qint64 count = 0;
  };

  static SQLPageCache& Shared();

  std::optional<Counts> FindCounts(const QString& key);
  void StoreCounts(const QString& key, const Counts& counts);
  std::optional<qint64> FindRowID(const QString& key, qint64 position);
  void StoreRowID(const QString& key, qint64 position, qint64 rowID);
  void Clear();

  // The part of a key that says which state of the file on disk an answer belongs to, from the
  // looks at the database file and its "-wal" taken by path (the database is never opened
  // through a second descriptor).
  static QString FileStamp(const Files::FileSnapshot& file, const Files::FileSnapshot& log);

 private:
  struct Entry {
    std::optional<Counts> counts;
    QMap<qint64, qint64> rowIDs;  // position → row id
  };
  Entry& Touch(const QString& key);

  std::mutex mLock;
  QHash<QString, Entry> mEntries;
  QStringList mOrder;  // least recently used first
};
