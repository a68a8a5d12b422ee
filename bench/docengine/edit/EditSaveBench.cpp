// A tree edit plus the verified, staged save of a 100 MB JSON document against a plain write,
// fsync and rename of the same bytes. The save hashes the destination before and after the
// write and reads the staging file back, so it is expected to cost a small multiple.
#include <benchmark/benchmark.h>

#include "docengine/edit/StructuredSourceEditTask.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 kDocumentSize = 100LL << 20;

// An indented array of small records, as an exported data set looks.
QByteArray Document() {
  QByteArray text("[\n");
  // The loop ends with the first record that reaches the size, so the text runs over by less than
  // one record plus the closing bracket. The spare 4096 bytes hold that without a reallocation.
  text.reserve(kDocumentSize + 4096);
  for (qint64 i = 0; text.size() < kDocumentSize; ++i) {
    if (i > 0) text.append(",\n");
    text.append("  {\n    \"id\": ").append(QByteArray::number(i));
    text.append(",\n    \"name\": \"item ").append(QByteArray::number(i));
    text.append("\",\n    \"price\": 12345678901234567890.125,\n    \"tags\": [\"a\", \"b\\n\"]\n  }");
  }
  text.append("\n]\n");
  return text;
}

QString BenchFolder() {
  // Created on the first call and removed at normal exit. It lies under the current directory
  // because the system's temporary folder may be held in memory, where fsync costs next to
  // nothing.
  static QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/norvalk-edit-bench-XXXXXX"));
  return dir.path();
}

bool WriteAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. A result
    // of zero or below counts as failure.
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// Each round edits the bytes the last round produced and saves them over the same file. The bytes,
// identity and signature therefore move on together: the last two must describe the file as the
// previous save left it.
void EditAndVerifiedSave(benchmark::State& state) {
  QByteArray bytes = Document();
  const QString file = BenchFolder() + QStringLiteral("/document.json");
  {
    // The block closes the file, and so flushes it, before its identity is taken. After an error
    // here the benchmark loop runs no rounds.
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) state.SkipWithError("cannot write input");
  }
  QString identity = StructuredSourceTask::FileIdentity(file);
  QString signature = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toUpper());
  qint64 round = 0;
  for (auto _ : state) {
    StructuredSourceEditTask task;
    ContentWorkerEditRequest edit;
    edit.kind = QStringLiteral("JSON");
    edit.treeBytes = bytes;
    edit.path = QStringLiteral("$[0]");
    edit.action = QStringLiteral("edit");
    edit.replaceValue = true;
    edit.nodeType = QStringLiteral("Number");
    // The counter gives every round a new value, so there is always something to change. Round 1
    // replaces the whole first record with the number 1, round 2 replaces that 1 with 2.
    edit.value = QString::number(++round);
    edit.mode = 0;
    ContentWorkerEditResult edited;
    task.PrepareTreeEdit(edit, edited);
    if (!edited.bytes) {
      state.SkipWithError("the edit changed nothing");
      break;
    }
    bytes = *edited.bytes;

    StructuredSourceEditTask saver;
    ContentWorkerEditRequest save;
    save.kind = QStringLiteral("JSON");
    save.bytes = bytes;
    save.source = file;
    save.destination = file;
    save.inPlace = true;
    save.saveDocument = true;
    save.sourceIdentity = identity;
    save.sourceSignature = signature;
    ContentWorkerEditResult prepared;
    // The destination is prepared first because the write needs the snapshot this yields. Both
    // steps use the same request, with source and destination naming one file.
    saver.PrepareDestination(save, prepared);
    if (!prepared.error.isEmpty() || !prepared.snapshot) {
      state.SkipWithError(prepared.error.toStdString().c_str());
      break;
    }
    save.snapshot = prepared.snapshot;
    ContentWorkerEditResult saved;
    saver.WriteSource(save, saved);
    if (!saved.saved.value_or(false)) {
      state.SkipWithError(saved.error.toStdString().c_str());
      break;
    }
    // The save reports what it left on disk, and the next round passes that on as the expected
    // state of the source.
    identity = saved.identity.value_or(QString());
    signature = saved.signature.value_or(QString());
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The part of an edit that is the scanner's: every entry of the root array is measured.
void ScanRootContainer(benchmark::State& state) {
  const QByteArray bytes = Document();
  StructuredSourceEditTask task;
  for (auto _ : state) {
    const JSONContainerScan scan = task.ReadJSONContainer(bytes, 0, QVariant::fromValue<qint64>(0), QVariant());
    benchmark::DoNotOptimize(scan.count);
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

void PlainWriteFsyncRename(benchmark::State& state) {
  const QByteArray bytes = Document();
  const QByteArray temp = QFile::encodeName(BenchFolder() + QStringLiteral("/plain.tmp"));
  const QByteArray destination = QFile::encodeName(BenchFolder() + QStringLiteral("/plain.json"));
  const QByteArray folderPath = QFile::encodeName(BenchFolder());
  for (auto _ : state) {
    // The previous round renamed the temporary file away, so O_CREAT makes a new one each time.
    // O_TRUNC matters only if one was left behind.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || !WriteAll(fd, bytes)) state.SkipWithError("cannot write");
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.constData(), destination.constData());
    // The rename changes the folder, which the file's own fsync does not cover, so the folder is
    // opened and synced as well.
    const int folder = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY);
    ::fsync(folder);
    ::close(folder);
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

}  // namespace

// Much of a save is waiting for the disk, which CPU time leaves out, so the wall clock is used for
// the times and the byte rates.
BENCHMARK(EditAndVerifiedSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScanRootContainer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainWriteFsyncRename)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
