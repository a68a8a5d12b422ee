#pragma once

#include <QPointer>
#include <QTimer>

#include <functional>

#include "windows/WindowDimensionsBRV.h"
#include "windows/WindowInterfaces.h"

class WindowBRV;

// Applies a wanted frame to its window, then polls every millisecond until the window reports
// that frame or five seconds have passed, and tells the window that positioning is complete.
class TimerWindowResizeWait : public QTimer {
  Q_OBJECT
 public:
  explicit TimerWindowResizeWait(QObject* parent = nullptr);

  void BeginWaitForSize(WindowBRV* window, const WindowGeometry::WindowDimensionsBRV& wanted);
  void FinishUp();

  TimerWindowResizeWaitInterface* xInterface() const;
  void SetInterface(QObject* window);

  // Milliseconds of a wall clock; tests replace it.
  static std::function<qint64()>& Clock();

  qint64 StartedDateTime = 0;
  WindowGeometry::WindowDimensionsBRV DestinationDimensions;

 protected:
  virtual void Event_Action();

 private:
  QPointer<QObject> mInterface;
};
