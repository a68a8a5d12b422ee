// A tree edit (a member added) plus the verified, staged save of a 100 MB JSON document against
// a plain write, fsync and rename of the same bytes. The document has been loaded first, as in
// the viewer, so the loaded tree is at hand. The edit names the document's file, as the viewer's
// does, and hashes it beside its own work; the save takes that snapshot while the file is in the
// state hashed (else hashes it itself), checks the destination's state before and after the
// write, and reads the staging file back, so it costs a small multiple.
//   docengine_edit_bench --once edit|xml|xmladd|plain [N]   one round (or N edits and saves) of the JSON
//   or XML document and exit, for peak-memory runs
#include <benchmark/benchmark.h>

#include "json/JSONSnapshots.h"
#include "tree/SourceSnapshotCache.h"
#include "tree/StructuredSourceTask.h"
#include "json/edit/JSONSourceEditTask.h"
#include "json/edit/JSONTreeSplice.h"
#include "xml/edit/XMLSourceEditTask.h"
#include "files/ByteCheck.h"
#include "files/FileBytesIO.h"
#include "files/FileSnapshot.h"
#include "files/FileSnapshot.h"
#include "files/stage/PlatformSHA256.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 kDocumentSize = 100LL << 20;

// The XML records file of the engine benchmark, at the same size.
QByteArray XMLDocument() {
  QByteArray text("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<records>\n");
  text.reserve(kDocumentSize + 4096);
  for (qint64 i = 0; text.size() < kDocumentSize; ++i)
    text += "  <record id=\"" + QByteArray::number(i) + "\" active=\"true\">\n    <name>record " + QByteArray::number(i) +
            "</name>\n    <score>" + QByteArray::number(i % 1000) + ".25</score>\n    <!-- note -->\n  </record>\n";
  text += "</records>\n";
  return text;
}

// An indented array of small records, as an exported data set looks.
QByteArray Document() {
  QByteArray text("[\n");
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
  static QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/norvalk-edit-bench-XXXXXX"));
  return dir.path();
}

bool WriteAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// Each round starts with nothing left to write from the one before, untimed, so that no round
// waits for the disk writes of another (ours or the peer's).
void SettleDisk(benchmark::State& state) {
  state.PauseTiming();
  ::sync();
  state.ResumeTiming();
}

// One document on disk and loaded, ready for rounds of edits and saves.
struct EditSession {
  explicit EditSession(bool asXML = false)
      : xml(asXML), bytes(asXML ? XMLDocument() : Document()),
        file(BenchFolder() + (asXML ? QStringLiteral("/document.xml") : QStringLiteral("/document.json"))) {}
  bool xml;
  QByteArray bytes;
  QString file;
  // The file as last loaded or saved, as the window keeps it.
  Files::FileSnapshot baseline;
  qint64 round = 0;
  qint64 editMs = 0;
  qint64 lastRecord = -1;

  bool Open() {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return false;
    out.close();
    baseline = Files::FileSnapshot::Of(file, true).WithHex(PlatformSHA256::HexOf(bytes));
    // As the load does: the bytes' check is known beside their signature.
    Files::KnownSignatures::Remember(Files::ByteCheck::HexOf(bytes), baseline.Hex());
    if (xml) lastRecord = LastRecordPosition();
    // What LOAD leaves behind for the edits that follow it.
    SourceSnapshotCache::Clear();
    if (xml) return XMLSourceTask().XMLSource(bytes).IsValid();
    return JSONSourceTask().JSONRoot(bytes).IsValid();
  }

