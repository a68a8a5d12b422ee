// CSV exports of a generated database, as the browser's worker writes them: the rows of one
// SELECT into a new file, and every table into a new folder. run.sh times the sqlite3 shell
// writing the same rows in the same run.
#include <QDir>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdexcept>

#include "core/Dictionary.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLReadScope.h"

namespace {

QString Env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) throw std::runtime_error(std::string(name) + " is not set");
  return QString::fromLocal8Bit(value);
}

void BM_ExportQueryCSV(benchmark::State& state) {
  const QString db = Env("NORVALK_BENCH_DB");
  const QString out = Env("NORVALK_BENCH_OUT") + QStringLiteral("/ours.csv");
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(out);
    state.ResumeTiming();
    SQLDataWork::Export work;
    work.path = db;
    work.sourceIdentity = SQLDatabaseTasks::SQLFileIdentity(db);
    work.destinationPath = out;
    work.destinationSnapshot = Files::FileSnapshot();  // nothing there yet
    work.sql = QStringLiteral("SELECT * FROM \"big\"");
    auto request = std::make_shared<SQLDataRequest>(work);
    SQLDatabaseTasks::RunDataWorker(request);
    const auto result = std::get<SQLDataWork::ExportResult>(request->Reply().value());
    if (!result.error.isEmpty()) throw std::runtime_error(result.error.toStdString());
  }
}
BENCHMARK(BM_ExportQueryCSV)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ExportDatabase(benchmark::State& state) {
  const QString db = Env("NORVALK_BENCH_DB");
  const QString parent = Env("NORVALK_BENCH_OUT") + QStringLiteral("/folders");
  for (auto _ : state) {
    state.PauseTiming();
    QDir(parent).removeRecursively();
    QDir().mkpath(parent);
    state.ResumeTiming();
    auto request = std::make_shared<SQLDataRequest>(
        SQLDataWork::ExportDatabase{db, SQLDatabaseTasks::SQLFileIdentity(db), 0, parent});
    SQLDatabaseTasks::RunDataWorker(request);
    const auto result = std::get<SQLDataWork::ExportDatabaseResult>(request->Reply().value());
    if (!result.error.isEmpty()) throw std::runtime_error(result.error.toStdString());
  }
}
BENCHMARK(BM_ExportDatabase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
