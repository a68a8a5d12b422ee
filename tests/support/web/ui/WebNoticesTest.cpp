/*
 * Tests the notices fetched from the website: the request, which replies open a window, and what
 * closing that window stores. Most of it runs through Check, which makes one request against a
 * queued reply and waits for the checker to fall idle. Shown, acknowledged and ignored notices are
 * told apart by number, kept in two comma-separated preferences that later checks consult. Closing
 * a window is therefore part of the data flow, since it writes to those lists.
 */
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

#include "../WebTestSupport.h"
#include "controls/HTMLViewerBRV.h"
#include "support/web/NoticeFeed.h"
#include "support/web/ui/WebNotices.h"
#include "support/web/ui/wndWebNotice.h"

namespace {

// Windows already closed for good may still be waiting for deletion, so they are left out. Callers
// may close windows while looping, since they hold a copy of the list.
QList<wndWebNotice*> NoticeWindows() {
  QList<wndWebNotice*> windows;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<wndWebNotice*>(widget);
    if (window && window->isVisible() && !window->ClosedForSureBRV) windows.append(window);
  }
  return windows;
}

// A null uuid leaves the whole element out, which is not the same as an empty one. The message is
// wrapped in CDATA, so it may hold HTML but not the sequence "]]>".
QByteArray Notice(const QByteArray& uuid, const QByteArray& message = "<p>News</p>") {
  return "<notices><latestnotice>" + (uuid.isNull() ? QByteArray() : "<UUID>" + uuid + "</UUID>") + "<message><![CDATA[" +
         message + "]]></message></latestnotice></notices>";
}

// Identifiers joined by commas, such as "3,8,12". A number in either list keeps its notice from
// being shown.
const QString kAcknowledged = QStringLiteral("WebNoticesAcknowledged");
const QString kIgnored = QStringLiteral("WebNoticesIgnored");

}  // namespace

class WebNoticesTest : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    CoreWhiteLabel::ResetWebNoticesForTesting();
    // Each test gets a new checker after the reset, so no busy state or pending reply carries
    // over.
    CoreWhiteLabel::SetWebNoticeChecker(new WebNotices());
    startupHandled = false;
  }
  void TearDown() override {
    // Closed before the reset and before the base fixture goes, because closing a notice still
    // writes preferences.
    for (wndWebNotice* window : NoticeWindows()) window->close();
    CoreWhiteLabel::ResetWebNoticesForTesting();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WebTest::TearDown();
  }
  // One check against the queued reply, until the checker is idle again.
  void Check() {
    const int before = server->RequestCount();
    CoreWhiteLabel::CheckForWebNotices();
    // Both halves are needed: the count shows that this check's request went out, and the flag
    // that its reply was dealt with. A failed ASSERT here leaves only this helper, and the calling
    // test goes on.
    ASSERT_TRUE(Wait([&] { return server->RequestCount() > before && !CoreWhiteLabel::xWebNoticeChecker()->LikelyBusy; }));
    // Gives events posted at the end of the check a turn, so that windows and log lines are there
    // when the caller looks.
    QTest::qWait(10);
  }
};

TEST_F(WebNoticesTest, TheRequestNamesTheProductAndSystem) {
  server->Queue(TestReply{200, Notice("5")});
  Check();
  const QByteArray target = server->Log().value(0).target;
  EXPECT_TRUE(target.startsWith("/postback/checkannouncements.php?productsku=Norvalk&shortversion=")) << target.constData();
  EXPECT_TRUE(target.contains("&osname=") && target.contains("&osversion="));
  EXPECT_TRUE(target.endsWith("&appstore=False&setapp=False&activity=0"));
}

