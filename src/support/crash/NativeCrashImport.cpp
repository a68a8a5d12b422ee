/*
 * Copies crash reports from the fatal-signal handler's folder into the crash folder, where the
 * pending-report load can find them. ImportNativeCrashReport chooses candidates by name and time.
 * ImportNativeCrashFile then reads one, checks that the path still names the same unchanged file,
 * skips what was ignored or imported before, stores and verifies a copy, and writes a receipt
 * last. Until that receipt exists, a report stays eligible for a later import.
 */
#include "core/CoreLog.h"
#include "core/HomeFolderAccess.h"
#include "files/stage/PosixFile.h"
#include "prefs/CorePreferences.h"
#include "platform/SystemCrashReports.h"
#include "support/crash/BugReporter.h"
#include "support/crash/FatalSignalHandler.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace BugReporter {

namespace {

using SystemCrashReports::FileFacts;

const QString kApplicationName = QStringLiteral("Norvalk");

// Fixed six decimals, so the same time gives the same token text on each launch: 1.5 becomes
// "1.500000".
QString Seconds(double value) { return QString::number(value, 'f', 6); }

QString ImportReceipt(const QString& token) {
  return Module().mCrashFolder + QStringLiteral("/NativeImport_") + token + QStringLiteral(".receipt");
}

// Read-only, no link, no blocking on a FIFO; exactly `size` bytes or nothing.
QByteArray ReadExactly(const QString& path, qint64 size) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("the report could not be opened");
  QByteArray bytes(qsizetype(size), Qt::Uninitialized);
  // The result may be shorter than asked for; the caller compares its size with the first look and
  // drops a mismatch.
  bytes.truncate(qsizetype(PosixFile::ReadUpTo(fd, bytes.data(), bytes.size())));
  ::close(fd);
  return bytes;
}

// Looks at the report again: true while the path still names the file the scan saw, with the
// size and times of the first look. A file that changed is logged with `change` and left.
bool StillTheScannedReport(const QString& file, const FileFacts& first, qint64 fileNumber, qint64 systemNumber,
                           const QString& change) {
  const FileFacts now = SystemCrashReports::Look(file);
  // The two numbers identify the file itself, so another file put under the same path fails even
  // with equal size and times. A number of -1 is unknown and does not count as a match.
  if (!now.present || !now.regular || now.fileNumber != fileNumber || now.systemNumber != systemNumber ||
      now.fileNumber == -1 || now.systemNumber == -1)
    return false;
  if (now.size != first.size || now.created != first.created || now.modified != first.modified) {
    CoreLog::Write(QStringLiteral("The native crash report ") + change +
                   QStringLiteral("; its original was preserved for the next launch."));
    return false;
  }
  return true;
}

}  // namespace

// Where the fatal-signal handler writes them.
QString NativeReportsFolder() { return FatalSignalHandler::ReportsFolder(); }

bool IsNativeReportName(const QString& name, const QString& applicationName) {
  const QString lower = name.toLower();
  if (!lower.endsWith(QLatin1String(".ips")) && !lower.endsWith(QLatin1String(".crash"))) return false;
  const qsizetype n = applicationName.size();
  // Two more characters are needed because name[n] and name[n + 1] are read below.
  // "Norvalk-4242-1700000000.crash" passes, while "NorvalkHelper-1.crash" fails because 'H' is no
  // separator.
  if (applicationName.isEmpty() || name.size() < n + 2) return false;
  // Unlike the suffix, the application name must match in case.
  if (name.left(n).toUtf8() != applicationName.toUtf8()) return false;
  const QChar separator = name[n];
  const QChar digit = name[n + 1];
  return (separator == QLatin1Char('-') || separator == QLatin1Char('_')) && digit >= QLatin1Char('0') &&
         digit <= QLatin1Char('9');
}

// The NUL characters keep neighbouring fields from running together, as a file name cannot contain
// one. The same file gives the same token again; a changed name, time, size or text gives a new
// one.
QString NativeImportToken(const QString& name, double created, double modified, qint64 size, const QString& text) {
  const QChar nul(0);
  const QString facts = name + nul + Seconds(created) + nul + Seconds(modified) + nul + QString::number(size);
  return QString::fromLatin1(
      CorePreferences::SystemSHA256((facts + nul + CrashReportHash(text)).toUtf8()).toHex().toUpper());
}

