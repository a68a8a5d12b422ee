#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QTimer;

// The switches of one launch.
class StartupOptionsBRV {
 public:
  StartupOptionsBRV() = default;
  bool HasOnlineHelp = true;
  bool UpdateCheckingAllowed = true;
  bool WebNoticeCheckingAllowed = true;
  bool CheckInventory = false;
  bool AllowAskToRate = true;
};

// What the launch checks of the running system; tests install a fake.
class StartupEnvironment {
 public:
  virtual ~StartupEnvironment() = default;
  // Free bytes and display name of the volume that holds the application's data folder.
  virtual qint64 FreeBytes() = 0;
  virtual QString VolumeName() = 0;
  virtual bool ExecutableExists() = 0;
  // Seconds since 1970 UTC of the time now.
  virtual double Now() = 0;
};

// The services the launch starts that live in the areas below (bug reporter, software update,
// web notices, rating, usage reports). Unset entries do nothing.
struct StartupServices {
  std::function<void()> bugReporterInitialize;
  // The crash reporter's mark that this run ended cleanly (an orderly or forced quit).
  std::function<void()> markCleanShutdown;
  std::function<void()> presentPendingCrashReports;
  std::function<void(const QString& text, bool automatic)> showCheckForUpdates;
  std::function<void()> askToRate;
  std::function<void()> checkForWebNotices;
  std::function<void(bool force)> reportActivity;
  std::function<void()> startupExtras;
  std::function<void()> createUpdateChecker;
  std::function<void()> createWebNoticeChecker;
  // Menu changes of the launch: captions of the Help menu, online help and update entries.
  std::function<void(bool hasOnlineHelp)> configureHelpMenu;
  std::function<void()> removeCheckForUpdates;
  // Shows a start-up failure (application-modal, no parent).
  std::function<void(const QString& message)> showMessage;
  // The lifecycle window: called by Finalize once everything else has started.
  std::function<void()> eventLoadedPrefs;
};

// The launch steps and the state the lifecycle shares. Main thread only.
namespace Startup {

constexpr qint64 kMinimumFreeBytes = 100000000;
constexpr double kWebServiceInterval = 43200.0;
constexpr int kWebTimerPeriod = 60000;
// Seconds since 1970 UTC of the build.
constexpr double kBuildTime = 1797444164.0;

struct State {
  // Files the system asked to open before the start-up dispatch; an empty entry is a request
  // for a new document.
  QList<QString> HaltedDocuments;
  bool ApplicationStartupHandled = false;
  std::shared_ptr<StartupOptionsBRV> xStartupOptions;
  QTimer* xTimerCheckGlobalWeb = nullptr;
  bool CachedDebugMode = false;
  double mNextPeriodicWebCheckAt = 0;
};
State& Module();
void ResetForTesting();

void SetEnvironment(std::shared_ptr<StartupEnvironment> environment);
StartupEnvironment& Environment();
void SetServices(StartupServices services);
StartupServices& Services();

// The build time in the local time zone; a new object on every call.
QDateTime BuildDateTime();

bool SingleInstanceRegisterMutex();
void SingleInstanceCloseMutex();

bool LoadEssentials(std::shared_ptr<StartupOptionsBRV> options);
bool StandardInitialize();
void StandardInitialize_ConfigureSU();
void Finalize();
// The periodic web timer's tick.
void TimerCheckWebGlobal_Action();
void CheckPeriodicWebServices();

}  // namespace Startup
