#include "debuglog/ui/DebugLogShow.h"

#include <QObject>
#include <QPointer>

#include "prefs/CoreBasicUI.h"
#include "prefs/TimerUpdateDebugLog.h"
#include "debuglog/ui/wndDebugLog.h"
#include "windows/AppWindows.h"

namespace {

wndDebugLog* OpenDebugLogWindow() {
  for (QWidget* widget : AppWindows::Ordered()) {
    auto* window = qobject_cast<wndDebugLog*>(widget);
    if (window && !window->ClosedForSureBRV) return window;
  }
  return nullptr;
}

}  // namespace

namespace CoreBasicUI {

void InstallDebugLogFeed() {
  static QPointer<TimerUpdateDebugLog> fed;
  TimerUpdateDebugLog* timer = tmrUpdateDebugLog();
  if (!timer || fed == timer) return;
  fed = timer;
  QObject::connect(timer, &TimerUpdateDebugLog::LinesArrived, timer, [](const QStringList& lines) {
    // Lines arrive oldest first; each goes on top, so the list ends newest first like the log.
    wndDebugLog* window = OpenDebugLogWindow();
    if (!window) return;
    for (const QString& line : lines) window->AddLog(line);
  });
}

void DebugLogShow() {
  InstallDebugLogFeed();
  if (wndDebugLog* open = OpenDebugLogWindow()) {
    open->Show(QString(), false);
    return;
  }
  auto* window = new wndDebugLog;
  window->ConfigureControls();
  tmrUpdateDebugLog()->ClearNewLines();  // those lines are in the list now
  window->SetAnimationStyle(1);
  window->Show(QString(), false);
}

}  // namespace CoreBasicUI
