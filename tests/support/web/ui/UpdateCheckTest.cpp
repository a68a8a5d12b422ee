/*
 * Runs whole update checks against a test server and judges them by what they leave behind:
 * statuses sent to a recording pane, the stored outcome message, the debug log and the windows on
 * screen. A test queues a reply, starts a check through CoreBasicUI, with false for a manual check
 * or true for an automatic one, and waits until the pane has seen the closing status. The pane's
 * list grows from check to check, so it must be cleared before a second check can be waited for.
 * Two tests call an engine's handlers directly instead.
 */
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "../WebTestSupport.h"
#include "controls/HTMLViewerBRV.h"
#include "support/web/ui/UpdateCheck.h"
#include "support/web/ui/wndUpdateAvailable.h"

namespace {

// Held by value so that whole sequences of reports can be compared. In these tests {0, 0, true,
// text} is a running check of unknown size, {25, 100, true, text} is one that can be measured, and
// {0, 0, false, empty} is the end.
struct Status {
  int value, maximum;
  bool busy;
  QString message;
  // QList needs this to compare two lists of statuses, and CheckEnded uses it on the last one.
  bool operator==(const Status& o) const {
    return value == o.value && maximum == o.maximum && busy == o.busy && message == o.message;
  }
};

// Stands in for the pane that shows update progress and keeps the reports in the order they came,
// so a test can look at the first, the last or the whole run.
class FakePane : public QObject, public SoftwareUpdateStatusView {
 public:
  void UpdateFromStatus(int value, int maximum, bool busy, const QString& message) override {
    seen.append(Status{value, maximum, busy, message});
  }
  QList<Status> seen;
};

// Opens the hooks a test needs on the checker.
class TestEngine : public LegacyUpdateEngine {
 public:
  using LegacyUpdateEngine::Event_ContentReceived;
  using LegacyUpdateEngine::Event_ReceivingProgressed;
};

// Both arguments go into the XML unescaped, so neither may hold markup characters. The notes sit
// in CDATA, which keeps their HTML out of the XML parse. The line break inside the requirements
// lets a test see that the offer shows it as a space.
QByteArray Feed(const char* version, const char* path = "https://127.0.0.1/norvalk.deb") {
  return QByteArray("<?xml version=\"1.0\"?><versions><norvalk><version>") + version + "</version><linuxpath>" + path +
         "</linuxpath><releasenotes><![CDATA[<p>Fixes</p>]]></releasenotes><requirements_linux>Needs a\ncomputer"
         "</requirements_linux><requirements_linux_sysvers></requirements_linux_sysvers></norvalk></versions>";
}

// The body as a "deflate" content coding carries it (the zlib stream).
QByteArray Deflated(const QByteArray& body) { return qCompress(body, 9).mid(4); }

// A closed window can stay among the top-level widgets until its deferred deletion runs, so both
// visibility and IsClosing are checked. The result is a snapshot, which lets callers close windows
// while they loop over it.
QList<wndUpdateAvailable*> UpdateWindows() {
  QList<wndUpdateAvailable*> windows;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<wndUpdateAvailable*>(widget);
    if (window && window->isVisible() && !window->IsClosing()) windows.append(window);
  }
  return windows;
}

const QString kChecking = QStringLiteral("Checking for updates\u2026");
// Preference in which a check leaves its outcome as a sentence. It is written for automatic checks
// too, so it tells the outcome where no window does.
const QString kLastMessage = QStringLiteral("SoftwareUpdateLastMsg");

}  // namespace

class UpdateCheckTest : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    // The feeds are judged against this version: 1.2.0 is an update, 1.0.5 is up to date, and
    // 1.0.4 makes the installed program the newer one.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.5"));
    CoreWhiteLabel::AddUpdateGUI(&pane);
    CoreBasicUI::SetUpdateChecker(nullptr);
    // The usage report that every check triggers is tested on its own.
    startupHandled = false;
    // Read rather than assumed, so tests that expect no outcome to be stored can compare with
    // whatever an untouched preference returns.
    unset = CorePreferences::GetPrefsStrValue(kLastMessage);
  }
  void TearDown() override {
    for (wndUpdateAvailable* window : UpdateWindows()) window->close();
    CoreBasicUI::SetUpdateChecker(nullptr);
    // No event loop runs between tests, so deletions put off with deleteLater are carried out
    // here, before the base fixture takes its own parts down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WebTest::TearDown();
  }
  // The emptiness test comes first because last() must not be called on an empty list. An end
  // status left from an earlier check also counts, hence the pane.seen.clear() calls before
  // repeated checks.
  bool CheckEnded() { return !pane.seen.isEmpty() && pane.seen.last() == Status{0, 0, false, QString()}; }
  FakePane pane;
  QString unset;  // what the message reads before any check stored one
};

