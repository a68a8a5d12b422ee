#include "support/web/ui/WebServicesShell.h"

#include <QCoreApplication>
#include <QTimer>

#include "app/AppServices.h"
#include "app/Startup.h"
#include "support/web/HTTPSocketBRV.h"
#include "support/web/UsageReport.h"
#include "support/web/ui/BusinessMenu.h"
#include "support/web/ui/UpdateCheck.h"
#include "support/web/ui/WebNotices.h"

namespace WebServicesShell {

namespace {
// The launch's own checks and report wait this long after the event loop starts.
constexpr int kConnectAfterLaunchMs = 2000;
}  // namespace

void Install() {
  // The first window needs nothing of the network: the launch's requests are made in their
  // order as before, but connect once it is up, so that the network and TLS libraries load and
  // run after it rather than before it.
  qAddPreRoutine([] {
    HTTPSocketBRV::HoldConnections();
    QTimer::singleShot(kConnectAfterLaunchMs, QCoreApplication::instance(), [] { HTTPSocketBRV::ReleaseConnections(); });
  });
  AppServices::SetCommand(QStringLiteral("HelpCheckForUpdates"), [] {
    // Asked for by the user: nothing waits.
    HTTPSocketBRV::ReleaseConnections();
    CoreBasicUI::ShowCheckForUpdates(QString(), false);
  });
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
