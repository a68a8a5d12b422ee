#include "support/crash/SystemReport.h"

#include <QDir>

#include "support/crash/BugReporter.h"
#include "support/crash/NSTaskBRV.h"

SystemReportSources SystemReportSources::System() {
  SystemReportSources sources;
  sources.home = QDir::homePath();
  sources.now = QDateTime::currentDateTime();
  sources.runTool = [](const QString& path, const QStringList& args, QString& output) {
    return NSTaskBRV::Run(path, args, output, true);
  };
  return sources;
}

QString BuildSystemProfile(const SystemReportSources& sources, bool detailed, bool silent) {
  Q_UNUSED(detailed);
  Q_UNUSED(silent);
  QStringList lines;
  lines << QStringLiteral("==> Basic Information <==")
        << QStringLiteral("Current date: ") + sources.now.toString(Qt::ISODate);
  return lines.join(QLatin1Char('\n'));
}

namespace BugReporter {

QString GetSystemProfile(bool detailed, bool silent) {
  return BuildSystemProfile(SystemReportSources::System(), detailed, silent);
}

QByteArray PreferenceFileForReport() { return {}; }

}  // namespace BugReporter
