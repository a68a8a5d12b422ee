#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

// The crash store: the per-user crash folder, the running-session marker that tells the next
// launch whether this run ended cleanly, the last-chance crash file and the owned-file
// operations through which everything in the crash folder is read and written.
namespace BugReporter {

// Process-wide state. File items are native paths; an empty path means none.
struct State {
  bool AppCrashed = false;
  std::unique_ptr<char[]> xBugReporterBuffer;
  bool mInitialized = false;
  QString mCrashFolder;
  QString mSessionMarker;
  QString mRuntimeCrashFile;
  QString mEmergencyCrashText;
  QString mCurrentSessionID;
  double mPreviousSessionTime = 0.0;
  bool mPreviousDirty = false;
  bool mPreviousHandled = false;
  QString mPendingText;
  QStringList mPendingFiles;
};
State& Module();
// Back to the state of a fresh process (tests).
void ResetForTesting();

inline constexpr qint64 kReserveBytes = 1048576;
inline constexpr qint64 kMarkerLimit = 1024;

void Initialize();
bool IsSessionIdentifier(const QString& text);
bool IsOwnedFile(const QString& file);
QString ReadOwnedText(const QString& file, qint64 limit);
bool WriteOwnedText(const QString& file, const QString& text);
// The same, byte for byte: a null array when the file cannot be read or is over the limit.
QByteArray ReadOwnedBytes(const QString& file, qint64 limit);
bool WriteOwnedBytes(const QString& file, const QByteArray& bytes);
void MarkCleanShutdown();

// Report files, submission markers and receipts, as named in the crash folder.
bool IsReportFileName(const QString& name);

// Removes what no check will offer again, and all but the newest pending reports, so the
// folders stay bounded across crash loops. Ages are against `now` (seconds since 1970 UTC).
struct PruneLimits {
  double submittedAgeDays = 30;
  double receiptAgeDays = 180;
  double nativeAgeDays = 30;
  int pendingKept = 50;
};
void PruneStore(const QString& crashFolder, const QString& nativeFolder, double now, const PruneLimits& limits = {});

// The parts of one crash file. Frames are in the order the exception lists them.
struct CrashDetails {
  QString context;
  bool hasException = false;
  QString exceptionName;
  QString message;
  int errorNumber = 0;
  QStringList frames;
  QString extra;
};
inline constexpr int kContextLimit = 8192;
inline constexpr int kMessageLimit = 32768;
inline constexpr int kFrameLimit = 8192;
inline constexpr qint64 kFrameBudgetBytes = 524288;
inline constexpr int kExtraLimit = 131072;
QString BuildCrashText(const QString& header, const CrashDetails& details);
// The details the crash file gives of an exception (type name, message, error number, frames).
CrashDetails DescribeException(const QString& context, const std::exception* error, const QString& extra);
QString GetExceptionName(const std::exception& error);
// One line per return address: index, module file name (never its folder) and offset.
QStringList DescribeFrames(void* const* frames, int count);

// Writes this run's crash file and ends the process with exit code 1; no quit handling runs.
[[noreturn]] void HandleCrash(const QString& context, const std::exception* error, const QString& extra);
// Routes exceptions that escape everything else (other threads, std::terminate) to HandleCrash.
void InstallTerminateHandler();

}  // namespace BugReporter

// ---- pending reports: gathering, stored copies, submission markers and ignore receipts ----
namespace BugReporter {

inline constexpr qint64 kPendingBudget = 2000000;
inline constexpr qint64 kReportMargin = 100;
inline constexpr qint64 kFirstReportAllowance = 16777216;
inline constexpr qint64 kReceiptLimit = 128;
inline constexpr qint64 kIgnoreLimit = 16777216;

void LoadPendingReports();
QString PendingCrashText();
QStringList PendingCrashFiles();
// Stores these bytes as they are (a system report need not be UTF-8); the new stored copy's
// path, or empty when nothing was stored.
QString SaveCrashReportToDisk(const QByteArray& bytes);
void MarkReportsSubmitted(const QStringList& files);
bool IgnoreReports(const QStringList& files);
QString CrashReportHash(const QString& text);
QString IgnoredReportReceipt(const QString& hash);

}  // namespace BugReporter

// ---- import of the system's crash reports ----
namespace BugReporter {

inline constexpr qint64 kNativeReportLimit = 16777216;
inline constexpr double kForcedLookBack = 1209600;

// False: after an unclean previous session without its own crash file, copy the newest report
// since that session began. True: copy every report of the last 14 days not yet imported.
void ImportNativeCrashReport(bool force);
// The scan's look at the file travels with it, so the import can tell the path still names it.
void ImportNativeCrashFile(const QString& file, qint64 scanFileNumber, qint64 scanSystemNumber);
// Name test: the application's name, "-" or "_", then a digit; ".ips" or ".crash" in any case.
bool IsNativeReportName(const QString& name, const QString& applicationName);
QString NativeImportToken(const QString& name, double created, double modified, qint64 size, const QString& text);
QString NativeReportsFolder();

}  // namespace BugReporter

// ---- the crash-report check and the reporter's entry points ----
namespace BugReporter {

// The report windows, supplied by the reporter's window side.
struct ReporterWindows {
  // Brings the open pending-crash window forward; false when none is open.
  std::function<bool()> showOpenPending;
  // Opens a pending-crash window on this text and these files.
  std::function<void(const QString& text, const QStringList& files)> openPending;
  std::function<void(bool)> openSupportTicket;
  std::function<void(const QString& message)> message;
};
ReporterWindows& Windows();

void CrashLogCheck();
void CrashLogCheck(bool userRequested);
void PresentPendingCrashReports();
bool ShowPendingReporter();
void ShowInteractiveBugReporter(bool value);

}  // namespace BugReporter

// ---- what a report carries besides the crash text ----
namespace BugReporter {

// The system report from the running machine (see SystemReport.h). `detailed` adds the journal
// tail and the CPU summary; `silent` keeps a failure to read the journal to the debug log.
QString GetSystemProfile(bool detailed, bool silent);

// The preference file as the report attaches it: a copy of the application's preferences in
// the stored format, without recent files, bookmarks, protected values or the installation
// identifier. Empty when there is nothing to attach (no file, or one that cannot be read).
QByteArray PreferenceFileForReport();
// The attachment's file name: the application's preference file's name.
QString PreferenceFileNameForReport();
// The keys left out of the attachment; values stored protected are left out whatever their key.
QStringList PreferenceKeysLeftOutOfReport();
// The copy of one stored preference file's bytes; false when they cannot be read as one.
bool PreferenceCopyForReport(const QByteArray& stored, QByteArray& copy);

}  // namespace BugReporter
