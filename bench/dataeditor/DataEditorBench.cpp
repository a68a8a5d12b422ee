// The hex editor's costs on a generated 16 KiB and 100 MB file (paths in BENCH_SMALL and
// BENCH_LARGE): the worker's open and one-byte save, the first page after a load, a page step,
// an overwrite, an append and a delete, a plain copy of the buffer as the peer of the last two,
// and the longest main-thread stall while the window opens and saves the large file; 100
// deletes at the start of a 100 MiB buffer, 100 inserts there (each delete put back by undo) and
// 100 appends up to the limit, each run followed by a read of the first page as the grid shows it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include "controls/table/DesktopTableBRV.h"
#include "dataeditor/DataEditorWork.h"
#include "dataeditor/HexDocument.h"
#include "dataeditor/ui/ctnHexEditorBRV.h"
#include "dataeditor/ui/wndDataEditor.h"
#include "text/TextFileIO.h"

namespace {

QString SmallFile() { return QString::fromLocal8Bit(qgetenv("BENCH_SMALL")); }
QString LargeFile() { return QString::fromLocal8Bit(qgetenv("BENCH_LARGE")); }
QString FileFor(int64_t which) { return which == 0 ? SmallFile() : LargeFile(); }

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::shared_ptr<DataEditorRequest> OpenRequest(const QString& file) {
  auto r = std::make_shared<DataEditorRequest>();
  r->Opening = true;
  r->File = file;
  r->Token = TextFileIO::NewToken();
  return r;
}

void WorkerOpen(benchmark::State& state) {
  for (auto _ : state) {
    DataEditorResult result = DataEditorWork::ProcessDataWork(OpenRequest(LargeFile()));
    if (result.Error) state.SkipWithError(result.Error->toStdString().c_str());
    benchmark::DoNotOptimize(result.Data);
  }
}

void WorkerSaveOneByteChanged(benchmark::State& state) {
  const QString file = LargeFile() + QStringLiteral(".save");
  QFile::remove(file);
  QFile::copy(LargeFile(), file);
  DataEditorResult baseline = DataEditorWork::ProcessDataWork(OpenRequest(file));
  QByteArray bytes = *baseline.Data;
  baseline.Data.reset();
  char flip = 0;
  for (auto _ : state) {
    bytes.data()[1000] = ++flip;
    auto r = std::make_shared<DataEditorRequest>();
    r->File = file;
    r->Data = bytes;
    r->ExpectedStamp = *baseline.Stamp;
    r->Token = TextFileIO::NewToken();
    DataEditorResult result = DataEditorWork::ProcessDataWork(r);
    if (!result.Saved.value_or(false)) state.SkipWithError(result.Error.value_or("not saved").toStdString().c_str());
    baseline.Stamp = result.Stamp;
  }
  QFile::remove(file);
}

struct Grid {
  explicit Grid(const QByteArray& bytes) {
    grid.Beeper = [] {};
    grid.show();
    grid.LoadData(bytes);
    QCoreApplication::processEvents();
  }
  ctnHexEditorBRV grid;
};

void FirstPage(benchmark::State& state) {
  const QByteArray bytes = ReadAll(FileFor(state.range(0)));
  ctnHexEditorBRV grid;
  grid.show();
  for (auto _ : state) grid.LoadData(bytes);
}

void PageStep(benchmark::State& state) {
  Grid g(ReadAll(LargeFile()));
  bool forward = true;
  for (auto _ : state) {
    if (forward) g.grid.btnNext_Pressed();
    else g.grid.btnPrev_Pressed();
    forward = !forward;
  }
}

void Overwrite(benchmark::State& state) {
  Grid g(ReadAll(FileFor(state.range(0))));
  g.grid.SelectOffset(5000, false);
  const HexKey keys[] = {{Qt::Key_A, Qt::NoModifier, QStringLiteral("a")}, {Qt::Key_B, Qt::NoModifier, QStringLiteral("b")}};
  int i = 0;
  for (auto _ : state) {
    g.grid.SelectOffset(5000, false);
    g.grid.lstHex_KeyDown(keys[i++ & 1]);
  }
}

void Append(benchmark::State& state) {
  Grid g(ReadAll(LargeFile()));
  for (auto _ : state) {
    g.grid.AppendByte();
    state.PauseTiming();
    g.grid.lstHex()->EndCellEdit(false);
    state.ResumeTiming();
  }
}

void Delete(benchmark::State& state) {
  Grid g(ReadAll(LargeFile()));
  const HexKey del{Qt::Key_Delete, Qt::NoModifier, QString()};
  for (auto _ : state) {
    g.grid.SelectOffset(0, false);
    g.grid.lstHex_KeyDown(del);
  }
}

// What a run of 100 edits does, timed on freshly loaded bytes each time.
enum class Burst { DeleteAtStart, InsertAtStart, AppendAtEnd };

void HundredEdits(ctnHexEditorBRV& grid, Burst burst) {
  const HexKey del{Qt::Key_Delete, Qt::NoModifier, QString()};
  for (int i = 0; i < 100; ++i) {
    switch (burst) {
      case Burst::DeleteAtStart:
        grid.SelectOffset(0, false);
        grid.lstHex_KeyDown(del);
        break;
      case Burst::InsertAtStart:
        // Only an undone delete puts a byte back at the start.
        grid.SelectOffset(0, false);
        grid.lstHex_KeyDown(del);
        grid.UndoEdit();
        break;
      case Burst::AppendAtEnd:
        grid.AppendByte();
        grid.lstHex()->EndCellEdit(false);
        break;
    }
  }
}

// 100 MiB of varied bytes, less room for 100 appends when they are the burst.
QByteArray BurstBytes(Burst burst) {
  QByteArray bytes(FileBytesIO::kByteLimit - (burst == Burst::AppendAtEnd ? 100 : 0), Qt::Uninitialized);
  for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 12));
  return bytes;
}

