#include "support/web/ui/WebServicesShell.h"

#include "app/AppServices.h"
#include "app/Startup.h"
#include "support/web/UsageReport.h"
#include "support/web/ui/BusinessMenu.h"
#include "support/web/ui/UpdateCheck.h"
#include "support/web/ui/WebNotices.h"

namespace WebServicesShell {

void Install() {
  AppServices::SetCommand(QStringLiteral("HelpCheckForUpdates"),
                          [] { CoreBasicUI::ShowCheckForUpdates(QString(), false); });
  CoreWhiteLabel::SetStartupHandledProbe([] { return Startup::Module().ApplicationStartupHandled; });
  StartupServices& services = Startup::Services();
  services.createUpdateChecker = [] { CoreBasicUI::SetUpdateChecker(new LegacyUpdateEngine()); };
  services.createWebNoticeChecker = [] { CoreWhiteLabel::SetWebNoticeChecker(new WebNotices()); };
  services.showCheckForUpdates = [](const QString& text, bool automatic) {
    CoreBasicUI::ShowCheckForUpdates(text, automatic);
  };
  services.checkForWebNotices = [] { CoreWhiteLabel::CheckForWebNotices(); };
  services.reportActivity = [](bool force) { CoreWhiteLabel::ReportActivity(force); };
  services.startupExtras = [] { CoreWhiteLabel::StartupExtras(); };
}

}  // namespace WebServicesShell
