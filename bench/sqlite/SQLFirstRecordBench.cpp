// The first record of a huge table as the window gets it: the table chosen (a QUERY with nothing
// cached), the database's first open (OPEN, then the QUERY of its first table), and a filter typed
// over the chosen table (its first match, NORVALK_BENCH_HUGE_FILTER, nothing cached). "first_ms" is
// when the record was there for the window to show, looked for every millisecond as the window's
// poll would; the time itself is until the whole answer, its count included, is published. The
// database is made by first-record.sh (NORVALK_BENCH_DB), which times sqlite3's count of the same
// table in the same run.
#include <QCoreApplication>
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

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QString DatabasePath() {
  const char* path = std::getenv("NORVALK_BENCH_DB");
  if (!path) throw std::runtime_error("NORVALK_BENCH_DB is not set");
  return QString::fromLocal8Bit(path);
}

template <typename Result>
Result Reply(const std::shared_ptr<SQLDataRequest>& request) {
  const Result result = std::get<Result>(request->Reply().value());
  if (!result.error.isEmpty()) throw std::runtime_error(result.error.toStdString());
  return result;
}

// Runs the QUERY on its own thread; the time its first record was there, measured from start.
SQLDataWork::QueryResult RunQuery(const SQLDataWork::Query& payload, Clock::time_point start, double& first) {
  auto request = std::make_shared<SQLDataRequest>(payload);
  std::thread worker([request] { SQLDatabaseTasks::RunDataWorker(request); });
  std::optional<double> shown;
  while (!request->HasResult()) {
    if (!shown && request->TakePartialResult()) shown = MillisecondsSince(start);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  first = shown.value_or(MillisecondsSince(start));
  return Reply<SQLDataWork::QueryResult>(request);
}

QString FilterText() {
  const char* text = std::getenv("NORVALK_BENCH_HUGE_FILTER");
  return text ? QString::fromLocal8Bit(text) : QStringLiteral("name7919");
}

// args: 0 the table chosen, 1 the database's first open, 2 a filter of the chosen table.
void BM_FirstRecord(benchmark::State& state) {
  const QString file = DatabasePath();
  const bool open = state.range(0) == 1;
  const bool filtered = state.range(0) == 2;
  qint64 count = -1;
  double first = 0;
  for (auto _ : state) {
    SQLPageCache::Shared().Clear();
    const Clock::time_point start = Clock::now();
    SQLDataWork::Query query;
    query.path = file;
    query.generation = 1;
    if (open) {
      SQLDataWork::Open step;
      step.path = file;
      auto request = std::make_shared<SQLDataRequest>(step);
      SQLDatabaseTasks::RunDataWorker(request);
      const auto opened = Reply<SQLDataWork::OpenResult>(request);
      if (opened.tables.isEmpty()) throw std::runtime_error("the database has no table");
      query.sourceIdentity = opened.sourceIdentity;
      query.table = opened.tables.first();
    } else {
      query.sourceIdentity = SQLDatabaseTasks::SQLFileIdentity(file);
      query.table = QStringLiteral("t");
    }
    if (filtered) query.filter.text = FilterText();
    double shown = 0;
    count = RunQuery(query, start, shown).count;
    first += shown;
  }
  state.counters["count"] = double(count);
  state.counters["first_ms"] = first / double(state.iterations());
}
BENCHMARK(BM_FirstRecord)->Arg(0)->Arg(1)->Arg(2)->ArgName("open")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
