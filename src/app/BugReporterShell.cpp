/*
 * Connects the crash reporter to the start-up services, the debug log's crash check and the Help
 * command. Install only stores callbacks for most of this; the reporter itself is initialized when
 * start-up calls the stored function.
 */
#include "app/BugReporterShell.h"

#include "app/App.h"
#include "app/AppServices.h"
#include "app/Startup.h"
#include "debuglog/ui/DebugLogServices.h"
#include "support/crash/BugReporter.h"
#include "support/crash/SystemReport.h"
#include "support/crash/ui/wndBugReporterInteractive.h"
#include "windows/MessageBoxes.h"

namespace BugReporterShell {

void Install() {
  SetSystemReportBuildDate(Startup::BuildDateTime());
  StartupServices& services = Startup::Services();
  services.bugReporterInitialize = [] {
    BugReporter::Initialize();
    BugReporter::InstallTerminateHandler();
    // The crash hook is set here rather than in Install because it needs the application object;
    // without one it is skipped. The exception is passed on by address, so that pointer is good
    // only during the call.
    if (App* app = App::Instance()) {
      app->HandleCrash = [](const QString& context, const std::exception& error) {
        BugReporter::HandleCrash(context, &error, QString());
      };
    }
  };
  services.markCleanShutdown = [] { BugReporter::MarkCleanShutdown(); };
  services.presentPendingCrashReports = [] { BugReporter::PresentPendingCrashReports(); };
  DebugLogServices::Installed().crashLogCheck = [](bool userRequested) { BugReporter::CrashLogCheck(userRequested); };
  BugReporter::Windows().message = [](const QString& message) {
    CoreBasicUI::MsgBoxBRV(message, false, true, false, nullptr);
  };
  wndBugReporterInteractive::InstallReporterWindows();
  AppServices::SetCommand(QStringLiteral("HelpReportaBug"), [] { BugReporter::ShowInteractiveBugReporter(false); });
}

}  // namespace BugReporterShell
