// The file metadata service on a generated tree: the metadata read over every path on two
// threads (the peer, find printing size, time and inode, runs in the same script), and 2,000
// icon requests through the submitter and the real pump, with the longest main-thread stall.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "metadata/AsyncFileMetadata.h"
#include "metadata/AsyncFileMetadataTicket.h"
#include "support/MetadataSubmitter.h"

namespace {

// The tree's file paths, one a line, from the list the script wrote.
const QStringList& Paths() {
  // Runs once, on the first call, so neither benchmark's timed loop includes reading the list. An
  // unset variable or a file that can't be opened gives an empty list, which both benchmarks
  // report as a missing tree.
  static const QStringList paths = [] {
    QStringList list;
    QFile file(qEnvironmentVariable("NORVALK_METADATA_LIST"));
    if (file.open(QIODevice::ReadOnly))
      for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty()) list << QString::fromUtf8(line);
    return list;
  }();
  return paths;
}

// Walks the list in strides: with parts = 2, part 0 takes indexes 0, 2, 4 and part 1 takes 1, 3,
// 5. Each path is read exactly once, so the counts add up to the list's size when every file
// exists. Each thread gets its own found slot, so no lock is needed.
void ReadHalf(const QStringList& paths, int part, int parts, qint64& found) {
  // Must stay alive for the whole loop, so that every ReadSource call falls inside the scope.
  const AsyncFileMetadata::WorkerThreadScope worker;
  for (qsizetype i = part; i < paths.size(); i += parts) {
    const SnapshotPtr snapshot = AsyncFileMetadata::ReadSource(paths[i], QString(), 0);
    if (snapshot->ExistsValue()) ++found;
  }
}

void ReadSourceTree(benchmark::State& state) {
  const QStringList& paths = Paths();
  if (paths.isEmpty()) {
    state.SkipWithError("no tree (NORVALK_METADATA_LIST)");
    return;
  }
  for (auto _ : state) {
    qint64 found[2] = {0, 0};
    // Two reader threads of their own: the main thread may not read.
    std::thread first(ReadHalf, std::cref(paths), 0, 2, std::ref(found[0]));
    // std::thread copies its arguments; cref avoids copying the list and ref lets the thread write
    // to the caller's slot.
    std::thread second(ReadHalf, std::cref(paths), 1, 2, std::ref(found[1]));
    // Both joins must come before the sum, which would otherwise race with the threads' writes.
    first.join();
    second.join();
    if (found[0] + found[1] != paths.size()) state.SkipWithError("a file was not found");
  }
  state.SetItemsProcessed(state.iterations() * paths.size());
}
BENCHMARK(ReadSourceTree)->Unit(benchmark::kMillisecond)->UseRealTime();

void PumpTickets(benchmark::State& state) {
  const QStringList& paths = Paths();
  // Matches kTickets below, and so keeps the path stride at 1 or more.
  if (paths.size() < 2000) {
    state.SkipWithError("no tree (NORVALK_METADATA_LIST)");
    return;
  }
  AsyncFileMetadata::Initialize();
  for (auto _ : state) {
    AsyncFileMetadata::ResetForTesting();
    AsyncFileMetadata::Initialize();
    constexpr int kTickets = 2000;
    constexpr int kSlice = 100;
    int queued = 0;
    int ready = 0;
    qint64 longestStall = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 lastProbe = 0;
    QEventLoop loop;
    QTimer probe;
    probe.setInterval(5);
    // A tick's lateness is the gap since the last tick less the 5 ms interval: ticks at 100 and
    // 137 ms give a stall of 32 ms.
    QObject::connect(&probe, &QTimer::timeout, [&] {
      const qint64 now = clock.elapsed();
      longestStall = std::max(longestStall, now - lastProbe - 5);
      lastProbe = now;
    });
    QTimer feeder;
    feeder.setInterval(10);
    // Feeds 100 requests every 10 ms, so all 2,000 take 20 ticks, or about 200 ms. This pacing
    // limits tickets_per_second to about 10,000 however fast the service is.
    QObject::connect(&feeder, &QTimer::timeout, [&] {
      for (int i = 0; i < kSlice && queued < kTickets; ++i, ++queued) {
        MetadataSubmitter::Request request;
        // Spreads the requests over the tree by whole-number stride: 9,000 paths give a stride of
        // 4 and a last index of 1999 * 4 = 7996.
        request.Path = paths[queued * (paths.size() / kTickets)];
        request.Pixels = 32;
        request.IconOnly = true;
        const TicketPtr ticket = MetadataSubmitter::Submit(request);
        // The loop ends only when all 2,000 handlers have run. The handlers refer to this round's
        // locals, which stay alive while loop.exec() runs.
        ticket->Completed = [&] {
          if (++ready == kTickets) loop.quit();
        };
      }
      if (queued == kTickets) feeder.stop();
    });
    probe.start();
    feeder.start();
    loop.exec();
    const double seconds = clock.elapsed() / 1000.0;
    state.counters["longest_stall_ms"] = static_cast<double>(longestStall);
    state.counters["tickets_per_second"] = kTickets / seconds;
  }
}
// The counters are assigned, not summed, so the single iteration's values are the ones reported.
BENCHMARK(PumpTickets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Has to precede the application object, which picks its platform plugin when constructed. A
  // non-empty value set by the caller is kept.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
