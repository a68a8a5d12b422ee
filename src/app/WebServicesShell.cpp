#include "app/WebServicesShell.h"

#include <QCoreApplication>
#include <QTimer>

#include "app/AppServices.h"
#include "app/Startup.h"
#include "support/web/HTTPSocketBRV.h"
#include "support/web/UsageReport.h"
#include "support/web/ui/BusinessMenu.h"
#include "support/web/ui/UpdateCheck.h"
#include "support/web/ui/WebNotices.h"
#include "windows/WindowBRV.h"

namespace WebServicesShell {

namespace {
// The launch's own checks and report wait this long after the event loop starts.
constexpr int kConnectAfterLaunchMs = 2000;
}  // namespace

void Install() {
  // The first window needs nothing of the network: the launch's requests are made in their
  // order as before, but once it is up, so that the network and TLS libraries load and run
  // after it rather than before it.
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
  // The launch's checks and report only prepare requests that wait for the release: they wait
  // with them, in the same order, so that their key, token and preference writes (and the
  // network backend they look up) come after the first window too.
  services.showCheckForUpdates = [](const QString& text, bool automatic) {
    HTTPSocketBRV::AfterHold(
        [text, automatic] { WindowBRV::RunGuarded([&] { CoreBasicUI::ShowCheckForUpdates(text, automatic); }); });
  };
  services.checkForWebNotices = [] {
    HTTPSocketBRV::AfterHold([] { WindowBRV::RunGuarded([] { CoreWhiteLabel::CheckForWebNotices(); }); });
  };
  services.reportActivity = [](bool force) {
    HTTPSocketBRV::AfterHold([force] { WindowBRV::RunGuarded([force] { CoreWhiteLabel::ReportActivity(force); }); });
  };
  services.startupExtras = [] { CoreWhiteLabel::StartupExtras(); };
}

}  // namespace WebServicesShell
