// The text editor on a generated 30 MiB, ~1M-line file (NORVALK_BENCH_FILE), offscreen, one
// run each: our window's open against a bare QPlainTextEdit reading, decoding and setting the
// same text (first paint and the longest main-thread stall seen by a 1 ms probe), keystrokes at
// the start, middle and end, after a recovery snapshot and during a save, and a save from the
// press until the window is unchanged against a plain write + fsync + rename of the same bytes.
// Beside them, the view's document alone, as the window builds it (a block a line) and with the
// same text in blocks of many lines: how much of an open is the document's cost per block.
// bench/text/editor/run.sh prints the ratios.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

#include "prefs/CorePreferences.h"
#include "text/TextFileIO.h"
#include "text/TextIORequest.h"
#include "text/TextIOResult.h"
#include "text/editor/ui/TextEditorView.h"
#include "text/editor/ui/wndTextEditor.h"

namespace {

QString InputFile() { return QString::fromLocal8Bit(qgetenv("NORVALK_BENCH_FILE")); }

// Watches the main thread: the longest gap between two firings of a 1 ms timer.
class StallProbe : public QObject {
 public:
  StallProbe() {
    mTimer.setInterval(1);
    QObject::connect(&mTimer, &QTimer::timeout, [this] {
      const qint64 now = mClock.nsecsElapsed();
      mLongest = std::max(mLongest, now - mLast);
      mLast = now;
    });
    mClock.start();
    mLast = 0;
    mTimer.start();
  }
  double LongestMs() const { return double(mLongest) / 1e6; }

