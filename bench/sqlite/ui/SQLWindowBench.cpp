// The SQLite window on large databases, offscreen: open a 10,000,000-row table to its first
// record, a filtered page, the next record near the end, a catalog of 10,000 tables and a record
// with an 8 MiB text. Page reads are timed from the worker's start, apart from the 250 ms pause
// that follows the last change; a 1 ms probe timer reports the longest main-loop stall.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "../../StallProbe.h"
#include "controls/PopupMenuBRV.h"
#include "controls/TextFieldUndo.h"
#include "controls/table/DesktopTableBRV.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/ui/wndSQLDatabase.h"

namespace {

QString Env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

bool Idle(wndSQLDatabase* window) { return !window->IsBusy() && !window->Work().DataTimer().isActive(); }

// Waits until the window is idle; the time from the start of the last table page read (QUERY)
// to the end.
double TimeOfLastQuery(wndSQLDatabase* window, QElapsedTimer& clock) {
  std::shared_ptr<SQLDataRequest> seen;
  qint64 started = -1;
  (void)RunEventsUntil([&] {
    const auto request = window->Work().DataRequest();
    if (request && request != seen && std::holds_alternative<SQLDataWork::Query>(request->Work)) {
      seen = request;
      started = clock.nsecsElapsed();
    }
    return Idle(window);
  }, 600000);
  return started < 0 ? -1 : double(clock.nsecsElapsed() - started) / 1e6;
}

wndSQLDatabase* OpenWindow(const QString& file) {
  auto* window = new wndSQLDatabase();
  window->MessageShower = [](const QString& text) { qWarning("%s", qPrintable(text)); };
  window->Show(QString(), true);
  window->BeginOpenDatabase(file, true);
  return window;
}

void Close(wndSQLDatabase* window) {
  window->RequestStop();
  (void)RunEventsUntil([&] { return Idle(window); }, 60000);
  window->CloseBRV();
  QTest::qWait(20);
}

void BM_BigTable(benchmark::State& state) {
  for (auto _ : state) {
    StallProbe probe;
    QElapsedTimer clock;
    clock.start();
    wndSQLDatabase* window = OpenWindow(Env("NORVALK_BENCH_DB"));
    (void)RunEventsUntil([&] { return window->Work().DatabaseReady(); }, 600000);
    const double openMs = clock.elapsed();
    const double firstPageMs = TimeOfLastQuery(window, clock);
    const double firstRecordMs = clock.elapsed();

    // The "name" column alone, as the shell's statements filter it.
    window->popFilterColumn()->setCurrentIndex(window->popFilterColumn()->findText(QStringLiteral("name")));
    (void)TimeOfLastQuery(window, clock);
    window->txtTableSearch()->setText(QStringLiteral("7"));
    const double filteredMs = TimeOfLastQuery(window, clock);
    window->txtTableSearch()->setText(QString());
    (void)TimeOfLastQuery(window, clock);

    // Near the end: the first step there counts and seeks; the next one is the user's step.
    window->Work().ShowRecordAt(window->TotalRecords - 1000);
    (void)TimeOfLastQuery(window, clock);
    window->GoNextRecord();
    const double nextMs = TimeOfLastQuery(window, clock);
    window->GoPrevRecord();
    const double previousMs = TimeOfLastQuery(window, clock);

    state.SetIterationTime(firstRecordMs / 1000.0);
    state.counters["open_catalog_ms"] = openMs;
    state.counters["first_page_ms"] = firstPageMs;
    state.counters["open_to_first_record_ms"] = firstRecordMs;
    state.counters["filtered_page_ms"] = filteredMs;
    state.counters["next_near_end_ms"] = nextMs;
    state.counters["previous_near_end_ms"] = previousMs;
    state.counters["longest_stall_ms"] = probe.LongestMilliseconds();
    state.SetLabel(window->lblFilterStatus()->text().toStdString());
    Close(window);
  }
}
BENCHMARK(BM_BigTable)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// args: 0 the 10,000-table catalog, 1 the 8 MiB text value.
void BM_OpenToFirstRecord(benchmark::State& state) {
  const QString file = Env(state.range(0) == 0 ? "NORVALK_BENCH_CATALOG_DB" : "NORVALK_BENCH_TEXT_DB");
  for (auto _ : state) {
    StallProbe probe;
    QElapsedTimer clock;
    clock.start();
    wndSQLDatabase* window = OpenWindow(file);
    (void)RunEventsUntil([&] { return window->Work().DatabaseReady(); }, 600000);
    const double openMs = clock.elapsed();
    const double pageMs = TimeOfLastQuery(window, clock);
    state.SetIterationTime(double(clock.elapsed()) / 1000.0);
    state.counters["open_catalog_ms"] = openMs;
    state.counters["first_page_ms"] = pageMs;
    state.counters["tables"] = window->lstTables()->RowCount();
    state.counters["longest_stall_ms"] = probe.LongestMilliseconds();
    Close(window);
  }
}
BENCHMARK(BM_OpenToFirstRecord)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The window exporting a 1,000,000-row table and then the whole database: the work runs on the
// worker, so the main loop should never wait long.
void BM_ExportFromTheWindow(benchmark::State& state) {
  const QString file = Env("NORVALK_BENCH_EXPORT_DB");
  const QString out = Env("NORVALK_BENCH_EXPORT_OUT");
  for (auto _ : state) {
    QFile::remove(out + QStringLiteral("/window.csv"));
    QDir(out + QStringLiteral("/window-folder")).removeRecursively();
    QDir().mkpath(out + QStringLiteral("/window-folder"));
    wndSQLDatabase* window = OpenWindow(file);
    (void)RunEventsUntil([&] { return Idle(window) && window->Work().DataReady(); }, 600000);
    window->SaveFileChooser = [&](const QString&, const QString&) { return out + QStringLiteral("/window.csv"); };
    window->FolderChooser = [&] { return out + QStringLiteral("/window-folder"); };
    StallProbe probe;
    QElapsedTimer clock;
    clock.start();
    window->ExportCSV();
    (void)RunEventsUntil([&] { return Idle(window); }, 600000);
    const double csvMs = clock.elapsed();
    const double csvStall = probe.Restart();
    clock.restart();
    window->BeginDatabaseCSVExport();
    (void)RunEventsUntil([&] { return Idle(window); }, 600000);
    state.SetIterationTime(double(clock.elapsed()) / 1000.0);
    state.counters["export_results_ms"] = csvMs;
    state.counters["export_results_longest_stall_ms"] = csvStall;
    state.counters["export_database_ms"] = clock.elapsed();
    state.counters["export_database_longest_stall_ms"] = probe.LongestMilliseconds();
    Close(window);
  }
}
BENCHMARK(BM_ExportFromTheWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
