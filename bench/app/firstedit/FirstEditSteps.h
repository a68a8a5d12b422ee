#pragma once
// The steps the first-edit benches share: a document opened through the shell, offscreen, as a
// user goes on with it: the open until the window is idle, a pause (the user finding the value),
// one value changed, and the save. Each step is timed until its window is done and then until the
// process is idle (no thread but the main one running or using CPU for 300 ms, and the main
// thread answering at once), which takes in the work the step left running beside it. Prints one
// line of JSON: open, edit, save (seconds), and the resident set once the open and the edit were
// idle (GB).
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
#include "windows/WindowBRV.h"

namespace firstedit {


// CPU ticks of every thread of the process but the main one, and whether one of them runs now.
struct Activity {
  long long ticks = 0;
  bool running = false;
};

inline Activity Others() {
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
inline double UntilIdle(const QElapsedTimer& clock) {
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

inline double Monotonic() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The resident set now, in bytes.
inline double ResidentBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024.0;
  return 0;
}

inline bool Wait(const std::function<bool()>& done) { return QTest::qWaitFor(done, 600000); }

// The first visible, idle window of kind Window on path whose table lists at least rows rows.
template <class Window>
Window* WindowOf(const QString& path, const std::function<DesktopTableBRV*(Window*)>& table, int rows) {
  Window* found = nullptr;
  (void)Wait([&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* window = qobject_cast<Window*>(widget);
      if (window && window->isVisible() && QFileInfo(window->GetWindowFileBRV()) == QFileInfo(path) &&
          !window->IsBusy() && table(window)->RowCount() >= rows)
        found = window;
    }
    return found != nullptr;
  });
  return found;
}

inline int RowNamed(DesktopTableBRV* table, const QString& name) {
  for (int r = 0; r < table->RowCount(); ++r)
    if (table->CellTextAt(r, 0) == name) return r;
  return -1;
}

// What a kind of window does at each step: its table and the rows it lists once open, what comes before the row "first" is
// selected (returns a failure, or nothing), the prompt's answer for a value the row has not had
// (argument), and the edit's start.
template <class Window>
struct Kind {
  std::function<DesktopTableBRV*(Window*)> table;
  int listedRows = 1;
  std::function<QString(Window*)> prepare;
  std::function<void(Window*, const QString&)> answer;
  std::function<void(Window*)> beginEdit;
};

template <class Window>
int Run(BenchShell& shell, const QString& path, int pause, const Kind<Window>& kind) {
  QString failure;
  QElapsedTimer clock;
  clock.start();
  if (!shell.app.OpenFile(path, nullptr)) failure = QStringLiteral("open refused");
  Window* window = failure.isEmpty() ? WindowOf<Window>(path, kind.table, kind.listedRows) : nullptr;
  if (!window && failure.isEmpty()) failure = QStringLiteral("no window");
  const double opened = window ? double(clock.elapsed()) / 1000.0 : 0;
  const double openIdle = window ? UntilIdle(clock) : 0;
  const double openResident = ResidentBytes();
  double editResident = 0;

  double edited = 0, editIdle = 0, saved = 0, saveIdle = 0;
  if (window) {
    window->MessageShower = [&](const QString& text) { failure = text; };
    window->CloseSaveQuestion = [](const QString&) { return -1; };
    failure = kind.prepare(window);
    const int row = RowNamed(kind.table(window), QStringLiteral("first"));
    if (row < 0 && failure.isEmpty())
      failure = QStringLiteral("no row \"first\": ") + kind.table(window)->CellTextAt(0, 0) + QStringLiteral(" / ") +
                kind.table(window)->CellTextAt(1, 0);
    window->Rows().SelectRow(row);
    (void)Wait([&] { return !window->IsBusy(); });
    QTest::qWait(pause);
    // A value the row has not had before, so the edit is one.
    kind.answer(window, QStringLiteral("w%1").arg(QCoreApplication::applicationPid()));
    // The edit's span on the monotonic clock, for a profile of the run (perf record -k mono).
    std::fprintf(stderr, "edit starts at %.6f\n", Monotonic());
    clock.restart();
    kind.beginEdit(window);
    if (!Wait([&] { return !failure.isEmpty() || (window->isWindowModified() && !window->IsBusy()); }))
      failure = QStringLiteral("edit");
    edited = double(clock.elapsed()) / 1000.0;
    editIdle = UntilIdle(clock);
    editResident = ResidentBytes();
    std::fprintf(stderr, "edit idle at %.6f\n", Monotonic());
    clock.restart();
    window->HandleMenuCommand(QStringLiteral("FileSave"));
    if (!Wait([&] { return !failure.isEmpty() || (!window->isWindowModified() && !window->IsBusy()); }))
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

}  // namespace firstedit
