#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>

#include <unistd.h>

#include "prefs/ApplicationIdentity.h"

namespace {

constexpr int kTimeout = 2000;
// A message is a list of absolute paths; a peer may not make us read more than this.
constexpr qint64 kMaxMessage = 1 << 20;

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
  if (mServer) mServer->close();
}

QString SingleInstance::DisplayKey() {
  const QString platform = QGuiApplication::platformName();
  if (platform.startsWith(QLatin1String("wayland"))) {
    return platform + QLatin1Char('/') + qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
  }
  // ":1" and ":1.0" name one X server; its screens share one program.
  QString display = qEnvironmentVariable("DISPLAY");
  static const QRegularExpression screen(QStringLiteral("\\.[0-9]+$"));
  display.remove(screen);
  return platform + QLatin1Char('/') + display;
}

QString SingleInstance::ServerName() {
  // Keyed by the display too: a launch on another display gets a program of its own there,
  // not a window on a screen the user may not see.
  const QByteArray key = (ApplicationIdentity::BundleIdentifier() + QLatin1Char(':') + QString::number(getuid()) +
                          QLatin1Char(':') + QDir::homePath() + QLatin1Char(':') + DisplayKey())
                             .toUtf8();
  return QStringLiteral("norvalk-") + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
}

bool SingleInstance::HandToRunningInstance(const QStringList& files) {
  QLocalSocket socket;
  socket.connectToServer(ServerName());
  if (!socket.waitForConnected(kTimeout)) return false;
  QStringList absolute;
  for (const QString& file : files) absolute.append(QFileInfo(file).absoluteFilePath());
  QByteArray payload;
  QDataStream out(&payload, QIODevice::WriteOnly);
  out << absolute;
  QByteArray message;
  QDataStream framed(&message, QIODevice::WriteOnly);
  framed << qint64(payload.size());
  message.append(payload);
  socket.write(message);
  if (!socket.waitForBytesWritten(kTimeout)) return false;
  socket.waitForReadyRead(kTimeout);  // the answer "ok" tells the files were taken
  return socket.readAll().startsWith("ok");
}

bool SingleInstance::Listen() {
  mServer = new QLocalServer(this);
  // Only this user may connect.
  mServer->setSocketOptions(QLocalServer::UserAccessOption);
  if (!mServer->listen(ServerName())) {
    // A socket left by a process that ended without closing it.
    QLocalServer::removeServer(ServerName());
    if (!mServer->listen(ServerName())) return false;
  }
  connect(mServer, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = mServer->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        const QByteArray buffered = socket->peek(socket->bytesAvailable());
        if (buffered.size() < qint64(sizeof(qint64))) return;
        qint64 size = 0;
        QDataStream header(buffered);
        header >> size;
        if (size < 0 || size > kMaxMessage) {
          socket->abort();
          return;
        }
        if (buffered.size() < qint64(sizeof(qint64)) + size) return;
        socket->read(sizeof(qint64));
        QDataStream in(socket->read(size));
        QStringList files;
        in >> files;
        socket->write("ok");
        socket->flush();
        if (files.isEmpty()) Q_EMIT ReopenRequested();
        else Q_EMIT FilesReceived(files);
      });
    }
  });
  return true;
}
