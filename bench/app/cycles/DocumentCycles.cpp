// A long session in one process, offscreen: for each window kind (JSON, XML, SQLite, text, hex,
// property list), cycles of open a generated file through the shell, make one edit, save and
// close, with the program's start-up and services as main.cpp installs them (no web services).
// After a warm-up, the resident size and the thread count are taken, then again after the
// measured cycles; the growth is what each cycle keeps. Each figure is also taken after
// malloc_trim(0), which hands the allocator's free pages back: growth that remains after the
// trim is memory still in use, growth that goes is the allocator holding freed memory.
//   NORVALK_BENCH_CYCLES  measured cycles per kind (default 100)
//   NORVALK_BENCH_WARMUP  warm-up cycles per kind (default 10)
//   NORVALK_BENCH_MB      size of each generated file in MB (default 8)
//   NORVALK_BENCH_DEFAULT_MALLOC  set: the allocator's own thresholds (the program fixes them)
//   NORVALK_BENCH_NO_TEARDOWN     set: the process ends right after the cycles, so that a heap
//                                 profiler (heaptrack) lists what they left allocated
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "app/App.h"
#include "app/AppEntry.h"
#include "windows/CoreFileTypes.h"
#include "controls/table/ConditionTableBRV.h"
#include "controls/table/DesktopTableBRV.h"
#include "core/ClosableDocument.h"
#include "dataeditor/plist/ui/PropertyListEditorShell.h"
#include "dataeditor/plist/ui/ctnPropertyListEditorBRV.h"
#include "app/DataEditorShell.h"
#include "dataeditor/ui/ctnHexEditorBRV.h"
#include "dataeditor/ui/wndDataEditor.h"
#include "metadata/FileMetadataService.h"
#include "prefs/CoreBasicUI.h"
#include "app/TextEditorShell.h"
#include "text/editor/ui/TextEditorView.h"
#include "text/editor/ui/wndTextEditor.h"
#include "text/recovery/ui/TextRecovery.h"
#include "app/JSONViewerShell.h"
#include "json/ui/wndJSONViewer.h"
#include "sqlite/ui/wndSQLDatabase.h"
#include "sqlite/ui/wndSQLQuery.h"
#include "app/XMLViewerShell.h"
#include "xml/ui/wndXMLViewer.h"
#include "windows/WindowBRV.h"

#include "../BenchShell.h"

namespace {

// Control starts in main, which builds the shell, fills the two globals here and hands over to the
// benchmark library, which calls BM_Cycles once per registered kind. BM_Cycles has MakeInput write
// one file and then runs Cycle on that same file again and again, so each cycle opens what the one
// before it saved. Cycle finds the window through WindowOf, changes it through EditAndSave and
// waits for its destruction, so that Measure samples the process between windows. A step that
// fails puts its reason in a shared failure string, which ends that kind's run.
QString gFolder;
// Borrowed from the BenchShell on main's stack, so it is valid only while main runs. Cycle uses it
// without a null check.
App* gApp = nullptr;

// An unset, non-numeric or negative variable gives the fallback, but 0 is accepted: a warm-up of 0
// skips the warm-up, and 0 cycles leaves only the samples.
int EnvInt(const char* name, int fallback) {
  bool ok = false;
  const int value = qEnvironmentVariableIntValue(name, &ok);
  return ok && value >= 0 ? value : fallback;
}

// VmRSS and Threads from /proc/self/status.
struct Sample {
  // The kernel reports kB, divided here by 1024: 204800 kB becomes 200.0.
  double rssMiB = 0;
  double anonMiB = 0;  // of it, memory not backed by a file: the heap, stacks, anonymous maps
  int threads = 0;
};

// Reads the whole status file and picks three lines by label. If the file cannot be opened the
// sample stays all zero, which a caller cannot tell from a reading.
Sample Measure() {
  Sample sample;
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return sample;
  for (const QByteArray& line : status.readAll().split('\n')) {
    // mid(6) drops the label "VmRSS:", trimming removes the padding, and the first word is the
    // number without its "kB". The offset must equal the label's length, hence 8 for the two
    // labels below.
    if (line.startsWith("VmRSS:")) sample.rssMiB = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    if (line.startsWith("RssAnon:")) sample.anonMiB = line.mid(8).trimmed().split(' ').value(0).toDouble() / 1024.0;
    if (line.startsWith("Threads:")) sample.threads = line.mid(8).trimmed().toInt();
  }
  return sample;
}

// Keeps the event loop running while it polls, so the windows' timers and queued work proceed. The
// result is false if the condition still fails when the time is up, two minutes by default.
bool Wait(const std::function<bool()>& done, int timeoutMs = 120000) { return QTest::qWaitFor(done, timeoutMs); }

// Lets the queued work of a closed window run out (deferred deletes, finished threads).
void Settle() {
  // Several rounds, since deleting one object can queue the deletion of another. The deferred
  // deletes are sent explicitly, and the wait lets other events and threads move on, so a call
  // takes at least about 50 ms.
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(10);
  }
}