TEST_F(UpdateCheckTest, AManualCheckShowsProgressThenReplacesItsWindowByTheOffer) {
  server->Queue(TestReply{200, Feed("1.2.0")});
  CoreBasicUI::ShowCheckForUpdates(QString(), false);
  // Checked without waiting: a manual check has to put its window up before the call returns, long
  // before there is an answer.
  ASSERT_EQ(UpdateWindows().size(), 1);
  EXPECT_TRUE(UpdateWindows().first()->IsChecking());
  ASSERT_TRUE(Wait([&] { return CheckEnded(); }));
  // value(0) gives an empty record when nothing was logged, so a missing request fails the
  // comparisons below instead of stopping the program.
  const QByteArray target = server->Log().value(0).target;
  EXPECT_TRUE(target.startsWith("/postback/versioncheck.php?fullappname=Norvalk&appversion=1.0.5&sysplatform="))
      << target.constData();
  EXPECT_TRUE(target.endsWith("&type=normal&activity=0"));
  EXPECT_EQ(pane.seen.first(), (Status{0, 0, true, kChecking}));

  const QList<wndUpdateAvailable*> windows = UpdateWindows();
  // Still one window, but now the offer: the checking window must be gone and not merely hidden
  // behind it.
  ASSERT_EQ(windows.size(), 1);
  wndUpdateAvailable* offer = windows.first();
  EXPECT_FALSE(offer->IsCheckOnly());
  EXPECT_EQ(offer->foundVersion, QStringLiteral("1.2.0"));
  EXPECT_EQ(offer->DownloadURL, QStringLiteral("https://127.0.0.1/norvalk.deb"));
  EXPECT_EQ(offer->lblWhatsNew->text(), QStringLiteral("Norvalk 1.2.0 is available."));
  EXPECT_EQ(offer->lblRequirements->text(), QStringLiteral("Needs a computer"));
  EXPECT_TRUE(offer->htmlReleaseNotes->toPlainText().contains(QStringLiteral("Fixes")));
  EXPECT_EQ(CorePreferences::GetPrefsStrValue(kLastMessage), QStringLiteral("An update to version 1.2.0 is available."));
  // Compared in whole seconds, the unit of the fixture's clock value.
  EXPECT_EQ(CorePreferences::GetPrefsDateValue(QStringLiteral("SoftwareUpdateLastCheck")).toSecsSinceEpoch(),
            static_cast<qint64>(now));
  // The offer does not count as the checker's manual window, so a later manual check starts
  // without one.
  EXPECT_EQ(CoreBasicUI::xUpdateChecker()->ManualWindow(), nullptr);
}

// Text split up by child elements has to be joined again. "Debian 12 <b>or</b> later" holds three
// pieces of text, and reading just the first would give "Debian 12 ".
TEST_F(UpdateCheckTest, TheOfferShowsTheWholeTextOfMarkedUpElements) {
  server->Queue(TestReply{200, QByteArray("<versions><norvalk><version>1.2.0</version><linuxpath>https://127.0.0.1/"
                                          "norvalk.deb</linuxpath><releasenotes>New <b>fast</b> mode</releasenotes>"
                                          "<requirements_linux>Debian 12 <b>or</b> later</requirements_linux>"
                                          "</norvalk></versions>")});
  CoreBasicUI::ShowCheckForUpdates(QString(), false);
  ASSERT_TRUE(Wait([&] { return CheckEnded(); }));
  const QList<wndUpdateAvailable*> windows = UpdateWindows();
  ASSERT_EQ(windows.size(), 1);
  EXPECT_EQ(windows.first()->lblRequirements->text(), QStringLiteral("Debian 12 or later"));
  EXPECT_TRUE(windows.first()->htmlReleaseNotes->toPlainText().contains(QStringLiteral("New fast mode")));
}

