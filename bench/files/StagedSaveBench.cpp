// The staged save against the plain safe write it wraps (write, fsync, rename) on the same bytes.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "files/stage/StagedWriter.h"

namespace {

// Since 7 and 26 share no factor, the pattern passes through all 26 letters before it repeats: a,
// h, o, v, c for i = 0 to 4.
QByteArray Payload(int64_t size) {
  QByteArray bytes(static_cast<qsizetype>(size), '\0');
  for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + (i * 7) % 26);
  return bytes;
}

// The folder is made on the first call and shared by both benchmarks until the process exits. It
// lies under the working directory, so that directory's filesystem is the one measured.
QString BenchFolder() {
  static QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/norvalk-bench-XXXXXX"));
  return dir.path();
}

void StagedSave(benchmark::State& state) {
  const QByteArray bytes = Payload(state.range(0));
  const QString destination = BenchFolder() + QStringLiteral("/staged.json");
  for (auto _ : state) {
    Files::StagedWriter writer;
    QString message;
    // The chain stops at the first step that fails. Only Publish receives message, so an earlier
    // failure leaves it empty and the fallback text is reported. The file outlives each round, so
    // after the first successful save the exists argument is true and later rounds replace it.
    if (!writer.Open(destination) || !writer.Append(bytes) || !writer.Close() || !writer.Proved() ||
        !writer.Publish(destination, QFile::exists(destination), message))
      state.SkipWithError(message.isEmpty() ? "staging failed" : message.toStdString().c_str());
    writer.Cleanup();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void PlainWriteFsyncRename(benchmark::State& state) {
  const QByteArray bytes = Payload(state.range(0));
  const QByteArray temp = QFile::encodeName(BenchFolder() + QStringLiteral("/plain.tmp"));
  const QByteArray destination = QFile::encodeName(BenchFolder() + QStringLiteral("/plain.json"));
  for (auto _ : state) {
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    qsizetype done = 0;
    // One write may take fewer bytes than asked, so the next starts at done.
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
      if (n <= 0) break;
      done += n;
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.constData(), destination.constData());
    // The rename changes the folder, not the file, so the folder needs its own fsync.
    const int folder = ::open(QFile::encodeName(BenchFolder()).constData(), O_RDONLY | O_DIRECTORY);
    ::fsync(folder);
    ::close(folder);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

// Sizes are 1 MiB and 100 MiB. Wall time is used because waiting for the disk costs no CPU time.
BENCHMARK(StagedSave)->Arg(1 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainWriteFsyncRename)->Arg(1 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
