/*
 * Once started, the timer asks the window on each tick whether it is still full screen, and on the
 * first no stops and has it close.
 */
#include "windows/TimerWindowWaitNotFullScreen.h"

TimerWindowWaitNotFullScreen::TimerWindowWaitNotFullScreen(QObject* parent) : QTimer(parent) {
  setInterval(1);
  setSingleShot(false);
  connect(this, &QTimer::timeout, this, [this] { Event_Action(); });
}

TimerWindowWaitNotFullScreenInterface* TimerWindowWaitNotFullScreen::xInterface() const {
  if (!mInterface) return nullptr;
  return dynamic_cast<TimerWindowWaitNotFullScreenInterface*>(mInterface.data());
}

void TimerWindowWaitNotFullScreen::SetInterface(QObject* window) { mInterface = window; }

void TimerWindowWaitNotFullScreen::Event_Action() {
  TimerWindowWaitNotFullScreenInterface* window = xInterface();
  if (!window) {
    stop();
    return;
  }
  if (window->Interface_IsFullScreen()) return;
  StopTimer();
}

void TimerWindowWaitNotFullScreen::StopTimer() {
  // Must come before the callback: WindowBRV refuses to close while this timer is active.
  stop();
  if (TimerWindowWaitNotFullScreenInterface* window = xInterface()) {
    window->Interface_CloseAsFullScreenExited();
  }
}