  // Adds a member to the first record (or, atEnd, an item after the last one) and saves the
  // document in place; the error, if any.
  // XML: renames the document element (or, atEnd, the last record; leaf: gives the last
  // record's name a new text instead; add: adds an element to the last record).
  QString Round(bool atEnd = false, bool leaf = false, bool add = false) {
    JSONSourceEditTask jsonTask;
    XMLSourceEditTask xmlTask;
    SourceEditing& task = xml ? static_cast<SourceEditing&>(xmlTask) : jsonTask;
    ContentWork::TreeEdit edit;
    edit.treeBytes = bytes;
    edit.source = file;  // as the window sends it
    if (xml && add) {
      // A new element with a text at the end of the last record: the tree is parsed again.
      edit.path = QString::number(lastRecord);
      edit.action = ContentWork::TreeEditAction::Add;
      edit.name = QStringLiteral("added");
      edit.value = QStringLiteral("round %1").arg(++round);
      edit.treeEncoding = QStringLiteral("UTF-8");
    } else if (xml && leaf) {
      // The record's children: a text, name, its text, ...
      edit.path = QString::number(lastRecord) + QStringLiteral("/1/0");
      edit.action = ContentWork::TreeEditAction::EditLeaf;
      edit.value = QStringLiteral("record renamed %1").arg(++round);
      edit.treeEncoding = QStringLiteral("UTF-8");
    } else if (xml) {
      edit.path = atEnd ? QString::number(lastRecord) : QString();
      edit.action = ContentWork::TreeEditAction::Edit;
      edit.name = QStringLiteral("renamed%1").arg(++round);
      edit.replaceValue = false;
      edit.treeEncoding = QStringLiteral("UTF-8");
    } else {
      edit.path = atEnd ? QStringLiteral("$") : QStringLiteral("$[0]");
      if (!atEnd) edit.parts = QVariantList{QVariant::fromValue<qint64>(0)};
      edit.action = ContentWork::TreeEditAction::Add;
      edit.name = QStringLiteral("added %1").arg(++round);
      edit.nodeType = QStringLiteral("Number");
      edit.value = QString::number(round);
      edit.mode = 0;
    }
    ContentWork::TreeEditResult edited;
    QElapsedTimer clock;
    clock.start();
    task.PrepareTreeEdit(edit, edited);
    editMs = clock.elapsed();
    if (!edited.bytes) return edited.error.isEmpty() ? QStringLiteral("the edit changed nothing") : edited.error;
    bytes = *edited.bytes;

    JSONSourceEditTask jsonSaver;
    XMLSourceEditTask xmlSaver;
    SourceEditing& saver = xml ? static_cast<SourceEditing&>(xmlSaver) : jsonSaver;
    ContentWork::ExportPrepare save;
    save.bytes = bytes;
    save.source = file;
    save.destination = file;
    save.inPlace = true;
    save.saveDocument = true;
    save.sourceBaseline = baseline;
    ContentWork::ExportPrepareResult prepared;
    saver.Writer().PrepareDestination(save, prepared);
    if (!prepared.error.isEmpty() || !prepared.snapshot) return prepared.error;
    ContentWork::ExportResult saved;
    saver.Writer().WriteSource(ContentWork::Export{save, *prepared.snapshot}, saved);
    if (!saved.saved.value_or(false)) return saved.error;
    baseline = saved.file.value_or(Files::FileSnapshot());
    return QString();
  }

  // The child position of the last record below the document element (texts between count),
  // found once: the rounds rename that record again and again.
  qint64 LastRecordPosition() const {
    const qint64 records = bytes.count("<record ");
    return 2 * records - 1;
  }
};

void EditAndVerifiedSave(benchmark::State& state, bool atEnd, bool xml, bool leaf = false, bool add = false) {
  EditSession session(xml);
  if (!session.Open()) state.SkipWithError("cannot write or load the input");
  for (auto _ : state) {
    SettleDisk(state);
    const QString error = session.Round(atEnd, leaf, add);
    if (!error.isEmpty()) {
      state.SkipWithError(error.toStdString().c_str());
      break;
    }
  }
  SourceSnapshotCache::Clear();
  state.SetBytesProcessed(state.iterations() * session.bytes.size());
}

