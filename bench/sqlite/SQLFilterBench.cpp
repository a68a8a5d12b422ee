// A filter over a large one-column table, as the browser's worker reads its first page, and the
// CSV export of that table. The database is made by filter.sh (NORVALK_BENCH_DB), which also
// times the sqlite3 shell on the same file in the same run.
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <thread>

#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLReadScope.h"
#include "sqlite/SQLTableQuery.h"

namespace {

QString Env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) throw std::runtime_error(std::string(name) + " is not set");
  return QString::fromLocal8Bit(value);
}

QString FilterText() {
  const char* text = std::getenv("NORVALK_BENCH_FILTER");
  return text ? QString::fromLocal8Bit(text) : QStringLiteral("name7777777");
}

SQLDataWork::Query Payload(bool filterAll, bool matchCase) {
  const QString file = Env("NORVALK_BENCH_DB");
  SQLDataWork::Query query;
  query.path = file;
  query.sourceIdentity = SQLDatabaseTasks::SQLFileIdentity(file);
  query.generation = 1;
  query.table = QStringLiteral("t");
  query.filter.text = FilterText();
  query.filter.matchCase = matchCase;
  query.filter.allColumns = filterAll;
  query.filter.column = filterAll ? QString() : QStringLiteral("name");
  return query;
}

// args: 0 all columns, 1 the one column, 2 the column with match case. Nothing cached. The
// time is until the whole result (the first matching record and the count) is published;
// "first_ms" is when the first matching record was there for the window to show, looked for
// every millisecond as the window's poll would.
void BM_FilterFirstPage(benchmark::State& state) {
  const SQLDataWork::Query payload = Payload(state.range(0) == 0, state.range(0) == 2);
  qint64 count = -1;
  double first = 0;
  for (auto _ : state) {
    SQLPageCache::Shared().Clear();
    auto request = std::make_shared<SQLDataRequest>(payload);
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([request] { SQLDatabaseTasks::RunDataWorker(request); });
    std::optional<double> shown;
    while (!request->HasResult()) {
      if (!shown && request->TakePartialResult())
        shown = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    if (!shown) shown = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    first += *shown;
    const auto result = std::get<SQLDataWork::QueryResult>(request->Reply().value());
    if (!result.error.isEmpty()) throw std::runtime_error(result.error.toStdString());
    count = result.count;
  }
  state.counters["count"] = double(count);
  state.counters["first_ms"] = first / double(state.iterations());
}
BENCHMARK(BM_FilterFirstPage)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("mode")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_ExportTableCSV(benchmark::State& state) {
  const QString db = Env("NORVALK_BENCH_DB");
  const QString out = Env("NORVALK_BENCH_OUT") + QStringLiteral("/filter-table.csv");
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(out);
    state.ResumeTiming();
    SQLDataWork::Export work;
    work.path = db;
    work.sourceIdentity = SQLDatabaseTasks::SQLFileIdentity(db);
    work.destinationPath = out;
    work.destinationSnapshot = Files::FileSnapshot();  // nothing there yet
    work.sql = QStringLiteral("SELECT * FROM \"t\"");
    auto request = std::make_shared<SQLDataRequest>(work);
    SQLDatabaseTasks::RunDataWorker(request);
    const auto result = std::get<SQLDataWork::ExportResult>(request->Reply().value());
    if (!result.error.isEmpty()) throw std::runtime_error(result.error.toStdString());
  }
}
BENCHMARK(BM_ExportTableCSV)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
