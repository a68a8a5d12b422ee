// Load, child-row, details and search costs of the document engine, with simdjson's own DOM
// parse of the same bytes as the yardstick. Inputs are made by `docengine_bench --generate DIR`
// (run.sh does it) and read from NORVALK_BENCH_INPUT; nothing generated is committed.
//   docengine_bench --load FILE KIND   one LOAD and exit (for peak-memory runs)
#include "tree/ContentWorkerRequest.h"
#include "json/JSONSourceTask.h"
#include "json/JSONSnapshots.h"
#include "tree/SourceSnapshotCache.h"
#include "xml/XMLSnapshots.h"
#include "tree/StructuredSourceTask.h"
#include "xml/XMLSourceTask.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

QString InputFolder() { return QString::fromLocal8Bit(qgetenv("NORVALK_BENCH_INPUT")); }
QString Input(const char* name) { return QDir(InputFolder()).filePath(QString::fromUtf8(name)); }

// The name of the XML records file's last record, read from the file's end.
std::string gLastXMLRecord;
std::string LastXMLRecord() {
  QFile f(Input("records-100mb.xml"));
  if (!f.open(QIODevice::ReadOnly)) return std::string();
  f.seek(std::max<qint64>(0, f.size() - 4096));
  const QByteArray tail = f.readAll();
  const qsizetype at = tail.lastIndexOf("<name>record ");
  if (at < 0) return std::string();
  return tail.mid(at + 6, tail.indexOf('<', at + 6) - at - 6).toStdString();
}

// --- generators -----------------------------------------------------------------------------

QByteArray Record(qint64 i) {
  return "{\"id\": " + QByteArray::number(i) + ", \"name\": \"record " + QByteArray::number(i * 7919 % 100003) +
         "\", \"score\": " + QByteArray::number(i % 1000) + ".25, \"active\": " + (i % 3 ? "true" : "false") +
         ", \"tags\": [\"alpha\", \"beta\\u00e9\"], \"where\": {\"lat\": 52.5" + QByteArray::number(i % 97) +
         ", \"lon\": -13.4, \"note\": null}}";
}

void Records(QByteArray& out, qint64 size, qint64 count = -1) {
  out = "[\n";
  for (qint64 i = 0; (count < 0 ? out.size() < size : i < count); ++i) {
    if (i) out += ",\n";
    out += "  " + Record(i);
  }
  out += "\n]\n";
}

// The same records, one a line, as the members of four arrays that are a top-level object's
// only members.
void RecordMembers(QByteArray& out, qint64 size) {
  out = "{\n";
  qint64 i = 0;
  for (int m = 0; m < 4; ++m) {
    out += "  \"part" + QByteArray::number(m) + "\": [\n";
    for (qint64 first = i; out.size() < size / 4 * (m + 1); ++i) out += (i == first ? "    " : ",\n    ") + Record(i);
    out += m < 3 ? "\n  ],\n" : "\n  ]\n";
  }
  out += "}\n";
}

void LongArray(QByteArray& out, qint64 size) {
  out = "[";
  for (qint64 i = 0; out.size() < size; ++i) {
    if (i) out += ',';
    out += (i % 4 == 0) ? QByteArray::number(i * 31) : (i % 4 == 1) ? QByteArray::number(i) + ".5e-3"
           : (i % 4 == 2) ? "\"s" + QByteArray::number(i) + "\"" : QByteArray("true");
  }
  out += "]";
}

void DeepNesting(QByteArray& out, qint64 size) {
  out = "[";
  for (qint64 i = 0; out.size() < size; ++i) {
    if (i) out += ',';
    // 100 levels per item: deep, yet inside jq's own nesting limit so the peer can run.
    for (int d = 0; d < 100; ++d) out += (d % 2) ? "[" : "{\"k\":";
    out += QByteArray::number(i);
    for (int d = 99; d >= 0; --d) out += (d % 2) ? "]" : "}";
  }
  out += "]";
}

// The JSON window's search document: 600,000 records, one name each, about 100 MB.
void NamedRecords(QByteArray& out) {
  const QByteArray filler(120, 'x');
  out = "[";
  for (int i = 0; i < 600000; ++i)
    out += (i ? ",\n  {\"id\": " : "\n  {\"id\": ") + QByteArray::number(i) + ", \"name\": \"item" + QByteArray::number(i) +
           "\", \"note\": \"" + filler + "\", \"tags\": [1, 2.5, true]}";
  out += "\n]\n";
}

