#include "platform/SystemRelease.h"

#include <QFile>
#include <QList>

namespace SystemRelease {

namespace {

QString Unquote(QString value) {
  value = value.trimmed();
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
    value = value.mid(1, value.size() - 2);
    value.replace(QLatin1String("\\\""), QLatin1String("\""));
    value.replace(QLatin1String("\\\\"), QLatin1String("\\"));
  }
  return value;
}

}  // namespace

Info Parse(const QByteArray& text) {
  Info info;
  for (const QByteArray& raw : text.split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    const qsizetype equals = line.indexOf(u'=');
    if (equals <= 0) continue;
    const QString key = line.left(equals);
    if (key == QLatin1String("NAME")) info.name = Unquote(line.mid(equals + 1));
    else if (key == QLatin1String("VERSION_ID")) info.version = Unquote(line.mid(equals + 1));
  }
  if (info.name.isEmpty()) info.name = QStringLiteral("Linux");
  return info;
}

Info Read(const QString& file) {
  const QList<QString> candidates =
      file.isEmpty() ? QList<QString>{QStringLiteral("/etc/os-release"), QStringLiteral("/usr/lib/os-release")}
                     : QList<QString>{file};
  for (const QString& path : candidates) {
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) continue;
    // os-release is a few hundred bytes; anything past 64 KiB is not one.
    return Parse(source.read(65536));
  }
  return Parse(QByteArray());
}

const Info& Current() {
  static const Info info = Read();
  return info;
}

}  // namespace SystemRelease
