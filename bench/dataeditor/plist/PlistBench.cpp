// Parse plus encode of generated property lists in their own form, reading a large data value,
// and opening a 100,000-entry
// root in the tree editor (the main thread's share of opening a file). Inputs come from run.sh
// in NORVALK_BENCH_DIR: nested.bplist, nested.xml, wide.bplist and data.xml.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

#include "controls/table/ConditionTableBRV.h"
#include "dataeditor/plist/PropertyListDocumentBRV.h"
#include "dataeditor/plist/ui/ctnPropertyListEditorBRV.h"

namespace {

QByteArray Input(const char* name) {
  const char* folder = std::getenv("NORVALK_BENCH_DIR");
  QFile file(QString::fromUtf8(folder ? folder : ".") + u'/' + QString::fromUtf8(name));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ParseEncode(benchmark::State& state, const char* name, bool binary) {
  const QByteArray bytes = Input(name);
  if (bytes.isEmpty()) {
    state.SkipWithError("input missing");
    return;
  }
  for (auto _ : state) {
    const PlistRef root = PropertyListDocumentBRV::Parse(bytes);
    QByteArray out;
    if (!root || !PropertyListDocumentBRV::Encode(root, binary, out)) {
      state.SkipWithError("codec failed");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_BinaryParseEncode(benchmark::State& state) { ParseEncode(state, "nested.bplist", true); }
void BM_XMLParseEncode(benchmark::State& state) { ParseEncode(state, "nested.xml", false); }

// Reading only, on a file whose weight is one 1 MiB data value.
void BM_XMLReadData(benchmark::State& state) {
  const QByteArray bytes = Input("data.xml");
  if (bytes.isEmpty()) {
    state.SkipWithError("input missing");
    return;
  }
  for (auto _ : state) {
    const PlistRef root = PropertyListDocumentBRV::Parse(bytes);
    if (!root) {
      state.SkipWithError("codec failed");
      return;
    }
    benchmark::DoNotOptimize(root.get());
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

// Opening on the main thread, after the worker has parsed: the time to the first rows, the
// longest gap a 1 ms probe timer sees until every row is in, and the time to the last row.
void BM_EditorOpenWideRoot(benchmark::State& state) {
  const PlistRef root = PropertyListDocumentBRV::Parse(Input("wide.bplist"));
  if (!root) {
    state.SkipWithError("input missing");
    return;
  }
  double firstRows = 0, longestStall = 0, allRows = 0;
  for (auto _ : state) {
    ctnPropertyListEditorBRV editor;
    editor.resize(736, 445);
    editor.show();
    QApplication::processEvents();
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    QTimer probe;
    probe.setInterval(1);
    double stall = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
      stall = std::max(stall, double(sinceTick.nsecsElapsed()) / 1e6);
      sinceTick.restart();
    });
    clock.start();
    sinceTick.start();
    probe.start();
    editor.LoadValue(root);
    const double first = double(clock.nsecsElapsed()) / 1e6;
    stall = std::max(stall, double(sinceTick.nsecsElapsed()) / 1e6);
    while (editor.AddingRows()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
    probe.stop();
    firstRows = std::max(firstRows, first);
    longestStall = std::max(longestStall, stall);
    allRows = std::max(allRows, double(clock.nsecsElapsed()) / 1e6);
    benchmark::DoNotOptimize(editor.lstPlist()->RowCount());
  }
  state.counters["first_rows_ms"] = firstRows;
  state.counters["longest_stall_ms"] = longestStall;
  state.counters["all_rows_ms"] = allRows;
}

}  // namespace

BENCHMARK(BM_BinaryParseEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XMLParseEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XMLReadData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditorOpenWideRoot)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
