// One XML document opened through the shell, offscreen, as a user goes on with it: the open
// until the window is idle, a pause (the user finding the value), one value changed, and the
// save. Each step is timed until its window is done and then until the process is idle (no
// thread but the main one running or using CPU for 300 ms, and the main thread answering at
// once), which takes in the work the step left running beside it.
//   first_edit_xml_bench FILE [PAUSE_MS] [value|rename]   prints one line of JSON: open, edit, save
//   (seconds), and the resident set once the open and the edit were idle (GB)
// The document element's first child is the element "first", whose text or name the edit changes.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cstdio>
#include <ctime>
#include <functional>

#include "../BenchShell.h"
#include "controls/table/DesktopTableBRV.h"
#include "core/ClosableDocument.h"
#include "viewers/xml/ui/wndXMLViewer.h"
#include "windows/WindowBRV.h"

namespace {

// CPU ticks of every thread of the process but the main one, and whether one of them runs now.
struct Activity {
  long long ticks = 0;
  bool running = false;
};

Activity Others() {
  Activity seen;
  const QString self = QString::number(QCoreApplication::applicationPid());
  for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (task == self) continue;
    QFile stat(QStringLiteral("/proc/self/task/") + task + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) continue;
    if (fields.at(0) == "R") seen.running = true;
    seen.ticks += fields.at(11).toLongLong() + fields.at(12).toLongLong();
  }
  return seen;
}

// Seconds from clock's start until the last activity before 300 ms without any: another thread
// running or using CPU, or the main thread busy for more than 5 ms at a time.
double UntilIdle(const QElapsedTimer& clock) {
  qint64 last = clock.elapsed();
  long long ticks = -1;
  while (clock.elapsed() - last < 300) {
    const qint64 before = clock.elapsed();
    QTest::qWait(1);
    const qint64 after = clock.elapsed();
    const Activity now = Others();
    if (after - before > 5 || now.running || now.ticks != ticks) last = after;
    ticks = now.ticks;
  }
  return double(last) / 1000.0;
}

double Monotonic() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The resident set now, in bytes.
double ResidentBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024.0;
  return 0;
}

bool Wait(const std::function<bool()>& done) { return QTest::qWaitFor(done, 600000); }

wndXMLViewer* WindowOf(const QString& path) {
  wndXMLViewer* found = nullptr;
  (void)Wait([&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* window = qobject_cast<wndXMLViewer*>(widget);
      if (window && window->isVisible() && QFileInfo(window->GetWindowFileBRV()) == QFileInfo(path) &&
          !window->IsBusy() && window->lstXML()->RowCount() > 0)
        found = window;
    }
    return found != nullptr;
  });
  return found;
}

int RowNamed(DesktopTableBRV* table, const QString& name) {
  for (int r = 0; r < table->RowCount(); ++r)
    if (table->CellTextAt(r, 0) == name) return r;
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  AppEntry::KeepLargeBlocksMapped();
  BenchShell shell(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: first_edit_xml_bench FILE [PAUSE_MS] [value|rename]\n");
    return 2;
  }
  const QString path = QFile::decodeName(argv[1]);
  const int pause = argc > 2 ? QByteArray(argv[2]).toInt() : 3000;
  const bool rename = argc > 3 && QByteArray(argv[3]) == "rename";
  QString failure;

  QElapsedTimer clock;
  clock.start();
  if (!shell.app.OpenFile(path, nullptr)) failure = QStringLiteral("open refused");
  wndXMLViewer* json = failure.isEmpty() ? WindowOf(path) : nullptr;
  if (!json && failure.isEmpty()) failure = QStringLiteral("no window");
  const double opened = json ? double(clock.elapsed()) / 1000.0 : 0;
  const double openIdle = json ? UntilIdle(clock) : 0;
  const double openResident = ResidentBytes();
  double editResident = 0;

  double edited = 0, editIdle = 0, saved = 0, saveIdle = 0;
  if (json) {
    json->MessageShower = [&](const QString& text) { failure = text; };
    json->CloseSaveQuestion = [](const QString&) { return -1; };
    // A document element of many children is listed once expanded.
    if (json->lstXML()->RowCount() == 1) {
      json->Rows().SetExpanded(0, true);
      (void)Wait([&] { return !json->IsBusy() && json->lstXML()->RowCount() > 1; });
    }
    const int row = RowNamed(json->lstXML(), QStringLiteral("first"));
    if (row < 0) failure = QStringLiteral("no row \"first\": ") + json->lstXML()->CellTextAt(0, 0) + QStringLiteral(" / ") + json->lstXML()->CellTextAt(1, 0);
    json->Rows().SelectRow(row);
    (void)Wait([&] { return !json->IsBusy(); });
    QTest::qWait(pause);
    // A value the member has not had before, so the edit is one.
    const QString value = QStringLiteral("w%1").arg(QCoreApplication::applicationPid());
    json->FieldsPrompt = [value, rename](const QString&, const QString&, const QString& name, const QString&,
                                         const QString& old, const QString&) {
      return std::optional<XMLFieldAnswer>(rename ? XMLFieldAnswer{name + QStringLiteral("x"), old} : XMLFieldAnswer{name, value});
    };
    // The edit's span on the monotonic clock, for a profile of the run (perf record -k mono).
    std::fprintf(stderr, "edit starts at %.6f\n", Monotonic());
    clock.restart();
    json->Work().BeginTreeEdit(ContentWork::TreeEditAction::Edit);
    if (!Wait([&] { return !failure.isEmpty() || (json->isWindowModified() && !json->IsBusy()); }))
      failure = QStringLiteral("edit");
    edited = double(clock.elapsed()) / 1000.0;
    editIdle = UntilIdle(clock);
    editResident = ResidentBytes();
    std::fprintf(stderr, "edit idle at %.6f\n", Monotonic());
    clock.restart();
    json->HandleMenuCommand(QStringLiteral("FileSave"));
    if (!Wait([&] { return !failure.isEmpty() || (!json->isWindowModified() && !json->IsBusy()); }))
      failure += QStringLiteral(" save");
    saved = double(clock.elapsed()) / 1000.0;
    saveIdle = UntilIdle(clock);
  }
  std::printf("{\"open\": %.3f, \"open_idle\": %.3f, \"edit\": %.3f, \"edit_idle\": %.3f, \"save\": %.3f, "
              "\"save_idle\": %.3f, \"open_rss\": %.3f, \"edit_rss\": %.3f, \"failure\": \"%s\"}\n",
              opened, openIdle, edited, editIdle, saved, saveIdle, openResident / 1e9, editResident / 1e9,
              qPrintable(failure));
  std::fflush(stdout);
  // The window's save question and the teardown are no part of the figures.
  std::_Exit(failure.isEmpty() ? 0 : 1);
}