TEST_F(UpdateCheckTest, TheReplyStatusAndSizeDecideTheOutcome) {
  const QString serverFailed = QStringLiteral("The update server could not complete this request. Please try again.");
  const QString unreadable = QStringLiteral("The update response could not be read. Please try again later.");
  QByteArray exact = Feed("1.0.5");
  // Pads the feed to exactly 4194304 bytes (4 MiB) with an XML comment, which leaves its meaning
  // alone. The 10 steps past "<versions>", and the 7 is the length of "<!--" plus "-->", so size +
  // 7 + (4194304 - size - 7) comes out at the cap. One more space then makes the smallest reply
  // that is too large.
  exact.insert(exact.indexOf("<versions>") + 10, "<!--" + QByteArray(4194304 - exact.size() - 7, 'x') + "-->");
  ASSERT_EQ(exact.size(), 4194304);
  // Rows come in pairs around each limit: 299 still counts as success and 300 does not, the exact
  // cap is read and one byte more is refused. The announced length of 2^40 bytes comes with a body
  // of four, so that row is refused for the announcement alone.
  const struct {
    const char* what;
    TestReply reply;
    QString message;
    QString logged;  // empty: nothing logged
  } cases[] = {
      {"200", TestReply{200, Feed("1.0.5")}, QStringLiteral("Norvalk is up to date."), QString()},
      {"299", TestReply{299, Feed("1.0.4")},
       QStringLiteral("You are using a newer version than the current public release."), QString()},
      {"300", TestReply{300, Feed("1.0.5")}, serverFailed,
       QStringLiteral("Software updates failed (300): The server returned HTTP 300")},
      {"redirect not followed", TestReply{302, "", {{"Location", "/other"}}}, serverFailed,
       QStringLiteral("Software updates failed (302): The server returned HTTP 302")},
      {"exactly the cap", TestReply{200, exact}, QStringLiteral("Norvalk is up to date."), QString()},
      {"an error page", TestReply{200, "<html><head><title>Error</title></head><body>Unavailable</body></html>"},
       unreadable, QStringLiteral("Software updates failed (0): The response was not valid update XML.")},
      {"one byte over", TestReply{200, exact + " "}, unreadable,
       QStringLiteral("Software updates failed (0): The response exceeded the supported size.")},
      {"huge announced length", TestReply{200, "<ver", {}, qint64(1) << 40}, unreadable,
       QStringLiteral("Software updates failed (0): The response exceeded the supported size.")},
      // Compressed, a feed past the cap comes in small; what counts is what it holds.
      {"compressed past the cap", TestReply{200, Deflated(exact + QByteArray(QByteArrayLiteral("<!--") + QByteArray(64 << 20, ' ') + "-->")), {{"Content-Encoding", "deflate"}}},
       unreadable, QStringLiteral("Software updates failed (0): The response exceeded the supported size.")},
  };
  for (const auto& item : cases) {
    server->ClearLog();
    GlobalMethods::ClearDebugLog();
    // Several rows expect the same sentence, so the one stored by the row before is wiped;
    // otherwise a check that stored nothing could still match.
    CorePreferences::SetPrefsValue(kLastMessage, QString());
    pane.seen.clear();
    server->Queue(item.reply);
    CoreBasicUI::ShowCheckForUpdates(QString(), true);
    ASSERT_TRUE(Wait([&] { return CheckEnded(); })) << item.what;
    EXPECT_EQ(CorePreferences::GetPrefsStrValue(kLastMessage), item.message) << item.what;
    EXPECT_EQ(LogLines(QStringLiteral("Software updates failed")),
              item.logged.isEmpty() ? QStringList() : QStringList{item.logged})
        << item.what;
    // For the 302 row this is the proof that the redirect was not followed, since going to /other
    // would make a second request.
    EXPECT_EQ(server->RequestCount(), 1) << item.what;
    EXPECT_TRUE(UpdateWindows().isEmpty()) << "an automatic check shows only offers";
  }
}

