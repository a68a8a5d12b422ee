/*
 * Records crashes in a private folder and works out at start whether the previous run ended
 * cleanly. Initialize reads the marker left by the last session, writes one for this session,
 * prepares the report text and path, then prunes old files. MarkCleanShutdown removes the marker,
 * while HandleCrash leaves it, writes the report and ends the process. InstallTerminateHandler
 * routes uncaught exceptions to HandleCrash. They share the one State that Module returns, so
 * until Initialize has run there is no folder or report path and nothing is written.
 */
#include "support/crash/BugReporter.h"

#include "core/CoreLog.h"
#include "core/GlobalHelpers.h"
#include "core/RuntimeException.h"
#include "files/FolderItemExtension.h"
#include "files/stage/PosixFile.h"
#include "prefs/ApplicationIdentity.h"
#include "support/crash/FatalSignalHandler.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cxxabi.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <typeinfo>

namespace BugReporter {

namespace {

const QString kEOL = QStringLiteral("\n");

QByteArray Encode(const QString& path) { return QFile::encodeName(path); }

enum class Kind { Missing, Regular, Folder, Link, Other };

// Uses lstat, so a link is reported as a link and not as its target. An empty path and any lstat
// failure, not just an absent file, count as Missing, and size is then left untouched.
Kind KindOf(const QString& path, qint64* size = nullptr) {
  struct stat info {};
  if (path.isEmpty() || ::lstat(Encode(path).constData(), &info) != 0) return Kind::Missing;
  if (size) *size = info.st_size;
  if (S_ISLNK(info.st_mode)) return Kind::Link;
  if (S_ISDIR(info.st_mode)) return Kind::Folder;
  if (S_ISREG(info.st_mode)) return Kind::Regular;
  return Kind::Other;
}

QString Child(const QString& folder, const QString& name) { return folder + QLatin1Char('/') + name; }

// A private folder: made 0700 when missing, usable only as a real folder (no link).
bool PreparePrivateFolder(const QString& folder) {
  if (KindOf(folder) == Kind::Missing) ::mkdir(Encode(folder).constData(), 0700);
  // The result of mkdir is not needed: this second look decides, and it also accepts a folder that
  // another process made in the meantime.
  return KindOf(folder) == Kind::Folder;
}

bool WriteAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qint64 left = bytes.size();
  // write may take only part of the data or be interrupted by a signal, so the loop goes on from
  // the first unwritten byte.
  while (left > 0) {
    const ssize_t written = ::write(fd, data, size_t(left));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    left -= written;
  }
  return true;
}

// Opens for writing without following a link and without blocking on a FIFO; regular files only.
int OpenForWriting(const QString& file) {
  // O_TRUNC empties an existing file at once, so its old text is lost even if the later write
  // fails. The mode 0600 counts only for a file created here; fchmod below applies it to one that
  // already existed.
  const int fd = ::open(Encode(file).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        0600);
  if (fd < 0) return -1;
  struct stat info {};
  // Checks the opened descriptor and not the path, which could name something else by now.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  ::fchmod(fd, 0600);
  return fd;
}

QString FirstLineTrimmed(const QString& text) {
  const qsizetype end = text.indexOf(kEOL);
  return (end < 0 ? text : text.left(end)).trimmed();
}

// The framework's numeric reading: a leading decimal number, else 0.
double LeadingNumber(const QString& text) {
  const QString trimmed = text.trimmed();
  qsizetype end = 0;
  if (end < trimmed.size() && (trimmed[end] == QLatin1Char('-') || trimmed[end] == QLatin1Char('+'))) ++end;
  bool dot = false;
  // Stops at the second dot or the first other character: "12.5.3 s" gives 12.5. A lone sign
  // leaves nothing to convert and gives 0.
  while (end < trimmed.size() && (trimmed[end].isDigit() || (!dot && trimmed[end] == QLatin1Char('.')))) {
    if (trimmed[end] == QLatin1Char('.')) dot = true;
    ++end;
  }
  bool ok = false;
  const double value = trimmed.left(end).toDouble(&ok);
  return ok ? value : 0.0;
}


}  // namespace