// ---- inputs --------------------------------------------------------------------------------

void WriteChunks(const QString& path, const QByteArray& head, const std::function<QByteArray(int)>& item,
                 const QByteArray& tail, qint64 size) {
  // Writes head, then numbered items until head and items reach size, then tail. The last item and
  // the tail may carry the file slightly past size. Nothing is reported when the file cannot be
  // opened.
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  QByteArray chunk = head;
  // What is already in the file and what is still held in chunk both count towards the size, so
  // flushing a chunk does not change where the loop stops.
  for (int i = 0; file.size() + chunk.size() < size; ++i) {
    chunk += item(i);
    // Flushing at just over 1 MiB keeps the generator's own memory small whatever the file size,
    // so it adds little to the process whose memory is being measured.
    if (chunk.size() > (1 << 20)) {
      file.write(chunk);
      chunk.clear();
    }
  }
  file.write(chunk + tail);
}

// Shared by the JSON, XML, property list and SQLite inputs. The row count for SQLite is derived
// from its length.
const QByteArray kFiller(100, 'x');

// Returns the path of the generated file, or an empty string for an unknown kind. The contents and
// EditAndSave depend on each other: JSON, XML and the property list begin with an entry "first"
// holding "v", which is the one the edit changes.
QString MakeInput(const QString& kind, qint64 size) {
  const QDir dir(gFolder);
  if (kind == QLatin1String("JSON")) {
    const QString path = dir.filePath(QStringLiteral("doc.json"));
    WriteChunks(path, "{\"first\": \"v\", \"items\": [\n", [](int i) {
      // The separator goes before every item but number 0, so the array has no trailing comma,
      // which JSON forbids.
      return QByteArray(i ? ",\n" : "") + "  {\"id\": " + QByteArray::number(i) + ", \"note\": \"" + kFiller + "\"}";
    }, "\n]}\n", size);
    return path;
  }
  if (kind == QLatin1String("XML")) {
    const QString path = dir.filePath(QStringLiteral("doc.xml"));
    WriteChunks(path, "<?xml version=\"1.0\"?>\n<root>\n  <first>v</first>\n  <items>\n", [](int i) {
      return "    <item id=\"" + QByteArray::number(i) + "\">" + kFiller + "</item>\n";
    }, "  </items>\n</root>\n", size);
    return path;
  }
  if (kind == QLatin1String("text")) {
    const QString path = dir.filePath(QStringLiteral("doc.txt"));
    WriteChunks(path, QByteArray(), [](int i) {
      return "Line " + QByteArray::number(i) + " of a long plain text, with some words to show in the editor.\n";
    }, QByteArray(), size);
    return path;
  }
  if (kind == QLatin1String("hex")) {
    const QString path = dir.filePath(QStringLiteral("doc.bin"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
      QByteArray block(1 << 20, '\0');
      // 131 is odd, so every run of 256 bytes holds each byte value once: 0, 131, 6, 137 and so
      // on.
      for (int i = 0; i < block.size(); ++i) block[i] = char((i * 131) & 0xFF);
      // Whole 1 MiB blocks are written, so a size between two multiples would be rounded up.
      for (qint64 written = 0; written < size; written += block.size()) file.write(block);
    }
    return path;
  }
  if (kind == QLatin1String("plist")) {
    const QString path = dir.filePath(QStringLiteral("doc.plist"));
    WriteChunks(path,
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n"
                "\t<key>first</key>\n\t<string>v</string>\n\t<key>items</key>\n\t<array>\n",
                [](int i) { return "\t\t<string>" + QByteArray::number(i) + " " + kFiller + "</string>\n"; },
                "\t</array>\n</dict>\n</plist>\n", size);
    return path;
  }
  if (kind == QLatin1String("SQLite")) {
    const QString path = dir.filePath(QStringLiteral("doc.sqlite"));
    // CREATE TABLE would fail on a database that already has the table.
    QFile::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) return path;
    // The BEGIN puts all the inserts in one transaction, closed by the COMMIT below. Without it
    // each insert would be committed to disk by itself, which is far slower.
    sqlite3_exec(db, "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, note TEXT); BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO items(name, note) VALUES (?1, ?2)", -1, &insert, nullptr);
    // Each row is reckoned at 124 bytes, so 8 MB (8388608 bytes) gives 67650 rows. The real file
    // size only approximates the request.
    const qint64 rows = size / (kFiller.size() + 24);
    for (qint64 i = 0; i < rows; ++i) {
      const QByteArray name = "item " + QByteArray::number(i);
      // name dies at the end of each pass, so SQLite is told to copy it. kFiller outlives the
      // statement and is bound without a copy.
      sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, kFiller.constData(), int(kFiller.size()), SQLITE_STATIC);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
  }
  return QString();
}

