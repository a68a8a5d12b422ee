#pragma once

#include <QString>

class TimerUpdateDebugLog;

// Application-wide services that need no widgets. The widget side of this module
// (message boxes, the Window menu) lives in the prefs UI library.
namespace CoreBasicUI {

// Adds one line to the in-memory debug log and mirrors it to standard error.
// Safe from any thread; never fails.
void DebugLogBRV(const QString& line);

// The process's one feed timer for the Debug Log window; created on first use on the main thread.
TimerUpdateDebugLog* tmrUpdateDebugLog();

// Creates the feed timer. Start-up calls this before the first line is logged.
void CreateDebugLogTimer();

}  // namespace CoreBasicUI
