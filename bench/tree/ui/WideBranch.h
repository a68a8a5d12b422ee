#pragma once

#include <QFile>
#include <QTest>

#include <benchmark/benchmark.h>

#include "../../StallProbe.h"
#include "controls/table/DesktopTableBRV.h"

// Resident memory of this process now, in megabytes.
inline double ResidentMegabytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return -1;
}

// Expands row 0 of a loaded tree window until every child is in, with the longest stall and the
// memory a listed row adds; then lists it again with a key typed into the search field while the
// rows come in, and closes the window. The JSON and XML windows share the table and this walk.
template <class Window>
void MeasureWideBranch(benchmark::State& state, Window* window, DesktopTableBRV* table, double children) {
  const auto idle = [&] { (void)RunEventsUntil([&] { return !window->IsBusy(); }, 900000); };
  const double before = ResidentMegabytes();
  StallProbe probe;
  QElapsedTimer clock;
  clock.start();
  window->Rows().SetExpanded(0, true);
  (void)RunEventsUntil([&] { return table->RowCount() > 1 && !window->Work().ListingRows(); }, 900000);
  const double listedMs = clock.elapsed();
  const double stall = probe.Restart();
  const double after = ResidentMegabytes();
  const double rows = table->RowCount() - 1;
  window->Rows().SetExpanded(0, false);
  idle();
  window->Rows().SetExpanded(0, true);
  (void)RunEventsUntil([&] { return table->RowCount() > 1; }, 900000);
  const bool listing = window->Work().ListingRows();
  const double keyMs = KeyShownMilliseconds(window->txtSearch());
  state.SetIterationTime(listedMs / 1000.0);
  state.counters["children"] = children;
  state.counters["rows_listed"] = rows;
  state.counters["listed_ms"] = listedMs;
  state.counters["longest_stall_ms"] = stall;
  state.counters["key_shown_ms"] = keyMs;
  state.counters["key_during_listing"] = listing ? 1 : 0;
  state.counters["resident_before_mb"] = before;
  state.counters["bytes_per_row"] = rows > 0 ? (after - before) * 1024 * 1024 / rows : 0;
  window->txtSearch()->clear();
  window->CloseSaveQuestion = [](const QString&) { return -1; };
  window->RequestStop();
  idle();
  window->CloseBRV();
  QTest::qWait(50);
}