// ---- one cycle -----------------------------------------------------------------------------

bool IsIdle(QWidget* window) {
  // The cast goes sideways from the widget to an interface it may also implement. A window without
  // that interface counts as idle.
  auto* busy = dynamic_cast<BusyDocument*>(window);
  return !busy || !busy->IsBusy();
}

// The shown, idle document window of the file, once loaded.
WindowBRV* WindowOf(const QString& path) {
  // Stays null if no window qualifies before the wait ends. Windows already marked closed are
  // passed over, so one left from an earlier cycle on the same path is not taken for the new one.
  WindowBRV* found = nullptr;
  (void)Wait([&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* window = qobject_cast<WindowBRV*>(widget);
      if (window && window->isVisible() && !window->ClosedForSureBRV && dynamic_cast<ClosableDocument*>(window) &&
          QFileInfo(window->GetWindowFileBRV()) == QFileInfo(path) && IsIdle(window))
        found = window;
    }
    return found != nullptr;
  });
  return found;
}

// The first exact match in column 0 wins; -1 means no such row.
int RowNamed(DesktopTableBRV* table, const QString& name) {
  for (int r = 0; r < table->RowCount(); ++r)
    if (table->CellTextAt(r, 0) == name) return r;
  return -1;
}

// One edit and its save in the window; false with a reason when a step did not happen.
bool EditAndSave(const QString& kind, WindowBRV* window, int cycle, QString& failure) {
  // cycle goes on counting from the warm-up into the measured part, so the value differs from the
  // one saved before: the file starts with "v", then gets "v0", "v1" and so on.
  const QString value = QStringLiteral("v%1").arg(cycle);
  if (auto* json = qobject_cast<wndJSONViewer*>(window)) {
    // The callback holds failure by reference, so the caller's string has to outlive the window's
    // use of it.
    json->MessageShower = [&](const QString& text) { failure = text; };
    json->CloseSaveQuestion = [](const QString&) { return -1; };
    const int row = RowNamed(json->lstJSON(), QStringLiteral("first"));
    if (row < 0) return (failure = QStringLiteral("no row \"first\"")), false;
    json->Rows().SelectRow(row);
    if (!Wait([&] { return !json->IsBusy(); })) return (failure = QStringLiteral("selection")), false;
    // Set before the edit begins, since it supplies the answer. The member's name is handed back
    // unchanged and only the value is new; value is captured by copy because the window keeps the
    // callback after this function returns.
    json->FieldsPrompt = [value](const QString&, const QString&, const QString& name, const QString&, const QString&,
                                 const QString&, const QString&) { return std::optional<PromptFields>(PromptFields{name, value}); };
    json->BeginTreeEdit(ContentWork::TreeEditAction::Edit);
    // Both halves are needed: the window may be idle before the edit has taken effect, and
    // modified while work is still running.
    if (!Wait([&] { return json->isWindowModified() && !json->IsBusy(); })) return (failure = QStringLiteral("edit")), false;
    json->HandleMenuCommand(QStringLiteral("FileSave"));
    // On a timeout the comma expression appends " save" to any message the window gave and yields
    // false.
    return Wait([&] { return !json->isWindowModified() && !json->IsBusy(); }) || (failure += QStringLiteral(" save"), false);
  }
  if (auto* xml = qobject_cast<wndXMLViewer*>(window)) {
    xml->MessageShower = [&](const QString& text) { failure = text; };
    xml->CloseSaveQuestion = [](const QString&) { return -1; };
    const int row = xml->Work().FindTreePath(QStringLiteral("1"));  // "0" is the text before it
    if (row < 0) return (failure = QStringLiteral("no first element")), false;
    xml->Rows().SelectRow(row);
    if (!Wait([&] { return !xml->IsBusy(); })) return (failure = QStringLiteral("selection")), false;
    xml->FieldsPrompt = [value](const QString&, const QString&, const QString&, const QString&, const QString&,
                                const QString&) { return std::optional<XMLFieldAnswer>(XMLFieldAnswer{QStringLiteral("first"), value}); };
    if (!xml->Work().RequestNodeEdit(row)) return (failure = QStringLiteral("edit refused")), false;
    if (!Wait([&] { return xml->isWindowModified() && !xml->IsBusy(); })) return (failure = QStringLiteral("edit")), false;
    xml->HandleMenuCommand(QStringLiteral("FileSave"));
    return Wait([&] { return !xml->isWindowModified() && !xml->IsBusy(); }) || (failure += QStringLiteral(" save"), false);
  }
  if (auto* text = qobject_cast<wndTextEditor*>(window)) {
    text->MessageShower = [&](const QString& message) { failure = message; };
    text->Question = [](int, const QString&, const QString&, const QString&, const QString&, const QString&) { return -1; };
    QTest::keyClicks(text->TextView(), QStringLiteral("X"));
    // Checked without waiting, because keyClicks delivers its events before it returns.
    if (!text->IsChanged()) return (failure = QStringLiteral("typing")), false;
    text->PromptSave(false);
    return Wait([&] { return !text->IsChanged() && !text->IsBusy(); }) || (failure += QStringLiteral(" save"), false);
  }
  if (auto* data = qobject_cast<wndDataEditor*>(window)) {
    data->MessageShower = [&](const QString& message) { failure = message; };
    data->CloseSaveQuestion = [](const QString&) { return -1; };
    // Hex and property list files both open in this window class, so only here does kind decide
    // the path.
    if (kind == QLatin1String("hex")) {
      data->cnHex()->Beeper = [] {};
      data->cnHex()->SelectOffset(0, false);
      // The key alternates, B on even cycles and A on odd ones, so no cycle types the same digit
      // as the one before.
      data->cnHex()->lstHex_KeyDown(cycle % 2 ? HexKey{Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A")}
                                              : HexKey{Qt::Key_B, Qt::ShiftModifier, QStringLiteral("B")});
    } else {
      ctnPropertyListEditorBRV* tree = PropertyListEditorShell::EditorOf(data->cnPlist());
      if (!tree) return (failure = QStringLiteral("no tree")), false;
      // The cell is addressed by position, not looked up by name as for JSON, so it depends on the
      // layout of the generated property list.
      tree->lstPlist()->EditCellAt(1, 2);
      tree->lstPlist()->SetCellEditorText(value);
      tree->lstPlist()->EndCellEdit(true);
    }
    if (!data->HasChanges()) return (failure = QStringLiteral("edit")), false;
    if (!data->SaveDocument(false, false, false)) return (failure = QStringLiteral("save refused")), false;
    return Wait([&] { return !data->HasChanges() && !data->IsBusy(); }) || (failure += QStringLiteral(" save"), false);
  }
  if (auto* db = qobject_cast<wndSQLDatabase*>(window)) {
    db->MessageShower = [&](const QString& message) { failure = message; };
    const auto idle = [&] {
      // An active timer counts as work still to come, even though the window is not busy yet.
      return !db->IsBusy() && !db->Work().DataTimer().isActive() && !db->DeferredActionTimer().isActive();
    };
    if (!Wait(idle)) return (failure = QStringLiteral("load")), false;
    db->BeginRecordForm(false);
    // A QPointer turns null when the form is destroyed, which the wait after submitting takes as
    // the sign that the form is done.
    QPointer<wndSQLQuery> form = db->RecordForm();
    if (!form) return (failure = QStringLiteral("no record form")), false;
    form->StoreRecordValue(1, value);
    form->SubmitRecord();
    if (!Wait([&] { return form.isNull() && idle(); })) return (failure += QStringLiteral(" record save")), false;
    // Submitting the record is the save for this kind. The wait goes on until the table itself
    // shows the new value, so the reload belongs to the cycle.
    return Wait([&] { return db->lstRecords()->CellTextAt(1, 1) == value; }) || (failure += QStringLiteral(" shown"), false);
  }
  failure = QStringLiteral("no window of the kind");
  return false;
}

// Returns true only if the edit was saved and the window is gone. A failed edit still goes through
// the close below, and its result is returned at the end.
bool Cycle(const QString& kind, const QString& path, int cycle, QString& failure) {
  if (!gApp->OpenFile(path, nullptr)) return (failure = QStringLiteral("open refused")), false;
  WindowBRV* window = WindowOf(path);
  if (!window) return (failure = QStringLiteral("no window")), false;
  QPointer<WindowBRV> guard(window);
  const bool saved = EditAndSave(kind, window, cycle, failure);
  // After a failed or timed-out edit, work may still be running and is asked to stop before the
  // close. In the wait, guard is tested first because busy points into the window and must not be
  // used once that is destroyed.
  if (auto* busy = dynamic_cast<BusyDocument*>(window); busy && busy->IsBusy()) {
    busy->RequestStop();
    (void)Wait([&] { return guard.isNull() || !busy->IsBusy(); });
  }
  if (guard) guard->CloseBRV();
  // Waits for destruction, not just for the window to hide, since a window still alive would count
  // as growth in the next sample.
  if (!Wait([&] { return guard.isNull(); }, 30000)) return (failure += QStringLiteral(" window kept after close")), false;
  Settle();
  return saved;
}

void BM_Cycles(benchmark::State& state, const char* kindName) {
  const QString kind = QString::fromLatin1(kindName);
  const int cycles = EnvInt("NORVALK_BENCH_CYCLES", 100);
  const int warmup = EnvInt("NORVALK_BENCH_WARMUP", 10);
  // The shift turns MB into bytes: 8 becomes 8388608. The file is written before the timed loop
  // and once per kind.
  const QString path = MakeInput(kind, qint64(EnvInt("NORVALK_BENCH_MB", 8)) << 20);
  for (auto _ : state) {
    QString failure;
    for (int i = 0; i < warmup; ++i) {
      if (!Cycle(kind, path, i, failure)) {
        state.SkipWithError(("warm-up cycle: " + failure).toStdString().c_str());
        return;
      }
    }
    // Sampled before the trim, because trimming changes the resident size. The end of the run
    // keeps the same order, so untrimmed is compared with untrimmed and trimmed with trimmed.
    const Sample warm = Measure();
    malloc_trim(0);
    const Sample warmTrimmed = Measure();
    QElapsedTimer clock;
    clock.start();
    // Sampled after each cycle has closed its window, so this is the highest level between cycles,
    // not the level with a document open.
    double peak = warm.rssMiB;
    Sample half = warm;
    for (int i = 0; i < cycles; ++i) {
      // With 100 cycles this is taken before number 50, when 50 are done. With 0 cycles half stays
      // equal to warm.
      if (i == cycles / 2) half = Measure();
      if (!Cycle(kind, path, warmup + i, failure)) {
        state.SkipWithError(QStringLiteral("cycle %1: %2").arg(warmup + i).arg(failure).toStdString().c_str());
        return;
      }
      peak = std::max(peak, Measure().rssMiB);
    }
    // The registration asks for manual time, so this is the time reported. It covers the measured
    // cycles and the samples between them, but neither the warm-up nor the making of the input.
    state.SetIterationTime(double(clock.elapsed()) / 1000.0);
    const Sample after = Measure();
    malloc_trim(0);
    const Sample afterTrimmed = Measure();
    state.counters["cycles"] = cycles;
    state.counters["rss_warm_mb"] = warm.rssMiB;
    state.counters["rss_after_mb"] = after.rssMiB;
    state.counters["rss_peak_mb"] = peak;
    // Read together with the next counter: from 100 to 110 MiB with 110 already at the middle
    // gives 10 and 0, a cache that filled; with 105 at the middle it gives 10 and 5, steady
    // growth.
    state.counters["growth_mb"] = after.rssMiB - warm.rssMiB;
    // The second half's share tells a cache that fills and stops from a steady leak.
    state.counters["growth_second_half_mb"] = after.rssMiB - half.rssMiB;
    state.counters["trimmed_warm_mb"] = warmTrimmed.rssMiB;
    state.counters["trimmed_after_mb"] = afterTrimmed.rssMiB;
    state.counters["trimmed_growth_mb"] = afterTrimmed.rssMiB - warmTrimmed.rssMiB;
    // Leaves out file-backed pages, such as mapped libraries, which can raise the resident size
    // without any allocation.
    state.counters["anon_growth_mb"] = after.anonMiB - warm.anonMiB;
    state.counters["threads_warm"] = warm.threads;
    state.counters["threads_after"] = after.threads;
    state.counters["ms_per_cycle"] = cycles ? double(clock.elapsed()) / cycles : 0;
  }
}

// One iteration, because BM_Cycles does its own repeating. The kind string must be one that
// MakeInput knows.
#define CYCLES(name, kind) \
  BENCHMARK_CAPTURE(BM_Cycles, name, kind)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
// The kinds share one process, so a later one starts with whatever the earlier ones left. Each
// therefore takes its own warm baseline.
CYCLES(JSON, "JSON");
CYCLES(XML, "XML");
CYCLES(SQLite, "SQLite");
CYCLES(text, "text");
CYCLES(hex, "hex");
CYCLES(plist, "plist");

}  // namespace

