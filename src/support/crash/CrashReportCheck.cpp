/*
 * Decides when pending crash reports are gathered and shown. A check imports system reports first,
 * so the copies it stores are already in the crash folder when LoadPendingReports rebuilds the
 * pending text and file list. ShowPendingReporter then hands both to the window callbacks, each of
 * which may be unset.
 */
#include "core/CoreLog.h"
#include "support/crash/BugReporter.h"

namespace BugReporter {

ReporterWindows& Windows() {
  static ReporterWindows windows;
  return windows;
}

void CrashLogCheck() {
  try {
    // A failed import must not keep the reports already stored from loading.
    ImportNativeCrashReport(false);
  } catch (...) {
  }
  LoadPendingReports();
}

void CrashLogCheck(bool userRequested) {
  if (!userRequested) {
    CrashLogCheck();
    return;
  }
  if (Windows().showOpenPending && Windows().showOpenPending()) return;
  LoadPendingReports();
  // The wider import runs only when nothing is pending yet, and its copies are listed only after a
  // second load.
  if (PendingCrashFiles().isEmpty()) {
    try {
      ImportNativeCrashReport(true);
    } catch (const std::exception& error) {
      CoreLog::Write(QStringLiteral("The native crash-report check failed: ") + QString::fromUtf8(error.what()));
    }
    LoadPendingReports();
  }
  if (!ShowPendingReporter() && Windows().message) {
    Windows().message(QStringLiteral("No pending crash reports were found for Norvalk."));
  }
}

void PresentPendingCrashReports() {
  CrashLogCheck();
  ShowPendingReporter();
}

bool ShowPendingReporter() {
  const QString text = PendingCrashText();
  const QStringList files = PendingCrashFiles();
  if (files.isEmpty() || text.isEmpty()) return false;
  if (Windows().showOpenPending && Windows().showOpenPending()) return true;
  if (!Windows().openPending) return false;
  Windows().openPending(text, files);
  return true;
}

void ShowInteractiveBugReporter(bool value) {
  if (Windows().openSupportTicket) Windows().openSupportTicket(value);
}

}  // namespace BugReporter