// The same runs on the document alone, without the page the grid redraws after each edit.
void HundredDocumentEdits(benchmark::State& state) {
  const auto burst = static_cast<Burst>(state.range(0));
  const QByteArray bytes = BurstBytes(burst);
  HexDocument document;
  for (auto _ : state) {
    state.PauseTiming();
    document.Load(bytes);
    state.ResumeTiming();
    for (int i = 0; i < 100; ++i) {
      if (burst == Burst::AppendAtEnd) {
        document.Append();
        continue;
      }
      document.DeleteAt(0);
      if (burst == Burst::InsertAtStart) document.Undo();
    }
  }
}

void HundredEditsThenPage(benchmark::State& state) {
  const auto burst = static_cast<Burst>(state.range(0));
  const QByteArray bytes = BurstBytes(burst);
  Grid g(bytes);
  double edits = 0;
  double page = 0;
  for (auto _ : state) {
    state.PauseTiming();
    g.grid.LoadData(bytes);
    state.ResumeTiming();
    QElapsedTimer clock;
    clock.start();
    HundredEdits(g.grid, burst);
    const qint64 edited = clock.nsecsElapsed();
    g.grid.SelectOffset(0, true);
    benchmark::DoNotOptimize(g.grid.RowContents(0));
    page = std::max(page, static_cast<double>(clock.nsecsElapsed() - edited) / 1e6);
    edits = std::max(edits, static_cast<double>(edited) / 1e6);
  }
  state.counters["edits_ms"] = edits;
  state.counters["page_ms"] = page;
}

void PlainCopy(benchmark::State& state) {
  const QByteArray bytes = ReadAll(LargeFile());
  for (auto _ : state) {
    QByteArray copy(bytes.size(), Qt::Uninitialized);
    std::memcpy(copy.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
    benchmark::DoNotOptimize(copy.data());
  }
}

// Runs the event loop until done() and reports the longest gap between ticks of a 5 ms timer.
double LongestStall(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0;
  qint64 longest = 0;
  QTimer probe;
  probe.setInterval(5);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  probe.start();
  while (!done() && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const qint64 now = clock.nsecsElapsed();
  longest = std::max(longest, now - last);
  return static_cast<double>(longest) / 1e6;
}

void WindowStalls(benchmark::State& state) {
  const QString file = LargeFile() + QStringLiteral(".window");
  QFile::remove(file);
  QFile::copy(LargeFile(), file);
  double openStall = 0;
  double saveStall = 0;
  for (auto _ : state) {
    QPointer<wndDataEditor> w = new wndDataEditor(false);
    w->MessageShower = [](const QString&) {};
    w->show();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    w->LoadFile(file, nullptr);
    openStall = std::max(openStall, LongestStall([&] { return !w || !w->IsBusy(); }));
    if (!w) break;
    w->cnHex()->SelectOffset(10, false);
    w->cnHex()->lstHex_KeyDown(HexKey{Qt::Key_X, Qt::NoModifier, QStringLiteral("x")});
    w->SaveDocument(false, false, false);
    saveStall = std::max(saveStall, LongestStall([&] { return !w || !w->IsBusy(); }));
    w->close();
    QCoreApplication::processEvents();
  }
  state.counters["open_stall_ms"] = openStall;
  state.counters["save_stall_ms"] = saveStall;
  QFile::remove(file);
}

}  // namespace

BENCHMARK(WorkerOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WorkerSaveOneByteChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(FirstPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PageStep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Overwrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Append)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(Delete)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(HundredDocumentEdits)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(HundredEditsThenPage)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WindowStalls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
