/*
 * Stores callbacks in the startup services, so BugReporter is set up and told of a clean shutdown
 * only when those are called.
 */
#include "support/crash/ui/BugReporterShell.h"

#include "app/App.h"
#include "app/Startup.h"
#include "support/crash/BugReporter.h"

namespace BugReporterShell {

void Install() {
  StartupServices& services = Startup::Services();
  services.bugReporterInitialize = [] {
    BugReporter::Initialize();
    BugReporter::InstallTerminateHandler();
    // Without an App instance at that moment, HandleCrash is left unassigned.
    if (App* app = App::Instance()) {
      app->HandleCrash = [](const QString& context, const std::exception& error) {
        BugReporter::HandleCrash(context, &error, QString());
      };
    }
  };
  services.markCleanShutdown = [] { BugReporter::MarkCleanShutdown(); };
}

}  // namespace BugReporterShell
