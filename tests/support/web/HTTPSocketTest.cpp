/*
 * Runs HTTPSocketBRV against a local HTTPS test server and checks the log line that CoreWhiteLabel
 * writes when a web service fails. The socket tests script or queue replies, attach a Recorder to
 * the socket's handlers, start a request, and pump events through Wait until the recorder counts
 * an end. They then compare what the handlers saw with the server's own request log. Replies must
 * be queued before the request starts, and fixed pauses after an end give stray requests or late
 * handlers time to show up. The failure line tests store a token preference, report a failure and
 * read the debug log back.
 */
#include <QFile>
#include <QUrlQuery>

#include "WebTestSupport.h"
#include "core/IOException.h"
#include "support/web/HTTPSocketBRV.h"

namespace {

// Everything one socket reported.
struct Recorder {
  int errors = 0, contents = 0, tooLarge = 0, files = 0, headers = 0;
  int status = 0;
  QString content, url, errorMessage;
  int errorNumber = 0;
  // Starts as true so that a test expecting false fails if no handler ran. The error and content
  // handlers overwrite it; the too-large and file handlers leave it alone.
  bool busyInHandler = true;
  void Attach(HTTPSocketBRV& socket) {
    socket.ErrorHandler = [this](HTTPSocketBRV* s, const RuntimeException& e) {
      ++errors;
      errorMessage = e.Message();
      errorNumber = e.ErrorNumber();
      // Read inside the handler, because a caller may start the next request from there: the
      // socket must already count as idle by then.
      busyInHandler = s->LikelyBusy;
    };
    socket.ContentReceivedHandler = [this](HTTPSocketBRV* s, const QString& u, int st, const QString& c) {
      ++contents;
      url = u;
      status = st;
      content = c;
      busyInHandler = s->LikelyBusy;
    };
    socket.ContentTooLargeHandler = [this](HTTPSocketBRV*, const QString&, int st) {
      ++tooLarge;
      status = st;
    };
    socket.FileReceivedHandler = [this](HTTPSocketBRV*, const QString&, int st, const QString&) {
      ++files;
      status = st;
    };
    socket.HeadersReceivedHandler = [this](HTTPSocketBRV*, const QString&, int) { ++headers; };
  }
  // Counts the outcomes that finish a request. Headers are left out because they come ahead of the
  // outcome, and counting them would make Wait return too early. One request should add exactly 1,
  // so a value of 2 means an outcome was reported twice.
  int Ends() const { return errors + contents + tooLarge + files; }
};

}  // namespace

// Checks EnsureHTTPS as a plain function, with no server. An http address is upgraded whatever the
// case of its scheme, while port and query stay as written. Another scheme, a missing host, user
// information or an empty string throws IOException rather than returning a usable address.
TEST(HTTPSocketAddress, OnlyHttpsWithAHostAndNoUserIsSent) {
  const struct {
    const char* in;
    const char* out;  // nullptr: refused
  } cases[] = {
      {"http://example.com/a", "https://example.com/a"},
      {"HTTP://example.com/a", "https://example.com/a"},
      {"https://example.com/a?x=1", "https://example.com/a?x=1"},
      // Only the scheme changes: a return address inside the query is left as written.
      {"http://example.com/a?return=http://other.example/b", "https://example.com/a?return=http://other.example/b"},
      {"https://example.com:8443/", "https://example.com:8443/"},
      {"ftp://example.com/a", nullptr},
      {"file:///etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
      {"https:///nohost", nullptr},
      {"https://user@example.com/", nullptr},
      {"https://user:pw@example.com/", nullptr},
      {"example.com/a", nullptr},
      {"", nullptr},
  };
  for (const auto& item : cases) {
    if (item.out) {
      EXPECT_EQ(HTTPSocketBRV::EnsureHTTPS(item.in), QString::fromLatin1(item.out)) << item.in;
    } else {
      EXPECT_THROW(HTTPSocketBRV::EnsureHTTPS(item.in), IOException) << item.in;
    }
  }
}

TEST(HTTPSocketForm, FieldsRoundTripThroughFormDecoding) {
  HTTPSocketBRV socket;
  socket.SetFormData(Dictionary());
  // No fields means an empty body, yet the form content type is still set.
  EXPECT_TRUE(socket.RequestContent().isEmpty());
  EXPECT_EQ(socket.RequestContentType(), "application/x-www-form-urlencoded");

  Dictionary fields;
  fields.SetValue(QStringLiteral("name & co"), QStringLiteral("a=b+c%d\r\nline two"));
  fields.SetValue(QStringLiteral("empty"), QString());
  fields.SetValue(QStringLiteral("ünï"), QStringLiteral("日本 😀"));
  socket.SetFormData(fields);
  // Splitting on the raw separators works only if the encoder escapes them inside names and
  // values. The & in "name & co" left bare would give four pairs instead of three.
  const QList<QByteArray> pairs = socket.RequestContent().split('&');
  ASSERT_EQ(pairs.size(), 3);
  // A null value keeps its name and equals sign, and sits second, so pairs follow the order in
  // which the fields were set.
  EXPECT_TRUE(pairs[1] == "empty=");
  for (qsizetype index = 0; index < pairs.size(); ++index) {
    const QList<QByteArray> sides = pairs[index].split('=');
    ASSERT_EQ(sides.size(), 2) << pairs[index].constData();
    // fromPercentEncoding does not turn a plus into a space, so spaces must be sent as %20 for the
    // name to match. The bytes are read as UTF-8, which the umlauts, Japanese text and emoji
    // depend on.
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromPercentEncoding(sides[0])), fields.Key(index));
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromPercentEncoding(sides[1])), fields.ValueAt(index).toString());
  }
}

