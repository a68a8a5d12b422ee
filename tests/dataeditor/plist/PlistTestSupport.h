#pragma once

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

// Files and the Python peer, for the property-list tests.
namespace PlistTestSupport {

// python3 when it has plistlib, else empty (the peer tests then skip).
inline QString Python() {
  static const QString found = [] {
    const QString path = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (path.isEmpty()) return path;
    QProcess probe;
    probe.start(path, {QStringLiteral("-c"), QStringLiteral("import plistlib")});
    return probe.waitForFinished(30000) && probe.exitCode() == 0 ? path : QString();
  }();
  return found;
}

// Runs a Python script with the arguments; true when it exits with 0. Output and errors go
// into `output`.
inline bool RunPython(const QString& script, const QStringList& args, QString& output) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(Python(), QStringList{QStringLiteral("-c"), script} + args);
  const bool finished = process.waitForFinished(60000);
  output = QString::fromUtf8(process.readAll());
  return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

inline QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace PlistTestSupport
