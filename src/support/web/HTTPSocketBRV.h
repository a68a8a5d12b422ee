#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class RuntimeException;

class Dictionary;

class QNetworkAccessManager;
class QNetworkReply;
class QFile;
class QTimer;

// The one base of every web request: https only, manual redirects, the system's trust store,
// a time-out over the whole request, a cap on the reply and a final close after which nothing
// of the connection reaches anybody. One request at a time; its events arrive on the thread
// that owns the object (the main thread) through the event loop.
class HTTPSocketBRV : public QObject {
  Q_OBJECT
 public:
  static constexpr int kDefaultTimeout = 60;

  explicit HTTPSocketBRV(QObject* parent = nullptr);
  ~HTTPSocketBRV() override;

  // True from a start until its reply, file, error or a failed start, or until CloseBRV.
  bool LikelyBusy = false;
  bool WillBeDestroyed() const { return mWillBeDestroyed; }

  // Handlers attached at run time (the subclass hooks below call them by default).
  std::function<void(HTTPSocketBRV*, const RuntimeException&)> ErrorHandler;
  std::function<void(HTTPSocketBRV*, const QString& url, int status)> HeadersReceivedHandler;
  std::function<bool(HTTPSocketBRV*, const QString& realm, QString& name, QString& password)>
      AuthenticationRequestedHandler;
  std::function<void(HTTPSocketBRV*, qint64 sent, qint64 left)> SendingProgressedHandler;
  std::function<void(HTTPSocketBRV*, qint64 received, qint64 total, const QByteArray& data)>
      ReceivingProgressedHandler;
  std::function<void(HTTPSocketBRV*, const QString& url, int status, const QString& content)>
      ContentReceivedHandler;
  std::function<void(HTTPSocketBRV*, const QString& url, int status, const QString& file)> FileReceivedHandler;
  // The reply passed the cap (announced or received); the transfer was stopped there.
  std::function<void(HTTPSocketBRV*, const QString& url, int status)> ContentTooLargeHandler;

  void Get(const QString& url);
  void Get(const QString& url, const QString& file);
  void Get(const QString& url, const QString& file, int timeout);
  // Synchronous: runs on a short-lived thread of its own and blocks the caller until the reply
  // or the time-out; "" when nothing was sent, the start failed or the transfer failed.
  QString Get(const QString& url, int timeout);
  void Post(const QString& url);
  void Post(const QString& url, const QString& file);
  void Post(const QString& url, const QString& file, int timeout);
  void Post(const QString& url, int timeout);

  // Replaces the request body with the form encoding of `fields` (entry order kept).
  void SetFormData(const Dictionary& fields);
  void SetRequestContent(const QByteArray& body, const QString& mimeType);
  const QByteArray& RequestContent() const { return mContent; }
  const QString& RequestContentType() const { return mContentType; }

  // The largest reply body accepted, in bytes; 0 means no cap.
  void SetMaximumReplyBytes(qint64 bytes) { mMaximumReplyBytes = bytes; }
  qint64 MaximumReplyBytes() const { return mMaximumReplyBytes; }

  // An https address, an http one with its scheme changed; anything else (another scheme, no
  // host, a user or password, unparsable) raises an IOException.
  static QString EnsureHTTPS(const QString& url);

  // Gives the connection up for good: later requests send nothing and late events reach nobody.
  virtual void CloseBRV();

  // The percent-encoding of UTF-8 text used by forms and query values: letters, digits and
  // "-._~" stay, every other byte is "%XX".
  static QString URLEncode(const QString& text);

  // While held, a start does everything but touch the network: the connection (and with it
  // the network and TLS libraries) is made on release, in the order of the starts. A start
  // given up before (a new start, CloseBRV, destruction) is not made. Not held by default.
  static void HoldConnections();
  static void ReleaseConnections();
  static bool ConnectionsHeld();
  // Runs step now when not held; else on release, in its place among the held connections, so
  // that work which only prepares a request waits with it.
  static void AfterHold(std::function<void()> step);

 protected:
  // Subclass hooks; each runs only while the connection is open. The defaults call the handlers.
  virtual void Event_Error(const RuntimeException& error);
  virtual void Event_HeadersReceived(const QString& url, int status);
  virtual bool Event_AuthenticationRequested(const QString& realm, QString& name, QString& password);
  virtual void Event_SendingProgressed(qint64 sent, qint64 left);
  virtual void Event_ReceivingProgressed(qint64 received, qint64 total, const QByteArray& data);
  virtual void Event_ContentReceived(const QString& url, int status, const QString& content);
  virtual void Event_FileReceived(const QString& url, int status, const QString& file);
  virtual void Event_ContentTooLarge(const QString& url, int status);

  // The asynchronous start shared by the seven operations.
  void Start(const QByteArray& method, const QString& url, const QString& file, int timeout);

 private:
  void RaiseError(const RuntimeException& error);
  void Finish();
  void OnReadyRead();
  void OnMetaData();
  void Abandon();
  // Runs one step of a request; a failure abandons it and is raised as the request's error.
  void Guarded(const std::function<void()>& step);
  void StopTooLarge();
  void Connect(const QByteArray& method, const QString& address, const QByteArray& content,
               const QString& contentType, int timeout);

  bool mWillBeDestroyed = false;
  QByteArray mContent;
  QString mContentType;
  qint64 mMaximumReplyBytes = 0;

  QNetworkAccessManager* mManager = nullptr;
  QPointer<QNetworkReply> mReply;
  QTimer* mTimer = nullptr;
  QFile* mFile = nullptr;
  QString mFilePath;
  QString mAddress;
  QByteArray mBody;
  qint64 mReceived = 0;
  bool mHeadersSeen = false;
  bool mTimedOut = false;
  // Counts the give-ups: a held start made before the latest one is stale.
  quint64 mAbandoned = 0;
};
