/*
 * Runs the launch's update check and activity report against a scripted server, first with
 * connections held and then released. SetUp installs the shell's services and then starts the
 * hold. The test calls the services, sees that nothing is stored or sent, releases, and waits for
 * both requests to arrive and the report's connection to end. The notices, the update checker and
 * the startup services are global state, so TearDown lets a running report finish before it resets
 * them.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "../support/web/WebTestSupport.h"
#include "app/Startup.h"
#include "support/web/HTTPSocketBRV.h"
#include "support/web/ui/UpdateCheck.h"
#include "support/web/ui/WebNotices.h"
#include "app/WebServicesShell.h"

namespace {

const QString kInstallation = QStringLiteral("Brevant.Activity.Installation.v1");
const QString kToken = QStringLiteral("Brevant.Activity.Token.v1");

}  // namespace

// The services the shell gives the launch, while the launch's connections are held.
class LaunchWebServices : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    CoreBasicUI::SetUpdateChecker(nullptr);
    CoreWhiteLabel::ResetWebNoticesForTesting();
    WebServicesShell::Install();
    HTTPSocketBRV::HoldConnections();
    CoreWhiteLabel::SetStartupHandledProbe([] { return true; });
    // The report's reply must echo the token of its own request; other targets get the version
    // list, which answers the update check.
    server->Script([](const TestRequest& request) {
      if (request.target.startsWith("/postback/activity.php")) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        const QJsonObject reply{{"ok", true}, {"schema_version", 1}, {"token", body.value("token")}};
        return TestReply{200, QJsonDocument(reply).toJson(QJsonDocument::Compact)};
      }
      return TestReply{200, "<?xml version=\"1.0\"?><versions><norvalk><version>1.0.5</version></norvalk></versions>"};
    });
  }
  void TearDown() override {
    // Releasing here covers a test that stopped at a failed ASSERT while the hold was still on.
    HTTPSocketBRV::ReleaseConnections();
    Wait([] { return !CoreWhiteLabel::Activity().mActivityConnection; }, 5000);
    CoreBasicUI::SetUpdateChecker(nullptr);
    CoreWhiteLabel::ResetWebNoticesForTesting();
    Startup::SetServices({});
    WebTest::TearDown();
  }
};

TEST_F(LaunchWebServices, TheChecksAndReportWaitForTheRelease) {
  StartupServices& services = Startup::Services();
  ASSERT_TRUE(services.showCheckForUpdates && services.reportActivity && services.checkForWebNotices);
  services.showCheckForUpdates(QString(), true);
  services.reportActivity(true);
  QTest::qWait(100);
  // Nothing of the report is made yet: no identity, no token, no request.
  EXPECT_TRUE(CorePreferences::GetPrefsStrValue(kInstallation).isEmpty());
  EXPECT_TRUE(CorePreferences::GetPrefsBinaryValue(kToken).isEmpty());
  EXPECT_EQ(CoreWhiteLabel::Activity().mActivityConnection, nullptr);
  EXPECT_EQ(server->RequestCount(), 0);

  HTTPSocketBRV::ReleaseConnections();
  // No wait comes before these two checks: the identity and token must be stored by the time the
  // release returns.
  EXPECT_FALSE(CorePreferences::GetPrefsStrValue(kInstallation).isEmpty());
  EXPECT_FALSE(CorePreferences::GetPrefsBinaryValue(kToken).isEmpty());
  ASSERT_TRUE(Wait([&] { return server->RequestCount() == 2 && !CoreWhiteLabel::Activity().mActivityConnection; }));
  // One report (the check's own, which the forced one then finds under way) and the check.
  QStringList targets;
  // The two requests may arrive in either order, so the paths are cut at the query and sorted.
  for (const TestRequest& request : server->Log()) targets << QString::fromLatin1(request.target).section(u'?', 0, 0);
  targets.sort();
  EXPECT_EQ(targets, (QStringList{QStringLiteral("/postback/activity.php"), QStringLiteral("/postback/versioncheck.php")}));

  // Once released, a later check starts at once.
  now += 2 * 86400;
  services.reportActivity(true);
  EXPECT_NE(CoreWhiteLabel::Activity().mActivityConnection, nullptr);
}
