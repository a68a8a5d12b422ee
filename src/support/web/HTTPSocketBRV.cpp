/*
 * Sends web requests over HTTPS and reports the result through handlers. The asynchronous Get and
 * Post go through Start, which checks the address and opens the reply file, and Connect, which
 * sends the request; the reply's signals then lead to Finish. Abandon is the one place where such
 * a transfer is taken down, whether it ended, failed, was replaced or was closed. The Get that
 * takes only an address and a timeout blocks instead and returns the text. While connections are
 * held, asynchronous requests wait in a queue shared by all sockets.
 */
#include "support/web/HTTPSocketBRV.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include "core/Dictionary.h"
#include "core/IOException.h"
#include "core/UniversalExtension.h"
#include "core/UnsupportedOperationException.h"

namespace {

// Returns 0 as long as no HTTP status has arrived. Callers take this as "no answer from a server",
// not as a status.
int StatusOf(QNetworkReply* reply) {
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  return status.isValid() ? status.toInt() : 0;
}

QNetworkRequest RequestFor(const QString& address, const QString& contentType, qint64 cap) {
  QNetworkRequest request{QUrl(address, QUrl::StrictMode)};
  // Redirects are never followed: a reply is judged where it was asked for.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (!contentType.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
  // A capped reply is counted as it is decompressed and stopped once past its cap, so a
  // compressed one is refused for its size like any other. Qt's own ratio check would end it
  // first, with an error that reads as a truncated body.
  if (cap > 0) request.setDecompressedSafetyCheckThreshold(-1);
  return request;
}

QNetworkReply* Send(QNetworkAccessManager& manager, const QByteArray& method, const QNetworkRequest& request,
                    const QByteArray& body) {
  // This form of get() takes no body, so a GET with content has to go out as a custom request.
  if (method == "GET" && body.isEmpty()) return manager.get(request);
  if (method == "POST") return manager.post(request, body);
  return manager.sendCustomRequest(request, method, body);
}

RuntimeException TransportError(QNetworkReply* reply, bool timedOut) {
  // A timeout ends the reply with abort(), which Qt reports as a cancelled operation. The flag is
  // what lets the caller see a timeout instead.
  if (timedOut) return IOException(QStringLiteral("The request timed out."), QNetworkReply::TimeoutError);
  return IOException(reply->errorString(), static_cast<int>(reply->error()));
}

bool gHeld = false;
QList<std::function<void()>>& HeldConnections() {
  static QList<std::function<void()>> held;
  return held;
}

}  // namespace

void HTTPSocketBRV::HoldConnections() { gHeld = true; }

bool HTTPSocketBRV::ConnectionsHeld() { return gHeld; }

// Runs the step at once when nothing is held. Otherwise it joins the same queue as the waiting
// requests, so steps and requests run in the order they were made.
void HTTPSocketBRV::AfterHold(std::function<void()> step) {
  if (!step) return;
  if (gHeld) HeldConnections().append(std::move(step));
  else step();
}

void HTTPSocketBRV::ReleaseConnections() {
  // Cleared before the queue is run; with the flag still set, a request started by one of these
  // steps would be queued again instead of sent.
  gHeld = false;
  // A connection made here may start another; each is taken off before it runs.
  while (!HeldConnections().isEmpty()) HeldConnections().takeFirst()();
}

HTTPSocketBRV::HTTPSocketBRV(QObject* parent) : QObject(parent) {}

// Closing first sets mWillBeDestroyed, so taking the transfer down calls no handler. Abandon can
// run again after that because it skips whatever is already gone.
HTTPSocketBRV::~HTTPSocketBRV() {
  if (!mWillBeDestroyed) CloseBRV();
  Abandon();
}

// Returns the address to use, with http raised to https, or throws. Refused are malformed
// addresses, other schemes, a missing host, and a user name or password written into the address.
QString HTTPSocketBRV::EnsureHTTPS(const QString& url) {
  QString address = url;
  const qsizetype colon = address.indexOf(u':');
  // A first colon at index 4 means that exactly four characters stand before it, so the scheme is
  // compared as a whole and https, with its colon at 5, is left alone.
  if (colon == 4 && address.left(4).compare(QLatin1String("http"), Qt::CaseInsensitive) == 0) {
    // Only the scheme changes; the rest of the address (a return address in the query too)
    // stays as written.
    address = QStringLiteral("https") + address.mid(4);
  }
  const QUrl parsed(address, QUrl::StrictMode);
  if (!parsed.isValid() || parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
      parsed.host().isEmpty() || !parsed.userName().isEmpty() || !parsed.password().isEmpty()) {
    throw IOException(QStringLiteral("The address is not a secure web address."), -1);
  }
  return address;
}

