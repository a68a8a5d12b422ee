#include "windows/TimerWindowResizeWait.h"

#include <QDateTime>

#include "core/VersionInfo.h"
#include "prefs/CoreBasicUI.h"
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
  if (!mInterface) return nullptr;
  return dynamic_cast<TimerWindowResizeWaitInterface*>(mInterface.data());
}

void TimerWindowResizeWait::SetInterface(QObject* window) { mInterface = window; }

void TimerWindowResizeWait::BeginWaitForSize(WindowBRV* window,
                                             const UniversalExtension::WindowDimensionsBRV& wanted) {
  DestinationDimensions = wanted;
  StartedDateTime = Clock()();
  if (window) {
    if (wanted.Height != -1) window->SetHeight(wanted.Height);
    if (wanted.Top != -1) window->SetTop(wanted.Top);
    if (wanted.Left != -1) window->SetLeft(wanted.Left);
    if (wanted.Width != -1) window->SetWidth(wanted.Width);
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
  const UniversalExtension::WindowDimensionsBRV& want = DestinationDimensions;
  if (now >= StartedDateTime + 5000) {
    if (GlobalMethods::DebuggingEnabledBRV()) {
      CoreBasicUI::DebugLogBRV(QStringLiteral("Window did not get to desired position. Showing by default."));
      const auto line = [](const char* name, qint64 wanted, qint64 current) {
        CoreBasicUI::DebugLogBRV(QStringLiteral("Desired/Current %1: %2/%3")
                                     .arg(QLatin1String(name))
                                     .arg(wanted)
                                     .arg(current));
      };
      line("Top", want.Top, top);
      line("Left", want.Left, left);
      line("Width", want.Width, width);
      line("Height", want.Height, height);
    }
    FinishUp();
    return;
  }
  const bool reached = (want.Top == -1 || want.Top == top) && (want.Left == -1 || want.Left == left) &&
                       (want.Width == -1 || want.Width == width) &&
                       (want.Height == -1 || want.Height == height);
  if (reached) FinishUp();
}

void TimerWindowResizeWait::FinishUp() {
  stop();
  if (TimerWindowResizeWaitInterface* window = xInterface()) window->Interface_PositioningComplete();
}
