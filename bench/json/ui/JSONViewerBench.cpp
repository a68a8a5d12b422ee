// The JSON window on a large document, offscreen: open a ~100 MB file whose root array holds
// 600,000 items, expand the root until every child row is in the table's model, search and
// select a match. Reports the time to the first child rows and to the last, and the longest
// stall of the main event loop in each step, seen by a 1 ms probe timer (the goal: under 50 ms).
// A second case shows the same file's formatted document (run.sh runs it alone, with jq).
#include "json/ui/wndJSONViewer.h"

#include <benchmark/benchmark.h>

#include <cstdio>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include "controls/table/DesktopTableBRV.h"
#include "controls/toolbar/CrossToolbarBRV.h"
#include "../../tree/ui/WideBranch.h"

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

// A root array of many numbers (NORVALK_BENCH_WIDE of them, 16,000,000 unless set), as the XML
// window's wide branch: expanded until every row is in, with the longest stall, a key typed into
// the search field during a listing and the memory a listed row adds.
void BM_WideArray(benchmark::State& state) {
  const qint64 items = qEnvironmentVariableIsSet("NORVALK_BENCH_WIDE") ? qgetenv("NORVALK_BENCH_WIDE").toLongLong() : 16000000;
  QTemporaryDir scratch;
  const QString file = QDir(scratch.path()).filePath(QStringLiteral("wide.json"));
  {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
      state.SkipWithError("cannot write the input");
      return;
    }
    QByteArray chunk = "[";
    for (qint64 i = 0; i < items; ++i) {
      chunk += (i ? "," : "") + QByteArray::number(i % 1000);
      if (chunk.size() >= (1 << 20)) {
        out.write(chunk);
        chunk.clear();
      }
    }
    out.write(chunk + "]");
  }
  for (auto _ : state) {
    auto* window = new wndJSONViewer();
    window->MessageShower = [](const QString&) {};
    window->SetSourceFile(file);
    window->Show(QString(), true);
    window->BeginOpenSource(false, QByteArray());
    (void)RunEventsUntil([&] { return !window->IsBusy(); }, 900000);
    if (!window->HasOriginalSource()) {
      state.SkipWithError("the document did not load");
      return;
    }
    MeasureWideBranch(state, window, window->lstJSON(), static_cast<double>(items));
  }
}
BENCHMARK(BM_WideArray)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Peak resident size of the process so far, in MiB.
double PeakMiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return -1;
}

// Open the document, choose "Formatted document" and wait until its text is in the pane and the
// window is idle (time, longest stall, peak resident size), export it; then "Selected value", "Source" and
// at once "Selected value" again, which must find the popup usable while the source is being
// prepared. Run alone (the script filters it) so that the peak is this case's own: the window,
// the load and the formatted view.
void BM_FormattedDocument(benchmark::State& state) {
  for (auto _ : state) {
    auto* window = new wndJSONViewer();
    window->MessageShower = [](const QString&) {};
    window->SetSourceFile(gInput);
    window->Show(QString(), true);
    QElapsedTimer loading;
    loading.start();
    window->BeginOpenSource(false, QByteArray());
    (void)RunEventsUntil([&] { return !window->IsBusy(); }, 600000);
    const double loadMs = loading.elapsed();
    if (!window->HasOriginalSource()) {
      state.SkipWithError("the document did not load");
      return;
    }
    const double loadedMiB = PeakMiB();
    StallProbe probe;
    QElapsedTimer clock;
    clock.start();
    const auto shown = [&] {
      const QString text = window->txtContent()->toPlainText();
      return !window->IsBusy() && text.startsWith(QLatin1Char('['));
    };
    window->popContentMode()->setCurrentIndex(1);
    (void)RunEventsUntil(shown, 600000);
    const double formattedMs = clock.elapsed();
    const double formattedStall = probe.Restart();
    const bool arrived = shown();
    const qint64 shownChars = window->txtContent()->toPlainText().size();
    const double formattedMiB = PeakMiB();

    // Export writes the whole formatted document, made on the worker (the script compares it
    // with jq's output).
    QStringList messages;
    window->MessageShower = [&](const QString& text) { messages << text; };
    window->SaveDestinationChooser = [](const QString&, const QString&) {
      return std::optional<QString>(QFileInfo(gInput).dir().filePath(QStringLiteral("formatted-export.json")));
    };
    QFile::remove(QFileInfo(gInput).dir().filePath(QStringLiteral("formatted-export.json")));
    clock.restart();
    if (window->Toolbar()) window->Toolbar()->ButtonPressed(QStringLiteral("export-source"));
    (void)RunEventsUntil([&] { return !messages.isEmpty(); }, 600000);
    const double exportMs = clock.elapsed();
    const double exportStall = probe.Restart();
    const double exportMiB = PeakMiB();

    // Back and forth: the cached text shows at once, and switching away stops nothing.
    clock.restart();
    window->popContentMode()->setCurrentIndex(0);
    (void)RunEventsUntil([&] { return !window->IsBusy(); }, 600000);
    window->popContentMode()->setCurrentIndex(2);
    const bool menuDuringSource = window->popContentMode()->isEnabled();
    window->popContentMode()->setCurrentIndex(0);
    (void)RunEventsUntil([&] { return !window->IsBusy(); }, 600000);
    const double backMs = clock.elapsed();

    state.SetIterationTime(formattedMs / 1000.0);
    state.counters["load_ms"] = loadMs;
    state.counters["formatted_ms"] = formattedMs;
    state.counters["formatted_stall_ms"] = formattedStall;
    state.counters["shown_chars"] = static_cast<double>(shownChars);
    state.counters["back_ms"] = backMs;
    state.counters["back_stall_ms"] = probe.LongestMilliseconds();
    state.counters["menu_during_source"] = menuDuringSource ? 1 : 0;
    state.counters["loaded_peak_mb"] = loadedMiB;
    state.counters["formatted_peak_mb"] = formattedMiB;
    state.counters["export_ms"] = exportMs;
    state.counters["export_stall_ms"] = exportStall;
    state.counters["export_peak_mb"] = exportMiB;
    state.counters["exported"] = messages == QStringList{QStringLiteral("The source was exported successfully.")} ? 1 : 0;
    state.counters["peak_mb"] = PeakMiB();
    state.SetLabel(arrived ? "formatted view shown" : "no formatted view");
    window->RequestStop();
    (void)RunEventsUntil([&] { return !window->IsBusy(); }, 60000);
    window->CloseBRV();
    QTest::qWait(50);
  }
}
BENCHMARK(BM_FormattedDocument)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // --generate FOLDER: make the input there and exit (the script runs the peers on it).
  if (argc == 3 && QByteArray(argv[1]) == "--generate") {
    std::printf("%s\n", qPrintable(MakeInput(QString::fromLocal8Bit(argv[2]))));
    return 0;
  }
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
