/*
 * Takes the application through its launch in steps that share one state object. LoadEssentials
 * stores the options and the debug flag, StandardInitialize then loads the preferences and stops
 * at the first system check that fails, and Finalize starts the web timer, runs the start-up
 * checks and marks the launch as handled. From then on each timer tick reports activity and, once
 * twelve hours have passed, repeats the update and web notice checks. Free space, clock and
 * executable are read through a replaceable environment, while other areas are reached through
 * optional callbacks.
 */
#include "app/Startup.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTimer>

#include "core/HomeFolderAccess.h"
#include "core/VersionInfo.h"
#include "prefs/CoreBasicUI.h"
#include "prefs/CorePreferences.h"
#include "windows/PreferenceNotices.h"

namespace {

class SystemStartupEnvironment : public StartupEnvironment {
 public:
  QString DataFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The folder may not exist yet on a fresh profile: its nearest existing parent decides.
    while (!folder.isEmpty() && !QFileInfo(folder).exists()) {
      const QString parent = QFileInfo(folder).absolutePath();
      // A root folder is its own parent, so without this test a root that does not exist would
      // loop forever.
      if (parent == folder) break;
      folder = parent;
    }
    return folder.isEmpty() ? QDir::rootPath() : folder;
  }
  qint64 FreeBytes() override {
    QStorageInfo volume(DataFolder());
    // An invalid volume counts as having no free space, which makes the launch stop at the disk
    // space check.
    return volume.isValid() ? volume.bytesAvailable() : 0;
  }
  QString VolumeName() override {
    QStorageInfo volume(DataFolder());
    const QString name = volume.displayName();
    return name.isEmpty() ? volume.rootPath() : name;
  }
  bool ExecutableExists() override {
    const QString path = QCoreApplication::applicationFilePath();
    return !path.isEmpty() && QFileInfo::exists(path);
  }
  double Now() override { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }
};

// Built on first use. Environment() hands out a plain reference into this slot, so do not keep one
// across a call of SetEnvironment, which may destroy the old object.
std::shared_ptr<StartupEnvironment>& EnvironmentSlot() {
  static std::shared_ptr<StartupEnvironment> environment = std::make_shared<SystemStartupEnvironment>();
  return environment;
}

const QString kEol = QStringLiteral("\n");

// Returns false in every case so that a failing step can end with "return Fail(...)". An empty log
// line shows the message without logging it.
bool Fail(const QString& logLine, const QString& message) {
  if (!logLine.isEmpty()) CoreBasicUI::DebugLogBRV(logLine);
  if (Startup::Services().showMessage) Startup::Services().showMessage(message);
  return false;
}

QString YesNo(bool value) { return value ? QStringLiteral("Yes") : QStringLiteral("No"); }

}  // namespace