 private:
  QTimer mTimer;
  QElapsedTimer mClock;
  qint64 mLast = 0;
  qint64 mLongest = 0;
};

// Signals the first paint of a viewport after armed.
class PaintWatch : public QObject {
 public:
  bool painted = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

void BM_PeerOpen(benchmark::State& state) {
  for (auto _ : state) {
    StallProbe probe;
    QElapsedTimer clock;
    clock.start();
    QPlainTextEdit edit;
    edit.resize(700, 500);
    PaintWatch watch;
    edit.viewport()->installEventFilter(&watch);
    QFile file(InputFile());
    file.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(file.readAll());
    edit.setPlainText(text);
    edit.show();
    while (!watch.painted) QCoreApplication::processEvents();
    state.counters["first_paint_ms"] = double(clock.nsecsElapsed()) / 1e6;
    QTest::qWait(50);
    state.counters["longest_stall_ms"] = probe.LongestMs();
  }
}

// The resident memory now, in MiB.
double ResidentMib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A plain-text document filled as the window's worker fills it: in chunks, undo off.
QTextDocument* FilledDocument(const QString& shown, const QFont& font) {
  auto* document = new QTextDocument;
  document->setUndoRedoEnabled(false);
  document->setDocumentLayout(new QPlainTextDocumentLayout(document));
  document->setDefaultFont(font);
  QTextCursor cursor(document);
  constexpr qsizetype kChunk = 262144;
  for (qsizetype at = 0; at < shown.size(); at += kChunk) cursor.insertText(shown.mid(at, kChunk));
  return document;
}

// The view's document on its own: filled (64 lines a block joined by line separators, then a
// block a line, in that order so the second cannot reuse much memory the first let go), then set
// into a shown view, which gives every block a layout as it takes the view's width. Time and
// resident growth of each step.
void BM_ViewDocumentFloor(benchmark::State& state) {
  QFile file(InputFile());
  file.open(QIODevice::ReadOnly);
  const QString text = QString::fromUtf8(file.readAll());
  QString grouped = text;
  qsizetype seen = 0;
  for (QChar& unit : grouped)
    if (unit == QLatin1Char('\n') && ++seen % 64 != 0) unit = QChar::LineSeparator;
  for (auto _ : state) {
    const std::pair<const QString*, const char*> kinds[] = {{&grouped, "grouped"}, {&text, "line"}};
    for (const auto& [shown, prefix] : kinds) {
      QPlainTextEdit view;
      view.resize(700, 500);
      view.show();
      QCoreApplication::processEvents();
      const std::string name(prefix);
      double before = ResidentMib();
      QElapsedTimer clock;
      clock.start();
      QTextDocument* document = FilledDocument(*shown, view.font());
      state.counters[name + "_fill_ms"] = double(clock.nsecsElapsed()) / 1e6;
      state.counters[name + "_fill_mib"] = ResidentMib() - before;
      state.counters[name + "_blocks"] = document->blockCount();
      before = ResidentMib();
      clock.restart();
      document->setParent(&view);
      view.setDocument(document);
      QCoreApplication::processEvents();
      state.counters[name + "_set_ms"] = double(clock.nsecsElapsed()) / 1e6;
      state.counters[name + "_set_mib"] = ResidentMib() - before;
    }
  }
}

struct OpenEditor {
  wndTextEditor* editor = nullptr;
  double firstPaintMs = 0;
  double longestStallMs = 0;
};

OpenEditor Open() {
  OpenEditor open;
  StallProbe probe;
  QElapsedTimer clock;
  clock.start();
  auto* editor = new wndTextEditor();
  editor->Show(QString(), false);
  editor->ConfigureControls();
  editor->Question = [](int, const QString&, const QString&, const QString&, const QString&, const QString&) {
    return 1;  // open the large file
  };
  editor->LoadFile(InputFile(), nullptr);
  PaintWatch watch;
  while (editor->IsBusy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  editor->TextView()->viewport()->installEventFilter(&watch);
  editor->TextView()->viewport()->update();
  while (!watch.painted) QCoreApplication::processEvents();
  open.firstPaintMs = double(clock.nsecsElapsed()) / 1e6;
  QTest::qWait(50);
  open.longestStallMs = probe.LongestMs();
  open.editor = editor;
  return open;
}

// The longest of a few keystrokes typed at position, each with the events it causes.
double Keystrokes(wndTextEditor* editor, qint64 position, int count = 8) {
  QTextCursor cursor = editor->TextView()->textCursor();
  cursor.setPosition(int(position));
  editor->TextView()->setTextCursor(cursor);
  double longest = 0;
  for (int i = 0; i < count; ++i) {
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(editor->TextView(), Qt::Key_X);
    QCoreApplication::processEvents();
    longest = std::max(longest, double(clock.nsecsElapsed()) / 1e6);
  }
  return longest;
}

void BM_EditorOpenTypeSave(benchmark::State& state) {
  for (auto _ : state) {
    OpenEditor open = Open();
    wndTextEditor* editor = open.editor;
    state.counters["first_paint_ms"] = open.firstPaintMs;
    state.counters["longest_stall_ms"] = open.longestStallMs;
    const qint64 length = editor->GetEditorText().size();
    state.counters["key_start_ms"] = Keystrokes(editor, 0);
    state.counters["key_middle_ms"] = Keystrokes(editor, length / 2);
    state.counters["key_end_ms"] = Keystrokes(editor, editor->GetEditorText().size());
    editor->SetChanged(true);
    std::optional<TextRecoverySnapshot> snapshot = editor->RecoverySnapshot();
    state.counters["key_after_snapshot_ms"] = Keystrokes(editor, length / 3);
    // Once the worker's copy has been swapped in, a keystroke no longer copies the text.
    snapshot = editor->RecoverySnapshot();
    QTest::qWait(300);
    state.counters["key_after_snapshot_settled_ms"] = Keystrokes(editor, length / 3);
    snapshot.reset();

    QElapsedTimer clock;
    clock.start();
    editor->PromptSave(false);
    state.counters["key_during_save_ms"] = Keystrokes(editor, 10, 1);
    while (editor->IsBusy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    editor->PromptSave(false);
    QTest::qWait(150);
    state.counters["key_during_save_settled_ms"] = Keystrokes(editor, 12, 1);
    while (editor->IsBusy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // The keystroke during the save leaves the window changed: save once more, timed alone.
    clock.restart();
    editor->PromptSave(false);
    while (editor->IsBusy() || editor->IsChanged()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    state.counters["save_ms"] = double(clock.nsecsElapsed()) / 1e6;
    editor->Question = [](int, const QString&, const QString&, const QString&, const QString&, const QString&) {
      return -1;
    };
    editor->CloseBRV();
    QTest::qWait(20);
  }
}

void BM_PlainWriteFsyncRename(benchmark::State& state) {
  QFile file(InputFile());
  file.open(QIODevice::ReadOnly);
  const QByteArray bytes = file.readAll();
  const QByteArray target = QFile::encodeName(InputFile() + QStringLiteral(".plain"));
  const QByteArray staged = target + ".tmp";
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    const int fd = ::open(staged.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    qint64 written = 0;
    while (written < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
      if (n <= 0) break;
      written += n;
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(staged.constData(), target.constData());
    state.counters["save_ms"] = double(clock.nsecsElapsed()) / 1e6;
  }
}

// The two engine steps of a save alone, to tell the window's share from the engine's.
void BM_EngineSaveSteps(benchmark::State& state) {
  QFile file(InputFile());
  file.open(QIODevice::ReadOnly);
  const QString text = QString::fromUtf8(file.readAll());
  const QString target = InputFile() + QStringLiteral(".engine");
  for (auto _ : state) {
    TextIO::PrepareSave prepare;
    prepare.File = target;
    prepare.Text = text;
    prepare.Serial = 0;
    prepare.LineEnding = QStringLiteral("\n");
    prepare.EncodingCode = TextEncodingRegistry::kCodeUTF8;
    prepare.BOM = false;
    prepare.LoadedSignature = QString();
    QElapsedTimer clock;
    clock.start();
    const TextIO::Reply prepared = TextFileIO::Work(TextIORequest{prepare, 1, TextFileIO::NewToken()});
    state.counters["prepare_ms"] = double(clock.nsecsElapsed()) / 1e6;
    const TextIO::Write write = TextIO::MakeWrite(prepare, std::get<TextIO::PrepareSaveResult>(prepared));
    clock.restart();
    TextFileIO::Work(TextIORequest{write, 2, TextFileIO::NewToken()});
    state.counters["write_ms"] = double(clock.nsecsElapsed()) / 1e6;
  }
}

BENCHMARK(BM_ViewDocumentFloor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineSaveSteps)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerOpen)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditorOpenTypeSave)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWriteFsyncRename)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication application(argc, argv);
  CorePreferences::ResetForTesting();
  CorePreferences::Load();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