class HTTPSocketTest : public WebTest {};

// Error statuses such as 404 and 500 count as content with a status, not as errors; a 302 is
// handed over with its own body in the same way.
TEST_F(HTTPSocketTest, StatusesArriveWithTheReplyAndARedirectIsNotFollowed) {
  const struct {
    int status;
    QList<QPair<QByteArray, QByteArray>> headers;
  } cases[] = {{200, {}}, {299, {}}, {404, {}}, {500, {}}, {302, {{"Location", "/elsewhere"}}}};
  // A followed redirect would get this.
  server->Script([](const TestRequest&) { return TestReply{200, "followed"}; });
  for (const auto& item : cases) {
    // Clearing the log for each case keeps the request count below at 1 rather than a running
    // total.
    server->ClearLog();
    server->Queue(TestReply{item.status, "body " + QByteArray::number(item.status), item.headers});
    HTTPSocketBRV socket;
    Recorder recorder;
    recorder.Attach(socket);
    socket.Get(server->Origin() + QStringLiteral("/first"));
    EXPECT_TRUE(socket.LikelyBusy);
    ASSERT_TRUE(Wait([&] { return recorder.Ends() > 0; })) << item.status;
    EXPECT_EQ(recorder.contents, 1) << item.status;
    EXPECT_EQ(recorder.status, item.status);
    EXPECT_EQ(recorder.content, QStringLiteral("body %1").arg(item.status));
    EXPECT_FALSE(recorder.busyInHandler);
    EXPECT_FALSE(socket.LikelyBusy);
    // Keeps events running briefly after the end, so that a followed redirect would reach the
    // server and raise the count to 2.
    QTest::qWait(20);
    EXPECT_EQ(server->RequestCount(), 1);
  }
}

