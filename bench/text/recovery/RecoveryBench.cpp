// Text recovery: a 30 MiB text written as a record (new and replacing) beside the staged save of
// the same record bytes in the same folder; a tick's main-thread work with ten open editors, one
// of them 30 MiB and changed; a scan of 100 records of 1 MiB. bench/text/recovery/run.sh prints
// the ratios.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>
#include <variant>

#include "core/Dictionary.h"
#include "files/stage/StagedWriter.h"
#include "text/TextEncodingRegistry.h"
#include "text/TextFileIO.h"
#include "text/recovery/TextRecoveryIO.h"
#include "text/recovery/TextRecoveryWork.h"
#include "text/recovery/ui/TextRecovery.h"

namespace {

// Measures recovery records in three ways: writing one large record against a staged save of equal
// bytes, scanning many records, and the time a service tick holds the calling thread. The record
// benchmarks share one lazily opened store, whose identity fields are copied into each request
// before Run executes it synchronously. They also share one record ID, so each removes its file
// before the next starts. The tick benchmark stands apart, with its own folder, service and
// editors.
constexpr qsizetype kSize = 30 * 1024 * 1024;
const QString kID = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

const QString& SampleText() {
  static const QString text = [] {
    const QString line = QString::fromUtf8("The quick brown fox jumps over the lazy dog; caf\xC3\xA9, na\xC3\xAFve.\n");
    QString out;
    // Reserves one line more than the target, since the last append may pass it before the cut.
    out.reserve(kSize + line.size());
    while (out.size() < kSize) out += line;
    out.truncate(kSize);
    return out;
  }();
  return text;
}

// Overwrites the request's Token and Generation, then runs it on the calling thread. The reply is
// a variant, and std::get throws if it holds anything but this operation's own result type.
template <typename Op>
typename Op::Result Run(Op request) {
  request.Token = TextFileIO::NewToken();
  request.Generation = 1;
  return std::get<typename Op::Result>(TextRecoveryIO::Work(request));
}

// One store for the whole run, in the folder run.sh gives.
struct Store {
  TextRecoveryWork::StoreStep Handle;
  QString Root;
  Store() {
    // The fallback applies only when the variable is unset. The process ID in the folder name
    // keeps runs that share a base folder apart.
    const QString base = qEnvironmentVariable("NORVALK_BENCH_DIR", QDir::tempPath());
    const QString app = base + QStringLiteral("/recovery-bench-") + QString::number(QCoreApplication::applicationPid());
    TextRecoveryWork::Init open;
    open.AppRoot = app;
    const TextRecoveryWork::InitResult init = Run(open);
    Handle.Root = init.Root;
    Handle.RootIdentity = init.RootIdentity;
    Handle.LockIdentity = init.LockIdentity;
    // -1 stands for a reply that carries no descriptor.
    Handle.FD = init.FD.value_or(-1);
    Root = Handle.Root;
  }
  // Takes the request by value and fills in only the four store fields, so whatever the caller
  // set, such as the text or Expected, stays as it was.
  template <typename Op>
  Op Request(Op request) const {
    request.Root = Handle.Root;
    request.RootIdentity = Handle.RootIdentity;
    request.LockIdentity = Handle.LockIdentity;
    request.FD = Handle.FD;
    return request;
  }
  // The staged saves write to this path and the clean-up deletes it, so it must match the name the
  // store gives its records.
  QString Path(const QString& id) const { return Root + QLatin1Char('/') + id + QStringLiteral(".qrtext"); }
};

Store& TheStore() {
  static Store store;
  return store;
}

// Everything but the ID and revision is fixed, so equal arguments describe equal records. Revision
// 2, for example, gives "2:0A:134217984:0". Expected is left unset, and only the replacing
// benchmark fills it.
TextRecoveryWork::Write Snapshot(const QString& id, int revision) {
  TextRecoveryWork::Write write;
  write.ID = id;
  write.Revision = QString::number(revision) + ":0A:134217984:0";
  write.When = 1766793600.5;
  write.Title = QStringLiteral("Large.txt");
  write.Text = SampleText();
  write.Encoding = TextEncodingRegistry::kCodeUTF8;
  write.LineEnding = QStringLiteral("LF");
  return write;
}

// Builds the JSON for the same snapshot that BM_RecordWriteNew writes, so the staged saves handle
// matching content. It is cached, and callers fetch it before their timed loop.
const QByteArray& RecordBytes() {
  static const QByteArray bytes = [] {
    QString refusal;
    return TextRecoveryIO::BuildRecordJSON(Snapshot(kID, 1), refusal);
  }();
  return bytes;
}

void BM_RecordWriteNew(benchmark::State& state) {
  Store& store = TheStore();
  for (auto _ : state) {
    if (!Run(store.Request(Snapshot(kID, 1))).Committed) state.SkipWithError("write failed");
    // The record is removed with the clock stopped, so the next round again creates a file and
    // does not replace one.
    state.PauseTiming();
    QFile::remove(store.Path(kID));
    state.ResumeTiming();
  }
}

void BM_StagedSaveNew(benchmark::State& state) {
  Store& store = TheStore();
  const QByteArray& bytes = RecordBytes();
  for (auto _ : state) {
    Files::StagedWriter writer;
    QString message;
    // The && chain stops at the first step that fails, so nothing is published unless the bytes
    // were written, closed and proved. The false goes with a target that does not exist;
    // BM_StagedSaveReplace passes true over an existing one.
    bool ok = writer.Open(store.Path(kID)) && writer.Append(bytes) && writer.Close() && writer.Proved() &&
              writer.Publish(store.Path(kID), false, message);
    // Runs after success and failure alike, before the result is looked at.
    writer.Cleanup();
    if (!ok) state.SkipWithError("save failed");
    state.PauseTiming();
    QFile::remove(store.Path(kID));
    state.ResumeTiming();
  }
}

void BM_RecordWriteReplace(benchmark::State& state) {
  Store& store = TheStore();
  // An untimed first write gives the loop something to replace, and its metadata becomes the first
  // Expected.
  std::optional<Dictionary> expected = Run(store.Request(Snapshot(kID, 1))).Metadata;
  int revision = 2;
  for (auto _ : state) {
    TextRecoveryWork::Write snapshot = Snapshot(kID, revision++);
    snapshot.Expected = expected;
    const TextRecoveryWork::WriteResult result = Run(store.Request(snapshot));
    if (!result.Committed) state.SkipWithError("replace failed");
    // Each write must expect what the last one left: the metadata of revision 1 goes into the
    // write of revision 2, whose metadata goes into revision 3.
    expected = result.Metadata;
  }
  // The library may call this function several times to settle the iteration count, and each call
  // begins with a write that expects no record.
  QFile::remove(store.Path(kID));
}

void BM_StagedSaveReplace(benchmark::State& state) {
  Store& store = TheStore();
  const QByteArray& bytes = RecordBytes();
  {
    // Creates the target first, so that even the first round replaces a file. The scope closes it
    // before the loop.
    QFile file(store.Path(kID));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
  }
  for (auto _ : state) {
    Files::StagedWriter writer;
    QString message;
    bool ok = writer.Open(store.Path(kID)) && writer.Append(bytes) && writer.Close() && writer.Proved() &&
              writer.Publish(store.Path(kID), true, message);
    writer.Cleanup();
    if (!ok) state.SkipWithError("save failed");
  }
  QFile::remove(store.Path(kID));
}

void BM_Scan100Records1MiB(benchmark::State& state) {
  Store& store = TheStore();
  const QString text = SampleText().left(1024 * 1024);
  QStringList ids;
  for (int i = 0; i < 100; ++i) {
    // Pads the number with zeros to 32 digits, the length of kID: i = 0 ends in "001" and i = 99
    // in "100".
    const QString id = QStringLiteral("%1").arg(i + 1, 32, 10, QLatin1Char('0'));
    ids.append(id);
    TextRecoveryWork::Write snapshot = Snapshot(id, 1);
    snapshot.Text = text;
    Run(store.Request(snapshot));
  }
  for (auto _ : state) {
    const TextRecoveryWork::ScanResult result = Run(store.Request(TextRecoveryWork::Scan()));
    // The exact count holds only if the store has no other records, so the benchmarks before this
    // one must have removed theirs.
    if (!result.Records || result.Records->size() != 100) state.SkipWithError("scan incomplete");
  }
  for (const QString& id : ids) QFile::remove(store.Path(id));
}

// An editor as the service sees it; the large one changes before every tick.
class BenchEditor : public TextRecoveryEditor {
 public:
  BenchEditor(QString id, QString text) : ID(std::move(id)), Text(std::move(text)) { MarkRecoveryEditorOpen(); }
  std::optional<TextRecoverySnapshot> RecoverySnapshot() override {
    TextRecoverySnapshot s;
    s.ID = ID;
    // Taken from RecoveryRevision() so that the snapshot and the direct query always agree.
    s.Revision = RecoveryRevision();
    s.When = 1766793600;
    s.Title = QStringLiteral("Doc.txt");
    // QString shares its data, so this hands over the large text without copying it; a copy would
    // show up in the tick's time.
    s.Text = Text;
    s.Encoding = TextEncodingRegistry::kCodeUTF8;
    s.LineEnding = QStringLiteral("LF");
    return s;
  }
  // Only Serial varies, so raising it is what makes an editor look changed: "1:0A:134217984:0"
  // becomes "2:0A:134217984:0".
  QString RecoveryRevision() const override { return QString::number(Serial) + QStringLiteral(":0A:134217984:0"); }
  QString RecoveryID() const override { return ID; }
  qint64 RecoveryCloseGeneration() const override { return 0; }
  // Closing and restoring play no part in this benchmark, so these callbacks do nothing.
  void BeginRecoveryClose(bool) override {}
  void RecoveryCloseFinished(qint64, const QString&, bool, const QString&) override {}
  void RecoveryResumeAfterQuit() override {}
  void RestoreRecovery(const TextRecoveryRecord&) override {}
  QString ID;
  QString Text;
  qint64 Serial = 1;
};

void BM_TickMainThread(benchmark::State& state) {
  const QString base = qEnvironmentVariable("NORVALK_BENCH_DIR", QDir::tempPath());
  const QString app = base + QStringLiteral("/recovery-tick-") + QString::number(QCoreApplication::applicationPid());
  TextRecovery::Environment env;
  env.IsQuitPending = [] { return false; };
  // With no real timer behind it, the service ticks here only when the benchmark calls Tick().
  env.SetRecoveryTimer = [](bool) {};
  env.RecoveryEnabled = [] { return true; };
  env.SupportFolder = [app] { return app; };
  env.ShowNotice = [](const QString&) {};
  env.PresentWindow = [](TextRecovery&) { return QList<Dictionary>(); };
  env.Log = [](const QString&) {};
  // Declared before the editors, so it is destroyed after them.
  TextRecovery service(env);
  std::vector<std::unique_ptr<BenchEditor>> editors;
  for (int i = 0; i < 10; ++i)
    editors.push_back(std::make_unique<BenchEditor>(QStringLiteral("%1").arg(i + 1, 32, 10, QLatin1Char('0')),
                                                    i == 0 ? SampleText() : QStringLiteral("small text")));
  // Pumps events until the service is ready and both busy checks are clear, or 60 seconds have
  // passed. The body runs before the first check, so events already queued get handled even if the
  // service looks idle. The short sleep keeps the wait from spinning.
  auto settle = [&] {
    QElapsedTimer clock;
    clock.start();
    do {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(1);
    } while ((service.Busy() || !service.Ready() || service.IsBusy()) && clock.elapsed() < 60000);
  };
  service.Startup();
  settle();
  service.Tick();  // the first tick writes all ten
  settle();
  double worst = 0;
  for (auto _ : state) {
    // Changes only the 30 MiB editor; the other nine keep their revision from the first tick.
    ++editors[0]->Serial;
    QElapsedTimer probe;
    // A separate clock times the call to Tick() alone, because the slowest single tick is wanted
    // and the library reports an average.
    probe.start();
    service.Tick();
    const double ms = double(probe.nsecsElapsed()) / 1e6;
    worst = std::max(worst, ms);
    // The work a tick starts must finish before the next one, but it is not main-thread cost of
    // the tick, so the clock stops for it.
    state.PauseTiming();
    settle();
    state.ResumeTiming();
  }
  state.SetLabel(QStringLiteral("worst %1 ms").arg(worst, 0, 'f', 3).toStdString());
  // Shutdown is given time to finish while the editors still exist, and only then is the folder
  // removed; work still running could otherwise write into it.
  service.Shutdown();
  settle();
  QDir(app).removeRecursively();
}

}  // namespace

BENCHMARK(BM_RecordWriteNew)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StagedSaveNew)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordWriteReplace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StagedSaveReplace)->Unit(benchmark::kMillisecond)->UseRealTime();
// The fixed count keeps the costly setup of 100 records to a single pass.
BENCHMARK(BM_Scan100Records1MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TickMainThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

int main(int argc, char** argv) {
  // Has to exist before the benchmarks run, as the tick benchmark processes events through it.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  QDir(TheStore().Root).removeRecursively();
  return 0;
}
