#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <memory>

#include "HttpsTestServer.h"
#include "ReporterTestSupport.h"
#include "common/AccessibleEvents.h"
#include "controls/CheckboxBRV.h"
#include "controls/TextAreaUndo.h"
#include "controls/TextFieldUndo.h"

namespace {

using Pairs = QList<QPair<QString, QString>>;

TestReply Reply(int status, const QByteArray& body, const QByteArray& location = QByteArray()) {
  TestReply reply;
  reply.status = status;
  reply.body = body;
  if (!location.isEmpty()) reply.headers.append({"Location", location});
  return reply;
}

Pairs DecodeForm(const QByteArray& body) {
  Pairs pairs;
  for (const QByteArray& pair : body.split('&')) {
    const qsizetype equals = pair.indexOf('=');
    pairs.append({QUrl::fromPercentEncoding(pair.left(equals)), QUrl::fromPercentEncoding(pair.mid(equals + 1))});
  }
  return pairs;
}

QString Field(const Pairs& pairs, const QString& key) {
  for (const auto& pair : pairs)
    if (pair.first == key) return pair.second;
  return QStringLiteral("<missing>");
}

QStringList Keys(const Pairs& pairs) {
  QStringList keys;
  for (const auto& pair : pairs) keys << pair.first;
  return keys;
}

class ReportUpload : public ReporterTest {
 protected:
  void SetUp() override {
    ReporterTest::SetUp();
    HttpsTestServer::TrustTestAuthority();
    server = std::make_unique<HttpsTestServer>();
    CorePreferences::SetPrefsValue(QStringLiteral("WebServiceSite"), server->Origin());
  }
  void TearDown() override {
    ReporterTest::TearDown();
    server.reset();
  }

  // A pane ready to send: a pending-crash window on one stored report, or a support ticket.
  ccBugReporter* Open(int mode, const QString& crashText = QStringLiteral("the crash text")) {
    if (mode == 0) return wndBugReporterInteractive::OpenSupportTicket(false)->myBugReporter();
    report = PutReport(QStringLiteral("CrashReport_00112233445566778899aabbccddeeff.txt"), crashText.toUtf8());
    return wndBugReporterInteractive::OpenPending(crashText, {report})->myBugReporter();
  }
  static void Fill(ccBugReporter* pane, const QString& email = QStringLiteral(" ann@example.com ")) {
    pane->txtEMail->setText(email);
    pane->txtName->setText(QStringLiteral("Ann Lee"));
    pane->txtNameOfFeature->setText(QStringLiteral("It stopped"));
  }
  // Sends and waits for the request to arrive and its reply to be handled.
  bool SendAndSettle(ccBugReporter* pane, int expectedRequests = 1) {
    pane->btnSubmitReport->click();
    return Wait([&] { return server->RequestCount() >= expectedRequests && pane->panMain->currentIndex() != 1; });
  }
  bool Marked() const { return QFile::exists(report + ".submitted"); }

