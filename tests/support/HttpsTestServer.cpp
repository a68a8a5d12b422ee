/*
 * Serves scripted HTTPS replies to a test from a worker object on its own thread. The constructor
 * picks the credentials, starts the thread and blocks until the worker has tried to bind a port.
 * Each connection gathers bytes until one request is complete, then logs it and picks a reply.
 * Test and worker share the queue, the script and the log under one mutex; the credentials are
 * written before the thread starts and only read afterwards, so they need no lock.
 */
#include "HttpsTestServer.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <deque>
#include <stdexcept>

namespace {

struct Credentials {
  QSslCertificate certificate;
  QSslKey key;
  QSslCertificate authority;
};

EVP_PKEY* NewKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) throw std::runtime_error("key generation failed");
  return key;
}

// The value uses OpenSSL's configuration syntax, where a leading "critical," sets the critical
// flag. Issuer and subject go into the context because "hash" and "keyid" are worked out from
// those certificates.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("extension failed");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A null issuer and issuerKey make a self-signed certificate: it carries its own name as issuer
// and is signed with its own key. The caller owns the result.
X509* NewCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool authority,
                     long serial) {
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : cert;
  if (authority) {
    AddExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(cert, signer, NID_subject_key_identifier, "hash");
  } else {
    AddExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    // Clients compare the host they dialled with these names; Origin uses the IP form, so that
    // entry must stay.
    AddExtension(cert, signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    AddExtension(cert, signer, NID_ext_key_usage, "serverAuth");
    // "keyid" copies the issuer's subject key identifier, so the authority must have been given
    // its own first.
    AddExtension(cert, signer, NID_authority_key_identifier, "keyid");
  }
  // The signature covers every field set above, so it comes last; a later change to the
  // certificate would invalidate it.
  if (!X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256())) throw std::runtime_error("signing failed");
  return cert;
}

QByteArray Pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  // The pointer leads into the BIO's own buffer, so the bytes are copied before BIO_free releases
  // it.
  QByteArray pem(data, size);
  BIO_free(bio);
  return pem;
}

QByteArray Pem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  QByteArray pem(data, size);
  BIO_free(bio);
  return pem;
}

Credentials MakeCredentials(const char* authorityName) {
  EVP_PKEY* caKey = NewKey();
  X509* ca = NewCertificate(caKey, authorityName, nullptr, nullptr, true, 1);
  EVP_PKEY* leafKey = NewKey();
  X509* leaf = NewCertificate(leafKey, "localhost", ca, caKey, false, 2);
  Credentials credentials{QSslCertificate(Pem(leaf)), QSslKey(Pem(leafKey), QSsl::Ec), QSslCertificate(Pem(ca))};
  X509_free(leaf);
  X509_free(ca);
  EVP_PKEY_free(leafKey);
  EVP_PKEY_free(caKey);
  return credentials;
}

// Built on first use and kept for the process, so every trusted server presents a leaf from the
// one authority that Authority returns.
const Credentials& TrustedCredentials() {
  static const Credentials credentials = MakeCredentials("Norvalk Test Authority");
  return credentials;
}

}  // namespace

struct HttpsTestServer::Shared {
  mutable QMutex lock;
  std::deque<TestReply> queue;
  std::function<TestReply(const TestRequest&)> script;
  QList<TestRequest> log;
  Credentials credentials;
};

class HttpsTestServerWorker : public QObject {
 public:
  HttpsTestServerWorker(std::shared_ptr<HttpsTestServer::Shared> shared) : mShared(std::move(shared)) {}

