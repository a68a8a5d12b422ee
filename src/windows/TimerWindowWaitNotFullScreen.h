#pragma once

#include <QPointer>
#include <QTimer>

#include "windows/WindowInterfaces.h"

// Waits for a window to leave full screen and then closes it.
class TimerWindowWaitNotFullScreen : public QTimer {
  Q_OBJECT
 public:
  explicit TimerWindowWaitNotFullScreen(QObject* parent = nullptr);

  TimerWindowWaitNotFullScreenInterface* xInterface() const;
  void SetInterface(QObject* window);

  virtual void StopTimer();

 protected:
  virtual void Event_Action();

 private:
  QPointer<QObject> mInterface;
};
