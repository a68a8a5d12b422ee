/*
 * Gathers the reports that are neither submitted nor ignored into one text and file list, and
 * records what becomes of them. LoadPendingReports rebuilds both results in Module() from scratch;
 * marking or ignoring a report leaves them as they are until the next load. A submission marker
 * sits beside one file and holds its name, while an ignore receipt is named after the hash of the
 * text and so applies to other copies of the same report too.
 */
#include "core/CoreLog.h"
#include "core/GlobalHelpers.h"
#include "prefs/CorePreferences.h"
#include "support/crash/BugReporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace BugReporter {

namespace {

const QString kEOL = QStringLiteral("\n");

QString Child(const QString& name) { return Module().mCrashFolder + QLatin1Char('/') + name; }

// A plain file (no folder, no link); its size when it is one, else -1.
qint64 PlainFileSize(const QString& path) {
  // lstat looks at the link itself, so a link to a regular file gives -1 as well.
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return info.st_size;
}

QString NameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

}  // namespace

QString CrashReportHash(const QString& text) {
  return QString::fromLatin1(CorePreferences::SystemSHA256(text.toUtf8()).toHex().toUpper());
}

QString IgnoredReportReceipt(const QString& hash) {
  if (Module().mCrashFolder.isEmpty()) throw std::logic_error("no crash folder");
  return Child(QStringLiteral("IgnoredCrash_") + hash + QStringLiteral(".receipt"));
}

void LoadPendingReports() {
  State& state = Module();
  state.mPendingText.clear();
  state.mPendingFiles.clear();
  if (state.mCrashFolder.isEmpty()) return;
  qint64 pendingBytes = 0;
  try {
    const QStringList names =
        QDir(state.mCrashFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                           QDir::Unsorted);
    for (const QString& name : names) {
      const QString file = Child(name);
      if (!IsOwnedFile(file)) continue;
      const qint64 size = PlainFileSize(file);
      if (size < 0 || !IsReportFileName(name)) continue;
      const QString marker = file + QStringLiteral(".submitted");
      // The marker counts only when its content is the report's own name; an empty or different
      // one leaves the report pending.
      if (PlainFileSize(marker) >= 0 && ReadOwnedText(marker, kMarkerLimit) == name) continue;
      if (size < 1) continue;
      const QString header = kEOL + QStringLiteral("------> ") + name + QStringLiteral(" <------") + kEOL;
      // The budget is in UTF-8 bytes. An ASCII name of 32 characters makes a 50-byte header, so
      // the first report may take 2000000 - 0 - 50 - 100 = 1999850 bytes.
      qint64 budget = kPendingBudget - pendingBytes - header.toUtf8().size() - kReportMargin;
      if (budget <= 0) break;
      // One large report may exceed the budget if it is the first one taken. After a 5000000-byte
      // ASCII report the next budget is negative, which ends the loop.
      if (state.mPendingFiles.isEmpty() && size > budget && size <= kFirstReportAllowance) {
        budget = kFirstReportAllowance;
      }
      // Skips this report but goes on, since a smaller one later in the listing may still fit.
      if (size > budget) continue;
      const QString text = ReadOwnedText(file, budget);
      if (text.trimmed().isEmpty()) continue;
      const QString hash = CrashReportHash(text);
      if (ReadOwnedText(IgnoredReportReceipt(hash), kReceiptLimit).compare(hash, Qt::CaseInsensitive) == 0) continue;
      const QString section = header + text + kEOL;
      state.mPendingText += section;
      pendingBytes += section.toUtf8().size();
      state.mPendingFiles.append(file);
    }
  } catch (...) {
    // What was gathered so far stays.
  }
}

QString PendingCrashText() { return Module().mPendingText; }
QStringList PendingCrashFiles() { return Module().mPendingFiles; }

QString SaveCrashReportToDisk(const QByteArray& bytes) {
  if (bytes.isEmpty() || Module().mCrashFolder.isEmpty()) return {};
  try {
    const QString file = Child(QStringLiteral("CrashReport_") + GlobalMethods::GenerateUUID().remove(QLatin1Char('-')) +
                               QStringLiteral(".txt"));
    return WriteOwnedBytes(file, bytes) ? file : QString();
  } catch (...) {
    return {};
  }
}

void MarkReportsSubmitted(const QStringList& files) {
  for (const QString& file : files) {
    try {
      const QString name = NameOf(file);
      if (!IsOwnedFile(file) || !IsReportFileName(name) || PlainFileSize(file) < 0) continue;
      WriteOwnedText(file + QStringLiteral(".submitted"), name);
    } catch (...) {
    }
  }
}

bool IgnoreReports(const QStringList& files) {
  bool result = true;
  for (const QString& file : files) {
    try {
      if (!IsOwnedFile(file)) {
        result = false;
        continue;
      }
      // A file that is already gone counts as ignored and does not turn the result false.
      if (!QFileInfo::exists(file)) continue;
      const QString text = ReadOwnedText(file, kIgnoreLimit);
      if (text.isEmpty()) {
        result = false;
        continue;
      }
      const QString hash = CrashReportHash(text);
      const QString receipt = IgnoredReportReceipt(hash);
      // The receipt is written and read back before the file is removed, so a report is not
      // deleted without a lasting record that it was ignored.
      if (ReadOwnedText(receipt, kReceiptLimit).compare(hash, Qt::CaseInsensitive) != 0) {
        if (!WriteOwnedText(receipt, hash) ||
            ReadOwnedText(receipt, kReceiptLimit).compare(hash, Qt::CaseInsensitive) != 0) {
          result = false;
          continue;
        }
      }
      // A failed removal is only logged: the receipt already keeps the text from being offered
      // again.
      if (::unlink(QFile::encodeName(file).constData()) != 0) {
        CoreLog::Write(QStringLiteral("Could not remove an ignored crash report copy: ") +
                       QString::fromLocal8Bit(std::strerror(errno)));
      }
    } catch (const std::exception& error) {
      CoreLog::Write(QStringLiteral("Could not ignore a crash report: ") + QString::fromUtf8(error.what()));
      result = false;
    }
  }
  return result;
}

}  // namespace BugReporter