void ImportNativeCrashFile(const QString& file, qint64 scanFileNumber, qint64 scanSystemNumber) {
  try {
    const FileFacts first = SystemCrashReports::Look(file);
    // An empty or oversized report is skipped before a buffer of its size is allocated.
    if (first.size < 1 || first.size > kNativeReportLimit) return;
    const QByteArray bytes = ReadExactly(file, first.size);
    if (bytes.size() != first.size) return;
    const QString text = QString::fromUtf8(bytes);
    if (text.trimmed().isEmpty()) return;
    if (!StillTheScannedReport(file, first, scanFileNumber, scanSystemNumber, QStringLiteral("is still changing")))
      return;
    const QString name = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
    const QString hash = CrashReportHash(text);
    const QString token = NativeImportToken(name, first.created, first.modified, first.size, text);
    // This test goes by text alone, so an ignored report stays out even when a new name or time
    // gives it another token.
    if (ReadOwnedText(IgnoredReportReceipt(hash), kReceiptLimit).compare(hash, Qt::CaseInsensitive) == 0) return;
    const QString receipt = ImportReceipt(token);
    const FileFacts receiptFacts = SystemCrashReports::Look(receipt);
    if (receiptFacts.present && receiptFacts.regular && ReadOwnedText(receipt, kMarkerLimit) == token) return;
    const QStringList seen =
        CorePreferences::GetPrefsStrValue(QStringLiteral("VanticCrashReports.Seen")).split(QLatin1Char('|'));
    // The preferences can also record a report as imported, by token or by text hash. Writing the
    // receipt here lets the next check stop at the receipt test.
    if (token == CorePreferences::GetPrefsStrValue(QStringLiteral("BugReporter.LastNativeCrashImportToken")) ||
        seen.contains(hash)) {
      WriteOwnedText(receipt, token);
      return;
    }
    // The report's own bytes, whatever their encoding: a copy within the reader's limit, and the
    // same report for the ignore receipts, whose hash is of the text read back from it.
    const QString copy = SaveCrashReportToDisk(bytes);
    if (copy.isEmpty() || !SystemCrashReports::Look(copy).regular) return;
    const QByteArray readBack = ReadOwnedBytes(copy, kNativeReportLimit);
    if (readBack != bytes) {
      // A copy that is not the report is never offered; the next import tries again.
      ::unlink(QFile::encodeName(copy).constData());
      if (!readBack.isEmpty())
        CoreLog::Write(QStringLiteral(
            "The crash report copy could not be verified; the original was preserved and will be retried."));
      return;
    }
    // A second look covers the time spent copying. If the report changed meanwhile, no receipt is
    // written and a later import considers it again.
    if (!StillTheScannedReport(file, first, scanFileNumber, scanSystemNumber, QStringLiteral("changed while copying")))
      return;
    // Written last, so a failure in an earlier step does not mark the report as imported.
    WriteOwnedText(receipt, token);
  } catch (const std::exception& error) {
    CoreLog::Write(QStringLiteral("Crash report import failed; the original was preserved: ") +
                   QString::fromUtf8(error.what()));
  }
}

void ImportNativeCrashReport(bool force) {
  const State& state = Module();
  if (GlobalMethods::IsSandboxed()) return;
  if (state.mCrashFolder.isEmpty()) return;
  // Without force, the previous session must have ended uncleanly, left no handled crash and have
  // a known start time, which becomes the cutoff below.
  if (!force && !(state.mPreviousDirty && !state.mPreviousHandled && state.mPreviousSessionTime > 0)) return;
  if (!CorePreferences::HasInitialized()) return;
  const QString folder = NativeReportsFolder();
  const FileFacts folderFacts = SystemCrashReports::Look(folder);
  // The folder itself, never a link to one.
  if (!folderFacts.folder) return;
  const double cutoff =
      force ? QDateTime::currentMSecsSinceEpoch() / 1000.0 - kForcedLookBack : state.mPreviousSessionTime;
  double newest = -1;
  QString chosen;
  FileFacts chosenFacts;
  const QStringList names =
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QString& name : names) {
    // Caught per entry, so one report that cannot be inspected does not end the scan.
    try {
      const QString path = folder + QLatin1Char('/') + name;
      const FileFacts facts = SystemCrashReports::Look(path);
      // The look does not follow links: a link or a folder is not regular.
      if (!facts.regular || !IsNativeReportName(name, kApplicationName)) continue;
      const double time = SystemCrashReports::ReportTime(facts);
      if (time < cutoff) continue;
      // A forced run imports each match at once. Otherwise the loop only remembers the newest, and
      // on equal times the one listed later wins; it is imported after the loop, once all names
      // have been compared.
      if (force) {
        ImportNativeCrashFile(path, facts.fileNumber, facts.systemNumber);
      } else if (time >= newest) {
        newest = time;
        chosen = path;
        chosenFacts = facts;
      }
    } catch (const std::exception& error) {
      CoreLog::Write(QStringLiteral("Crash report inspection failed; the original was preserved: ") +
                     QString::fromUtf8(error.what()));
    }
  }
  if (!force && !chosen.isEmpty()) ImportNativeCrashFile(chosen, chosenFacts.fileNumber, chosenFacts.systemNumber);
}

}  // namespace BugReporter