  std::unique_ptr<HttpsTestServer> server;
  QString report;
};

TEST_F(ReportUpload, FieldsFollowTheModeAndTheSystemInformationBox) {
  struct Case {
    int mode;
    bool ticked;
    QString message;
    QStringList keys;
  };
  const QStringList eleven = {"reporttype", "appname", "appversion", "sysversion", "systemprofile", "name",
                              "email",      "subject", "message",    "crashlog",   "contact_us_style"};
  const Case cases[] = {
      {0, false, QString(), eleven},
      {1, false, QStringLiteral("   "), eleven},
      {1, true, QStringLiteral("I was saving."), eleven + QStringList{"filedata", "filename"}},
  };
  // Long enough to need more than one line of Base64.
  const QByteArray preferences(100, 'p');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 10 + c.ticked);
    server->ClearLog();
    server->Queue(Reply(200, "success"));
    ccBugReporter* pane = Open(c.mode);
    pane->PreferenceFile = [&] { return preferences; };
    Fill(pane);
    pane->txtReproducing->SetText(c.message);
    pane->chkIncludeProfile->SetValue(c.ticked);
    GlobalMethods::ClearDebugLog();
    ASSERT_TRUE(SendAndSettle(pane));
    // The worker runs and asks for its one window update also when it builds nothing.
    EXPECT_EQ(LogLines("Pause thread for reason: -1").size(), 1);
    const TestRequest request = server->Log().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/postback/bugreporter.php");
    EXPECT_EQ(request.headers.value("content-type"), "application/x-www-form-urlencoded");
    const Pairs form = DecodeForm(request.body);
    EXPECT_EQ(Keys(form), c.keys);
    EXPECT_EQ(Field(form, "reporttype"), "bugreport");
    EXPECT_EQ(Field(form, "appname"), "Norvalk");
    EXPECT_EQ(Field(form, "appversion"), "1.0.5");
    EXPECT_EQ(Field(form, "email"), " ann@example.com ");
    EXPECT_EQ(Field(form, "message"), c.message.isEmpty() ? "No information from the user provided." : c.message);
    EXPECT_EQ(Field(form, "contact_us_style"), c.mode == 0 ? "y" : "n");
    EXPECT_EQ(Field(form, "crashlog"), c.mode == 0 ? "" : "the crash text");
    EXPECT_EQ(Field(form, "systemprofile").isEmpty(), !c.ticked);
    if (c.ticked) {
      const QString data = Field(form, "filedata");
      EXPECT_EQ(data.split('\n').first().size(), 76);
      EXPECT_EQ(QByteArray::fromBase64(data.toLatin1()), preferences);
      EXPECT_EQ(Field(form, "filename"), "com.brevantco.norvalk.plist");
    }
    pane->window()->close();
  }
}

TEST_F(ReportUpload, CrashLogGoesWholeWhenThePreviewIsCut) {
  server->Queue(Reply(200, "success"));
  const QString text = QString(2000000, u'c') + QStringLiteral("tail");
  ccBugReporter* pane = Open(1, text);
  Fill(pane);
  ASSERT_TRUE(SendAndSettle(pane));
  EXPECT_TRUE(Field(DecodeForm(server->Log().first().body), "crashlog") == text);
}

TEST_F(ReportUpload, RefusalsSendNothing) {
  ccBugReporter* pane = Open(1);
  Fill(pane, QStringLiteral("  \t "));
  pane->btnSubmitReport->click();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith("Sorry, we cannot submit this report as you have not specified an e-mail address"));
  EXPECT_TRUE(messages[0].contains("\n\nIf we cannot reproduce this issue"));
  EXPECT_EQ(pane->xSystemProfilerThread, nullptr);
  connected = false;
  Fill(pane);
  pane->btnSubmitReport->click();
  ASSERT_EQ(messages.size(), 2);
  EXPECT_EQ(messages[1], "Failed to submit report as no internet connection was found.\n\nPlease connect to the internet and try again.");
  EXPECT_EQ(pane->panMain->currentIndex(), 0);
  QTest::qWait(100);
  EXPECT_EQ(server->RequestCount(), 0);
}

