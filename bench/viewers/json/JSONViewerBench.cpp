// The JSON window on a large document, offscreen: open a ~100 MB file whose root array holds
// 600,000 items, expand the root until every child row is in the table's model, search and
// select a match. Reports the time to the first child rows and to the last, and the longest
// stall of the main event loop in each step, seen by a 1 ms probe timer (the goal: under 50 ms).
#include "viewers/json/ui/wndJSONViewer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include "controls/table/DesktopTableBRV.h"
#include "../StallProbe.h"

namespace {

QString gInput;

QString MakeInput(const QString& folder) {
  const QString path = QDir(folder).filePath(QStringLiteral("root-600k.json"));
  if (QFile::exists(path)) return path;
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  const QByteArray filler(120, 'x');
  QByteArray chunk;
  file.write("[");
  for (int i = 0; i < 600000; ++i) {
    chunk += (i ? ",\n  {\"id\": " : "\n  {\"id\": ") + QByteArray::number(i) + ", \"name\": \"item" + QByteArray::number(i) +
             "\", \"note\": \"" + filler + "\", \"tags\": [1, 2.5, true]}";
    if (chunk.size() > (1 << 20)) {
      file.write(chunk);
      chunk.clear();
    }
  }
  chunk += "\n]\n";
  file.write(chunk);
  return path;
}

void BM_OpenExpandSelectSearch(benchmark::State& state) {
  for (auto _ : state) {
    QElapsedTimer total;
    total.start();
    auto* window = new wndJSONViewer();
    window->MessageShower = [](const QString&) {};
    window->SetSourceFile(gInput);
    window->Show(QString(), true);
    StallProbe probe;
    QElapsedTimer clock;
    clock.start();
    window->BeginOpenSource(false, QByteArray());
    (void)RunEventsUntil([&] { return !window->IsBusy(); }, 600000);
    const double loadMs = clock.elapsed();
    if (!window->HasOriginalSource()) {
      state.SkipWithError("the document did not load");
      return;
    }
    const double loadStall = probe.Restart();
    clock.restart();
    window->Rows().SetExpanded(0, true);
    // Until every child row is in the table's model; the row count after two seconds tells a
    // slow listing apart from a stuck one.
    const int expected = 1 + 600000;
    double firstRowsMs = -1;
    int rowsAfter2s = -1;
    (void)RunEventsUntil([&] {
      const int count = window->lstJSON()->RowCount();
      if (firstRowsMs < 0 && count > 1) firstRowsMs = clock.elapsed();
      if (rowsAfter2s < 0 && clock.elapsed() >= 2000) rowsAfter2s = count - 1;
      return count >= expected;
    }, 600000);
    const double allRowsMs = clock.elapsed();
    const int rowsListed = window->lstJSON()->RowCount() - 1;
    if (rowsAfter2s < 0) rowsAfter2s = rowsListed;
    (void)RunEventsUntil([&] { return !window->IsBusy(); }, 600000);
    const double expandIdleMs = clock.elapsed();
    const double expandStall = probe.Restart();

    clock.restart();
    window->txtSearch()->setText(QStringLiteral("item59999"));
    (void)RunEventsUntil([&] {
      const QString status = window->lblSearchResults()->text();
      return status.endsWith(QStringLiteral("match")) ||
             (status.endsWith(QStringLiteral("matches")) && !status.startsWith(QStringLiteral("Searching")));
    }, 600000);
    const QString searchStatus = window->lblSearchResults()->text();
    const double searchMs = clock.elapsed();

    clock.restart();
    window->Rows().SelectRow(0);  // the first match; details start once the listing is in
    (void)RunEventsUntil([&] {
      const QString text = window->txtContent()->toPlainText();
      return !text.isEmpty() && text != QStringLiteral("Preparing selected value…");
    }, 600000);
    const double detailsMs = clock.elapsed();

    state.SetIterationTime(static_cast<double>(total.elapsed()) / 1000.0);
    state.counters["load_ms"] = loadMs;
    state.counters["load_stall_ms"] = loadStall;
    state.counters["first_rows_ms"] = firstRowsMs;
    state.counters["rows_after_2s"] = rowsAfter2s;
    state.counters["expand_all_rows_ms"] = allRowsMs;
    state.counters["expand_rows"] = rowsListed;
    state.counters["expand_idle_ms"] = expandIdleMs;
    state.counters["expand_stall_ms"] = expandStall;
    state.counters["details_ms"] = detailsMs;
    state.counters["search_ms"] = searchMs;
    state.counters["search_details_stall_ms"] = probe.LongestMilliseconds();
    state.SetLabel(searchStatus.toStdString());
    window->RequestStop();
    (void)RunEventsUntil([&] { return !window->IsBusy(); }, 60000);
    window->CloseBRV();
    QTest::qWait(50);
  }
}
BENCHMARK(BM_OpenExpandSelectSearch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir scratch;
  const QByteArray folder = qgetenv("NORVALK_BENCH_INPUT");
  gInput = MakeInput(folder.isEmpty() ? scratch.path() : QString::fromLocal8Bit(folder));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