TEST_F(UpdateCheckTest, StatusesJustOutsideTheRangeAreFailures) {
  // 199 never comes over the wire as a final reply, so it is handed to the handler directly.
  for (int status : {199, 200, 299, 300}) {
    server->Queue(TestReply{200, "", {}, -1, 0, true});
    auto* engine = new TestEngine();
    CoreBasicUI::SetUpdateChecker(engine);
    engine->Get(CoreWhiteLabel::UpdateCheckURL());
    // The address is passed in upper case, so the expected outcome must not depend on its letter
    // case. The body would read as up to date, which leaves the status alone to decide: 200 and
    // 299 pass, 199 and 300 fail.
    engine->Event_ContentReceived(CoreWhiteLabel::UpdateCheckURL().toUpper(), status, QString::fromLatin1(Feed("1.0.5")));
    const bool ok = status >= 200 && status <= 299;
    EXPECT_EQ(CorePreferences::GetPrefsStrValue(kLastMessage),
              ok ? QStringLiteral("Norvalk is up to date.")
                 : QStringLiteral("The update server could not complete this request. Please try again."))
        << status;
  }
}

TEST_F(UpdateCheckTest, AnUntrustedServerIsATransportFailure) {
  HttpsTestServer stranger(HttpsTestServer::Trust::Untrusted);
  // Sends the check to the second server, whose certificate is not trusted. The connection fails
  // before there is any HTTP status, so the message speaks of the connection and not of the
  // server.
  CorePreferences::SetPrefsValue(QStringLiteral("WebServiceSite"), stranger.Origin());
  CoreBasicUI::ShowCheckForUpdates(QString(), false);
  ASSERT_TRUE(Wait([&] { return CheckEnded(); }));
  const QString message =
      QStringLiteral("The update check could not be completed. Check your internet connection, then try again.");
  EXPECT_EQ(CorePreferences::GetPrefsStrValue(kLastMessage), message);
  ASSERT_EQ(UpdateWindows().size(), 1);
  EXPECT_EQ(UpdateWindows().first()->lblWhatsNew->text(), message);
  EXPECT_FALSE(UpdateWindows().first()->IsChecking());
}

TEST_F(UpdateCheckTest, OfflineChecksSendNothing) {
  connected = false;
  CoreBasicUI::ShowCheckForUpdates(QString(), true);
  // An automatic check without a network leaves no trace at all: no status, no message and no
  // window. The manual one below has to answer the user, so it stores and shows its reason.
  EXPECT_TRUE(pane.seen.isEmpty());
  EXPECT_EQ(CorePreferences::GetPrefsStrValue(kLastMessage), unset);
  EXPECT_TRUE(UpdateWindows().isEmpty());
  CoreBasicUI::ShowCheckForUpdates(QString(), false);
  const QString message = QStringLiteral("Connect to the internet to check for updates, then try again.");
  EXPECT_EQ(CorePreferences::GetPrefsStrValue(kLastMessage), message);
  ASSERT_EQ(UpdateWindows().size(), 1);
  EXPECT_EQ(UpdateWindows().first()->lblWhatsNew->text(), message);
  EXPECT_TRUE(CheckEnded());
  // Lets the event loop run for a while, so that a request sent by mistake would have time to
  // reach the server before the count is read.
  QTest::qWait(50);
  EXPECT_EQ(server->RequestCount(), 0);
}

TEST_F(UpdateCheckTest, AManualCheckDuringAnAutomaticOneTakesItOver) {
  // The 300 holds the reply back long enough for the manual check to start while the automatic one
  // is still running.
  server->Queue(TestReply{200, Feed("1.0.5"), {}, -1, 300});
  CoreBasicUI::ShowCheckForUpdates(QString(), true);
  EXPECT_TRUE(UpdateWindows().isEmpty());
  CoreBasicUI::ShowCheckForUpdates(QString(), false);
  ASSERT_EQ(UpdateWindows().size(), 1);
  wndUpdateAvailable* window = UpdateWindows().first();
  EXPECT_EQ(window->lblWhatsNew->text(), kChecking);
  EXPECT_TRUE(window->IsChecking());
  ASSERT_TRUE(Wait([&] { return CheckEnded(); }));
  // One request for two checks: the manual check adopts the running one, and its window receives
  // the result.
  EXPECT_EQ(server->RequestCount(), 1);
  EXPECT_EQ(window->lblWhatsNew->text(), QStringLiteral("Norvalk is up to date."));
  EXPECT_FALSE(window->IsChecking());
}