TEST_F(ReportUpload, RepliesDecideBetweenReceivedPageAndFailure) {
  const QByteArray site = server->Origin().toLatin1();
  struct Case {
    TestReply reply;
    bool success;
    QString link;
    bool linkOpens;
    QString description;
  };
  const QString longBody(5000, u'x');
  const Case cases[] = {
      {Reply(200, " \n success " + site + "/ticket/7 \n"), true, server->Origin() + "/ticket/7", true, {}},
      // Everything after the word counts, also a second "success" in the link.
      {Reply(200, "success " + site + "/ticket/success-7"), true, server->Origin() + "/ticket/success-7", true, {}},
      {Reply(200, "successful"), true, "ful", false, {}},
      {Reply(200, "success"), true, "", false, {}},
      // A link to any other site is not opened.
      {Reply(200, "success https://elsewhere.example/t"), true, "https://elsewhere.example/t", false, {}},
      // A refusal says the status in a sentence, then the server's text when it sent one.
      {Reply(200, "Success"), false, {}, false,
       "The server answered with HTTP status 200 without confirming the report.\nSuccess"},
      {Reply(204, ""), false, {}, false, "The server answered with HTTP status 204 without confirming the report."},
      {Reply(302, "success", site + "/elsewhere"), false, {}, false,
       "The server refused the report with HTTP status 302.\nsuccess"},
      {Reply(500, "success"), false, {}, false, "The server refused the report with HTTP status 500.\nsuccess"},
      {Reply(503, ""), false, {}, false, "The server refused the report with HTTP status 503."},
      // Of the server's text only plain text is shown, in a few cut lines.
      {Reply(400, "<b>bad</b>\nrequest"), false, {}, false,
       "The server refused the report with HTTP status 400.\nbad request"},
      {Reply(400, longBody.toLatin1()), false, {}, false,
       "The server refused the report with HTTP status 400.\n" + longBody.left(159) + QChar(0x2026)},
      {Reply(500, "<!DOCTYPE html>\n<html><head><title>500 Internal Server Error</title>\n<style>h1{}</style></head>"
                  "<body>\n<h1>Internal Server Error</h1>\n<p>The server encountered an internal error.</p>\n"
                  "<p>1</p><p>2</p><p>3</p><p>4</p></body></html>\n"),
       false, {}, false,
       "The server refused the report with HTTP status 500.\nInternal Server Error\nThe server encountered an "
       "internal error.\n1\n2\n3" + QString(QChar(0x2026))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.status);
    SCOPED_TRACE(c.reply.body.left(60).constData());
    server->ClearLog();
    messages.clear();
    opened.clear();
    server->Queue(c.reply);
    ccBugReporter* pane = Open(1);
    Fill(pane);
    ASSERT_TRUE(SendAndSettle(pane));
    EXPECT_EQ(server->RequestCount(), 1);
    EXPECT_EQ(Marked(), c.success);
    if (c.success) {
      EXPECT_EQ(pane->panMain->currentIndex(), 2);
      EXPECT_TRUE(messages.isEmpty());
      EXPECT_EQ(pane->SupportTicketLink, c.link);
      EXPECT_EQ(pane->btnViewReport->isEnabled(), c.linkOpens);
      pane->btnViewReport_Pressed();
      EXPECT_EQ(opened, c.linkOpens ? QStringList{c.link} : QStringList{});
    } else {
      EXPECT_EQ(pane->panMain->currentIndex(), 0);
      ASSERT_EQ(messages.size(), 1);
      EXPECT_EQ(messages[0], "Report failed to be submitted!\n\n" + c.description);
      // The form is as the user left it.
      EXPECT_EQ(pane->txtName->text(), "Ann Lee");
    }
    pane->window()->close();
    QFile::remove(report + ".submitted");
  }
}

// Send pressed by its key hides the form page it is on: the keys go on to a shown control of
// each page the window moves to (the busy wheel while the report goes, a button once it is
// received, Send again after a refusal), never staying on a hidden one.
TEST_F(ReportUpload, TheKeysStayOnAShownControlOfEachPage) {
  const QByteArray site = server->Origin().toLatin1();
  for (const bool received : {true, false}) {
    SCOPED_TRACE(received ? "received" : "refused");
    server->Queue(received ? Reply(200, "success " + site + "/ticket/7") : Reply(500, ""));
    ccBugReporter* pane = Open(1);
    Fill(pane);
    QWidget* window = pane->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    pane->btnSubmitReport->setFocus();
    const auto keysOn = [&]() -> QWidget* {
      QWidget* focus = window->focusWidget();
      return focus && focus->isVisibleTo(window) ? focus : nullptr;
    };
    QTest::qWait(5);
    // A reader is told each control the keys go to, once, and nothing on the page left behind.
    AccessibleEvents told(AccessibleEvents::Framework);
    QTest::keyClick(pane->btnSubmitReport, Qt::Key_Space);
    ASSERT_EQ(pane->panMain->currentIndex(), 1);
    EXPECT_EQ(keysOn(), pane->arwBusy);
    EXPECT_EQ(QApplication::focusWidget(), pane->arwBusy);
    EXPECT_EQ(told.Of(QAccessible::Focus).join('\n').toStdString(), "Focus ProgressBar \"Uploading report...\"");
    told.Clear();
    ASSERT_TRUE(Wait([&] { return pane->panMain->currentIndex() != 1; }));
    ASSERT_TRUE(keysOn());
    EXPECT_EQ(told.Of(QAccessible::Focus).join('\n').toStdString(),
              "Focus Button \"" + QAccessible::queryAccessibleInterface(keysOn())->text(QAccessible::Name).toStdString() + "\"");
    if (received) {
      EXPECT_EQ(pane->panMain->currentIndex(), 2);
      ASSERT_TRUE(keysOn());
      EXPECT_TRUE(pane->panMain->widget(2)->isAncestorOf(keysOn()));
      EXPECT_TRUE(qobject_cast<QPushButton*>(keysOn()));
    } else {
      EXPECT_EQ(pane->panMain->currentIndex(), 0);
      EXPECT_EQ(keysOn(), pane->btnSubmitReport);
    }
    window->close();
    QFile::remove(report + ".submitted");
  }
}