namespace Startup {

State& Module() {
  static State state;
  return state;
}

void ResetForTesting() {
  State& state = Module();
  // The state holds a raw pointer, so the timer has to go before the assignment overwrites it.
  // Services and environment keep their values.
  delete state.xTimerCheckGlobalWeb;
  state = State();
}

void SetEnvironment(std::shared_ptr<StartupEnvironment> environment) {
  // Null puts the real system environment back.
  EnvironmentSlot() = environment ? std::move(environment) : std::make_shared<SystemStartupEnvironment>();
}
StartupEnvironment& Environment() { return *EnvironmentSlot(); }

// Replaces the whole table: entries set earlier through the reference from Services() are lost
// unless the new table carries them.
void SetServices(StartupServices services) { Services() = std::move(services); }
StartupServices& Services() {
  static StartupServices services;
  return services;
}

QDateTime BuildDateTime() { return QDateTime::fromMSecsSinceEpoch(qint64(kBuildTime * 1000.0)).toLocalTime(); }

bool SingleInstanceRegisterMutex() { return true; }
void SingleInstanceCloseMutex() {}

// Has to run before StandardInitialize, which reads the options and the cached debug flag stored
// here.
bool LoadEssentials(std::shared_ptr<StartupOptionsBRV> options) {
  State& state = Module();
  state.xStartupOptions = std::move(options);
  SingleInstanceRegisterMutex();
  state.CachedDebugMode = CorePreferences::GetPrefsBoolValue(QStringLiteral("ShowDebugMenu"), QString(), true);
  GlobalMethods::SetLaunchDebugMode(state.CachedDebugMode);
  CoreBasicUI::CreateDebugLogTimer();
  if (Services().bugReporterInitialize) Services().bugReporterInitialize();
  CoreBasicUI::DebugLogBRV(QStringLiteral("Sandbox: ") + YesNo(GlobalMethods::IsSandboxed()));
  return true;
}

bool StandardInitialize() {
  State& state = Module();
  PreferenceNotices::Install(true);
  CorePreferences::Load();
  CoreBasicUI::DebugLogBRV(QStringLiteral("Debugging Enabled: ") + YesNo(state.CachedDebugMode));

  StartupEnvironment& environment = Environment();
  // The limit is 100,000,000 bytes; exactly that many free bytes still pass.
  if (environment.FreeBytes() < kMinimumFreeBytes) {
    return Fail(QStringLiteral("Failed to launch: Insufficient boot volume free disk space!"),
                QStringLiteral("A minium of 100 MB of free hard drive space is required on the startup disk \"") +
                    environment.VolumeName() + QStringLiteral("\" to use Norvalk.") + kEol + kEol +
                    QStringLiteral("Please free up disk space and try again."));
  }
  if (Services().createWebNoticeChecker) Services().createWebNoticeChecker();
  if (Services().configureHelpMenu) {
    // Without stored options the launch behaves as if online help exists, the same default as in
    // StartupOptionsBRV.
    Services().configureHelpMenu(state.xStartupOptions ? state.xStartupOptions->HasOnlineHelp : true);
  }
  if (!environment.ExecutableExists()) {
    const QString line =
        QStringLiteral("This application was unable to find the executable file from where it was launched.");
    return Fail(line, line + kEol + kEol +
                          QStringLiteral("Please report this error to Brevant Software, Inc. along with details "
                                         "about the installation of this application."));
  }
  if (!BuildDateTime().isValid()) {
    const QString line = QStringLiteral("Unable to determine build date for this application.");
    return Fail(line, line + kEol + kEol + QStringLiteral("Please redownload this program."));
  }
  GlobalMethods::ResetHomeFolderState();
  GlobalMethods::EnsureHomeFolderScope(nullptr, false);
  GlobalMethods::HomeFolderState& home = GlobalMethods::HomeState();
  // The scope step may leave the home folder empty; the user's actual home is then the fallback,
  // and the check below applies to whichever of the two was taken.
  if (home.xHomeStatic.isEmpty()) home.xHomeStatic = GlobalMethods::UserHomeActualBRV();
  const QFileInfo homeInfo(home.xHomeStatic);
  if (home.xHomeStatic.isEmpty() || !homeInfo.exists() || !homeInfo.isDir()) {
    return Fail(QString(),
                QStringLiteral("Norvalk could not launch because the home folder could not be accessed.") + kEol +
                    kEol + QStringLiteral("If this is a sandbox build, you must grant access to your Home folder."));
  }
  // Reached only after all checks have passed, so a refused launch creates no update checker and
  // runs no extras.
  StandardInitialize_ConfigureSU();
  if (Services().startupExtras) Services().startupExtras();
  return true;
}

// Either creates the update checker or removes the menu entry for it, never both. Missing options
// count as allowed.
void StandardInitialize_ConfigureSU() {
  const State& state = Module();
  const bool allowed = state.xStartupOptions ? state.xStartupOptions->UpdateCheckingAllowed : true;
  if (allowed) {
    if (Services().createUpdateChecker) Services().createUpdateChecker();
  } else if (Services().removeCheckForUpdates) {
    Services().removeCheckForUpdates();
  }
}

void Finalize() {
  State& state = Module();
  // A repeated call replaces the timer instead of adding a second one, which would double the
  // ticks. The old one is stopped at once because deleteLater only removes it when the event loop
  // gets to it.
  if (state.xTimerCheckGlobalWeb) {
    state.xTimerCheckGlobalWeb->stop();
    state.xTimerCheckGlobalWeb->deleteLater();
  }
  state.xTimerCheckGlobalWeb = new QTimer(QCoreApplication::instance());
  state.xTimerCheckGlobalWeb->setObjectName(QStringLiteral("TimerCheckWebGlobal"));
  state.xTimerCheckGlobalWeb->setInterval(kWebTimerPeriod);
  QObject::connect(state.xTimerCheckGlobalWeb, &QTimer::timeout, [] { TimerCheckWebGlobal_Action(); });
  state.xTimerCheckGlobalWeb->start();
  // The checks below are the first round, so the periodic one is due a full interval later: a
  // launch at second 1,000 makes it due at 44,200.
  state.mNextPeriodicWebCheckAt = Environment().Now() + kWebServiceInterval;

  // Missing options read as the defaults here, so the start-up checks still run.
  // CheckPeriodicWebServices differs: without options it does nothing.
  const StartupOptionsBRV options = state.xStartupOptions ? *state.xStartupOptions : StartupOptionsBRV();
  StartupServices& services = Services();
  if (CorePreferences::GetPrefsBoolValue(QStringLiteral("CheckUpdatesAtStartup")) && options.UpdateCheckingAllowed &&
      services.showCheckForUpdates) {
    services.showCheckForUpdates(QString(), true);
  }
  if (options.AllowAskToRate && services.askToRate) services.askToRate();
  if (options.WebNoticeCheckingAllowed &&
      !CorePreferences::GetPrefsBoolValue(QStringLiteral("WebNoticesCheckDisabled")) && services.checkForWebNotices) {
    services.checkForWebNotices();
  }
  // Set after the start-up checks have been requested, so a timer tick that arrives while one of
  // them runs is ignored. The callbacks below already see the launch as handled.
  state.ApplicationStartupHandled = true;
  if (services.reportActivity) services.reportActivity(true);
  if (services.eventLoadedPrefs) services.eventLoadedPrefs();
  if (services.presentPendingCrashReports) services.presentPendingCrashReports();
}

// Comes once a minute. The false tells the report that it is a routine one, whereas Finalize
// passes true to force it.
void TimerCheckWebGlobal_Action() {
  if (!Module().ApplicationStartupHandled) return;
  if (Services().reportActivity) Services().reportActivity(false);
  CheckPeriodicWebServices();
}

// Compares wall-clock times rather than counting ticks, so a check runs on the first tick at or
// after its due time, usually within a minute of it. With a due time of 143,200 and the clock set
// back to 50,000, the due time lies beyond 93,200, so it becomes 50,000 and the checks run now
// instead of waiting about 26 hours.
void CheckPeriodicWebServices() {
  State& state = Module();
  if (!state.ApplicationStartupHandled || !state.xStartupOptions) return;
  const double now = Environment().Now();
  // The due time is always set to a moment plus the interval; one further ahead than that
  // means the clock was set back.
  if (state.mNextPeriodicWebCheckAt > now + kWebServiceInterval) state.mNextPeriodicWebCheckAt = now;
  if (state.mNextPeriodicWebCheckAt > now) return;
  // Moved on before the services are called, so a tick that arrives during a check does not start
  // another round.
  state.mNextPeriodicWebCheckAt = now + kWebServiceInterval;
  StartupServices& services = Services();
  if (state.xStartupOptions->UpdateCheckingAllowed &&
      CorePreferences::GetPrefsBoolValue(QStringLiteral("CheckUpdatesAtStartup")) && services.showCheckForUpdates) {
    services.showCheckForUpdates(QString(), true);
  }
  if (state.xStartupOptions->WebNoticeCheckingAllowed &&
      !CorePreferences::GetPrefsBoolValue(QStringLiteral("WebNoticesCheckDisabled")) && services.checkForWebNotices) {
    services.checkForWebNotices();
  }
}

}  // namespace Startup
