#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <sys/resource.h>

#include "WebTestSupport.h"
#include "prefs/MasterDict.h"

using namespace CoreWhiteLabel;

namespace {

const QString kToken = QStringLiteral("Brevant.Activity.Token.v1");
const QString kInstallation = QStringLiteral("Brevant.Activity.Installation.v1");

}  // namespace

class UsageReportTest : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.5"));
    // By default the service accepts every report and echoes its token.
    server->Script([this](const TestRequest& request) {
      const QJsonObject body = QJsonDocument::fromJson(request.body).object();
      QJsonObject reply{{"ok", true}, {"schema_version", 1}, {"token", body.value("token")}};
      if (interval >= 0) reply.insert("next_check_seconds", interval);
      return TestReply{status, QJsonDocument(reply).toJson(QJsonDocument::Compact)};
    });
  }

  // Runs one report and waits until its request has ended.
  void Report(bool force) {
    const int before = server->RequestCount();
    ReportActivity(force);
    if (!Activity().mActivityConnection) return;
    ASSERT_TRUE(Wait([&] { return !Activity().mActivityConnection; })) << "request still in flight";
    EXPECT_EQ(server->RequestCount(), before + 1);
  }
  QJsonObject LastBody() { return QJsonDocument::fromJson(server->Log().last().body).object(); }

  int status = 200;
  double interval = 7200;
};

TEST_F(UsageReportTest, ConsentIsReadFromThePair) {
  const QVariant none;
  const struct {
    QVariant consent, disabled;
    bool enabled;
  } cases[] = {
      {none, none, true}, {none, true, false}, {none, false, false}, {true, none, true},  {false, none, false},
      {false, false, false}, {true, true, false}, {true, false, true},
  };
  auto store = CorePreferences::Store();
  for (const auto& item : cases) {
    for (const auto& [key, value] : {std::pair{"Brevant.Activity.Consent.v1", item.consent},
                                     std::pair{"Brevant.Activity.Disabled.v1", item.disabled}}) {
      if (value.isValid()) CorePreferences::SetPrefsValue(key, value.toBool(), false);
      else CorePreferences::SetPrefsValue(key, false, true);
    }
    EXPECT_EQ(ActivityReportingEnabled(), item.enabled) << item.consent.toString().toStdString() << "/"
                                                        << item.disabled.toString().toStdString();
  }
}

TEST_F(UsageReportTest, TheBodyCarriesTheMembersInOrderAndTheStoredIdentity) {
  CorePreferences::SetPrefsValue(kInstallation, QStringLiteral("  1B4E28BA-2FA1-41D2-883F-0016D3CCA427 "));
  Report(true);
  const TestRequest request = server->Log().last();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/postback/activity.php");
  EXPECT_EQ(request.headers.value("content-type"), "application/json; charset=utf-8");
  const QByteArray prefix = "{\"schema_version\":1,\"installation_id\":\"1b4e28ba-2fa1-41d2-883f-0016d3cca427\","
                            "\"product_sku\":\"Norvalk\",\"product_family\":\"norvalk\",\"app_version\":\"1.0.5\","
                            "\"platform\":";
  EXPECT_TRUE(request.body.startsWith(prefix)) << request.body.constData();
  const QStringList order = {"\"platform\":", "\"platform_version\":", "\"channel\":\"retail\"", "\"token\":"};
  qsizetype at = prefix.size() - 12;
  for (const QString& member : order) {
    const qsizetype next = request.body.indexOf(member.toUtf8(), at);
    EXPECT_GE(next, at) << member.toStdString();
    at = next;
  }
  const QString token = LastBody().value("token").toString();
  EXPECT_TRUE(ActivityHexValue(token, 64));
  EXPECT_EQ(CorePreferences::GetProtectedPreference(kToken), token);
  // The stored identifier was accepted as it was, not rewritten.
  EXPECT_EQ(CorePreferences::GetPrefsStrValue(kInstallation), QStringLiteral("  1B4E28BA-2FA1-41D2-883F-0016D3CCA427 "));
  EXPECT_EQ(CorePreferences::GetPrefsNumberValue(QStringLiteral("Brevant.Activity.Interval.v1")), 7200);
  EXPECT_EQ(CorePreferences::GetPrefsNumberValue(QStringLiteral("Brevant.Activity.LastSuccess.v1")), now);
  EXPECT_EQ(CorePreferences::GetPrefsStrValue(QStringLiteral("Brevant.Activity.LastContext.v1")), ActivityContext());
}

