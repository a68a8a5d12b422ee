// One record page of a large table, as the browser's worker reads it. The database is made by
// run.sh (NORVALK_BENCH_DB); run.sh also runs the same statements in the sqlite3 shell.
#include <QCoreApplication>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdexcept>

#include "core/Dictionary.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLDatabaseOpen.h"
#include "sqlite/SQLPageCache.h"
#include "sqlite/SQLTableQuery.h"

namespace {

QString DatabasePath() {
  const char* path = std::getenv("NORVALK_BENCH_DB");
  if (!path) throw std::runtime_error("NORVALK_BENCH_DB is not set");
  return QString::fromLocal8Bit(path);
}

Dictionary Payload(qint64 offset, bool filtered) {
  const QString file = DatabasePath();
  return Dictionary{{QStringLiteral("operation"), QStringLiteral("QUERY")},
                    {QStringLiteral("path"), file},
                    {QStringLiteral("sourceIdentity"), SQLDatabaseTasks::SQLFileIdentity(file)},
                    {QStringLiteral("generation"), 1},
                    {QStringLiteral("table"), QStringLiteral("big")},
                    {QStringLiteral("filter"), filtered ? QStringLiteral("7") : QString()},
                    {QStringLiteral("matchCase"), false},
                    {QStringLiteral("filterAll"), false},
                    {QStringLiteral("filterColumn"), QStringLiteral("name")},
                    {QStringLiteral("hasSort"), false},
                    {QStringLiteral("sortColumn"), QString()},
                    {QStringLiteral("descending"), false},
                    {QStringLiteral("offset"), offset},
                    {QStringLiteral("manualSQL"), QString()},
                    {QStringLiteral("sortIndex"), -1}};
}

Dictionary Run(const Dictionary& payload) {
  Dictionary result;
  SQLDatabaseTasks::RunTableQuery(payload, std::make_shared<SQLDataRequest>(payload), result);
  if (!result.Value(QStringLiteral("error")).toString().isEmpty())
    throw std::runtime_error(result.Value(QStringLiteral("error")).toString().toStdString());
  return result;
}

qint64 Count(bool filtered) {
  SQLPageCache::Shared().Clear();
  return Run(Payload(0, filtered)).Value(QStringLiteral("count")).toLongLong();
}

// args: filtered (0/1), middle (0/1). Nothing cached: every step counts and seeks again.
void BM_PageStep(benchmark::State& state) {
  const bool filtered = state.range(0) != 0;
  const qint64 offset = state.range(1) != 0 ? Count(filtered) / 2 : 0;
  const Dictionary payload = Payload(offset, filtered);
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
