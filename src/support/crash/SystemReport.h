#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Where the system report reads its facts. System() gives the running machine; tests give a
// fixture root and a fake tool runner, so every value is known in advance.
struct SystemReportSources {
  struct Interface {
    QString name;
    QString address;
    QString hardwareAddress;
    QString subnetMask;
  };
  struct ProcessFigures {
    double residentBytes = 0;
    double virtualBytes = 0;
    double maxResidentBytes = 0;
    double pageIns = 0;
  };

  // Prefix of /proc, /sys and /etc paths; empty for the real ones.
  QString root;
  // Written as "~" wherever a path begins with it.
  QString home;
  // The executable file; empty when it is not available.
  QString executable;
  // The user's data folder (shown as the user library).
  QString userLibrary;
  // The folder whose volume's free space is reported.
  QString volume;
  bool sandboxed = false;
  QDateTime now;
  QDateTime buildDate;
  QString versionNumbers;
  QString versionText;
  QString description;
  QString copyright;
  ProcessFigures process;
  std::function<QList<Interface>()> interfaces;
  // Runs a tool to its end; returns its code and hands back its output text.
  std::function<int(const QString& path, const QStringList& args, QString& output)> runTool;
  // True stops the report's loops and the tools it runs.
  std::function<bool()> cancelled;

  static SystemReportSources System();
};

// The report text: build, host, executable, hardware, memory and network sections and, when
// detailed (and not sandboxed), the tail of this program's journal and the CPU summary. Values
// that identify the computer or the user are withheld; the home folder is written as "~".
QString BuildSystemProfile(const SystemReportSources& sources, bool detailed, bool silent);

// The value written in place of an identifying one.
inline constexpr char kWithheldValue[] = "(withheld)";
