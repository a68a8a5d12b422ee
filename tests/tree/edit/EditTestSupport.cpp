/*
 * Reads, writes and hashes files for the edit tests, reporting a file error as a test failure that
 * does not stop the test.
 */
#include "tree/edit/EditTestSupport.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

namespace EditTestSupport {

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot read " << path.toStdString();
    return {};
  }
  return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // A short write counts as a failure too, not only a failed open.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    ADD_FAILURE() << "cannot write " << path.toStdString();
}

QByteArray Fixture(const QString& name) {
  return ReadFile(QStringLiteral(NORVALK_FIXTURES "/docengine/edit/") + name);
}

QString Sha256(const QByteArray& bytes) {
  // Upper case, because the tests compare it as text with the writer's signatures.
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toUpper());
}

}  // namespace EditTestSupport
