#pragma once

#include <QString>

// The system's crash-report folder and the file facts the import relies on. Here the reports
// are the fatal-signal handler's "<Application>-<pid>-<seconds>.crash" files; the folder is only
// ever read by the import.
namespace SystemCrashReports {

// $XDG_STATE_HOME (or ~/.local/state) / bundle identifier / "DiagnosticReports".
QString ReportsFolder(const QString& bundleIdentifier);

// What one look at a path (without following a link) gives.
struct FileFacts {
  bool present = false;
  bool regular = false;
  bool folder = false;
  qint64 fileNumber = -1;    // st_ino
  qint64 systemNumber = -1;  // st_dev
  qint64 size = 0;
  double created = 0;   // birth time when the file system keeps one, else 0
  double modified = 0;
};
FileFacts Look(const QString& path);

// Birth time, else modification time, else 0.
double ReportTime(const FileFacts& facts);

}  // namespace SystemCrashReports