  quint16 Listen() {
    mServer = new QSslServer(this);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(mShared->credentials.certificate);
    configuration.setPrivateKey(mShared->credentials.key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    mServer->setSslConfiguration(configuration);
    QObject::connect(mServer, &QTcpServer::pendingConnectionAvailable, this, [this] {
      while (QTcpSocket* socket = mServer->nextPendingConnection()) Serve(static_cast<QSslSocket*>(socket));
    });
    // Port 0 asks the system for a free port; a bound server never reports 0, which leaves that
    // value free to mean failure.
    if (!mServer->listen(QHostAddress::LocalHost, 0)) return 0;
    return mServer->serverPort();
  }

 private:
  void Serve(QSslSocket* socket) {
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // A request may arrive in pieces, so each signal adds to the buffer and looks at it again from
    // the start, returning until headers and body are complete.
    QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket, buffer] {
      buffer->append(socket->readAll());
      const qsizetype end = buffer->indexOf("\r\n\r\n");
      if (end < 0) return;
      TestRequest request;
      const QList<QByteArray> lines = buffer->left(end).split('\n');
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      request.method = first.value(0);
      request.target = first.value(1);
      for (qsizetype index = 1; index < lines.size(); ++index) {
        const QByteArray line = lines[index].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
      }
      const qint64 length = request.headers.value("content-length", "0").toLongLong();
      // With the blank line found at 100 and a length of 20, the buffer must hold 124 bytes: 100
      // of head, 4 of separator and the body.
      if (buffer->size() - (end + 4) < length) return;
      request.body = buffer->mid(end + 4, length);
      buffer->clear();
      QObject::disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
      Answer(socket, request);
    });
  }

  void Answer(QSslSocket* socket, const TestRequest& request) {
    TestReply reply;
    {
      // The script runs with the lock held, on the worker's thread, so it must not call Queue,
      // Script, Log, RequestCount or ClearLog: QMutex is not recursive and would deadlock.
      QMutexLocker locker(&mShared->lock);
      mShared->log.append(request);
      if (!mShared->queue.empty()) {
        reply = mShared->queue.front();
        mShared->queue.pop_front();
      } else if (mShared->script) {
        reply = mShared->script(request);
      } else {
        reply.status = 404;
        reply.body = "not scripted";
      }
    }
    if (reply.hang) return;
    QPointer<QSslSocket> target(socket);
    auto send = [target, reply] {
      if (!target) return;
      QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
      head += "Content-Length: " +
              QByteArray::number(reply.announcedLength >= 0 ? reply.announcedLength : reply.body.size()) + "\r\n";
      for (const auto& header : reply.headers) head += header.first + ": " + header.second + "\r\n";
      head += "Connection: close\r\n\r\n";
      target->write(head);
      target->write(reply.body);
      // An announced length longer than the body keeps the connection open for the client to end.
      if (reply.announcedLength < 0 || reply.announcedLength <= reply.body.size()) target->disconnectFromHost();
    };
    // The socket is the timer's context, so a pending reply is dropped if the client leaves and
    // the socket is deleted during the delay.
    if (reply.delayMs > 0) QTimer::singleShot(reply.delayMs, socket, send);
    else send();
  }

  std::shared_ptr<HttpsTestServer::Shared> mShared;
  QSslServer* mServer = nullptr;
};

HttpsTestServer::HttpsTestServer(Trust trust) : mShared(std::make_shared<Shared>()) {
  // An untrusted server gets a new authority of its own, which Authority never returns, so clients
  // that trust only the test authority refuse it.
  mShared->credentials = trust == Trust::Trusted ? TrustedCredentials() : MakeCredentials("Unknown Authority");
  mThread = new QThread();
  auto* worker = new HttpsTestServerWorker(mShared);
  worker->moveToThread(mThread);
  QObject::connect(mThread, &QThread::finished, worker, &QObject::deleteLater);
  mThread->start();
  // The queued lambda holds references to this stack frame, so the constructor must wait for the
  // release; acquiring also makes mPort visible to this thread.
  QSemaphore ready;
  QMetaObject::invokeMethod(worker, [&] {
    mPort = worker->Listen();
    ready.release();
  });
  ready.acquire();
  if (mPort == 0) throw std::runtime_error("the test server could not listen on 127.0.0.1");
}

HttpsTestServer::~HttpsTestServer() {
  if (!mThread) return;
  // The loop must end and the thread finish before the delete, since destroying a running QThread
  // aborts the process.
  mThread->quit();
  mThread->wait();
  delete mThread;
}

void HttpsTestServer::Detach() { mThread = nullptr; }

QString HttpsTestServer::Origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(mPort); }

void HttpsTestServer::Queue(const TestReply& reply) {
  QMutexLocker locker(&mShared->lock);
  mShared->queue.push_back(reply);
}

void HttpsTestServer::Script(std::function<TestReply(const TestRequest&)> script) {
  QMutexLocker locker(&mShared->lock);
  mShared->script = std::move(script);
}

QList<TestRequest> HttpsTestServer::Log() const {
  QMutexLocker locker(&mShared->lock);
  return mShared->log;
}

int HttpsTestServer::RequestCount() const {
  QMutexLocker locker(&mShared->lock);
  return static_cast<int>(mShared->log.size());
}

void HttpsTestServer::ClearLog() {
  QMutexLocker locker(&mShared->lock);
  mShared->log.clear();
}

QSslCertificate HttpsTestServer::Authority() { return TrustedCredentials().authority; }

void HttpsTestServer::TrustTestAuthority() {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setCaCertificates({Authority()});
  QSslConfiguration::setDefaultConfiguration(configuration);
}