TEST_F(UsageReportTest, AnInvalidIdentifierIsReplacedAndItsTokenDiscarded) {
  for (const char* stored : {"1b4e28ba-2fa1-31d2-883f-0016d3cca427", "1b4e28ba-2fa1-41d2-783f-0016d3cca427",
                             "not an identifier", ""}) {
    CorePreferences::SetPrefsValue(kInstallation, QString::fromLatin1(stored));
    CorePreferences::SetProtectedPreference(kToken, QString(64, u'e'));
    const QString fresh = ActivityInstallationID();
    EXPECT_NE(fresh, QString::fromLatin1(stored));
    EXPECT_EQ(fresh.size(), 36);
    EXPECT_EQ(fresh[14], u'4');
    EXPECT_EQ(CorePreferences::GetPrefsStrValue(kInstallation), fresh);
    EXPECT_EQ(CorePreferences::GetProtectedPreference(kToken), QString()) << stored;
  }
}

TEST_F(UsageReportTest, AnUndecryptableTokenIsReplacedByANewOne) {
  CorePreferences::SetPrefsBinaryValue(kToken, QByteArray("BRV-PREF-2:broken"));
  Report(true);
  const QString token = LastBody().value("token").toString();
  EXPECT_TRUE(ActivityHexValue(token, 64));
  EXPECT_EQ(Activity().mActivityFailureCount, 0);
  EXPECT_EQ(CorePreferences::GetProtectedPreference(kToken), token);
}

TEST_F(UsageReportTest, TheScheduleDecidesWhenTheNextReportIsDue) {
  Report(true);
  ASSERT_EQ(server->RequestCount(), 1);
  now += 60;
  Report(false);
  EXPECT_EQ(server->RequestCount(), 1) << "within the interval";
  // A changed context makes the report due at once.
  CorePreferences::SetPrefsValue(QStringLiteral("Brevant.Activity.LastContext.v1"), QString(64, u'0'));
  ResetActivityForTesting();
  Report(false);
  EXPECT_EQ(server->RequestCount(), 2);
  now += 7200;
  Report(false);
  EXPECT_EQ(server->RequestCount(), 3) << "interval passed";

  // Stored intervals outside 3,600 to 86,400 count as a day.
  for (double stored : {0.0, 100.0, 200000.0}) {
    ResetActivityForTesting();
    CorePreferences::SetPrefsValue(QStringLiteral("Brevant.Activity.Interval.v1"), stored, false);
    CorePreferences::SetPrefsValue(QStringLiteral("Brevant.Activity.LastSuccess.v1"), now, false);
    const int before = server->RequestCount();
    now += 86399;
    Report(false);
    EXPECT_EQ(server->RequestCount(), before) << stored;
    now += 2;
    ResetActivityForTesting();
    CorePreferences::SetPrefsValue(QStringLiteral("Brevant.Activity.Interval.v1"), stored, false);
    Report(false);
    EXPECT_EQ(server->RequestCount(), before + 1) << stored;
  }
}

TEST_F(UsageReportTest, NothingIsSentWithoutConsentStartUpOrWhileWaiting) {
  startupHandled = false;
  ReportActivity(true);
  startupHandled = true;
  Activity().mActivityNextAttemptAt = now + 100;
  ReportActivity(true);
  EXPECT_EQ(server->RequestCount(), 0);
  // A back-off more than six hours ahead means the clock was set back: it is dropped.
  Activity().mActivityNextAttemptAt = now + 21601;
  Report(true);
  EXPECT_EQ(server->RequestCount(), 1);
  ASSERT_TRUE(SetActivityReportingEnabled(false));
  ReportActivity(true);
  EXPECT_EQ(server->RequestCount(), 1);
  EXPECT_FALSE(ActivityReportingEnabled());
  // Turning it on sends at once, even within the interval.
  ASSERT_TRUE(SetActivityReportingEnabled(true));
  ASSERT_TRUE(Wait([&] { return server->RequestCount() == 2 && !Activity().mActivityConnection; }));
}

TEST_F(UsageReportTest, FailuresBackOffAndAnAcceptedReplyResetsTheSequence) {
  status = 500;
  const double expected[] = {300, 900, 3600, 7200, 21600, 21600};
  for (double delay : expected) {
    Report(true);
    EXPECT_EQ(Activity().mActivityNextAttemptAt, now + delay);
    now = Activity().mActivityNextAttemptAt;
  }
  EXPECT_EQ(Activity().mActivityFailureCount, 6);
  EXPECT_TRUE(Activity().mActivityRetryNeeded);
  status = 200;
  Report(false);
  EXPECT_EQ(Activity().mActivityFailureCount, 0);
  EXPECT_EQ(Activity().mActivityNextAttemptAt, 0);
}

