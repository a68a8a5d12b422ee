#include "sqlite/SQLTableQuery.h"

#include <QMutex>
#include <QStringList>

#include <sqlite3.h>

#include <optional>

#include "core/InvalidArgumentException.h"
#include "core/RuntimeException.h"
#include "files/FileSnapshot.h"
#include "sqlite/DatabaseException.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLIdentifier.h"
#include "sqlite/SQLReadDatabase.h"
#include "sqlite/SQLReadRows.h"
#include "sqlite/SQLReadScope.h"
#include "sqlite/SQLTableSpecification.h"
#include "sqlite/SQLValueText.h"

// ---- The page cache: what one page leaves for the next --------------------------------------

namespace {

constexpr qsizetype kMaxEntries = 32;
constexpr qsizetype kMaxPositions = 16;

QString StatText(const Files::FileSnapshot& item) {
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
    entry.rowIDs.remove(position - first > last - position ? first : last);
  }
}

void SQLPageCache::Clear() {
  std::lock_guard guard(mLock);
  mEntries.clear();
  mOrder.clear();
}

// ---- The page query -------------------------------------------------------------------------

namespace SQLDatabaseTasks {

namespace {

QString CacheKey(const QString& stamp, qint64 schemaVersion, const QString& table,
                 const QString& statement, const QVariantList& parameters) {
  QString key = stamp + QLatin1Char('|') + QString::number(schemaVersion) + QLatin1Char('|') +
                QString::number(table.size()) + QLatin1Char(':') + table + QLatin1Char('|') +
                statement;
  for (const QVariant& value : parameters) {
    const QString text = value.toString();
    key += QLatin1Char('|') + QString::number(text.size()) + QLatin1Char(':') + text;
  }
  return key;
}

// Below this size the whole table is counted sooner than the window would show an early page.
constexpr qint64 kEarlyRecordBytes = 4 * 1024 * 1024;

bool CountMayTakeAWhile(const Files::FileSnapshot& file, const Files::FileSnapshot& log) {
  qint64 bytes = 0;
  for (const Files::FileSnapshot* item : {&file, &log})
    if (item->Exists()) bytes += item->Size();
  return bytes >= kEarlyRecordBytes;
}

bool LibraryHasTableList(const QString& version) {
  const QStringList parts = version.split(QLatin1Char('.'));
  if (parts.size() < 2) return false;
  const int major = parts.at(0).toInt();
  const int minor = parts.at(1).toInt();
  return major > 3 || (major == 3 && minor >= 37);
}

struct CountHook {
  QMutex lock;
  std::function<void()> hook;
};

CountHook& BeforeCount() {
  static CountHook hook;
  return hook;
}

void RunBeforeCountHook() {
  std::function<void()> hook;
  {
    QMutexLocker guard(&BeforeCount().lock);
    hook = BeforeCount().hook;
  }
  if (hook) hook();
}

}  // namespace

QString BuildFilterWhere(const QStringList& columns, const RecordFilter& filter, QVariantList& values) {
  values.clear();
  if (filter.text.isEmpty()) return QString();
  QStringList terms;
  for (const QString& column : columns) {
    if (!filter.allColumns && column != filter.column) continue;
    // The connection's own test (SQLFilterMatch.h): a text contains the filter, letters folded by
    // Unicode's simple case folding unless the case must match, without copying any value.
    terms.append((filter.matchCase ? QStringLiteral("norvalk_contains_case(") : QStringLiteral("norvalk_contains(")) +
                 QuoteIdentifier(column) + QStringLiteral(", ?)"));
    values.append(filter.text);
  }
  if (terms.isEmpty())
    throw InvalidArgumentException(
        QStringLiteral("The selected column is no longer present. Refresh the table and choose a "
                       "column again."),
        0);
  // Pairwise, so that the nesting grows with the logarithm of the column count.
  while (terms.size() > 1) {
    QStringList next;
    for (qsizetype i = 0; i < terms.size(); i += 2) {
      if (i + 1 < terms.size())
        next.append(QLatin1Char('(') + terms.at(i) + QStringLiteral(" OR ") + terms.at(i + 1) +
                    QLatin1Char(')'));
      else
        next.append(terms.at(i));
    }
    terms = next;
  }
  return QStringLiteral(" WHERE ") + terms.first();
}

QStringList StableRowOrder(SQLReadDatabase& db, const QString& tableName, const QString& objectType,
                           const QStringList& columns, const QStringList& keyColumns,
                           QString& rowIDAlias, bool* rowIDIsKey) {
  if (rowIDIsKey) *rowIDIsKey = false;
  QStringList terms;
  for (const QString& key : keyColumns) terms.append(QuoteIdentifier(key));
  const QString qt = QuoteIdentifier(tableName);

  bool candidate = objectType.compare(QLatin1String("table"), Qt::CaseInsensitive) == 0;
  if (candidate && LibraryHasTableList(QString::fromLatin1(sqlite3_libversion()))) {
    auto rows = db.SelectSQL(
        QStringLiteral(
            "SELECT wr FROM temp.pragma_table_list() WHERE schema = 'main' AND name = ?"),
        tableName);
    try {
      if (!rows->AfterLastRow() && rows->IntegerAt(0) != 0) candidate = false;
    } catch (...) {
      rows->Close();
      throw;
    }
    rows->Close();
  }
  if (candidate) {
    for (const QString& alias :
         {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")}) {
      bool hidden = false;
      for (const QString& column : columns)
        if (column.compare(alias, Qt::CaseInsensitive) == 0) hidden = true;
      if (hidden) continue;
      const QString term = qt + QLatin1Char('.') + QuoteIdentifier(alias);
      QString probedName;
      try {
        auto rows = db.SelectSQL(QStringLiteral("SELECT ") + term + QStringLiteral(" FROM ") + qt +
                                 QStringLiteral(" LIMIT 0"));
        try {
          probedName = rows->NameAt(0);
        } catch (...) {
          rows->Close();
          throw;
        }
        rows->Close();
      } catch (const DatabaseException& e) {
        if (e.ErrorNumber() == 1 &&
            e.Message().left(15).compare(QLatin1String("no such column:"), Qt::CaseInsensitive) ==
                0)
          continue;
        throw;
      }
      rowIDAlias = alias;
      terms.append(term);
      if (rowIDIsKey)
        *rowIDIsKey = keyColumns.size() == 1 && probedName.compare(keyColumns.first(), Qt::CaseInsensitive) == 0;
      return terms;
    }
  }
  if (terms.isEmpty())
    for (const QString& column : columns)
      terms.append(QuoteIdentifier(column) + QStringLiteral(" COLLATE BINARY"));
  return terms;
}

void SetBeforeCountHook(std::function<void()> hook) {
  QMutexLocker guard(&BeforeCount().lock);
  BeforeCount().hook = std::move(hook);
}

void RunTableQuery(const SQLDataWork::Query& payload, const std::shared_ptr<SQLDataRequest>& request,
                   SQLDataWork::QueryResult& result) {
  auto cancelled = [&request] { return request && request->IsCancelled(); };
  auto phase = [&result](const char* text) { result.phase = QString::fromLatin1(text); };

  try {
    phase("Checking the source");
    const DatabaseSource source = CheckedDatabaseSource(payload.path, payload.sourceIdentity);
    // Taken before the read transaction, so an answer is never filed under a newer state.
    const Files::FileSnapshot log = Files::FileSnapshot::Of(source.file + QStringLiteral("-wal"), true);
    const QString stamp = SQLPageCache::FileStamp(source.look, log);

    phase("Opening the read-only database");
    // Ended, whichever way the read ends, before a failure is recorded below.
    SQLReadScope read(source, request);
    SQLReadDatabase& connection = read.Connection();
    std::unique_ptr<SQLReadRows>& rows = read.rows;
    std::unique_ptr<SQLReadRows>& structure = read.structure;
    const qint64 schemaVersion = read.SchemaVersion();
    // The window compares it with the last OPEN's to notice another program's schema change.
    result.schemaVersion = schemaVersion;

    const QString& table = payload.table;
    const QString q = QuoteIdentifier(table);
    QStringList names;
    QStringList keyColumns;
    QList<SQLColumnFact> structureInfo;

    phase("Reading the table structure");
    structure = connection.SelectSQL(
        QStringLiteral("SELECT name AS ColumnName, type AS DeclaredType, pk AS IsPrimary, hidden "
                       "FROM temp.pragma_table_xinfo(?, 'main') ORDER BY cid"),
        table);
    qint64 primaryColumn = -1;
    for (qint64 i = 0; i < structure->ColumnCount(); ++i)
      if (structure->NameAt(i).compare(QLatin1String("IsPrimary"), Qt::CaseInsensitive) == 0) {
        primaryColumn = i;
        break;
      }
    while (!structure->AfterLastRow()) {
      const QString name = structure->TextAt(structure->IndexOfColumn(QStringLiteral("ColumnName")));
      structureInfo.append({name, structure->TextAt(structure->IndexOfColumn(QStringLiteral("DeclaredType"))),
                            structure->IntegerAt(structure->IndexOfColumn(QStringLiteral("hidden")))});
      if (primaryColumn >= 0 && structure->IntegerAt(primaryColumn) != 0) keyColumns.append(name);
      structure->MoveToNextRow();
    }
    structure->Close();
    structure.reset();

    phase("Reading column names");
    rows = connection.SelectSQL(QStringLiteral("SELECT * FROM ") + q + QStringLiteral(" LIMIT 0"));
    for (qint64 i = 0; i < rows->ColumnCount(); ++i) names.append(rows->NameAt(i));
    rows->Close();
    rows.reset();

    QVariantList parameters;
    phase("Preparing the filter");
    const QString where = BuildFilterWhere(names, payload.filter, parameters);
    QString base = QStringLiteral("SELECT * FROM ") + q + where;

    // The schema entries are read once: the object's type orders its rows, its statements are
    // the specification.
    const TableSpecification specification = ReadTableSpecification(connection, table, request);
    QString rowID;
    bool rowIDIsKey = false;
    const QStringList terms =
        StableRowOrder(connection, table, specification.type, names, keyColumns, rowID, &rowIDIsKey);
    result.rowID = rowID;
    const QString order =
        terms.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
    base += order;

    SQLPageCache& cache = SQLPageCache::Shared();
    const QString cacheKey = CacheKey(stamp, schemaVersion, table, base, parameters);
    if (!cancelled()) {
      // A record next to one already shown is reached by seeking on its row id instead of
      // counting past every record before it. Only where the order is the row id alone: the
      // rowid itself, or an INTEGER PRIMARY KEY (the row order's probe found the rowid named
      // after it).
      const bool seekable = !rowID.isEmpty() && (terms.size() == 1 || (terms.size() == 2 && rowIDIsKey));
      const QString rowIDTerm = rowID.isEmpty() ? QString() : q + QLatin1Char('.') + QuoteIdentifier(rowID);
      const bool findInserted = !rowID.isEmpty() && payload.insertedRowID.has_value();
      // The row id rides along as one more column, unless the table already has as many as a
      // result may hold (2,000 by default): then it is read on its own first.
      const bool identityApart = !rowID.isEmpty() && names.size() >= connection.ColumnLimit();
      const QString selected = rowID.isEmpty() ? QStringLiteral("*")
                               : identityApart ? rowIDTerm
                                               : QStringLiteral("*, ") + rowIDTerm;

      // Reads the record at a position into page; false when there is none. identity gets its
      // row id when it has one.
      QList<SQLPageRow> page;
      auto readRecord = [&](qint64 position, std::optional<qint64>& identity) -> bool {
        QString statement;
        QVariantList values = parameters;
        std::optional<qint64> anchor;
        QString comparison;
        QString seekOrder = order;
        if (seekable) {
          if ((anchor = cache.FindRowID(cacheKey, position))) {
            comparison = QStringLiteral(" = ?");
          } else if (position > 0 && (anchor = cache.FindRowID(cacheKey, position - 1))) {
            comparison = QStringLiteral(" > ?");
          } else if ((anchor = cache.FindRowID(cacheKey, position + 1))) {
            comparison = QStringLiteral(" < ?");
            seekOrder = QStringLiteral(" ORDER BY ") + rowIDTerm + QStringLiteral(" DESC");
          }
        }
        if (anchor) {
          statement = QStringLiteral("SELECT ") + selected + QStringLiteral(" FROM ") + q +
                      (where.isEmpty() ? QStringLiteral(" WHERE ") : where + QStringLiteral(" AND ")) +
                      rowIDTerm + comparison + seekOrder + QStringLiteral(" LIMIT 1");
          values.append(*anchor);
        } else {
          values.append(qint64(1));
          values.append(position);
          statement = base;
          statement.replace(0, 8, QStringLiteral("SELECT ") + selected);
          statement += QStringLiteral(" LIMIT ? OFFSET ?");
        }
        page.clear();
        identity.reset();
        bool found = false;
        rows = connection.SelectSQLWithValues(statement, values);
        if (!rows->AfterLastRow() && !cancelled()) {
          found = true;
          if (identityApart) {
            // Found by its row id alone; the record itself comes next, by that id.
            identity = rows->IntegerAt(0);
            rows->Close();
            rows = connection.SelectSQLWithValues(
                QStringLiteral("SELECT * FROM ") + q + QStringLiteral(" WHERE ") + rowIDTerm + QStringLiteral(" = ?"),
                QVariantList{*identity});
            found = !rows->AfterLastRow() && !cancelled();
          }
        }
        if (found) {
          quint64 byteTotal = 0;
          SQLPageRow record = ReadPageRow(*rows, byteTotal, rowID.isEmpty() || identityApart ? 0 : 1);
          if (!rowID.isEmpty()) {
            if (!identityApart) identity = rows->IntegerAt(rows->ColumnCount() - 1);
            record.rowID = identity;
            if (seekable) cache.StoreRowID(cacheKey, position, *identity);
          }
          page.append(std::move(record));
        } else {
          identity.reset();
        }
        rows->Close();
        rows.reset();
        return found;
      };

      qint64 position = std::max<qint64>(payload.offset, 0);
      bool pageRead = false;
      // The window may show the record read so far while the rest is counted; allCount is none
      // until the whole table is counted. Published again, the page says it is the one before.
      auto publishRecord = [&](std::optional<qint64> allCount) {
        if (!request) return;
        SQLDataWork::QueryResult partial = result;
        partial.allCount = allCount.value_or(0);
        partial.allCountPending = !allCount;
        partial.count = position + 1;
        partial.countPending = true;
        partial.offset = position;
        partial.rows = page;
        partial.names = names;
        partial.structure = structureInfo;
        partial.sql = base;
        partial.parameters = parameters;
        request->SetPartialResult(partial);
        // The full result keeps this page (it is never read again) and says so, so the window
        // takes only its counts.
        result.pagePublished = true;
      };
      qint64 allCount = 0;
      qint64 count = 0;
      if (const auto cached = cache.FindCounts(cacheKey)) {
        allCount = cached->allCount;
        count = cached->count;
      } else {
        std::optional<qint64> found;
        if (!findInserted && request && (!where.isEmpty() || CountMayTakeAWhile(source.look, log))) {
          // A filter's record, and a large table's, come before the counts, which read the whole
          // table. In row id order exactly `position` matches lie before a filter's record: only
          // the rows after it are left to count.
          phase("Reading the record");
          std::optional<qint64> identity;
          pageRead = readRecord(position, identity);
          if (pageRead && seekable) found = identity;
          if (pageRead && !cancelled()) publishRecord(std::nullopt);
        }
        phase("Counting records");
        RunBeforeCountHook();
        rows = connection.SelectSQL(QStringLiteral("SELECT COUNT(*) FROM ") + q);
        allCount = rows->IntegerAt(0);
        rows->Close();
        rows.reset();
        count = allCount;
        bool complete = true;
        if (!where.isEmpty()) {
          if (cancelled()) {
            complete = false;
          } else {
            // The window can say now how many records the matches are among.
            if (pageRead) publishRecord(allCount);
            phase("Counting matching records");
            RunBeforeCountHook();
            if (found) {
              QVariantList values = parameters;
              values.append(*found);
              rows = connection.SelectSQLWithValues(QStringLiteral("SELECT COUNT(*) FROM ") + q + where +
                                                         QStringLiteral(" AND ") + rowIDTerm +
                                                         QStringLiteral(" > ?"),
                                                     values);
              count = position + 1 + rows->IntegerAt(0);
            } else {
              rows = connection.SelectSQLWithValues(QStringLiteral("SELECT COUNT(*) FROM ") + q + where,
                                                     parameters);
              count = rows->IntegerAt(0);
            }
            rows->Close();
            rows.reset();
          }
        }
        if (complete) cache.StoreCounts(cacheKey, {allCount, count});
      }
      result.allCount = allCount;
      result.count = count;

      if (findInserted && !cancelled()) {
        phase("Finding the new record");
        QVariantList values = parameters;
        values.append(*payload.insertedRowID);
        rows = connection.SelectSQLWithValues(
            QStringLiteral("SELECT result_offset FROM (SELECT ") + q + QLatin1Char('.') +
                QuoteIdentifier(rowID) + QStringLiteral(" AS result_id, ROW_NUMBER() OVER (") +
                order.mid(1) + QStringLiteral(") - 1 AS result_offset FROM ") + q + where +
                QStringLiteral(") WHERE result_id = ?"),
            values);
        if (!rows->AfterLastRow()) position = rows->IntegerAt(0);
        rows->Close();
        rows.reset();
      }

      if (position >= count) position = std::max<qint64>(count - 1, 0);
      result.offset = position;

      if (!cancelled()) {
        phase("Reading the record");
        std::optional<qint64> identity;
        if (!pageRead) readRecord(position, identity);
        result.rows = page;
      }
      result.names = names;
      result.structure = structureInfo;
      result.specification = specification.Text();
      result.sql = base;
      result.parameters = parameters;
    }

    // Proved again on purpose: the open connection goes on reading the file it opened, so a file
    // put in its place during the read is seen only here.
    phase("Verifying the source");
    if (!cancelled()) CheckedDatabaseSource(payload.path, payload.sourceIdentity);
  } catch (const RuntimeException& e) {
    // A stopped read records nothing: its result is dropped, and no failure may be shown.
    if (cancelled()) return;
    result.error = e.Message().isEmpty() ? QStringLiteral("The table could not be read.") : e.Message();
    result.errorNumber = qint64(e.ErrorNumber());
    return;
  }
}

}  // namespace SQLDatabaseTasks