QString HTTPSocketBRV::URLEncode(const QString& text) {
  // The text is encoded as UTF-8 bytes. Qt leaves the tilde as it is by default; naming it here
  // has it encoded too, so "a b~" becomes "a%20b%7E".
  return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArray(), QByteArray("~")));
}

// Joins the fields in the dictionary's order: name with "a b" and id with 5 give
// "name=a%20b&id=5". Keys and values are encoded first, so an "&" or "=" inside them cannot be
// taken for a separator, and the result is plain ASCII.
void HTTPSocketBRV::SetFormData(const Dictionary& fields) {
  QStringList pairs;
  for (qsizetype index = 0; index < fields.Count(); ++index) {
    pairs.append(URLEncode(fields.Key(index)) + u'=' + URLEncode(fields.ValueAt(index).toString()));
  }
  SetRequestContent(pairs.join(u'&').toLatin1(), QStringLiteral("application/x-www-form-urlencoded"));
}

// The content stays set after a request: Start does not clear it, so the next request on this
// socket sends it again unless it is replaced.
void HTTPSocketBRV::SetRequestContent(const QByteArray& body, const QString& mimeType) {
  mContent = body;
  mContentType = mimeType;
}

void HTTPSocketBRV::Get(const QString& url) { Start("GET", url, QString(), kDefaultTimeout); }
void HTTPSocketBRV::Get(const QString& url, const QString& file) { Start("GET", url, file, kDefaultTimeout); }
void HTTPSocketBRV::Get(const QString& url, const QString& file, int timeout) { Start("GET", url, file, timeout); }
void HTTPSocketBRV::Post(const QString& url) { Start("POST", url, QString(), kDefaultTimeout); }
void HTTPSocketBRV::Post(const QString& url, const QString& file) { Start("POST", url, file, kDefaultTimeout); }
void HTTPSocketBRV::Post(const QString& url, const QString& file, int timeout) { Start("POST", url, file, timeout); }
// Asynchronous like the other Posts, although the Get with the same arguments waits and returns
// the text.
void HTTPSocketBRV::Post(const QString& url, int timeout) { Start("POST", url, QString(), timeout); }

// Turns the two expected exceptions into an error event; any other is passed on after the same
// cleanup. LikelyBusy is cleared before the event, so an error handler can start the next request
// and its busy state is kept.
void HTTPSocketBRV::Guarded(const std::function<void()>& step) {
  try {
    step();
  } catch (const IOException& error) {
    Abandon();
    LikelyBusy = false;
    RaiseError(error);
  } catch (const UnsupportedOperationException& error) {
    Abandon();
    LikelyBusy = false;
    RaiseError(error);
  } catch (...) {
    Abandon();
    LikelyBusy = false;
    throw;
  }
}

void HTTPSocketBRV::Start(const QByteArray& method, const QString& url, const QString& file, int timeout) {
  if (mWillBeDestroyed) return;
  LikelyBusy = true;
  Guarded([&] {
    const QString address = EnsureHTTPS(url);
    // A new request replaces the one in progress, whose handlers are not called any more. It comes
    // before the fields are reset, because Abandon works on the old reply and file.
    Abandon();
    mAddress = address;
    mBody.clear();
    mReceived = 0;
    mHeadersSeen = false;
    mTimedOut = false;
    mFilePath = file;
    if (!file.isEmpty()) {
      mFile = new QFile(file, this);
      // An existing file is emptied here, before anything is sent, so its old content is gone even
      // if the request fails later.
      if (!mFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString message = mFile->errorString();
        delete mFile;
        mFile = nullptr;
        throw IOException(QStringLiteral("The reply file could not be created: ") + message, -1);
      }
    }
    if (gHeld) {
      QPointer<HTTPSocketBRV> self(this);
      // Recognises a request that was replaced while it waited. If the count is 3 when queued and
      // another Start raises it to 4, the first entry finds 4 instead of 3 and does nothing. The
      // pointer covers a socket deleted in the meantime, and the body and its type are copied so
      // later changes do not reach a queued request.
      const quint64 abandoned = mAbandoned;
      HeldConnections().append([self, abandoned, method, address, content = mContent, type = mContentType, timeout] {
        if (self && !self->mWillBeDestroyed && self->mAbandoned == abandoned)
          self->Connect(method, address, content, type, timeout);
      });
      return;
    }
    Connect(method, address, mContent, mContentType, timeout);
  });
}

