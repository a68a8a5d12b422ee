// The benchmark's server in a process of its own: answers every request with the size of the
// body it received. Writes its authority certificate to the given file and its port to stdout.
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include "HttpsTestServer.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc < 2) return 2;
  HttpsTestServer server;
  server.Script([](const TestRequest& request) { return TestReply{200, QByteArray::number(request.body.size())}; });
  QFile ca(QString::fromLocal8Bit(argv[1]));
  if (!ca.open(QIODevice::WriteOnly)) return 3;
  ca.write(HttpsTestServer::Authority().toPem());
  ca.close();
  QTextStream(stdout) << server.Port() << Qt::endl;
  return application.exec();
}