TEST_F(ReportUpload, SupportTicketSuccessMarksNothing) {
  server->Queue(Reply(200, "success"));
  ccBugReporter* pane = Open(0);
  Fill(pane);
  ASSERT_TRUE(SendAndSettle(pane));
  EXPECT_EQ(pane->panMain->currentIndex(), 2);
  QStringList markers = QDir(CrashTest::CrashFolder()).entryList({"*.submitted"}, QDir::Files);
  EXPECT_TRUE(markers.isEmpty());
}

TEST_F(ReportUpload, RequestErrorShowsItsMessage) {
  // Nothing listens there once the server is gone.
  const QString origin = server->Origin();
  server.reset();
  CorePreferences::SetPrefsValue(QStringLiteral("WebServiceSite"), origin);
  ccBugReporter* pane = Open(1);
  Fill(pane);
  pane->btnSubmitReport->click();
  ASSERT_TRUE(Wait([&] { return !messages.isEmpty(); }));
  EXPECT_TRUE(messages[0].startsWith("Report failed to be submitted!\n\nError: ")) << messages[0].toStdString();
  EXPECT_EQ(pane->panMain->currentIndex(), 0);
  EXPECT_FALSE(Marked());
  server = std::make_unique<HttpsTestServer>();
}

TEST_F(ReportUpload, ClosingMidWayReturnsAtOnceAndSaysNothingLater) {
  enum Stage { BuildingReport, StuckTool, DuringRequest };
  const auto quickTool = tool;
  for (Stage stage : {BuildingReport, StuckTool, DuringRequest}) {
    SCOPED_TRACE(int(stage));
    tool = quickTool;
    server->ClearLog();
    messages.clear();
    TestReply hang;
    hang.hang = true;
    server->Queue(hang);
    auto entered = std::make_shared<std::atomic<bool>>(false);
    auto released = std::make_shared<std::atomic<bool>>(false);
    if (stage == StuckTool) {
      // A tool that never ends by itself: only the pane's stop ends it.
      tool = [entered, released](const std::function<bool()>& cancelled, QString&) {
        entered->store(true);
        while (!cancelled()) QThread::msleep(5);
        released->store(true);
        return -1;
      };
    }
    ccBugReporter* pane = Open(1);
    Fill(pane);
    pane->chkIncludeProfile->SetValue(true);
    pane->btnSubmitReport->click();
    if (stage == StuckTool) { ASSERT_TRUE(Wait([&] { return entered->load(); })); }
    if (stage == DuringRequest) { ASSERT_TRUE(Wait([&] { return server->RequestCount() == 1; })); }
    QElapsedTimer clock;
    clock.start();
    pane->window()->close();
    EXPECT_LT(clock.elapsed(), 1000);
    QTest::qWait(300);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(server->RequestCount(), stage == DuringRequest ? 1 : 0);
    EXPECT_FALSE(Marked());
    if (stage == StuckTool) { EXPECT_TRUE(Wait([&] { return released->load(); })) << "the stop reaches the tool"; }
  }
}

}  // namespace