TEST_F(UsageReportTest, RepliesAreCheckedBeforeTheyCount) {
  struct Case {
    const char* what;
    QByteArray body;  // empty: the echo script
    bool accepted;
  };
  const QString token(64, u'a');
  ActivityInstallationID();
  CorePreferences::SetProtectedPreference(kToken, token);
  const QByteArray echo = "\"token\":\"" + token.toLatin1() + "\"";
  const Case cases[] = {
      {"echo in upper case", "{\"ok\":true,\"schema_version\":1,\"token\":\"" + token.toUpper().toLatin1() + "\"}", true},
      {"schema 2", "{\"ok\":true,\"schema_version\":2," + echo + "}", false},
      {"ok false", "{\"ok\":false,\"schema_version\":1," + echo + "}", false},
      {"short token", "{\"ok\":true,\"schema_version\":1,\"token\":\"aaaa\"}", false},
      {"not json", "ok", false},
      {"array", "[1]", false},
      // Exactly at the cap is read; a byte over fails even though the JSON is valid.
      {"8192 bytes", {}, true},
      {"8193 bytes", {}, false},
  };
  for (const Case& item : cases) {
    ResetActivityForTesting();
    QByteArray body = item.body;
    if (body.isEmpty()) {
      const QByteArray head = "{\"ok\":true,\"schema_version\":1," + echo + ",\"pad\":\"";
      const qsizetype size = QByteArray(item.what).startsWith("8192") ? 8192 : 8193;
      body = head + QByteArray(size - head.size() - 2, 'p') + "\"}";
      ASSERT_EQ(body.size(), size);
    }
    server->Queue(TestReply{200, body});
    Report(true);
    EXPECT_EQ(Activity().mActivityFailureCount, item.accepted ? 0 : 1) << item.what;
  }
}

TEST_F(UsageReportTest, TheIntervalIsClamped) {
  const struct {
    double sent;
    double stored;
  } cases[] = {{10, 3600}, {1000000, 86400}, {-1, 86400}, {5000, 5000}};
  for (const auto& item : cases) {
    ResetActivityForTesting();
    interval = item.sent;
    Report(true);
    EXPECT_EQ(CorePreferences::GetPrefsNumberValue(QStringLiteral("Brevant.Activity.Interval.v1")), item.stored)
        << item.sent;
  }
}

TEST_F(UsageReportTest, A401ResetsTheTokenOnceAndA409TheIdentifierOncePerRun) {
  Report(true);
  const QString firstToken = CorePreferences::GetProtectedPreference(kToken);
  status = 401;
  Report(true);
  EXPECT_EQ(CorePreferences::GetProtectedPreference(kToken), QString());
  EXPECT_EQ(Activity().mActivityNextAttemptAt, now + 60);
  now += 60;
  Report(false);
  EXPECT_NE(LastBody().value("token").toString(), firstToken) << "a new token after the reset";
  // The second 401 of the streak is an ordinary failure: the second delay.
  EXPECT_EQ(Activity().mActivityNextAttemptAt, now + 900);

  status = 409;
  const QString identifier = CorePreferences::GetPrefsStrValue(kInstallation);
  now = Activity().mActivityNextAttemptAt;
  Report(false);
  EXPECT_NE(CorePreferences::GetPrefsStrValue(kInstallation), identifier);
  EXPECT_EQ(Activity().mActivityNextAttemptAt, now + 60);
  const QString replaced = CorePreferences::GetPrefsStrValue(kInstallation);
  now += 60;
  Report(false);
  EXPECT_EQ(CorePreferences::GetPrefsStrValue(kInstallation), replaced) << "only once per run";
  EXPECT_GT(Activity().mActivityNextAttemptAt, now + 60);
}

