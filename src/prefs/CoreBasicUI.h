#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

#include "prefs/WindowActionEntry.h"

class QTimer;
class TimerUpdateDebugLog;

// Application-wide services that need no widgets. The widget side of this module
// (message boxes, the Window menu) lives in the windows library (src/windows).
namespace CoreBasicUI {

// Adds one line to the in-memory debug log and mirrors it to standard error.
// Safe from any thread; never fails.
void DebugLogBRV(const QString& line);

// The process's one feed timer for the Debug Log window; created on first use on the main thread.
TimerUpdateDebugLog* tmrUpdateDebugLog();

// Creates the feed timer. Start-up calls this before the first line is logged.
void CreateDebugLogTimer();

// The deferred-action queue of a document window and its timer, kept together: the timer is
// stopped while the queue is empty and otherwise repeats at the time left until the earliest
// entry (at least 1 ms). Main thread only. A null timer raises NilObjectException.
void ScheduleWindowAction(QTimer* timer, WindowActionQueue& queue, qint64 delayMilliseconds,
                          const QString& actionName, const QVariant& payload = QVariant());
// Removes every entry of that name (letter case ignored).
void CancelWindowAction(QTimer* timer, WindowActionQueue& queue, const QString& actionName);
// The earliest entry when it is due, removed from the queue; nullopt otherwise. Re-arms the timer.
std::optional<WindowAction> TakeWindowAction(QTimer* timer, WindowActionQueue& queue);
void ArmWindowActionTimer(QTimer* timer, const WindowActionQueue& queue);

// Microseconds of the monotonic system clock; replaceable so tests can step time.
double WindowActionClock();
void SetWindowActionClock(std::function<double()> clock);

}  // namespace CoreBasicUI