void HTTPSocketBRV::Connect(const QByteArray& method, const QString& address, const QByteArray& content,
                            const QString& contentType, int timeout) {
  // Needs its own guard, because a held request runs from ReleaseConnections, long after the one
  // in Start has ended.
  Guarded([&] {
    // Created at the first request and kept, so later requests on this socket can reuse its
    // connections.
    if (!mManager) {
      mManager = new QNetworkAccessManager(this);
      connect(mManager, &QNetworkAccessManager::authenticationRequired, this,
              [this](QNetworkReply* reply, QAuthenticator* authenticator) {
                if (reply != mReply || mWillBeDestroyed) return;
                QString name, password;
                if (Event_AuthenticationRequested(authenticator->realm(), name, password)) {
                  authenticator->setUser(name);
                  authenticator->setPassword(password);
                }
              });
    }
    QNetworkReply* reply = Send(*mManager, method, RequestFor(address, contentType, mMaximumReplyBytes), content);
    mReply = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
      // Here and below, a signal counts only if it comes from the current reply; a replaced one
      // must not touch the new transfer's state.
      if (reply == mReply) OnMetaData();
    });
    connect(reply, &QIODevice::readyRead, this, [this, reply] {
      if (reply == mReply) OnReadyRead();
    });
    connect(reply, &QNetworkReply::uploadProgress, this, [this, reply](qint64 sent, qint64 total) {
      // Reports what is left instead of the total: 300 sent of 1000 gives 700. Qt passes -1 for an
      // unknown total, which becomes 0 left.
      if (reply == mReply && !mWillBeDestroyed) Event_SendingProgressed(sent, std::max<qint64>(0, total - sent));
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
      if (reply == mReply) Finish();
    });
    mTimer = new QTimer(this);
    mTimer->setSingleShot(true);
    connect(mTimer, &QTimer::timeout, this, [this, reply] {
      if (reply != mReply) return;
      // Set before the abort, because abort() emits finished and Finish reads this flag to tell a
      // timeout from other errors.
      mTimedOut = true;
      reply->abort();
    });
    // The limit covers the whole transfer, as arriving data does not restart the timer. Zero or a
    // negative number counts as one second.
    mTimer->start(std::max(1, timeout) * 1000);
  });
}

// Called for the reply's headers and once more from OnReadyRead in case data comes first.
// mHeadersSeen makes sure the headers are reported once, and a status of 0 means waiting for a
// later call.
void HTTPSocketBRV::OnMetaData() {
  if (mHeadersSeen || mWillBeDestroyed) return;
  const int status = StatusOf(mReply);
  if (status == 0) return;
  mHeadersSeen = true;
  Event_HeadersReceived(mAddress, status);
  // The handler just called may have closed the socket, so the state is tested again before the
  // reply is used.
  if (!mReply || mWillBeDestroyed) return;
  const QVariant length = mReply->header(QNetworkRequest::ContentLengthHeader);
  // A declared length over the cap ends the transfer before the body is loaded. A length equal to
  // the cap is still accepted, and an undeclared one is caught while counting in OnReadyRead.
  if (mMaximumReplyBytes > 0 && length.isValid() && length.toLongLong() > mMaximumReplyBytes) StopTooLarge();
}

