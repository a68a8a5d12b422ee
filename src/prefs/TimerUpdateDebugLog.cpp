#include "prefs/TimerUpdateDebugLog.h"

#include <QMutexLocker>

TimerUpdateDebugLog::TimerUpdateDebugLog(QObject* parent) : QTimer(parent) {
  setSingleShot(false);
  connect(this, &QTimer::timeout, this, &TimerUpdateDebugLog::Event_Action);
}

void TimerUpdateDebugLog::AppendLine(const QString& line) {
  QMutexLocker locker(&mLock);
  NewLines.append(line);
}

QStringList TimerUpdateDebugLog::TakeNewLines() {
  QMutexLocker locker(&mLock);
  QStringList taken;
  taken.swap(NewLines);
  return taken;
}

void TimerUpdateDebugLog::ClearNewLines() {
  QMutexLocker locker(&mLock);
  NewLines.clear();
}

void TimerUpdateDebugLog::Event_Action() {
  const QStringList lines = TakeNewLines();
  if (!lines.isEmpty()) Q_EMIT LinesArrived(lines);
}
