#pragma once

#include <QtGlobal>

// What the window's helper timers and its full-screen watcher may ask of it. They hold the window
// only weakly, so none of them keeps a closed window alive.

class TimerWindowResizeWaitInterface {
 public:
  virtual ~TimerWindowResizeWaitInterface() = default;
  virtual void Interface_PositioningComplete() = 0;
  virtual void Interface_GetWindowRect(qint64& top, qint64& left, qint64& width, qint64& height) = 0;
};

class TimerWindowWaitNotFullScreenInterface {
 public:
  virtual ~TimerWindowWaitNotFullScreenInterface() = default;
  virtual void Interface_CloseAsFullScreenExited() = 0;
  virtual bool Interface_IsFullScreen() = 0;
};

class WindowBRV_NSWindowDelegate_Interface {
 public:
  virtual ~WindowBRV_NSWindowDelegate_Interface() = default;
  virtual void Interface_FullScreenExited() = 0;
  virtual void Interface_FullScreenEntered() = 0;
};