// The records file; type: the document type on the second line (none when empty); entity: a
// reference written into every record's name.
void XMLRecords(QByteArray& out, qint64 size, const QByteArray& type = QByteArray(), const QByteArray& entity = QByteArray()) {
  out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  if (!type.isEmpty()) out += type + '\n';
  out += "<records>\n";
  for (qint64 i = 0; out.size() < size; ++i)
    out += "  <record id=\"" + QByteArray::number(i) + "\" active=\"true\">\n    <name>record " + QByteArray::number(i) +
           entity + "</name>\n    <score>" + QByteArray::number(i % 1000) + ".25</score>\n    <!-- note -->\n  </record>\n";
  out += "</records>\n";
}

bool Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

int Generate(const QString& folder) {
  QDir().mkpath(folder);
  const qint64 mb = 1000 * 1000;
  QByteArray b;
  for (qint64 n : {1, 10, 100}) {
    Records(b, n * mb);
    if (!Write(QDir(folder).filePath(QStringLiteral("records-%1mb.json").arg(n)), b)) return 1;
    LongArray(b, n * mb);
    if (!Write(QDir(folder).filePath(QStringLiteral("array-%1mb.json").arg(n)), b)) return 1;
    DeepNesting(b, n * mb);
    if (!Write(QDir(folder).filePath(QStringLiteral("deep-%1mb.json").arg(n)), b)) return 1;
  }
  RecordMembers(b, 100 * mb);
  if (!Write(QDir(folder).filePath("members-100mb.json"), b)) return 1;
  Records(b, 0, 600000);
  if (!Write(QDir(folder).filePath("items-600k.json"), b)) return 1;
  NamedRecords(b);
  if (!Write(QDir(folder).filePath("named-600k.json"), b)) return 1;
  // The records file with a bare document type, with an internal subset, and with its entity
  // used in every record.
  XMLRecords(b, 100 * mb, "<!DOCTYPE records>");
  if (!Write(QDir(folder).filePath("records-type-100mb.xml"), b)) return 1;
  XMLRecords(b, 100 * mb, "<!DOCTYPE records [<!ENTITY co \"Example Co\">]>");
  if (!Write(QDir(folder).filePath("records-subset-100mb.xml"), b)) return 1;
  XMLRecords(b, 100 * mb, "<!DOCTYPE records [<!ENTITY co \"Example Co\">]>", " of &co;");
  if (!Write(QDir(folder).filePath("records-entity-100mb.xml"), b)) return 1;
  // Written last: run.sh takes an input folder holding it as complete.
  XMLRecords(b, 100 * mb);
  if (!Write(QDir(folder).filePath("records-100mb.xml"), b)) return 1;
  return 0;
}

// --- benchmarks -----------------------------------------------------------------------------

// The engine a window of the kind makes.
std::shared_ptr<StructuredSourceTask> Engine(ContentWork::SourceKind kind) {
  if (kind == ContentWork::SourceKind::JSON) return std::make_shared<JSONSourceTask>();
  return std::make_shared<XMLSourceTask>();
}

std::shared_ptr<ContentWork::LoadResult> Load(const QString& file, ContentWork::SourceKind kind) {
  SourceSnapshotCache::Clear();
  ContentWork::Load request;
  request.source = file;
  auto task = Engine(kind);
  auto result = std::make_shared<ContentWork::LoadResult>();
  task->ReadSource(request, *result);
  return result;
}

void Run(StructuredSourceTask& task, const ContentWork::Children& request, ContentWork::ChildrenResult& result) {
  task.PrepareChildren(request, result);
}
void Run(StructuredSourceTask& task, const ContentWork::Details& request, ContentWork::DetailsResult& result) {
  task.PrepareDetails(request, result);
}
void Run(StructuredSourceTask& task, const ContentWork::Search& request, ContentWork::SearchResult& result) {
  task.PrepareSearch(request, result);
}

void BM_Load(benchmark::State& state, const char* name, const char* kind) {
  const QString file = Input(name);
  qint64 bytes = 0;
  for (auto _ : state) {
    auto result = Load(file, QLatin1String(kind) == QLatin1String("XML") ? ContentWork::SourceKind::XML : ContentWork::SourceKind::JSON);
    if (!result->error.isEmpty()) {
      state.SkipWithError(result->error.toUtf8().constData());
      return;
    }
    bytes = result->bytes->size();
  }
  SourceSnapshotCache::Clear();
  state.SetBytesProcessed(state.iterations() * bytes);
}

