#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <QTest>

#include <memory>

#include "HttpsTestServer.h"
#include "common/TestEnvironment.h"
#include "prefs/DebugLog.h"
#include "platform/KeyFileStore.h"
#include "platform/PreferenceFileDomains.h"
#include "prefs/CorePreferences.h"
#include "support/web/UsageReport.h"
#include "support/web/WebServices.h"

// Fresh preferences in a scratch folder, the test authority trusted, the site pointed at a local
// server, a fake clock and network state.
class WebTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HttpsTestServer::TrustTestAuthority();
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.5"));
    mFolder = TestEnvironment::NewScratchFolder(QStringLiteral("web"));
    CorePreferences::ResetForTesting();
    CorePreferences::SetStore(std::make_shared<PreferenceFileDomains>(mFolder + QStringLiteral("/prefs")));
    CorePreferences::SetKeyStore(std::make_shared<KeyFileStore>(mFolder + QStringLiteral("/keys")));
    CorePreferences::Load();
    server = std::make_unique<HttpsTestServer>();
    CorePreferences::SetPrefsValue(QStringLiteral("WebServiceSite"), server->Origin());
    now = 1800000000.0;
    CoreWhiteLabel::SetClock([this] { return now; });
    connected = true;
    CoreWhiteLabel::SetNetworkProbe([this] { return connected; });
    CoreWhiteLabel::SetStartupHandledProbe([this] { return startupHandled; });
    CoreWhiteLabel::ResetActivityForTesting();
    GlobalMethods::ClearDebugLog();
  }
  void TearDown() override {
    CoreWhiteLabel::ResetActivityForTesting();
    CoreWhiteLabel::SetClock({});
    CoreWhiteLabel::SetNetworkProbe({});
    CoreWhiteLabel::SetStartupHandledProbe({});
    server.reset();
    CorePreferences::SetKeyStore(nullptr);
    CorePreferences::ResetForTesting();
  }

  // Debug-log lines that hold `text`.
  static QStringList LogLines(const QString& text) {
    QStringList found;
    for (const QString& line : GlobalMethods::DebugLog())
      if (line.contains(text)) found << line;
    return found;
  }
  static bool Wait(const std::function<bool()>& condition, int ms = 10000) { return QTest::qWaitFor(condition, ms); }

  QString mFolder;
  std::unique_ptr<HttpsTestServer> server;
  double now = 0;
  bool connected = true;
  bool startupHandled = true;
};
