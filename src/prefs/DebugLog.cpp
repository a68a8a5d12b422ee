/*
 * Keeps the in-memory debug log, newest line first, and feeds new lines to the timer behind the
 * log window. DebugLogBRV stores the line and hands it to the timer under one lock, then restarts
 * the timer after releasing it. Lines logged before the timer exists are kept in the list only.
 */
#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

#include <cstdio>

#include "core/VersionInfo.h"
#include "prefs/CoreBasicUI.h"
#include "prefs/DebugLog.h"
#include "prefs/TimerUpdateDebugLog.h"

namespace {

constexpr qsizetype kKeptLines = 10000;

// Workers log too, so the log and the timer pointer sit behind one lock.
QMutex& LogLock() {
  static QMutex lock;
  return lock;
}

QStringList& LogLines() {
  static QStringList lines;
  return lines;
}

// The application object owns the timer; QPointer turns null when it is deleted, and logging then
// goes on without it.
QPointer<TimerUpdateDebugLog>& FeedTimer() {
  static QPointer<TimerUpdateDebugLog> timer;
  return timer;
}

void RestartFeedTimer(TimerUpdateDebugLog* timer) {
  if (!timer) return;
  if (QThread::currentThread() == timer->thread()) {
    timer->start(100);
  } else {
    // Qt timers can be started only from their own thread, so other threads queue the start there.
    QMetaObject::invokeMethod(timer, [timer] { timer->start(100); }, Qt::QueuedConnection);
  }
}

}  // namespace

namespace CoreBasicUI {

void CreateDebugLogTimer() {
  QMutexLocker locker(&LogLock());
  if (FeedTimer()) return;
  auto* timer = new TimerUpdateDebugLog(QCoreApplication::instance());
  FeedTimer() = timer;
}

TimerUpdateDebugLog* tmrUpdateDebugLog() {
  {
    // This block ends before CreateDebugLogTimer takes the same lock; QMutex is not recursive, so
    // holding it would deadlock.
    QMutexLocker locker(&LogLock());
    if (FeedTimer()) return FeedTimer();
  }
  CreateDebugLogTimer();
  QMutexLocker locker(&LogLock());
  return FeedTimer();
}

void DebugLogBRV(const QString& line) {
  TimerUpdateDebugLog* timer = nullptr;
  {
    QMutexLocker locker(&LogLock());
    QStringList& lines = LogLines();
    // Trimming comes before the new line: 10,001 lines are cut to 10,000, and the prepend makes
    // 10,001 again.
    if (lines.size() > kKeptLines) lines.resize(kKeptLines);
    // Diagnostics are the log's; standard error carries them only for a debug-mode launch.
    if (GlobalMethods::DebuggingEnabledBRV()) {
      const QByteArray text = line.toUtf8();
      std::fprintf(stderr, "%.*s\n", int(text.size()), text.constData());
    }
    lines.prepend(line);
    timer = FeedTimer();
    if (timer) timer->AppendLine(line);
  }
  RestartFeedTimer(timer);
}

}  // namespace CoreBasicUI

namespace GlobalMethods {

QStringList DebugLog() {
  QMutexLocker locker(&LogLock());
  return LogLines();
}

void ClearDebugLog() {
  QMutexLocker locker(&LogLock());
  LogLines().clear();
}

}  // namespace GlobalMethods