TEST_F(HTTPSocketTest, TheFormArrivesAsPostedWithItsType) {
  server->Queue(TestReply{200, "ok"});
  HTTPSocketBRV socket;
  Recorder recorder;
  recorder.Attach(socket);
  Dictionary fields;
  fields.SetValue(QStringLiteral("message"), QStringLiteral("one & two\nthree"));
  socket.SetFormData(fields);
  socket.Post(server->Origin() + QStringLiteral("/postback/bugreporter.php"));
  ASSERT_TRUE(Wait([&] { return recorder.Ends() > 0; }));
  const TestRequest request = server->Log().value(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/postback/bugreporter.php");
  EXPECT_EQ(request.headers.value("content-type"), "application/x-www-form-urlencoded");
  // The body is parsed as a query string, and FullyDecoded is needed to turn the escaped ampersand
  // and line feed back into characters before comparing.
  const QUrlQuery decoded(QString::fromLatin1(request.body));
  EXPECT_EQ(decoded.queryItemValue(QStringLiteral("message"), QUrl::FullyDecoded), QStringLiteral("one & two\nthree"));
}

// Uses a second server whose certificate is not trusted. The failed handshake must surface through
// ErrorHandler, and the queued 200 must never reach the content handler.
TEST_F(HTTPSocketTest, AnUntrustedCertificateIsATransportError) {
  HttpsTestServer stranger(HttpsTestServer::Trust::Untrusted);
  stranger.Queue(TestReply{200, "should not be read"});
  HTTPSocketBRV socket;
  Recorder recorder;
  recorder.Attach(socket);
  socket.Get(stranger.Origin() + QStringLiteral("/"));
  ASSERT_TRUE(Wait([&] { return recorder.Ends() > 0; }));
  EXPECT_EQ(recorder.errors, 1);
  EXPECT_EQ(recorder.contents, 0);
  EXPECT_FALSE(socket.LikelyBusy);
}

// The limit is inclusive: with a cap of 1000, a body of 1000 bytes is delivered and one of 1001
// ends in ContentTooLargeHandler without any content. The third case sends 10 bytes but announces
// 2^40, so counting received bytes alone would never end it.
TEST_F(HTTPSocketTest, TheCapStopsTheTransferAsSoonAsItIsPassed) {
  const struct {
    const char* what;
    TestReply reply;
    bool accepted;
  } cases[] = {
      {"at the cap", TestReply{200, QByteArray(1000, 'a')}, true},
      {"one byte over", TestReply{200, QByteArray(1001, 'a')}, false},
      // Announces far more than it sends and keeps the connection open: cut at the headers.
      {"huge announced length", TestReply{200, QByteArray(10, 'a'), {}, qint64(1) << 40}, false},
  };
  for (const auto& item : cases) {
    server->Queue(item.reply);
    HTTPSocketBRV socket;
    socket.SetMaximumReplyBytes(1000);
    Recorder recorder;
    recorder.Attach(socket);
    socket.Get(server->Origin() + QStringLiteral("/feed"));
    ASSERT_TRUE(Wait([&] { return recorder.Ends() > 0; }, 5000)) << item.what;
    EXPECT_EQ(recorder.contents, item.accepted ? 1 : 0) << item.what;
    EXPECT_EQ(recorder.tooLarge, item.accepted ? 0 : 1) << item.what;
    EXPECT_FALSE(socket.LikelyBusy);
    // Nothing else arrives later from the stopped transfer.
    QTest::qWait(50);
    EXPECT_EQ(recorder.Ends(), 1) << item.what;
  }
}

TEST_F(HTTPSocketTest, AfterCloseNothingIsSentAndNothingArrives) {
  server->Queue(TestReply{200, "late", {}, -1, 300});
  HTTPSocketBRV socket;
  Recorder recorder;
  recorder.Attach(socket);
  socket.Get(server->Origin() + QStringLiteral("/slow"));
  // Waits until the server has seen the request, so that the close hits a transfer in progress and
  // not one that has yet to start.
  ASSERT_TRUE(Wait([&] { return server->RequestCount() == 1; }));
  socket.CloseBRV();
  EXPECT_FALSE(socket.LikelyBusy);
  // Twice the 300 ms delay of the reply, so a handler still connected would have fired by now.
  QTest::qWait(600);
  EXPECT_EQ(recorder.Ends(), 0);

  server->ClearLog();
  // A closed socket stays closed: both asynchronous starts do nothing, and the blocking Get
  // returns an empty string without reporting an error.
  socket.Get(server->Origin() + QStringLiteral("/again"));
  socket.Post(server->Origin() + QStringLiteral("/again"));
  EXPECT_EQ(socket.Get(server->Origin() + QStringLiteral("/again"), 5), QString());
  EXPECT_FALSE(socket.LikelyBusy);
  QTest::qWait(200);
  EXPECT_EQ(server->RequestCount(), 0);
  EXPECT_EQ(recorder.Ends(), 0);
}

// Covers four fates of a start made while connections are held: kept, replaced by a later start,
// closed, and destroyed with its socket. Only the first request and the replacement may reach the
// server.
TEST_F(HTTPSocketTest, HeldStartsConnectOnReleaseAndGivenUpOnesNever) {
  server->Script([](const TestRequest& request) { return TestReply{200, request.target}; });
  // The hold belongs to the class, not to one socket, so it must be released again before other
  // tests run. Only EXPECT checks stand between hold and release, since a failing ASSERT would
  // return early and leave it on.
  HTTPSocketBRV::HoldConnections();
  HTTPSocketBRV first, replaced, closed;
  auto destroyed = std::make_unique<HTTPSocketBRV>();
  Recorder firstSeen, replacedSeen, closedSeen;
  firstSeen.Attach(first);
  replacedSeen.Attach(replaced);
  closedSeen.Attach(closed);
  first.SetRequestContent("posted", QStringLiteral("text/plain"));
  first.Post(server->Origin() + QStringLiteral("/first"));
  // The body is the one of the start, not one set while it is held.
  first.SetRequestContent("changed", QStringLiteral("text/plain"));
  replaced.Get(server->Origin() + QStringLiteral("/old"));
  replaced.Get(server->Origin() + QStringLiteral("/new"));
  closed.Get(server->Origin() + QStringLiteral("/closed"));
  closed.CloseBRV();
  destroyed->Get(server->Origin() + QStringLiteral("/destroyed"));
  destroyed.reset();
  // A held start already counts as busy, although nothing has been sent.
  EXPECT_TRUE(first.LikelyBusy);
  EXPECT_TRUE(replaced.LikelyBusy);
  QTest::qWait(200);
  EXPECT_EQ(server->RequestCount(), 0);
  EXPECT_EQ(firstSeen.Ends() + replacedSeen.Ends(), 0);

  HTTPSocketBRV::ReleaseConnections();
  EXPECT_FALSE(HTTPSocketBRV::ConnectionsHeld());
  ASSERT_TRUE(Wait([&] { return firstSeen.Ends() == 1 && replacedSeen.Ends() == 1; }));
  EXPECT_EQ(firstSeen.content, QStringLiteral("/first"));
  EXPECT_EQ(replacedSeen.content, QStringLiteral("/new"));
  QTest::qWait(100);
  ASSERT_EQ(server->RequestCount(), 2);
  // The two released requests may arrive in either order; the map sorts them by target, so the
  // comparison does not depend on it.
  QMap<QByteArray, QByteArray> bodies;
  for (const TestRequest& request : server->Log()) bodies.insert(request.target, request.body);
  EXPECT_EQ(bodies.keys(), (QList<QByteArray>{"/first", "/new"}));
  EXPECT_EQ(bodies.value("/first"), QByteArray("posted"));
  EXPECT_EQ(closedSeen.Ends(), 0);
}

// ErrorHandler runs inside the call itself, so the counts are checked without Wait. The blocking
// Get reports the same way and also returns an empty string.
TEST_F(HTTPSocketTest, ARefusedAddressFailsTheStartBeforeTheCallReturns) {
  HTTPSocketBRV socket;
  Recorder recorder;
  recorder.Attach(socket);
  socket.Get(QStringLiteral("ftp://127.0.0.1/file"));
  EXPECT_EQ(recorder.errors, 1);
  EXPECT_FALSE(socket.LikelyBusy);
  EXPECT_EQ(socket.Get(QStringLiteral("https://user@127.0.0.1/"), 5), QString());
  EXPECT_EQ(recorder.errors, 2);
  EXPECT_EQ(server->RequestCount(), 0);
}

TEST_F(HTTPSocketTest, TheTimeOutBoundsTheWholeRequest) {
  // The server answers only after the time-out has passed.
  server->Queue(TestReply{200, "too late", {}, -1, 2500});
  HTTPSocketBRV socket;
  Recorder recorder;
  recorder.Attach(socket);
  // The number is a time-out in seconds. Unlike Get with a number, which blocks and returns the
  // body, Post with one stays asynchronous.
  socket.Post(server->Origin() + QStringLiteral("/slow"), 1);
  EXPECT_EQ(recorder.Ends(), 0);  // asynchronous: returns at once
  // The limit of 2300 ms lies between the 1 s time-out and the reply at 2500 ms, so only the
  // time-out can end the wait successfully.
  ASSERT_TRUE(Wait([&] { return recorder.Ends() > 0; }, 2300));
  EXPECT_EQ(recorder.errors, 1);
  EXPECT_EQ(recorder.errorMessage, QStringLiteral("The request timed out."));
}

TEST_F(HTTPSocketTest, TheSynchronousGetBlocksOnlyItsOwnThread) {
  server->Queue(TestReply{200, "synchronous body"});
  HTTPSocketBRV socket;
  Recorder recorder;
  recorder.Attach(socket);
  // The body comes back as the return value and not through ContentReceivedHandler, which is why
  // contents is still 0 at the end.
  EXPECT_EQ(socket.Get(server->Origin() + QStringLiteral("/s"), 10), QStringLiteral("synchronous body"));
  EXPECT_FALSE(socket.LikelyBusy);
  server->Queue(TestReply{200, "", {}, -1, 0, true});
  EXPECT_EQ(socket.Get(server->Origin() + QStringLiteral("/hang"), 1), QString());
  EXPECT_EQ(recorder.errors, 1);
  EXPECT_EQ(recorder.contents, 0);
}

TEST_F(HTTPSocketTest, TheReplyReachesHandlersAsUnicodeTextAndFilesAreWritten) {
  // Builds a UTF-16 little-endian body: the byte order mark FF FE, then the low byte of each
  // character before the high one. For example ü, U+00FC, becomes FC 00.
  QByteArray utf16("\xFF\xFE", 2);
  for (const QChar c : QStringLiteral("Grüße")) {
    utf16.append(char(c.unicode() & 0xFF));
    utf16.append(char(c.unicode() >> 8));
  }
  server->Queue(TestReply{200, utf16});
  HTTPSocketBRV socket;
  Recorder recorder;
  recorder.Attach(socket);
  socket.Get(server->Origin() + QStringLiteral("/text"));
  ASSERT_TRUE(Wait([&] { return recorder.Ends() > 0; }));
  EXPECT_EQ(recorder.content, QStringLiteral("Grüße"));

  const QString file = mFolder + QStringLiteral("/reply.bin");
  server->Queue(TestReply{201, "file body"});
  // A string as second argument selects the overload that saves the reply to that path and reports
  // through FileReceivedHandler.
  socket.Get(server->Origin() + QStringLiteral("/file"), file);
  // Waits on files, not on Ends, which is already 1 from the text request on this same recorder.
  ASSERT_TRUE(Wait([&] { return recorder.files > 0; }));
  EXPECT_EQ(recorder.status, 201);
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), "file body");
}