void HTTPSocketBRV::OnReadyRead() {
  if (!mHeadersSeen) OnMetaData();
  if (!mReply || mWillBeDestroyed) return;
  const QByteArray data = mReply->readAll();
  if (data.isEmpty()) return;
  const qint64 before = mReceived;
  mReceived += data.size();
  // Tested before the data is kept, so neither the file nor the memory buffer takes more than the
  // cap.
  if (mMaximumReplyBytes > 0 && mReceived > mMaximumReplyBytes) {
    StopTooLarge();
    return;
  }
  if (mFile) {
    if (mFile->write(data) != data.size()) {
      // A short write, as on a full disk, ends the transfer: the abort emits finished, and Finish
      // reports it as an error instead of delivering an incomplete file.
      mReply->abort();
      return;
    }
  } else {
    mBody.append(data);
  }
  const QVariant length = mReply->header(QNetworkRequest::ContentLengthHeader);
  // The first number is the count before this piece: with pieces of 400 and 600 bytes, the second
  // event says 400 and carries 600 bytes. A total of 0 means that the server gave no length.
  Event_ReceivingProgressed(before, length.isValid() ? length.toLongLong() : 0, data);
}

void HTTPSocketBRV::StopTooLarge() {
  // Read before Abandon, which clears mReply. Abandon also disconnects the reply, so Finish does
  // not run and this is the only event for the end of the transfer.
  const int status = StatusOf(mReply);
  Abandon();
  LikelyBusy = false;
  if (!mWillBeDestroyed) Event_ContentTooLarge(mAddress, status);
}

void HTTPSocketBRV::Finish() {
  QNetworkReply* reply = mReply;
  if (!reply) return;
  // Whatever is still buffered belongs to the body.
  if (!mTimedOut && reply->isOpen() && reply->bytesAvailable() > 0) OnReadyRead();
  // OnReadyRead may have stopped the transfer for its size or through a handler; then the outcome
  // has already been dealt with.
  if (!mReply) return;
  const int status = StatusOf(reply);
  // Separates a failed connection from an answer that reports a problem. Qt's codes below 100 are
  // network errors, while a 404 has a code above 200 and a status, so it is delivered as content
  // with status 404 for the handler to judge.
  const bool transportFailed =
      mTimedOut || status == 0 || (reply->error() != QNetworkReply::NoError && reply->error() < 100);
  const RuntimeException error = transportFailed ? TransportError(reply, mTimedOut) : RuntimeException();
  // Copied because Abandon clears the body, and because a handler may start a new request that
  // overwrites these members. For the same reason the old transfer is fully taken down before a
  // handler runs.
  const QString address = mAddress;
  const QByteArray body = mBody;
  const QString file = mFilePath;
  if (mFile) mFile->flush();
  Abandon();
  LikelyBusy = false;
  if (mWillBeDestroyed) return;
  if (transportFailed) {
    Event_Error(error);
  } else if (!file.isEmpty()) {
    Event_FileReceived(address, status, file);
  } else {
    Event_ContentReceived(address, status, UniversalExtension::EnsureUTF8EncodingBRV(body));
  }
}

