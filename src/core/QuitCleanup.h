#pragma once

#include <QString>

#include <climits>
#include <functional>

class CancellableThread;

// Ending the application, part of the GlobalMethods module. Main thread.
namespace GlobalMethods {

// What the clean-up needs of the layers above core; the application installs them. Unset
// entries do nothing (quitWithoutSaving: false).
struct QuitServices {
  std::function<bool()> quitWithoutSaving;
  std::function<void()> savePreferences;
  std::function<void()> markCleanShutdown;
  std::function<void()> releaseSingleInstance;
  // The application's own quit request, which runs PerformAlmostQuit on its way out.
  std::function<void()> terminate;
};
void SetQuitServices(QuitServices services);

// Asks every open document to close, front to back. When one refuses, the quit is
// cancelled: it returns false and nothing else has happened. Otherwise it ends the home
// folder access, saves the preferences (unless quitting without saving), marks the clean
// shutdown, releases the single-instance lock and returns true.
bool PerformAlmostQuit();

// Marks the clean shutdown and asks the application to quit.
void ForceQuit();

// Stops a worker by its cancel flag and waits for it to end; a thread that is not running
// is left alone. False when it did not end within the time given. The wait is bounded, so a
// worker stuck in a call that never looks at its flag cannot freeze the caller; 0 only asks.
inline constexpr unsigned long kKillExternalWaitLimit = 5000;
bool KillExternalBRV(CancellableThread* thread, unsigned long timeoutMilliseconds = kKillExternalWaitLimit);

}  // namespace GlobalMethods
