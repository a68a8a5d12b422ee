// Costs of the calls every subsystem makes: one debug-log line, and one typed preference write
// (which synchronises to disk) and read. Each comes with the bare operation it stands on as
// its peer: a locked prepend to a list, and one atomic file replacement of the same bytes.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/PreferenceFileDomains.h"
#include "prefs/CoreBasicUI.h"
#include "prefs/CorePreferences.h"
#include "prefs/DebugLog.h"

namespace {

void BM_DebugLogLine(benchmark::State& state) {
  // Starts from an empty log, as the peer starts from an empty list.
  GlobalMethods::ClearDebugLog();
  const QString line = QStringLiteral("StructuredSourceTask: parsed 4096 nodes in 3 ms");
  for (auto _ : state) CoreBasicUI::DebugLogBRV(line);
}
BENCHMARK(BM_DebugLogLine);

void BM_PeerLockedPrepend(benchmark::State& state) {
  QMutex lock;
  QStringList lines;
  const QString line = QStringLiteral("StructuredSourceTask: parsed 4096 nodes in 3 ms");
  for (auto _ : state) {
    QMutexLocker locker(&lock);
    // The trim comes before the prepend, so the list levels off at 10,001 lines: cut to 10,000,
    // then one added. New lines go in front, so the cut drops the oldest.
    if (lines.size() > 10000) lines.resize(10000);
    lines.prepend(line);
  }
}
BENCHMARK(BM_PeerLockedPrepend);

// Points CorePreferences at a store in a temporary folder and fills it with Key0 to Key39, so the
// benchmarks work on a populated domain. The store is set before Load, and the keys are written
// after it.
struct StoreFixture {
  QTemporaryDir dir;
  std::shared_ptr<PreferenceFileDomains> store;
  StoreFixture() {
    store = std::make_shared<PreferenceFileDomains>(dir.path());
    CorePreferences::ResetForTesting();
    CorePreferences::SetStore(store);
    CorePreferences::Load();
    for (int i = 0; i < 40; ++i) CorePreferences::SetPrefsValue(QStringLiteral("Key%1").arg(i), QStringLiteral("value %1").arg(i));
  }
};

void BM_TypedWrite(benchmark::State& state) {
  StoreFixture fixture;
  qint64 n = 0;
  // The counter grows each time, so no write repeats the value before it.
  for (auto _ : state) CorePreferences::SetPrefsValue(QStringLiteral("Counter"), double(++n), false);
}
BENCHMARK(BM_TypedWrite);

void BM_PeerAtomicReplace(benchmark::State& state) {
  StoreFixture fixture;
  // Takes the bytes from the file the fixture filled, before the loop, so that only the
  // replacement is timed.
  QFile file(fixture.store->FilePath(QStringLiteral(NORVALK_BUNDLE_IDENTIFIER)));
  file.open(QIODevice::ReadOnly);
  const QByteArray bytes = file.readAll();
  const QByteArray path = QFile::encodeName(file.fileName());
  for (auto _ : state) {
    // mkostemp overwrites the XXXXXX in place, so each round needs a fresh template. The temporary
    // file sits beside its target, which keeps the rename within one filesystem.
    QByteArray tmpl = path + ".XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    benchmark::DoNotOptimize(::write(fd, bytes.constData(), size_t(bytes.size())));
    ::fsync(fd);
    ::close(fd);
    ::rename(tmpl.constData(), path.constData());
  }
}
BENCHMARK(BM_PeerAtomicReplace);

void BM_TypedRead(benchmark::State& state) {
  StoreFixture fixture;
  // Key20 is one of the fixture's 40 keys, so this times reading a value that was set.
  for (auto _ : state) benchmark::DoNotOptimize(CorePreferences::GetPrefsStrValue(QStringLiteral("Key20")));
}
BENCHMARK(BM_TypedRead);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
