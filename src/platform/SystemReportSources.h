#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Where the system report reads its facts on this system. Files are read below `root` (its
// /proc, /sys and /etc), so tests give a fixture folder; figures that come from system calls
// (uname, getrusage, getifaddrs, the heap) are filled in by System() and can be replaced.
struct SystemReportSources {
  struct Interface {
    QString name;
    QStringList addresses;
    QString hardwareAddress;
    QString subnetMask;
  };
  struct Kernel {
    QString name;
    QString release;
    QString machine;
  };

  // Prefix of the /proc, /sys and /etc paths; empty for the real ones.
  QString root;
  // Written as "~" wherever a path begins with it.
  QString home;
  // The executable file; empty when it is not available.
  QString executable;
  // The user's data folder, shown as the user library.
  QString userLibrary;
  // A folder on the first volume, whose free space is reported.
  QString volume = QStringLiteral("/");
  bool sandboxed = false;
  QDateTime now;
  QDateTime buildDate;
  QString versionText;
  QString description;
  QString copyright;
  Kernel kernel;
  double heapBytesInUse = 0;
  double maxResidentBytes = 0;
  double pageIns = 0;
  // This user's id and the program's process name, to pick its journal lines.
  qint64 userID = -1;
  QString processName;
  // Values that name the computer or the user (host, user and real names, addresses, the
  // machine id): never shown, and taken out of any tool's text that is shown.
  QStringList identifying;
  // The journal reader and the CPU summary tool, by full path.
  QString journalTool;
  QString profilerTool;
  std::function<QList<Interface>()> interfaces;
  // Runs a tool to its end; returns its code and hands back its output text. Unset: no tool.
  std::function<int(const QString& path, const QStringList& args, QString& output)> runTool;
  // True stops the report's loops and the tools it runs.
  std::function<bool()> cancelled;

  // The running process on this machine (no tool runner).
  static SystemReportSources System();

  // Bytes of a file below the root, at most `limit`; empty when it cannot be read.
  QByteArray ReadFile(const QString& path, qint64 limit = 1048576) const;
  // Entries of a folder below the root.
  QStringList ListFolder(const QString& path) const;
};
