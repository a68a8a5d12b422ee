// The XML window on the engine benchmark's 100 MB records file, offscreen: open until the root
// row shows, expand the root until its first child rows show, search for a text found nowhere
// and for one near the end, rename the root and export the original text. A 1 ms probe timer
// reports the longest stall of the main loop; the resident memory is read once the root's
// child rows are in. Then, on a copy of the file, five rounds of renaming a record near the end
// and saving, with the resident memory after the first round and after the fifth.
//   xml_ui_bench --load FILE   opens FILE, waits for the first rows and exits (peak memory)
//   NORVALK_BENCH_FILE              the input's name in NORVALK_BENCH_INPUT (records-100mb.xml)
#include "xml/ui/wndXMLViewer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "../../tree/ui/WideBranch.h"
#include "controls/table/DesktopTableBRV.h"

#include <algorithm>
#include <utility>
#include <cstdio>
#include <cstring>

namespace {

QString gInput;
QString gOutput;
QString gScratch;

bool WaitIdle(wndXMLViewer* window) { return RunEventsUntil([&] { return !window->IsBusy(); }, 900000); }

wndXMLViewer* OpenWindow(const QString& file) {
  auto* window = new wndXMLViewer();
  window->MessageShower = [](const QString&) {};
  window->SetSourceFile(file);
  window->Show(QString(), true);
  window->BeginOpenSource(false, QByteArray());
  return window;
}

// The id of the last record, read from the file's end.
QString LastRecord(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  f.seek(std::max<qint64>(0, f.size() - 4096));
  const QByteArray tail = f.readAll();
  const qsizetype at = tail.lastIndexOf("<name>record ");
  if (at < 0) return QString();
  const qsizetype end = tail.indexOf('<', at + 6);
  return QString::fromUtf8(tail.mid(at + 6, end - at - 6));
}

double Search(wndXMLViewer* window, const QString& query) {
  QElapsedTimer clock;
  clock.start();
  window->txtSearch()->setText(query);
  window->Work().BeginSearch(std::nullopt);  // at once, as the field's Return does
  (void)RunEventsUntil([&] {
    const QString status = window->lblSearchResults()->text();
    return !status.isEmpty() && !status.startsWith(QStringLiteral("Searching")) && !window->IsBusy();
  }, 900000);
  return static_cast<double>(clock.elapsed());
}

void BM_OpenExpandSearchEditExport(benchmark::State& state) {
  for (auto _ : state) {
    QElapsedTimer total;
    total.start();
    StallProbe probe;
    QElapsedTimer clock;
    clock.start();
    wndXMLViewer* window = OpenWindow(gInput);
    (void)RunEventsUntil([&] { return window->lstXML()->RowCount() > 0; }, 900000);
    const double loadMs = clock.elapsed();
    double worst = 0;
    QString worstStep;
    const auto step = [&](const char* name) {
      const double stall = probe.Restart();
      state.counters[std::string("stall_") + name + "_ms"] = stall;
      if (stall > worst) {
        worst = stall;
        worstStep = QString::fromLatin1(name);
      }
    };
    if (!WaitIdle(window) || !window->HasOriginalSource()) {
      state.SkipWithError("the document did not load");
      return;
    }
    clock.restart();
    window->Rows().SetExpanded(0, true);
    (void)RunEventsUntil([&] { return window->lstXML()->RowCount() > 1; }, 900000);
    const double firstRowsMs = clock.elapsed();
    step("load");
    // The rest of the child rows list: every row of the root's branch in.
    (void)RunEventsUntil([&] { return !window->Work().ListingRows(); }, 900000);
    const double allRowsMs = clock.elapsed();
    step("child_rows");
    const double residentMb = ResidentMegabytes();
    const double rowsShown = window->lstXML()->RowCount();

    const double nowhereMs = Search(window, QStringLiteral("no-such-text-anywhere"));
    const QString nowhere = window->lblSearchResults()->text();
    const QString last = LastRecord(gInput);
    const double nearEndMs = Search(window, last);
    const QString nearEnd = window->lblSearchResults()->text();
    step("search");
    window->txtSearch()->clear();
    (void)RunEventsUntil([&] { return window->Work().mSearchQuery.isEmpty() && !window->IsBusy(); }, 900000);
    step("back_to_tree");

    // Rename the root: one tree edit over the whole text.
    window->Rows().SelectRow(0);
    WaitIdle(window);
    window->FieldsPrompt = [](const QString&, const QString&, const QString&, const QString&, const QString& value,
                              const QString&) { return std::optional<XMLFieldAnswer>(XMLFieldAnswer{"renamed", value}); };
    clock.restart();
    window->Work().RequestNodeEdit(0);
    (void)RunEventsUntil([&] { return window->isWindowModified() && !window->IsBusy(); }, 900000);
    const double renameMs = clock.elapsed();
    step("rename");

    window->SaveDestinationChooser = [](const QString&, const QString&) { return std::optional<QString>(gOutput); };
    window->ReplaceQuestion = [](const QString&) { return true; };
    QFile::remove(gOutput);
    clock.restart();
    window->Work().BeginSourceOutputStep(false, false, false);
    (void)RunEventsUntil([&] { return !window->IsBusy() && QFile::exists(gOutput); }, 900000);
    const double exportMs = clock.elapsed();
    step("export");

    state.SetIterationTime(static_cast<double>(total.elapsed()) / 1000.0);
    state.counters["load_ms"] = loadMs;
    state.counters["first_child_rows_ms"] = firstRowsMs;
    state.counters["search_nowhere_ms"] = nowhereMs;
    state.counters["search_near_end_ms"] = nearEndMs;
    state.counters["rename_root_ms"] = renameMs;
    state.counters["export_original_ms"] = exportMs;
    state.counters["longest_stall_ms"] = worst;
    state.counters["resident_expanded_mb"] = residentMb;
    state.counters["all_child_rows_ms"] = allRowsMs;
    state.counters["rows_shown"] = rowsShown;
    state.SetLabel((nowhere + QStringLiteral(" / ") + nearEnd + QStringLiteral(" / longest stall in ") + worstStep).toStdString());
    window->CloseSaveQuestion = [](const QString&) { return -1; };
    window->RequestStop();
    WaitIdle(window);
    window->CloseBRV();
    QTest::qWait(50);
  }
}
BENCHMARK(BM_OpenExpandSearchEditExport)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Five renames of a record near the end of the expanded root, each saved in place.
void BM_RenameAndSaveFiveTimes(benchmark::State& state) {
  for (auto _ : state) {
    const QString copy = QDir(gScratch).filePath(QStringLiteral("edited.xml"));
    QFile::remove(copy);
    if (!QFile::copy(gInput, copy)) {
      state.SkipWithError("cannot copy the input");
      return;
    }
    wndXMLViewer* window = OpenWindow(copy);
    (void)RunEventsUntil([&] { return window->lstXML()->RowCount() > 0; }, 900000);
    if (!WaitIdle(window) || !window->HasOriginalSource()) {
      state.SkipWithError("the document did not load");
      return;
    }
    window->Rows().SetExpanded(0, true);
    (void)RunEventsUntil([&] { return window->lstXML()->RowCount() > 1 && !window->Work().ListingRows(); }, 900000);
    WaitIdle(window);
    const double expandedMb = ResidentMegabytes();
    StallProbe probe;
    double firstMb = 0, lastMb = 0, totalMs = 0, worst = 0;
    for (int round = 1; round <= 5; ++round) {
      const int row = window->lstXML()->RowCount() - 2;
      window->Rows().SelectRow(row);
      WaitIdle(window);
      const QString name = QStringLiteral("renamed%1").arg(round);
      window->FieldsPrompt = [name](const QString&, const QString&, const QString&, const QString&, const QString& value,
                                    const QString&) { return std::optional<XMLFieldAnswer>(XMLFieldAnswer{name, value}); };
      QElapsedTimer clock;
      clock.start();
      window->Work().RequestNodeEdit(row);
      (void)RunEventsUntil([&] { return window->isWindowModified() && !window->IsBusy(); }, 900000);
      window->HandleMenuCommand(QStringLiteral("FileSave"));
      (void)RunEventsUntil([&] { return !window->isWindowModified() && !window->IsBusy(); }, 900000);
      totalMs += clock.elapsed();
      worst = std::max(worst, probe.Restart());
      // The replaced version is freed beside the window: read once that is done.
      (void)RunEventsUntil([] { return false; }, 500);
      probe.Restart();
      if (round == 1) firstMb = ResidentMegabytes();
      if (round == 5) lastMb = ResidentMegabytes();
    }
    state.SetIterationTime(totalMs / 1000.0);
    state.counters["resident_expanded_mb"] = expandedMb;
    state.counters["resident_after_first_mb"] = firstMb;
    state.counters["resident_after_fifth_mb"] = lastMb;
    state.counters["round_ms"] = totalMs / 5;
    state.counters["longest_stall_ms"] = worst;
    window->CloseSaveQuestion = [](const QString&) { return -1; };
    window->RequestStop();
    WaitIdle(window);
    window->CloseBRV();
    QTest::qWait(50);
    QFile::remove(copy);
  }
}
BENCHMARK(BM_RenameAndSaveFiveTimes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A root of many empty children (NORVALK_BENCH_WIDE of them, 16,000,000 unless set): the root
// expanded until every child row is in, with the longest stall, the time a key typed into the
// search field during the listing takes to show there, and the resident memory a listed row adds.
void BM_WideBranch(benchmark::State& state) {
  const qint64 children = qEnvironmentVariableIsSet("NORVALK_BENCH_WIDE") ? qgetenv("NORVALK_BENCH_WIDE").toLongLong() : 16000000;
  const QString file = QDir(gScratch).filePath(QStringLiteral("wide.xml"));
  {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
      state.SkipWithError("cannot write the input");
      return;
    }
    QByteArray chunk;
    out.write("<root>");
    for (qint64 i = 0; i < children; ++i) {
      chunk += "<a/>";
      if (chunk.size() >= (1 << 20)) out.write(std::exchange(chunk, QByteArray()));
    }
    out.write(chunk + "</root>");
  }
  for (auto _ : state) {
    wndXMLViewer* window = OpenWindow(file);
    (void)RunEventsUntil([&] { return window->lstXML()->RowCount() > 0; }, 900000);
    if (!WaitIdle(window) || !window->HasOriginalSource()) {
      state.SkipWithError("the document did not load");
      return;
    }
    MeasureWideBranch(state, window, window->lstXML(), static_cast<double>(children));
  }
  QFile::remove(file);
}
BENCHMARK(BM_WideBranch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc >= 3 && std::strcmp(argv[1], "--load") == 0) {
    wndXMLViewer* window = OpenWindow(QString::fromLocal8Bit(argv[2]));
    (void)RunEventsUntil([&] { return window->lstXML()->RowCount() > 0; }, 900000);
    return window->HasOriginalSource() ? 0 : 1;
  }
  QTemporaryDir scratch;
  gScratch = scratch.path();
  const QByteArray folder = qgetenv("NORVALK_BENCH_INPUT");
  const QByteArray file = qgetenv("NORVALK_BENCH_FILE");
  gInput = QDir(folder.isEmpty() ? scratch.path() : QString::fromLocal8Bit(folder))
               .filePath(file.isEmpty() ? QStringLiteral("records-100mb.xml") : QString::fromLocal8Bit(file));
  gOutput = QDir(scratch.path()).filePath(QStringLiteral("exported.xml"));
  if (!QFile::exists(gInput)) {
    std::fprintf(stderr, "Set NORVALK_BENCH_INPUT to a folder made with docengine_bench --generate.\n");
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