State& Module() {
  static State state;
  return state;
}

void ResetForTesting() { Module() = State(); }

bool IsSessionIdentifier(const QString& text) {
  // A UUID has 36 characters, 4 of them hyphens; Initialize strips those, which leaves these 32.
  if (text.size() != 32) return false;
  static const QString digits = QStringLiteral("0123456789abcdef");
  for (const QChar c : text) {
    if (!digits.contains(c.toLower(), Qt::CaseInsensitive)) return false;
  }
  return true;
}

// Accepts only direct children of the crash folder, by comparing the text before the last slash
// byte for byte. A missing file passes, so that new ones can be written; a link does not. Before
// the folder is known, every file is refused.
bool IsOwnedFile(const QString& file) {
  const State& state = Module();
  if (file.isEmpty() || state.mCrashFolder.isEmpty()) return false;
  if (KindOf(file) == Kind::Link) return false;
  const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
  if (slash <= 0) return false;
  return Encode(file.left(slash)) == Encode(state.mCrashFolder);
}

// A file larger than limit gives an empty result, not its first bytes. Callers can't tell that
// from an empty or unreadable file.
QByteArray ReadOwnedBytes(const QString& file, qint64 limit) {
  if (limit <= 0 || !IsOwnedFile(file)) return {};
  const int fd = ::open(Encode(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat info {};
  QByteArray bytes;
  const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= limit;
  if (ok) {
    bytes.resize(qsizetype(info.st_size));
    // The file may have shrunk since fstat, so the buffer is cut to the count that was read.
    bytes.truncate(qsizetype(PosixFile::ReadUpTo(fd, bytes.data(), bytes.size())));
  }
  ::close(fd);
  return ok ? bytes : QByteArray();
}

QString ReadOwnedText(const QString& file, qint64 limit) { return QString::fromUtf8(ReadOwnedBytes(file, limit)); }

bool WriteOwnedBytes(const QString& file, const QByteArray& bytes) {
  if (!IsOwnedFile(file)) return false;
  const Kind kind = KindOf(file);
  if (kind == Kind::Folder || kind == Kind::Link) return false;
  const int fd = OpenForWriting(file);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, bytes);
  // close stands first so that it runs even after a failed write; an error it reports also makes
  // the result false.
  return ::close(fd) == 0 && ok;
}

bool WriteOwnedText(const QString& file, const QString& text) { return WriteOwnedBytes(file, text.toUtf8()); }

bool IsReportFileName(const QString& name) {
  // The ending keeps markers out: "CrashReport_1.txt.submitted" does not count as a report.
  return (name.startsWith(QLatin1String("RuntimeCrash_"), Qt::CaseInsensitive) ||
          name.startsWith(QLatin1String("CrashReport_"), Qt::CaseInsensitive)) &&
         name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
}

// Applies a different rule to each sort of file: reports not yet submitted are limited by number;
// submitted ones, receipts and native reports by age. Ages are in seconds, so now must be seconds
// since the epoch.
void PruneStore(const QString& crashFolder, const QString& nativeFolder, double now, const PruneLimits& limits) {
  constexpr double kDay = 86400.0;
  int removed = 0;
  auto age = [now](const QFileInfo& info) { return now - info.lastModified().toMSecsSinceEpoch() / 1000.0; };
  auto remove = [&removed](const QFileInfo& info) {
    if (::unlink(Encode(info.absoluteFilePath()).constData()) == 0) ++removed;
  };
  if (!crashFolder.isEmpty() && KindOf(crashFolder) == Kind::Folder) {
    const QFileInfoList entries = QDir(crashFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    QFileInfoList pending;
    for (const QFileInfo& entry : entries) {
      // QDir::Files also lists links that point to files; these are left alone.
      if (entry.isSymLink() || !entry.isFile()) continue;
      const QString name = entry.fileName();
      if (IsReportFileName(name)) {
        const QFileInfo marker(Child(crashFolder, name + QStringLiteral(".submitted")));
        // Without a marker the report is still pending and its age doesn't matter. With one, the
        // age of the marker counts, not that of the report.
        if (!marker.exists()) {
          pending.append(entry);
        } else if (age(marker) > limits.submittedAgeDays * kDay) {
          // The report goes first. If only this step succeeds, a stray marker remains for a later
          // run to clear; the other way round, a submitted report would look pending again.
          remove(entry);
          remove(marker);
        }
      } else if (name.endsWith(QLatin1String(".submitted"), Qt::CaseInsensitive)) {
        // A marker whose report is gone has nothing left to mark.
        const QString report = name.left(name.size() - 10);
        // The 10 characters cut off are ".submitted". A marker removed above with its report can
        // still turn up here, as the listing was made earlier; unlink then fails and it isn't
        // counted twice.
        if (!QFileInfo::exists(Child(crashFolder, report)) && age(entry) > limits.submittedAgeDays * kDay) remove(entry);
      } else if (name.endsWith(QLatin1String(".receipt"), Qt::CaseInsensitive)) {
        if (age(entry) > limits.receiptAgeDays * kDay) remove(entry);
      }
    }
    // Newest first, so the loop below removes the oldest: with 7 pending and a limit of 5, entries
    // 5 and 6 go.
    std::sort(pending.begin(), pending.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
    for (qsizetype i = limits.pendingKept; i < pending.size(); ++i) remove(pending[i]);
  }
  if (!nativeFolder.isEmpty() && KindOf(nativeFolder) == Kind::Folder) {
    for (const QFileInfo& entry : QDir(nativeFolder).entryInfoList(QDir::Files)) {
      if (entry.isSymLink() || !entry.isFile()) continue;
      if (!entry.fileName().endsWith(QLatin1String(".crash"))) continue;
      if (age(entry) > limits.nativeAgeDays * kDay) remove(entry);
    }
  }
  if (removed > 0) CoreLog::Write(QStringLiteral("Crash reports: removed %1 old files").arg(removed));
}

// Every early return leaves mInitialized false, so a later call tries again and MarkCleanShutdown
// does nothing.
void Initialize() {
  State& state = Module();
  if (state.mInitialized) return;
  // Memory held in reserve: HandleCrash frees it first, so that a report can still be built when
  // the heap is exhausted.
  state.xBugReporterBuffer = std::make_unique<char[]>(size_t(kReserveBytes));
  try {
    const QString support = FolderItemExtension::GetLocalSupportFileBRV(true, true, {});
    if (support.isEmpty()) return;
    if (PreparePrivateFolder(support)) {
      state.mCrashFolder = Child(support, QStringLiteral("Crash Reports"));
      if (!PreparePrivateFolder(state.mCrashFolder)) state.mCrashFolder.clear();
    }
    if (state.mCrashFolder.isEmpty()) return;
    ::chmod(Encode(state.mCrashFolder).constData(), 0700);

    state.mSessionMarker = Child(state.mCrashFolder, QStringLiteral("RunningSession.txt"));
    // MarkCleanShutdown deletes this file, so finding it means that the last session did not get
    // that far. It must be read before the new marker overwrites it below.
    if (KindOf(state.mSessionMarker) == Kind::Regular) {
      state.mPreviousDirty = true;
      const QString text = ReadOwnedText(state.mSessionMarker, kMarkerLimit);
      const QString identifier = FirstLineTrimmed(text);
      if (IsSessionIdentifier(identifier)) {
        const QStringList lines = text.split(kEOL);
        state.mPreviousSessionTime = lines.size() > 1 ? LeadingNumber(lines[1]) : 0.0;
        qint64 size = 0;
        const QString crash = Child(state.mCrashFolder, QStringLiteral("RuntimeCrash_") + identifier + QStringLiteral(".txt"));
        // An empty report doesn't count as handled, because opening the file creates it before any
        // text is written.
        state.mPreviousHandled = KindOf(crash, &size) == Kind::Regular && size >= 1;
      }
    }

    const QString identifier = GlobalMethods::GenerateUUID().remove(QLatin1Char('-')).toLower();
    if (!IsSessionIdentifier(identifier)) return;
    state.mCurrentSessionID = identifier;
    state.mRuntimeCrashFile = Child(state.mCrashFolder, QStringLiteral("RuntimeCrash_") + identifier + QStringLiteral(".txt"));

    const QDateTime now = QDateTime::currentDateTime();
    const double start = now.toMSecsSinceEpoch() / 1000.0;
    // Built now, while the program is healthy, so HandleCrash has a text to write even if adding
    // the details fails.
    state.mEmergencyCrashText = QStringLiteral("Brevant handled crash") + kEOL + QStringLiteral("Application: Norvalk") +
                                kEOL + QStringLiteral("Version: ") + ApplicationIdentity::Version() + kEOL +
                                QStringLiteral("Session: ") + identifier + kEOL + QStringLiteral("Session started: ") +
                                now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + kEOL;
    // Set before the marker is written, so a failed marker doesn't turn off crash reports.
    state.mInitialized = true;
    WriteOwnedText(state.mSessionMarker, identifier + kEOL + QString::number(start, 'f', 6));

    FatalSignalHandler::Install(identifier, ApplicationIdentity::Version());
    // Runs last, so an exception while pruning leaves the session and the signal handler already
    // set up.
    PruneStore(state.mCrashFolder, NativeReportsFolder(), start);
  } catch (...) {
    // Crash capture is off for this run; nothing is shown.
  }
}

void MarkCleanShutdown() {
  State& state = Module();
  if (!state.mInitialized || state.AppCrashed || state.mSessionMarker.isEmpty()) return;
  try {
    const QString first = FirstLineTrimmed(ReadOwnedText(state.mSessionMarker, kMarkerLimit));
    // Another running instance may have replaced the marker with its own; only the one holding
    // this session's identifier is removed.
    if (!first.isEmpty() && first.toUtf8() == state.mCurrentSessionID.toUtf8()) {
      ::unlink(Encode(state.mSessionMarker).constData());
    }
  } catch (...) {
  }
}

QString BuildCrashText(const QString& header, const CrashDetails& details) {
  QStringList sections;
  // The header from Initialize ends with a line break, so joining leaves a blank line before the
  // context.
  sections << header << QStringLiteral("Context: ") + details.context.left(kContextLimit);
  if (details.hasException) {
    sections << QStringLiteral("Exception: ") + details.exceptionName
             << QStringLiteral("Message: ") + details.message.left(kMessageLimit)
             << QStringLiteral("Error number: ") + QString::number(details.errorNumber)
             << QStringLiteral("------> Velm Stack <------");
    qint64 spent = 0;
    for (const QString& frame : details.frames) {
      // Checked before each frame is added, so the total can pass the budget by up to one
      // shortened frame.
      if (spent >= kFrameBudgetBytes) break;
      const QString cut = frame.left(kFrameLimit);
      spent += cut.toUtf8().size();
      sections << cut;
    }
  }
  if (!details.extra.isEmpty()) sections << QStringLiteral("Extra details: ") + details.extra.left(kExtraLimit);
  return sections.join(kEOL);
}

// Writes each address as an offset from its module's load base, which stays the same when the
// module is loaded elsewhere: address 0x7a2b with base 0x7000 gives "+ 0xa2b". An address in no
// known module is written as it is.
QStringList DescribeFrames(void* const* frames, int count) {
  QStringList lines;
  for (int i = 0; i < count; ++i) {
    const auto address = reinterpret_cast<quintptr>(frames[i]);
    QString line = QString::number(i) + QStringLiteral("  ");
    Dl_info info {};
    if (::dladdr(frames[i], &info) != 0 && info.dli_fname && info.dli_fbase) {
      // The module's file name only: its folder could name the user's home.
      const QByteArray path(info.dli_fname);
      QString name = QString::fromLocal8Bit(path.mid(path.lastIndexOf('/') + 1));
      // If the path yields no file name, the name of the running executable is used.
      if (name.isEmpty()) name = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(u'/', -1);
      line += name + QStringLiteral(" + 0x") +
              QString::number(address - reinterpret_cast<quintptr>(info.dli_fbase), 16);
    } else {
      line += QStringLiteral("??? 0x") + QString::number(address, 16);
    }
    lines << line;
  }
  return lines;
}

QString GetExceptionName(const std::exception& error) {
  // std::exception is polymorphic, so typeid gives the class actually thrown, not the base.
  const char* mangled = typeid(error).name();
  int status = 0;
  char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  const QString name = QString::fromUtf8(status == 0 && readable ? readable : mangled);
  // The demangled name is allocated with malloc and belongs to the caller; free accepts the null
  // left by a failure.
  std::free(readable);
  return name;
}

CrashDetails DescribeException(const QString& context, const std::exception* error, const QString& extra) {
  CrashDetails details;
  details.context = context;
  details.extra = extra;
  if (!error) return details;
  details.hasException = true;
  details.exceptionName = GetExceptionName(*error);
  // Only RuntimeException carries an error number and stack frames; other exceptions give just
  // their name and what().
  if (const auto* runtime = dynamic_cast<const RuntimeException*>(error)) {
    details.message = runtime->Message();
    details.errorNumber = runtime->ErrorNumber();
    details.frames = DescribeFrames(runtime->Frames(), runtime->FrameCount());
  } else {
    details.message = QString::fromUtf8(error->what());
  }
  return details;
}

// Never returns. The process ends through _Exit, which skips static destructors and exit handlers,
// so the session marker stays for the next start to find.
void HandleCrash(const QString& context, const std::exception* error, const QString& extra) {
  State& state = Module();
  state.xBugReporterBuffer.reset();
  // A second crash, perhaps from building the report itself, ends the process here instead of
  // starting over.
  if (state.AppCrashed) std::_Exit(1);
  state.AppCrashed = true;
  QString text = state.mEmergencyCrashText;
  try {
    text = BuildCrashText(state.mEmergencyCrashText, DescribeException(context, error, extra));
  } catch (...) {
    text = state.mEmergencyCrashText;
  }
  // The path is empty if Initialize did not get far enough; the process then ends without a
  // report.
  if (!state.mRuntimeCrashFile.isEmpty()) {
    try {
      const int fd = OpenForWriting(state.mRuntimeCrashFile);
      if (fd >= 0) {
        WriteAll(fd, text.toUtf8());
        ::close(fd);
      }
    } catch (...) {
    }
  }
  std::_Exit(1);
}

void InstallTerminateHandler() {
  std::set_terminate([] {
    try {
      // Rethrowing is how the handler learns the exception's type. Since HandleCrash doesn't
      // return, the last call below is reached only when terminate was called with no exception in
      // flight.
      if (const std::exception_ptr current = std::current_exception()) std::rethrow_exception(current);
    } catch (const std::exception& error) {
      HandleCrash(QStringLiteral("RuntimeException"), &error, QString());
    } catch (...) {
      HandleCrash(QStringLiteral("RuntimeException"), nullptr, QStringLiteral("An exception of unknown type"));
    }
    HandleCrash(QStringLiteral("Terminate"), nullptr, QString());
  });
}

}  // namespace BugReporter