// The part of an edit that is the scanner's: every entry of the root array is measured.
void ScanRootContainer(benchmark::State& state) {
  const QByteArray bytes = Document();
  JSONSourceEditTask task;
  for (auto _ : state) {
    const JSONContainerScan scan = task.ReadJSONContainer(bytes, 0, QVariant::fromValue<qint64>(0), QVariant());
    benchmark::DoNotOptimize(scan.count);
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The new tree's nodes of an edit alone, laid out from the loaded tree and the edit's note with
// nothing else running: a member added to the first record (the values after it shifted by one)
// or an item after the last one.
void SpliceBuild(benchmark::State& state, bool atEnd) {
  const QByteArray bytes = Document();
  JSONTree::ParseError error;
  const auto tree = JSONTree::Parse(bytes, error);
  SourceSnapshotCache::Clear();
  SourceSnapshotCache::StoreJSON(bytes, tree);
  JSONSourceEditTask task;
  ContentWork::TreeEdit edit;
  edit.treeBytes = bytes;
  edit.path = atEnd ? QStringLiteral("$") : QStringLiteral("$[0]");
  edit.action = ContentWork::TreeEditAction::Add;
  edit.name = QStringLiteral("added");
  edit.nodeType = QStringLiteral("Number");
  edit.value = QStringLiteral("1");
  QVariantList reveal;
  task.EditJSONTree(bytes, edit, reveal);
  SourceSnapshotCache::Clear();
  if (!tree || !task.LastJSONSplice()) {
    state.SkipWithError("cannot load the input or make the edit");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(JSONTreeSplice::Build(*tree, *task.LastJSONSplice()));
  state.SetItemsProcessed(state.iterations() * tree->NodeCount());
}

bool PlainRound(const QByteArray& bytes) {
  const QByteArray temp = QFile::encodeName(BenchFolder() + QStringLiteral("/plain.tmp"));
  const QByteArray destination = QFile::encodeName(BenchFolder() + QStringLiteral("/plain.json"));
  const QByteArray folderPath = QFile::encodeName(BenchFolder());
  const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0 || !WriteAll(fd, bytes)) return false;
  ::fsync(fd);
  ::close(fd);
  ::rename(temp.constData(), destination.constData());
  const int folder = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY);
  ::fsync(folder);
  ::close(folder);
  return true;
}

void PlainWriteFsyncRename(benchmark::State& state) {
  const QByteArray bytes = Document();
  for (auto _ : state) {
    SettleDisk(state);
    if (!PlainRound(bytes)) state.SkipWithError("cannot write");
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

}  // namespace

BENCHMARK_CAPTURE(EditAndVerifiedSave, first, false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EditAndVerifiedSave, last, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EditAndVerifiedSave, xmlroot, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EditAndVerifiedSave, xmllast, true, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EditAndVerifiedSave, xmlleaf, true, true, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EditAndVerifiedSave, xmladd, true, true, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(SpliceBuild, first, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(SpliceBuild, last, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScanRootContainer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainWriteFsyncRename)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--once") == 0) {
    if (std::strcmp(argv[2], "plain") == 0) return PlainRound(Document()) ? 0 : 1;
    // --once edit|xml|xmladd N: N rounds in a row, as a session of edits and saves goes.
    const int rounds = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 1;
    const bool add = std::strcmp(argv[2], "xmladd") == 0;
    EditSession session(add || std::strcmp(argv[2], "xml") == 0);
    if (!session.Open()) return 1;
    QString error;
    for (int i = 0; i < rounds && error.isEmpty(); ++i) {
      QElapsedTimer clock;
      clock.start();
      error = session.Round(add, false, add);
      std::fprintf(stderr, "round %d: %lld ms, the edit %lld ms\n", i + 1, static_cast<long long>(clock.elapsed()),
                   static_cast<long long>(session.editMs));
    }
    if (!error.isEmpty()) std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    return error.isEmpty() ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
