#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "files/FileSnapshot.h"
#include "sqlite/SQLDataWork.h"

class SQLDataRequest;
class SQLReadDatabase;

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

namespace SQLDatabaseTasks {

// The QUERY operation: one record of a table or view, filtered and in a stable order, with its
// counts, structure, column names and specification, read in one rolled-back read transaction.
// A failure is recorded in the result ("error", "errorNumber"), not raised. A filtered read, and
// the read of a large database, publish their first page on the request before they count; a
// filtered one publishes it again with the table's count before it counts the matches.
void RunTableQuery(const SQLDataWork::Query& payload, const std::shared_ptr<SQLDataRequest>& request,
                   SQLDataWork::QueryResult& result);

// The filter of the record view as " WHERE …" with one "?" per filtered column (values gets the
// filter text once per marker), or empty for an empty filter text.
QString BuildFilterWhere(const QStringList& columns, const RecordFilter& filter, QVariantList& values);

// ORDER BY terms that give every row of the table or view a fixed place: its key columns and
// rowid, or all columns compared bytewise. objectType is the object's type as the schema table
// names it (TableSpecification::type): only a table may have a rowid. rowIDAlias is set when a
// rowid alias is used.
// rowIDIsKey, when given, is set to whether the probe of that alias found the rowid to be the
// one key column (an INTEGER PRIMARY KEY, which SQLite names after the column), so that the
// rowid alone orders the rows.
QStringList StableRowOrder(SQLReadDatabase& db, const QString& tableName, const QString& objectType,
                           const QStringList& columns, const QStringList& keyColumns,
                           QString& rowIDAlias, bool* rowIDIsKey = nullptr);

// Runs on the worker just before each count of a QUERY; a test holds the count there to see what
// comes before it. An empty hook removes it.
void SetBeforeCountHook(std::function<void()> hook);

}  // namespace SQLDatabaseTasks