TEST_F(WebNoticesTest, RepliesThatShowNothingSayWhy) {
  QByteArray exact = Notice("77");
  // Same padding as for the update feed, with a cap of 1048576 bytes (1 MiB): the 9 steps past
  // "<notices>" and the 7 counts the comment marks.
  exact.insert(exact.indexOf("<notices>") + 9, "<!--" + QByteArray(1048576 - exact.size() - 7, 'x') + "-->");
  // In the compressed row, qCompress puts a four-byte length before the zlib stream, and mid(4)
  // cuts it off because a deflate body does not carry it. Its 64 MiB of spaces shrink to little on
  // the wire, so the limit has to be applied to the unpacked data.
  const struct {
    const char* what;
    TestReply reply;
    QString logged;
    int windows;
  } cases[] = {
      {"199 is not", TestReply{300, Notice("1")}, QStringLiteral("Web notices failed (300): The server returned HTTP 300"), 0},
      {"299", TestReply{299, Notice("2")}, QString(), 1},
      {"exactly the cap", TestReply{200, exact}, QString(), 1},
      {"a byte over", TestReply{200, exact + " "},
       QStringLiteral("Web notices failed (0): The response exceeded the supported size."), 0},
      {"compressed past the cap",
       TestReply{200, qCompress(exact + QByteArray(QByteArrayLiteral("<!--") + QByteArray(64 << 20, ' ') + "-->"), 9).mid(4),
                 {{"Content-Encoding", "deflate"}}},
       QStringLiteral("Web notices failed (0): The response exceeded the supported size."), 0},
      {"empty", TestReply{200, ""}, QStringLiteral("Web notices failed (0): The response was not valid notice XML."), 0},
      {"root named latestnotice", TestReply{200, "<latestnotice><UUID>3</UUID></latestnotice>"}, QString(), 0},
      // A document type declaration is refused as the update feed refuses it, wherever it stands.
      {"DOCTYPE", TestReply{200, "<!DOCTYPE notices>" + Notice("5")},
       QStringLiteral("Web notices failed (0): The response was not valid notice XML."), 0},
      {"doctype in a comment", TestReply{200, Notice("6", "<!-- <!doctype x> --><p>News</p>")},
       QStringLiteral("Web notices failed (0): The response was not valid notice XML."), 0},
      // A notice without an identifier would read as 0 and, once seen, hide every later one like it.
      {"no identifier", TestReply{200, Notice(QByteArray())},
       QStringLiteral("Web notices failed (0): The notice has no valid identifier."), 0},
      {"negative identifier", TestReply{200, Notice("-4")},
       QStringLiteral("Web notices failed (0): The notice has no valid identifier."), 0},
  };
  for (const auto& item : cases) {
    // Closes the window of the row before, so the count below belongs to this row alone. Closing
    // also acknowledges that notice, which is what fills the list checked at the end.
    for (wndWebNotice* window : NoticeWindows()) window->close();
    GlobalMethods::ClearDebugLog();
    server->Queue(item.reply);
    Check();
    EXPECT_EQ(LogLines(QStringLiteral("Web notices failed")), item.logged.isEmpty() ? QStringList() : QStringList{item.logged})
        << item.what;
    EXPECT_EQ(NoticeWindows().size(), item.windows) << item.what;
  }
  // Only the two notices that opened a window are listed, 2 from the 299 row and 77 from the
  // padded one. Refused replies leave no number behind.
  EXPECT_EQ(CorePreferences::GetPrefsStrValue(kAcknowledged), QStringLiteral("2,77"));
}

TEST_F(WebNoticesTest, ListedOrOpenNoticesAreNotShownAgain) {
  CorePreferences::SetPrefsValue(kAcknowledged, QStringLiteral("12,40"));
  CorePreferences::SetPrefsValue(kIgnored, QStringLiteral("9"));
  // 40 is acknowledged and 9 is ignored. "40.9" counts as 40, so a fraction does not make it a new
  // notice.
  for (const QByteArray uuid : {"40", "40.9", "9"}) {
    server->Queue(TestReply{200, Notice(uuid)});
    Check();
    EXPECT_TRUE(NoticeWindows().isEmpty()) << uuid.constData();
  }
  server->Queue(TestReply{200, Notice("41")});
  Check();
  server->Queue(TestReply{200, Notice("41")});
  Check();
  ASSERT_EQ(NoticeWindows().size(), 1) << "an open notice is not opened twice";
  // A different number opens its own window beside the one still open.
  server->Queue(TestReply{200, Notice("42")});
  Check();
  EXPECT_EQ(NoticeWindows().size(), 2);
}