class FailureLineTest : public WebTest {};

// The line reads service, "failed", code in brackets, then the message. The 2048 limit applies to
// the message alone, so the prefix comes on top. Redaction ignores case and runs before the cut:
// in the last case the second token starts at 2 + 64 + 1980 = 2046, so cutting first would leave
// two of its characters in the log. After redaction the message is 2002 long and is not cut.
TEST_F(FailureLineTest, TheLineHasAFixedFormWithTheTokenRedacted) {
  const QString token = QString(64, u'a').replace(0, 4, QStringLiteral("beef"));
  const struct {
    const char* what;
    QString storedToken;
    QString message;
    qint64 code;
    QString expected;
  } cases[] = {
      {"plain", QString(), QStringLiteral("The response was not valid notice XML."), 0,
       QStringLiteral("Web notices failed (0): The response was not valid notice XML.")},
      {"negative code", QString(), QStringLiteral("x"), -1, QStringLiteral("Web notices failed (-1): x")},
      {"long message", QString(), QString(3000, u'm'), 7, QStringLiteral("Web notices failed (7): ") + QString(2048, u'm')},
      // Both places are redacted, the second one even though the cut would have split it.
      {"token twice", token, QStringLiteral("t=") + token + QString(1980, u'.') + token.toUpper(), 401,
       QStringLiteral("Web notices failed (401): t=[redacted]") + QString(1980, u'.') + QStringLiteral("[redacted]")},
  };
  for (const auto& item : cases) {
    CorePreferences::SetProtectedPreference(QStringLiteral("Brevant.Activity.Token.v1"), item.storedToken);
    // Without this, lines from earlier cases would match too and the count of 1 would fail.
    GlobalMethods::ClearDebugLog();
    CoreWhiteLabel::ReportWebServiceFailure(QStringLiteral("Web notices"), item.message, item.code);
    const QStringList lines = LogLines(QStringLiteral("Web notices failed"));
    ASSERT_EQ(lines.size(), 1) << item.what;
    EXPECT_EQ(lines.first(), item.expected) << item.what;
  }
}

TEST_F(FailureLineTest, AnUndecryptableTokenKeepsTheDetailAndTheKnownTokenRedacted) {
  const QString token(64, u'c');
  CorePreferences::SetProtectedPreference(QStringLiteral("Brevant.Activity.Token.v1"), token);
  // Reports once while the stored token can still be read; the next step overwrites it with bytes
  // that cannot be decrypted. This order is what makes the token a known one for the second
  // report.
  CoreWhiteLabel::ReportWebServiceFailure(QStringLiteral("Usage reporting"), QStringLiteral("first"), 0);
  CorePreferences::SetPrefsBinaryValue(QStringLiteral("Brevant.Activity.Token.v1"), QByteArray("BRV-PREF-2:garbage"));
  // Drops the line of the first report, which has the same beginning and would otherwise show up
  // in the list compared below.
  GlobalMethods::ClearDebugLog();
  CoreWhiteLabel::ReportWebServiceFailure(QStringLiteral("Usage reporting"), QStringLiteral("sent ") + token, 500);
  EXPECT_EQ(LogLines(QStringLiteral("Usage reporting failed")),
            QStringList{QStringLiteral("Usage reporting failed (500): sent [redacted]")});
}