// Can be called at any time, also with nothing in progress. The count goes up in every case, which
// is what cancels a request still waiting in the queue.
void HTTPSocketBRV::Abandon() {
  ++mAbandoned;
  if (mTimer) {
    mTimer->stop();
    mTimer->deleteLater();
    mTimer = nullptr;
  }
  if (mReply) {
    QNetworkReply* reply = mReply;
    // Cleared and disconnected before the abort; otherwise the finished signal would enter Finish
    // for a transfer that was given up. Deletion is left to the event loop, as this may be running
    // inside one of the reply's own signals.
    mReply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
  if (mFile) {
    // The file is closed but not removed, so a transfer that was stopped leaves on disk what it
    // had written.
    mFile->close();
    mFile->deleteLater();
    mFile = nullptr;
  }
  mBody.clear();
}

void HTTPSocketBRV::CloseBRV() {
  // Final for this socket: Start and the blocking Get return at once from now on. It is set first,
  // so nothing that follows can reach a handler.
  mWillBeDestroyed = true;
  LikelyBusy = false;
  Abandon();
}

void HTTPSocketBRV::RaiseError(const RuntimeException& error) {
  if (!mWillBeDestroyed) Event_Error(error);
}

// Returns the body as text, whatever the HTTP status was: the text of a 404 page comes back like
// any other. An empty result can mean a failure, which also raises an error event, or simply an
// empty body.
QString HTTPSocketBRV::Get(const QString& url, int timeout) {
  if (mWillBeDestroyed) return {};
  LikelyBusy = true;
  QString address;
  try {
    address = EnsureHTTPS(url);
  } catch (const IOException& error) {
    LikelyBusy = false;
    RaiseError(error);
    return {};
  }
  // The transfer runs on its own thread with its own event loop; the caller's thread only
  // waits, so no event of the caller's loop is delivered meanwhile.
  struct Outcome {
    QByteArray body;
    bool failed = false;
    bool tooLarge = false;
    RuntimeException error;
  } outcome;
  // The thread works on these copies and not on the socket's members. It captures them by
  // reference, which holds because wait() returns before they go out of scope.
  const QByteArray content = mContent;
  const QString contentType = mContentType;
  const qint64 cap = mMaximumReplyBytes;
  std::unique_ptr<QThread> thread(QThread::create([&] {
    // Made inside the thread because network objects belong to the thread that creates them and
    // need its event loop.
    QNetworkAccessManager manager;
    QEventLoop loop;
    QNetworkReply* reply = Send(manager, "GET", RequestFor(address, contentType, cap), content);
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
      timedOut = true;
      reply->abort();
    });
    QObject::connect(reply, &QIODevice::readyRead, &loop, [&] {
      outcome.body.append(reply->readAll());
      if (cap > 0 && outcome.body.size() > cap) {
        outcome.tooLarge = true;
        reply->abort();
      }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(std::max(1, timeout) * 1000);
    // If the reply had already finished, its quit would have come before exec() and been lost, and
    // the loop would then run on until the timer fired.
    if (!reply->isFinished()) loop.exec();
    // Picks up what came in after the last readyRead. After an oversized reply nothing more is
    // read.
    if (!outcome.tooLarge && reply->isOpen()) outcome.body.append(reply->readAll());
    const int status = StatusOf(reply);
    // Tested first because the abort for size also leaves an error on the reply, while the caller
    // should hear about the size.
    if (outcome.tooLarge) {
      outcome.failed = true;
      outcome.error = IOException(QStringLiteral("The response exceeded the supported size."), 0);
    } else if (timedOut || status == 0) {
      outcome.failed = true;
      outcome.error = TransportError(reply, timedOut);
    }
    delete reply;
  }));
  thread->start();
  thread->wait();
  LikelyBusy = false;
  if (outcome.failed) {
    // Raised only after the thread has ended, so the handler runs on the caller's thread.
    RaiseError(outcome.error);
    return {};
  }
  return UniversalExtension::EnsureUTF8EncodingBRV(outcome.body);
}

// This and the following event methods pass the event to the handler that was set, and do nothing
// if there is none.
void HTTPSocketBRV::Event_Error(const RuntimeException& error) {
  if (ErrorHandler) ErrorHandler(this, error);
}
void HTTPSocketBRV::Event_HeadersReceived(const QString& url, int status) {
  if (HeadersReceivedHandler) HeadersReceivedHandler(this, url, status);
}
bool HTTPSocketBRV::Event_AuthenticationRequested(const QString& realm, QString& name, QString& password) {
  // Without a handler the answer is false, and Connect then leaves the credentials unset, so the
  // server's refusal stands.
  return AuthenticationRequestedHandler ? AuthenticationRequestedHandler(this, realm, name, password) : false;
}
void HTTPSocketBRV::Event_SendingProgressed(qint64 sent, qint64 left) {
  if (SendingProgressedHandler) SendingProgressedHandler(this, sent, left);
}
void HTTPSocketBRV::Event_ReceivingProgressed(qint64 received, qint64 total, const QByteArray& data) {
  if (ReceivingProgressedHandler) ReceivingProgressedHandler(this, received, total, data);
}
void HTTPSocketBRV::Event_ContentReceived(const QString& url, int status, const QString& content) {
  if (ContentReceivedHandler) ContentReceivedHandler(this, url, status, content);
}
void HTTPSocketBRV::Event_FileReceived(const QString& url, int status, const QString& file) {
  if (FileReceivedHandler) FileReceivedHandler(this, url, status, file);
}
void HTTPSocketBRV::Event_ContentTooLarge(const QString& url, int status) {
  if (ContentTooLargeHandler) ContentTooLargeHandler(this, url, status);
}
