/*
 * Exercises the debug log from DebugLogBRV to the three places a line reaches: the shared list,
 * newest first; the timer, which hands over a run of lines in one signal; and standard error, in
 * debug mode only. The list and the mode belong to the process, so tests clear or reset them.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "core/VersionInfo.h"
#include "prefs/CoreBasicUI.h"
#include "prefs/DebugLog.h"
#include "prefs/TimerUpdateDebugLog.h"

TEST(DebugLog, KeepsNewestFirstAndCutsBeforeInsertion) {
  GlobalMethods::ClearDebugLog();
  for (int i = 0; i < 10000; ++i) CoreBasicUI::DebugLogBRV(QString::number(i));
  EXPECT_EQ(GlobalMethods::DebugLog().size(), 10000);
  CoreBasicUI::DebugLogBRV(QStringLiteral("a"));
  EXPECT_EQ(GlobalMethods::DebugLog().size(), 10001);
  // The list is cut to 10000 lines before a line goes in, so it settles at 10001: "a" found 10000
  // and cut nothing, "b" finds 10001 and pushes out "0".
  CoreBasicUI::DebugLogBRV(QStringLiteral("b"));
  const QStringList log = GlobalMethods::DebugLog();
  ASSERT_EQ(log.size(), 10001);
  EXPECT_EQ(log.first(), QStringLiteral("b"));
  EXPECT_EQ(log.at(1), QStringLiteral("a"));
  EXPECT_EQ(log.last(), QStringLiteral("1"));  // "0", the first line ever, was dropped
  CoreBasicUI::DebugLogBRV(QString());
  EXPECT_EQ(GlobalMethods::DebugLog().first(), QString());
  GlobalMethods::ClearDebugLog();
  EXPECT_EQ(GlobalMethods::DebugLog().size(), 0);
}

TEST(DebugLog, DeliversARunOnceAfterItGoesQuiet) {
  CoreBasicUI::CreateDebugLogTimer();
  TimerUpdateDebugLog* timer = CoreBasicUI::tmrUpdateDebugLog();
  // Drops lines that earlier tests left waiting, which would otherwise join this run.
  timer->ClearNewLines();
  QSignalSpy spy(timer, &TimerUpdateDebugLog::LinesArrived);
  for (int i = 0; i < 5; ++i) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("line %1").arg(i));
    QThread::msleep(10);
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(spy.count(), 0);
  ASSERT_TRUE(spy.wait(1000));
  ASSERT_EQ(spy.count(), 1);
  const QStringList lines = spy.at(0).at(0).toStringList();
  // The signal carries the lines oldest first, the reverse of the list.
  EXPECT_EQ(lines, (QStringList{"line 0", "line 1", "line 2", "line 3", "line 4"}));
}

TEST(DebugLog, AcceptsLinesFromWorkerThreads) {
  GlobalMethods::ClearDebugLog();
  QList<QThread*> threads;
  for (int t = 0; t < 4; ++t) {
    threads.append(QThread::create([t] {
      for (int i = 0; i < 500; ++i) CoreBasicUI::DebugLogBRV(QStringLiteral("%1:%2").arg(t).arg(i));
    }));
    threads.last()->start();
  }
  for (QThread* thread : threads) {
    thread->wait();
    delete thread;
  }
  EXPECT_EQ(GlobalMethods::DebugLog().size(), 2000);
}

// What one logged line writes to standard error, with the launch's debug mode on or off.
QByteArray StandardErrorOf(const QString& line, bool debugMode) {
  GlobalMethods::SetLaunchDebugMode(debugMode);
  // Empties the buffer before the descriptor changes, or earlier output would land in the capture.
  std::fflush(stderr);
  std::FILE* capture = std::tmpfile();
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(::fileno(capture), STDERR_FILENO);
  CoreBasicUI::DebugLogBRV(line);
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  GlobalMethods::SetLaunchDebugMode(false);
  QByteArray written(4096, '\0');
  // The duplicated descriptor shares its file position with capture, which now stands after the
  // written text.
  std::rewind(capture);
  written.resize(qsizetype(std::fread(written.data(), 1, size_t(written.size()), capture)));
  std::fclose(capture);
  return written;
}

TEST(DebugLog, ReachesStandardErrorOnlyInDebugMode) {
  GlobalMethods::ClearDebugLog();
  EXPECT_EQ(StandardErrorOf(QStringLiteral("Sandbox: No"), false), QByteArray());
  EXPECT_EQ(StandardErrorOf(QStringLiteral("Debugging Enabled: Yes"), true), QByteArray("Debugging Enabled: Yes\n"));
  EXPECT_EQ(GlobalMethods::DebugLog(), (QStringList{"Debugging Enabled: Yes", "Sandbox: No"})) << "the log keeps both";
}