// The order matters: allocator settings before the shell allocates, the globals before WindowOf or
// any benchmark runs, and the anchor window before the first cycle closes a window.
int main(int argc, char** argv) {
  // As the program does; NORVALK_BENCH_DEFAULT_MALLOC=1 leaves the allocator as it comes, to
  // show what the setting buys.
  if (qEnvironmentVariableIsEmpty("NORVALK_BENCH_DEFAULT_MALLOC")) AppEntry::KeepLargeBlocksMapped();
  BenchShell shell(argc, argv);
  App& app = shell.app;
  gApp = &app;
  gFolder = shell.inputs.path();
  // The last window's close quits: a small JSON document stays open through the run, as a
  // window the user keeps beside the ones that come and go.
  const QString anchor = QDir(gFolder).filePath(QStringLiteral("anchor.json"));
  {
    QFile file(anchor);
    if (file.open(QIODevice::WriteOnly)) file.write("{\"kept\": true}\n");
  }
  // WindowOf also waits for loading to finish, so the anchor's own memory is in place before any
  // baseline is taken.
  if (!app.OpenFile(anchor, nullptr) || !WindowOf(anchor)) {
    std::fprintf(stderr, "the anchor window did not open\n");
    return 1;
  }

  // Runs after the shell's QApplication has taken Qt's own options out of argc and argv.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // NORVALK_BENCH_NO_TEARDOWN ends the process here, so that a heap profiler reports what the
  // cycles left allocated rather than what the teardown frees.
  if (!qEnvironmentVariableIsEmpty("NORVALK_BENCH_NO_TEARDOWN")) {
    // _Exit runs no destructors and need not flush stdio, so buffered results are written out
    // first.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  // The anchor document is still open here, and shell is torn down as main returns, so the flag
  // has to be set before that.
  app.QuitWithoutSaving = true;
  return 0;
}
