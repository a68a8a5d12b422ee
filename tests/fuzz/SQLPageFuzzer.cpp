// Hostile database files through the database window's reads: the open, a page of every table
// and view (plain, filtered, at a later record) and a typed SELECT. Each read either gives its
// result or fails with a message; none crashes, and none changes the file's bytes.
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "core/RuntimeException.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLDatabaseOpen.h"
#include "sqlite/SQLManualQuery.h"
#include "sqlite/SQLReadScope.h"
#include "sqlite/SQLTableQuery.h"

namespace {

constexpr const char* kName = "sqlpage";

// The result of one read, or nullopt when it failed; a failure must carry a message and be one
// the worker reports (a RuntimeException or the result's error), never anything else.
template <typename Read>
std::optional<typename Read::Result> Run(void (*operation)(const Read&, const std::shared_ptr<SQLDataRequest>&,
                                                           typename Read::Result&),
                                         const Read& payload, const char* what) {
  typename Read::Result result;
  try {
    operation(payload, std::make_shared<SQLDataRequest>(payload), result);
  } catch (const RuntimeException& error) {
    FUZZ_CHECK(!error.Message().trimmed().isEmpty(), kName, QStringLiteral("%1 failed without a message").arg(what));
    return std::nullopt;
  } catch (const std::exception& error) {
    FuzzSupport::Fail(kName, QStringLiteral("%1 raised %2").arg(what, QString::fromUtf8(error.what())));
  }
  // The page read records its failure in the result instead.
  if (!result.error.isEmpty()) return std::nullopt;
  return result;
}

std::optional<SQLDataWork::OpenResult> RunOpen(const SQLDataWork::Open& open) {
  SQLDataWork::OpenResult result;
  try {
    SQLDatabaseTasks::RunDatabaseOpen(open, std::make_shared<SQLDataRequest>(open), result);
  } catch (const RuntimeException& error) {
    FUZZ_CHECK(!error.Message().trimmed().isEmpty(), kName, QStringLiteral("the open failed without a message"));
    return std::nullopt;
  } catch (const std::exception& error) {
    FuzzSupport::Fail(kName, QStringLiteral("the open raised %1").arg(QString::fromUtf8(error.what())));
  }
  if (!result.error.isEmpty()) return std::nullopt;
  return result;
}

SQLDataWork::Query Query(const QString& file, const QString& identity, const QString& table, qint64 offset,
                         const QString& filter) {
  SQLDataWork::Query query;
  query.path = file;
  query.sourceIdentity = identity;
  query.generation = 1;
  query.table = table;
  query.filter.text = filter;
  query.offset = offset;
  return query;
}

QByteArray Read(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/norvalk-sqlpage-XXXXXX"));
  FUZZ_CHECK(folder.isValid(), kName, QStringLiteral("no scratch folder"));
  // A fresh folder each time: companions an earlier input left must not meet this one.
  for (const QString& name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden)) QFile::remove(folder.filePath(name));
  const QString file = folder.filePath(QStringLiteral("hostile.sqlite"));
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  {
    QFile out(file);
    FUZZ_CHECK(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size(), kName, QStringLiteral("cannot write"));
  }

  const SQLDataWork::Open open{file, std::nullopt, 1};
  const std::optional<SQLDataWork::OpenResult> opened = RunOpen(open);
  if (opened) {
    const QString identity = SQLDatabaseTasks::SQLFileIdentity(file);
    const QStringList& tables = opened->tables;
    for (qsizetype i = 0; i < tables.size() && i < 8; ++i) {
      for (const auto& [offset, filter] : {std::pair<qint64, QString>{0, QString()}, {1, QStringLiteral("a")}}) {
        const std::optional<SQLDataWork::QueryResult> page =
            Run(SQLDatabaseTasks::RunTableQuery, Query(file, identity, tables[i], offset, filter), "a page read");
        if (!page) continue;
        // A damaged index can count fewer records than a scan finds (SQLite reports no error for
        // it), so the two counts are not compared.
        const qint64 all = page->allCount;
        const qint64 count = page->count;
        FUZZ_CHECK(count >= 0 && all >= 0, kName, QStringLiteral("%1 of %2 records match").arg(count).arg(all));
        const qint64 at = page->offset;
        FUZZ_CHECK(at >= 0 && (count == 0 || at < count), kName, QStringLiteral("record %1 of %2").arg(at).arg(count));
      }
    }
    SQLDataWork::Manual manual{Query(file, identity, QString(), 0, QString())};
    manual.manualSQL = QStringLiteral("SELECT * FROM sqlite_schema");
    Run(SQLDatabaseTasks::RunManualQuery, manual, "a typed SELECT");
  }
  FUZZ_CHECK(Read(file) == bytes, kName, QStringLiteral("a read changed the database file"));
  FUZZ_CHECK(!QFile::exists(file + QStringLiteral("-journal")), kName, QStringLiteral("a read made a journal"));
  return 0;
}