TEST_F(UsageReportTest, AReplyIsIgnoredOnceReportingIsOffOrItsStateChanged) {
  server->Queue(TestReply{200, "{}", {}, -1, 300});
  ReportActivity(true);
  ASSERT_TRUE(Activity().mActivityConnection);
  ASSERT_TRUE(SetActivityReportingEnabled(false));
  QTest::qWait(500);
  EXPECT_EQ(Activity().mActivityFailureCount, 0);
  EXPECT_FALSE(Activity().mActivityRetryNeeded);

  ASSERT_TRUE(SetActivityReportingEnabled(true));
  ASSERT_TRUE(Wait([&] { return !Activity().mActivityConnection; }));
  // Another program changes the token while a report is out: retried a minute later.
  server->Script([](const TestRequest&) { return TestReply{200, "{}", {}, -1, 300}; });
  now += 100000;
  ReportActivity(false);
  ASSERT_TRUE(Activity().mActivityConnection);
  CorePreferences::SetProtectedPreference(kToken, QString(64, u'f'));
  ASSERT_TRUE(Wait([&] { return !Activity().mActivityConnection; }));
  EXPECT_EQ(Activity().mActivityNextAttemptAt, now + 60);
}

TEST_F(UsageReportTest, AFailedConsentWriteTurnsReportingOffForTheRun) {
  class RefusingStore : public PreferenceFileDomains {
   public:
    using PreferenceFileDomains::PreferenceFileDomains;
    bool Synchronize(const QString&, bool, bool) override { return false; }
  };
  CorePreferences::SetStore(std::make_shared<RefusingStore>(mFolder + QStringLiteral("/refusing")));
  EXPECT_FALSE(SetActivityReportingEnabled(true));
  EXPECT_FALSE(ActivityReportingEnabled());
  EXPECT_FALSE(LogLines(QStringLiteral("Privacy preference failed")).isEmpty());
}

// Each failed report leaves one line with its reason, as a failed notice or update check does: the
// HTTP status as the code where there is one.
TEST_F(UsageReportTest, EveryFailedReportIsLoggedWithItsReason) {
  const QString token(64, u'a');
  ActivityInstallationID();
  CorePreferences::SetProtectedPreference(kToken, token);
  const QByteArray echo = "\"token\":\"" + token.toLatin1() + "\"";
  const struct {
    const char* what;
    TestReply reply;
    const char* line;
  } cases[] = {
      {"server error", {500, "{}"}, "Usage reporting failed (500): The server returned HTTP 500"},
      {"redirect to http", {302, "", {{"Location", "http://127.0.0.1/postback/activity.php"}}},
       "Usage reporting failed (302): The server returned HTTP 302"},
      {"garbage", {200, "<html>hello</html>"}, "Usage reporting failed (0): The response was not a usage-report reply."},
      {"ok false", {200, "{\"ok\":false,\"schema_version\":1," + echo + "}"},
       "Usage reporting failed (0): The server did not accept the report."},
      {"schema 2", {200, "{\"ok\":true,\"schema_version\":2," + echo + "}"},
       "Usage reporting failed (0): The reply is of an unknown version."},
      {"other token", {200, "{\"ok\":true,\"schema_version\":1,\"token\":\"" + QByteArray(64, 'b') + "\"}"},
       "Usage reporting failed (0): The reply did not carry the report's token."},
      {"a stream over the cap", {200, QByteArray(4 * 1024 * 1024, ' ')},
       "Usage reporting failed (0): The response exceeded the supported size."},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.what);
    ResetActivityForTesting();
    GlobalMethods::ClearDebugLog();
    server->Queue(item.reply);
    Report(true);
    EXPECT_EQ(Activity().mActivityFailureCount, 1);
    EXPECT_EQ(LogLines(QStringLiteral("Usage reporting")), QStringList{QString::fromUtf8(item.line)});
  }
}

// A report whose state cannot be written to the preferences says why, not an empty reason.
TEST_F(UsageReportTest, AnUnwritablePreferenceFileIsLoggedWithItsReason) {
  CorePreferences::SetPrefsValue(kInstallation, QString());  // a new identity must be stored first
  // A file-size limit makes every write of the preference file fail, for root as well.
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit saved {};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit none = saved;
  none.rlim_cur = 1;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
  GlobalMethods::ClearDebugLog();
  ReportActivity(true);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  const QStringList lines = LogLines(QStringLiteral("Usage reporting failed"));
  ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
  EXPECT_TRUE(lines.first().startsWith(
      QStringLiteral("Usage reporting failed (0): The usage-report state could not be saved in the preferences. ")))
      << lines.first().toStdString();
  EXPECT_TRUE(lines.first().contains(QStringLiteral(".plist"))) << "names the file";
  EXPECT_EQ(server->RequestCount(), 0);
  EXPECT_EQ(Activity().mActivityFailureCount, 1);
}
