#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QSslCertificate>
#include <QString>

#include <functional>
#include <memory>

class QThread;

// A small HTTPS server on 127.0.0.1 for tests of the web services: a certificate authority and
// a leaf made with libcrypto when the process first needs them, scripted replies and a log of
// every request. It runs on a thread of its own, so a client that blocks its own thread still
// gets answers. Loopback only; every reply closes its connection.
struct TestRequest {
  QByteArray method;
  QByteArray target;                    // path and query as sent
  QMap<QByteArray, QByteArray> headers;  // lower-case names
  QByteArray body;
};

struct TestReply {
  int status = 200;
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers = {};
  qint64 announcedLength = -1;  // the Content-Length sent; -1: the body's size
  int delayMs = 0;              // wait before answering
  bool hang = false;            // never answer
};

class HttpsTestServer {
 public:
  enum class Trust { Trusted, Untrusted };

  explicit HttpsTestServer(Trust trust = Trust::Trusted);
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  quint16 Port() const { return mPort; }
  // "https://127.0.0.1:<port>"
  QString Origin() const;

  // Replies queued here are used first, in order; then the script; else 404.
  void Queue(const TestReply& reply);
  void Script(std::function<TestReply(const TestRequest&)> script);

  QList<TestRequest> Log() const;
  int RequestCount() const;
  void ClearLog();

  // Makes the test authority the only one Qt's default TLS configuration trusts in this process.
  static void TrustTestAuthority();
  static QSslCertificate Authority();

  // Keeps answering until the process ends (a server process of its own, e.g. a benchmark's).
  void Detach();

 private:
  struct Shared;
  std::shared_ptr<Shared> mShared;
  QThread* mThread = nullptr;
  quint16 mPort = 0;
  friend class HttpsTestServerWorker;
};
