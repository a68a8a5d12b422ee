/*
 * Waiting for a window to take a wanted frame runs on this timer. BeginWaitForSize sets the sides
 * through the window it is passed, while the ticks read the frame back from the object given to
 * SetInterface, so that must be set first. A match and a timeout both end in FinishUp.
 */
#include "windows/TimerWindowResizeWait.h"

#include <QDateTime>

#include "prefs/CoreBasicUI.h"
#include "windows/DebugMode.h"
#include "windows/WindowBRV.h"

TimerWindowResizeWait::TimerWindowResizeWait(QObject* parent) : QTimer(parent) {
  setTimerType(Qt::PreciseTimer);
  connect(this, &QTimer::timeout, this, [this] { Event_Action(); });
}

std::function<qint64()>& TimerWindowResizeWait::Clock() {
  static std::function<qint64()> clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
  return clock;
}

TimerWindowResizeWaitInterface* TimerWindowResizeWait::xInterface() const {
  // The QPointer turns null when the window is destroyed, so a late tick finds no window and stops
  // the timer.
  if (!mInterface) return nullptr;
  return dynamic_cast<TimerWindowResizeWaitInterface*>(mInterface.data());
}

void TimerWindowResizeWait::SetInterface(QObject* window) { mInterface = window; }

void TimerWindowResizeWait::BeginWaitForSize(WindowBRV* window,
                                             const WindowGeometry::WindowDimensionsBRV& wanted) {
  // A second call replaces the target and restarts the time limit; only one wait runs at a time.
  DestinationDimensions = wanted;
  StartedDateTime = Clock()();
  if (window) {
    // -1 leaves that side alone here and matches anything in Event_Action, so a target of four -1s
    // finishes on the first tick.
    if (wanted.height != -1) window->SetHeight(wanted.height);
    if (wanted.top != -1) window->SetTop(wanted.top);
    if (wanted.left != -1) window->SetLeft(wanted.left);
    if (wanted.width != -1) window->SetWidth(wanted.width);
  }
  setInterval(1);
  setSingleShot(false);
  start();
}

void TimerWindowResizeWait::Event_Action() {
  TimerWindowResizeWaitInterface* window = xInterface();
  if (!window) {
    stop();
    return;
  }
  const qint64 now = Clock()();
  qint64 top = 0, left = 0, width = 0, height = 0;
  window->Interface_GetWindowRect(top, left, width, height);
  const WindowGeometry::WindowDimensionsBRV& want = DestinationDimensions;
  // With a start at 10000, the tick at 14999 still compares frames and the one at 15000 gives up.
  if (now >= StartedDateTime + 5000) {
    if (WindowsDebugMode::DebuggingEnabledBRV()) {
      CoreBasicUI::DebugLogBRV(QStringLiteral("Window did not get to desired position. Showing by default."));
      const auto line = [](const char* name, qint64 wanted, qint64 current) {
        CoreBasicUI::DebugLogBRV(QStringLiteral("Desired/Current %1: %2/%3")
                                     .arg(QLatin1String(name))
                                     .arg(wanted)
                                     .arg(current));
      };
      line("Top", want.top, top);
      line("Left", want.left, left);
      line("Width", want.width, width);
      line("Height", want.height, height);
    }
    FinishUp();
    return;
  }
  const bool reached = (want.top == -1 || want.top == top) && (want.left == -1 || want.left == left) &&
                       (want.width == -1 || want.width == width) &&
                       (want.height == -1 || want.height == height);
  if (reached) FinishUp();
}

void TimerWindowResizeWait::FinishUp() {
  // Stopped before the callback, so a wait begun from inside it keeps running.
  stop();
  if (TimerWindowResizeWaitInterface* window = xInterface()) window->Interface_PositioningComplete();
}