TEST_F(WebNoticesTest, TheWindowRecordsHowItWasClosed) {
  // Remind Later changes neither list, so the notice can come back. Ignore writes to both, and the
  // close box only to the acknowledged one. In the "3,x" row the stored list is read as numbers
  // and written back, so x turns into 0 before 12 is added.
  const struct {
    const char* what;
    QString acknowledgedBefore, ignoredBefore;
    std::function<void(wndWebNotice*)> close;
    QString acknowledged, ignored;
  } cases[] = {
      {"remind later", "3,8", "", [](wndWebNotice* w) { w->btnRemindMeLater->click(); }, "3,8", ""},
      // Escape answers Remind Later, from wherever the focus is in the window.
      {"escape", "3,8", "",
       [](wndWebNotice* w) {
         w->activateWindow();
         QWidget* target = QApplication::focusWidget() && QApplication::focusWidget()->window() == w
                               ? QApplication::focusWidget()
                               : static_cast<QWidget*>(w->htmlMessage);
         QTest::keyClick(target, Qt::Key_Escape);
       },
       "3,8", ""},
      {"ignore", "", "12", [](wndWebNotice* w) { w->btnIgnore->click(); }, "12", "12"},
      {"close box", "3,8", "", [](wndWebNotice* w) { w->close(); }, "3,8,12", ""},
      {"a stored piece that is no number", "3,x", "", [](wndWebNotice* w) { w->close(); }, "3,0,12", ""},
  };
  for (const auto& item : cases) {
    CorePreferences::SetPrefsValue(kAcknowledged, item.acknowledgedBefore);
    CorePreferences::SetPrefsValue(kIgnored, item.ignoredBefore);
    auto* window = new wndWebNotice();
    window->ThisUUID = 12;
    window->Show(QString(), false);
    // The close action may delete the window, so the check afterwards asks the guard and not the
    // raw pointer.
    QPointer<wndWebNotice> guard(window);
    item.close(window);
    EXPECT_TRUE(!guard || !guard->isVisible()) << item.what << ": every answer closes the window";
    EXPECT_EQ(CorePreferences::GetPrefsStrValue(kAcknowledged), item.acknowledged) << item.what;
    EXPECT_EQ(CorePreferences::GetPrefsStrValue(kIgnored), item.ignored) << item.what;
  }
  // Identifier 0 is never stored.
  CorePreferences::SetPrefsValue(kAcknowledged, QString());
  auto* window = new wndWebNotice();
  window->Show(QString(), false);
  window->close();
  EXPECT_EQ(CorePreferences::GetPrefsStrValue(kAcknowledged), QString());
}

TEST_F(WebNoticesTest, ANoticeNamingAFIFOStillOpensAtOnce) {
  const QString fifo = mFolder + QStringLiteral("/pipe.png");
  // Opening a named pipe for reading normally blocks until something opens it for writing, and
  // nothing here does. A viewer that opened this image file would hang, so getting past Check with
  // a window is the proof.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  server->Queue(TestReply{200, Notice("50", "<p>Look</p><img src=\"file://" + fifo.toUtf8() + "\">")});
  Check();
  ASSERT_EQ(NoticeWindows().size(), 1);
  EXPECT_TRUE(NoticeWindows().first()->htmlMessage->toPlainText().contains(QStringLiteral("Look")));
}

TEST_F(WebNoticesTest, SwitchingNoticesOffDropsTheReplyInFlightAndOnChecksAtOnce) {
  server->Queue(TestReply{200, Notice("60"), {}, -1, 300});
  CoreWhiteLabel::CheckForWebNotices();
  ASSERT_TRUE(Wait([&] { return server->RequestCount() == 1; }));
  ASSERT_TRUE(CoreWhiteLabel::SetWebsiteNoticesEnabled(false));
  EXPECT_FALSE(CoreWhiteLabel::WebsiteNoticesEnabled());
  // Switching off removes the checker itself, so the reply on its way has nothing left to report
  // to. The wait of 500 outlasts the 300 given to that reply.
  EXPECT_EQ(CoreWhiteLabel::xWebNoticeChecker(), nullptr);
  QTest::qWait(500);
  EXPECT_TRUE(NoticeWindows().isEmpty());
  // The preference is stored the other way round: true means that notices are off.
  EXPECT_TRUE(CorePreferences::GetPrefsBoolValue(QStringLiteral("WebNoticesCheckDisabled")));

  server->Queue(TestReply{200, Notice("61")});
  ASSERT_TRUE(CoreWhiteLabel::SetWebsiteNoticesEnabled(true));
  // No check is asked for here; switching notices on has to send one by itself.
  ASSERT_TRUE(Wait([&] { return NoticeWindows().size() == 1; }));
  EXPECT_EQ(NoticeWindows().first()->ThisUUID, 61);
  // No network, or a request already out: nothing is sent.
  connected = false;
  // Earlier checks in this test already reached the server, so the count is compared with its
  // present value and not with 0.
  const int before = server->RequestCount();
  CoreWhiteLabel::CheckForWebNotices();
  EXPECT_EQ(server->RequestCount(), before);
}
