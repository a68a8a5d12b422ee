#pragma once

#include <QMutex>
#include <QStringList>
#include <QTimer>

// Delivers the lines logged since the last tick, oldest first, 100 ms after the last of a run.
class TimerUpdateDebugLog : public QTimer {
  Q_OBJECT
 public:
  explicit TimerUpdateDebugLog(QObject* parent = nullptr);

  void AppendLine(const QString& line);
  QStringList TakeNewLines();
  void ClearNewLines();

 Q_SIGNALS:
  // Emitted on every tick that had lines; no receiver means the lines are dropped.
  void LinesArrived(const QStringList& lines);

 private:
  void Event_Action();

  mutable QMutex mLock;
  QStringList NewLines;
};
