// One record page of a large table, as the browser's worker reads it. The database is made by
// run.sh (NORVALK_BENCH_DB); run.sh also runs the same statements in the sqlite3 shell.
#include <QCoreApplication>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdexcept>

#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLReadScope.h"
#include "sqlite/SQLTableQuery.h"

namespace {

QString DatabasePath() {
  const char* path = std::getenv("NORVALK_BENCH_DB");
  if (!path) throw std::runtime_error("NORVALK_BENCH_DB is not set");
  return QString::fromLocal8Bit(path);
}

SQLDataWork::Query Payload(qint64 offset, bool filtered) {
  const QString file = DatabasePath();
  SQLDataWork::Query query;
  query.path = file;
  query.sourceIdentity = SQLDatabaseTasks::SQLFileIdentity(file);
  query.generation = 1;
  query.table = QStringLiteral("big");
  query.filter.text = filtered ? QStringLiteral("7") : QString();
  query.filter.allColumns = false;
  query.filter.column = QStringLiteral("name");
  query.offset = offset;
  return query;
}

SQLDataWork::QueryResult Run(const SQLDataWork::Query& payload) {
  SQLDataWork::QueryResult result;
  SQLDatabaseTasks::RunTableQuery(payload, std::make_shared<SQLDataRequest>(payload), result);
  if (!result.error.isEmpty()) throw std::runtime_error(result.error.toStdString());
  return result;
}

qint64 Count(bool filtered) {
  SQLPageCache::Shared().Clear();
  return Run(Payload(0, filtered)).count;
}

// args: filtered (0/1), middle (0/1). Nothing cached: every step counts and seeks again.
void BM_PageStep(benchmark::State& state) {
  const bool filtered = state.range(0) != 0;
  const qint64 offset = state.range(1) != 0 ? Count(filtered) / 2 : 0;
  const SQLDataWork::Query payload = Payload(offset, filtered);
  for (auto _ : state) {
    SQLPageCache::Shared().Clear();
    benchmark::DoNotOptimize(Run(payload));
  }
}
BENCHMARK(BM_PageStep)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"filtered", "middle"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The next record near the end of the table, with the counts and the shown record cached as
// they are after the previous step.
void BM_NextRecordNearEnd(benchmark::State& state) {
  const bool filtered = state.range(0) != 0;
  const qint64 count = Count(filtered);
  const qint64 start = count - 2000;
  qint64 position = start;
  Run(Payload(position, filtered));
  for (auto _ : state) {
    if (position + 1 >= count) {
      state.PauseTiming();
      position = start;
      Run(Payload(position, filtered));
      state.ResumeTiming();
    }
    ++position;
    benchmark::DoNotOptimize(Run(Payload(position, filtered)));
  }
}
BENCHMARK(BM_NextRecordNearEnd)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("filtered")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