// The tree alone, from bytes already in memory: LOAD less reading, hashing and previews. With
// whole, built in one piece as before a large text was built in parts.
void BM_Parse(benchmark::State& state, const char* name, bool whole = false) {
  QFile file(Input(name));
  if (!file.open(QIODevice::ReadOnly)) {
    state.SkipWithError("input missing");
    return;
  }
  const QByteArray bytes = file.readAll();
  for (auto _ : state) {
    JSONTree::ParseError error;
    auto tree = whole ? JSONTree::ParseInParts(bytes, error, 1) : JSONTree::Parse(bytes, error);
    if (!tree) {
      state.SkipWithError(error.message.toUtf8().constData());
      return;
    }
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

// simdjson's DOM parse of bytes already in memory; with fresh, a new parser each time (its
// buffers are allocated and touched like LOAD's tree is).
void BM_SimdjsonDOM(benchmark::State& state, const char* name, bool fresh) {
  simdjson::padded_string text;
  if (simdjson::padded_string::load(Input(name).toStdString()).get(text)) {
    state.SkipWithError("input missing");
    return;
  }
  simdjson::dom::parser reused;
  simdjson::dom::element warm;
  // Reused means warm: its buffers are allocated and touched before the first timed parse, even
  // when the input is big enough to be timed only once.
  if (!fresh && reused.parse(text).get(warm)) {
    state.SkipWithError("parse failed");
    return;
  }
  for (auto _ : state) {
    simdjson::dom::parser own;
    simdjson::dom::parser& parser = fresh ? own : reused;
    simdjson::dom::element root;
    if (parser.parse(text).get(root)) {
      state.SkipWithError("parse failed");
      return;
    }
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// A request on a document LOAD already parsed, as the viewer sends it.
template <typename Op>
void BM_AfterLoad(benchmark::State& state, const char* name, const char* path, const char* query, bool rowViews) {
  const ContentWork::SourceKind kind =
      QString::fromUtf8(name).endsWith(QLatin1String(".xml")) ? ContentWork::SourceKind::XML : ContentWork::SourceKind::JSON;
  auto loaded = Load(Input(name), kind);
  if (!loaded->error.isEmpty()) {
    state.SkipWithError(loaded->error.toUtf8().constData());
    return;
  }
  if (kind == ContentWork::SourceKind::JSON) {
    SourceSnapshotCache::StoreJSON(*loaded->bytes, loaded->Root<JSONValue>().tree);
  } else {
    const XMLDocumentHandle document = loaded->Root<XMLDocumentHandle>();
    if (document.Tree())
      SourceSnapshotCache::StoreXMLTree(*loaded->bytes, document.Tree());
    else
      SourceSnapshotCache::StoreXML(*loaded->bytes, document);
  }
  for (auto _ : state) {
    Op request;
    request.bytes = *loaded->bytes;
    if constexpr (requires { request.path; }) request.path = QString::fromUtf8(path);
    if constexpr (requires { request.query; }) request.query = QString::fromUtf8(query);
    if constexpr (requires { request.rowViews; }) request.rowViews = rowViews;
    auto task = Engine(kind);
    typename Op::Result result;
    Run(*task, request, result);
    benchmark::DoNotOptimize(result);
  }
  SourceSnapshotCache::Clear();
}

void Register() {
  gLastXMLRecord = LastXMLRecord();
  for (const char* name : {"records-1mb.json", "records-10mb.json", "records-100mb.json", "array-1mb.json",
                           "array-10mb.json", "array-100mb.json", "deep-1mb.json", "deep-10mb.json",
                           "deep-100mb.json"}) {
    benchmark::RegisterBenchmark((std::string("Load/") + name).c_str(), BM_Load, name, "JSON")
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Parse/") + name).c_str(), BM_Parse, name, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("SimdjsonDOM/") + name).c_str(), BM_SimdjsonDOM, name, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("SimdjsonDOMFresh/") + name).c_str(), BM_SimdjsonDOM, name, true)
        ->Unit(benchmark::kMillisecond);
  }
  // The gigabyte that bench/app/large_open.py makes, when it stands in the input folder too.
  // The records as a top level of four large members, against the records on lines above.
  benchmark::RegisterBenchmark("Parse/members-100mb.json", BM_Parse, "members-100mb.json", false)->Unit(benchmark::kMillisecond);
  for (const char* name : {"records-100mb.json", "array-100mb.json", "deep-100mb.json", "large-1000mb.json"}) {
    if (!QFile::exists(Input(name))) continue;
    benchmark::RegisterBenchmark((std::string("ParseWhole/") + name).c_str(), BM_Parse, name, true)
        ->Unit(benchmark::kMillisecond);
    if (std::string(name) == "large-1000mb.json")
      benchmark::RegisterBenchmark((std::string("Parse/") + name).c_str(), BM_Parse, name, false)
          ->Unit(benchmark::kMillisecond);
  }
  for (const char* name : {"records-100mb.xml", "records-type-100mb.xml", "records-subset-100mb.xml", "records-entity-100mb.xml"})
    benchmark::RegisterBenchmark((std::string("Load/") + name).c_str(), BM_Load, name, "XML")
        ->Unit(benchmark::kMillisecond)->Iterations(2);
  // The XML window's requests on the same document: the root's rows, and searches for a text
  // found nowhere and for the last record's name.
  benchmark::RegisterBenchmark("Children/records-100mb.xml", BM_AfterLoad<ContentWork::Children>, "records-100mb.xml", "", "", true)
      ->Unit(benchmark::kMillisecond)->Iterations(1);
  // The same rows as a list of finished rows, as a caller without views gets them.
  benchmark::RegisterBenchmark("ChildrenList/records-100mb.xml", BM_AfterLoad<ContentWork::Children>, "records-100mb.xml", "", "",
                               false)
      ->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("SearchNoHit/records-100mb.xml", BM_AfterLoad<ContentWork::Search>, "records-100mb.xml", "",
                               "no such text anywhere", false)
      ->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("SearchHit/records-100mb.xml", BM_AfterLoad<ContentWork::Search>, "records-100mb.xml", "",
                               gLastXMLRecord.c_str(), false)
      ->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("Children/items-600k.json", BM_AfterLoad<ContentWork::Children>, "items-600k.json", "$", "", true)
      ->Unit(benchmark::kMillisecond);
  // The same rows as a list of finished rows, as a caller without views gets them.
  benchmark::RegisterBenchmark("ChildrenList/items-600k.json", BM_AfterLoad<ContentWork::Children>, "items-600k.json", "$", "",
                               false)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Details/records-100mb.json", BM_AfterLoad<ContentWork::Details>, "records-100mb.json",
                               "$[500000][\"where\"]", "", true)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DetailsRoot/records-100mb.json", BM_AfterLoad<ContentWork::Details>, "records-100mb.json", "$",
                               "", true)
      ->Unit(benchmark::kMillisecond);
  for (const char* name : {"records-100mb.json", "array-100mb.json", "deep-100mb.json"})
    benchmark::RegisterBenchmark((std::string("SearchNoHit/") + name).c_str(), BM_AfterLoad<ContentWork::Search>, name, "",
                                 "no such text anywhere", true)
        ->Unit(benchmark::kMillisecond)->Iterations(1);
  // A search that finds 11 rows among 600,000 records, and the LOAD it is measured against.
  benchmark::RegisterBenchmark("Load/named-600k.json", BM_Load, "named-600k.json", "JSON")
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("SearchHit/named-600k.json", BM_AfterLoad<ContentWork::Search>, "named-600k.json", "",
                               "item59999", true)
      ->Unit(benchmark::kMillisecond)->Iterations(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--generate") == 0) return Generate(QString::fromLocal8Bit(argv[2]));
  if (argc >= 4 && std::strcmp(argv[1], "--load") == 0) {
    const bool json = QString::fromLocal8Bit(argv[3]).compare(QLatin1String("JSON"), Qt::CaseInsensitive) == 0;
    auto result = Load(QString::fromLocal8Bit(argv[2]), json ? ContentWork::SourceKind::JSON : ContentWork::SourceKind::XML);
    if (!result->error.isEmpty()) std::fprintf(stderr, "%s\n", result->error.toUtf8().constData());
    return result->error.isEmpty() ? 0 : 1;
  }
  if (InputFolder().isEmpty()) {
    std::fprintf(stderr, "Set NORVALK_BENCH_INPUT to a folder made with --generate.\n");
    return 2;
  }
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