TEST_F(UpdateCheckTest, ClosingTheCheckWindowCancelsTheCheckAndItsLateReplyIsDropped) {
  server->Queue(TestReply{200, Feed("1.2.0"), {}, -1, 400});
  CoreBasicUI::ShowCheckForUpdates(QString(), false);
  // Kept only to compare addresses. Closing the window replaces the checker, so this pointer must
  // not be followed afterwards.
  LegacyUpdateEngine* running = CoreBasicUI::xUpdateChecker();
  ASSERT_EQ(UpdateWindows().size(), 1);
  // The request has to have reached the server before the window closes; otherwise the test would
  // cancel a check with no reply on its way.
  ASSERT_TRUE(Wait([&] { return server->RequestCount() == 1; }));
  UpdateWindows().first()->close();
  EXPECT_NE(CoreBasicUI::xUpdateChecker(), running);
  EXPECT_FALSE(CoreBasicUI::xUpdateChecker()->LikelyBusy);
  EXPECT_TRUE(CheckEnded());
  // Waits past the 400 given to the reply, so it has had its chance to arrive. Neither the message
  // nor the date of the last check may then have changed.
  QTest::qWait(700);
  EXPECT_EQ(CorePreferences::GetPrefsStrValue(kLastMessage), unset);
  EXPECT_FALSE(CorePreferences::GetPrefsDateValue(QStringLiteral("SoftwareUpdateLastCheck")).isValid());
  EXPECT_TRUE(UpdateWindows().isEmpty());
}

TEST_F(UpdateCheckTest, AnIgnoredVersionIsOfferedOnlyToAManualCheck) {
  CorePreferences::SetPrefsValue(QStringLiteral("SoftwareUpdateIgnoreVersion"), QStringLiteral("1.2.0"));
  // A script answers each request alike, which suits the three checks made here; a queued reply
  // would serve one.
  server->Script([](const TestRequest&) { return TestReply{200, Feed("1.2.0")}; });
  CoreBasicUI::ShowCheckForUpdates(QString(), true);
  ASSERT_TRUE(Wait([&] { return CheckEnded(); }));
  // Ignoring a version holds back only the window. The outcome is still recorded as an available
  // update.
  EXPECT_EQ(CorePreferences::GetPrefsStrValue(kLastMessage), QStringLiteral("An update to version 1.2.0 is available."));
  EXPECT_TRUE(UpdateWindows().isEmpty());
  pane.seen.clear();
  CoreBasicUI::ShowCheckForUpdates(QString(), false);
  ASSERT_TRUE(Wait([&] { return CheckEnded(); }));
  ASSERT_EQ(UpdateWindows().size(), 1);
  EXPECT_EQ(UpdateWindows().first()->foundVersion, QStringLiteral("1.2.0"));
  // The same offer again brings the open window forward instead of a second one.
  wndUpdateAvailable* offer = UpdateWindows().first();
  pane.seen.clear();
  CoreBasicUI::ShowCheckForUpdates(QString(), false);
  ASSERT_TRUE(Wait([&] { return CheckEnded(); }));
  // Compares pointers, so closing the offer and opening an equal one would fail too.
  EXPECT_EQ(UpdateWindows(), QList<wndUpdateAvailable*>{offer});
}

TEST_F(UpdateCheckTest, ProgressFollowsTheBytesReceived) {
  auto* engine = new TestEngine();
  CoreBasicUI::SetUpdateChecker(engine);
  server->Queue(TestReply{200, "", {}, -1, 0, true});
  engine->Get(CoreWhiteLabel::UpdateCheckURL());
  // Drops what starting the check reported, leaving just the two progress reports to compare.
  pane.seen.clear();
  engine->Event_ReceivingProgressed(512, 4096, QByteArray(512, 'x'));
  // A total of 0 means the length is unknown. No share can be worked out, so value and maximum are
  // both 0 while busy stays true.
  engine->Event_ReceivingProgressed(0, 0, QByteArray(5, 'x'));
  EXPECT_EQ(pane.seen, (QList<Status>{{25, 100, true, "Checking..."}, {0, 0, true, "Checking..."}}));
}
