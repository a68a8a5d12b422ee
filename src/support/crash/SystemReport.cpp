/*
 * Builds the plain-text system report that goes with a bug report. SystemProfileSources gathers
 * the machine's facts and a tool runner into one struct; BuildSystemProfile turns that struct into
 * titled sections of "Key: value" lines, passing paths and tool output through a Scrubber made
 * from the same struct. The build date is shared state behind a lock and has to be set before the
 * sources are taken. A cancel noticed along the way gives an empty string, not a partial report.
 */
#include "support/crash/SystemReport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>

#include "core/ExtensionDate.h"
#include "core/HomeFolderAccess.h"
#include "core/UniversalExtension.h"
#include "files/FolderItemExtension.h"
#include "platform/SystemRelease.h"
#include "prefs/ApplicationIdentity.h"
#include "prefs/CoreBasicUI.h"
#include "support/crash/BugReporter.h"
#include "support/crash/NSTaskBRV.h"

namespace {

// Guards gBuildDate, because the report's worker thread can read the date while another thread
// sets it.
QMutex gBuildDateLock;
QDateTime gBuildDate;

const QString kWithheld = QString::fromLatin1(kWithheldValue);

// Takes the home folder and every identifying value out of text meant for the report.
class Scrubber {
 public:
  // One trailing slash is dropped, so "/home/ann/" is held as "/home/ann" and Path() can add its
  // own slash when comparing. A home of "/" is kept as it is, and both methods then skip the home
  // replacement.
  explicit Scrubber(const SystemReportSources& sources) : mHome(sources.home) {
    if (mHome.endsWith(QLatin1Char('/')) && mHome.size() > 1) mHome.chop(1);
    for (const QString& value : sources.identifying) {
      // A one-character value would match every place where that character stands alone, so it is
      // skipped. Longer values are escaped, which makes a dot in a host name match only a dot.
      if (value.trimmed().size() < 2) continue;
      // Whole words only, so a short name does not cut into other words.
      mPatterns << QRegularExpression(QStringLiteral("(?<![\\w])") + QRegularExpression::escape(value.trimmed()) +
                                      QStringLiteral("(?![\\w])"), QRegularExpression::CaseInsensitiveOption);
    }
  }

  // Matches whole folder names: with the home "/home/ann", "/home/ann/x" becomes "~/x", while
  // "/home/anna/x" stays as it is.
  QString Path(const QString& path) const {
    if (mHome.isEmpty() || mHome == QLatin1String("/")) return path;
    if (path == mHome) return QStringLiteral("~");
    if (path.startsWith(mHome + QLatin1Char('/'))) return QStringLiteral("~") + path.mid(mHome.size());
    return path;
  }

  QString Text(QString text) const {
    if (!mHome.isEmpty() && mHome != QLatin1String("/")) {
      // The character after the home folder decides: "/home/ann/x" and "/home/ann:" are shortened,
      // but "/home/ann-old" and "/home/ann.bak" name other folders and are left alone.
      text.replace(QRegularExpression(QRegularExpression::escape(mHome) + QStringLiteral("(?![\\w.-])")), QStringLiteral("~"));
    }
    // Runs after the home replacement. If a user name that is also part of the home path were
    // withheld first, the path would no longer match and would not become "~".
    for (const QRegularExpression& pattern : mPatterns) text.replace(pattern, kWithheld);
    return text;
  }

 private:
  QString mHome;
  QList<QRegularExpression> mPatterns;
};

QString Size(double bytes) { return FolderItemExtension::FormatFileSize(bytes, 0, true); }
QString WholeBytes(double bytes) { return FolderItemExtension::FormatFileSize(bytes, 1, true); }
// An invalid date gives empty text, so the report line keeps its key and shows no value.
QString Stamp(const QDateTime& date) { return date.isValid() ? ExtensionDate::ISO8601TimeStampBRV(date) : QString(); }

// "Key: value" lines of a /proc file; values as the text after the colon, trimmed.
QHash<QString, QString> Fields(const QByteArray& text) {
  QHash<QString, QString> fields;
  for (const QByteArray& raw : text.split('\n')) {
    const qsizetype colon = raw.indexOf(':');
    // Skips lines without a colon and lines with nothing before it. The split is at the first
    // colon, so later colons stay in the value.
    if (colon <= 0) continue;
    const QString key = QString::fromUtf8(raw.left(colon)).trimmed();
    // The first occurrence wins. /proc/cpuinfo can repeat its keys for each processor, and the
    // value kept is then the first processor's.
    if (!fields.contains(key)) fields.insert(key, QString::fromUtf8(raw.mid(colon + 1)).trimmed());
  }
  return fields;
}

// A "1234 kB" value of meminfo or status, in bytes.
double Kilobytes(const QHash<QString, QString>& fields, const QString& key) {
  // Takes the text before the first space: "1234 kB" gives 1234 * 1024 = 1263616. A missing key or
  // a value that is not a number gives 0.
  return fields.value(key).section(QLatin1Char(' '), 0, 0).toDouble() * 1024.0;
}

// major.minor.bug-fix.non-release of a version text; missing parts are 0.
QString VersionNumbers(const QString& text) {
  QStringList numbers;
  static const QRegularExpression digits(QStringLiteral("\\d+"));
  for (auto match = digits.globalMatch(text); match.hasNext() && numbers.size() < 4;) {
    numbers << QString::number(match.next().captured().toLongLong());
  }
  while (numbers.size() < 4) numbers << QStringLiteral("0");
  return numbers.join(QLatin1Char('.'));
}

QString ThreePartVersion(const QString& text) {
  QStringList parts = VersionNumbers(text).split(QLatin1Char('.'));
  return parts.mid(0, 3).join(QLatin1Char('.'));
}

QString Trimmed(const QByteArray& bytes) { return QString::fromUtf8(bytes).trimmed(); }

// The callback may be unset, which counts as not cancelled.
bool Cancelled(const SystemReportSources& sources) { return sources.cancelled && sources.cancelled(); }

// This program's journal lines for this user, cleaned; empty when there are none or they
// cannot be read (logged).
QString JournalText(const SystemReportSources& sources, const Scrubber& scrub) {
  // Both the user and the process name are needed, because the two matches together limit the
  // journal to this program's lines for this user.
  if (!sources.runTool || sources.userID < 0 || sources.processName.isEmpty()) return {};
  if (!QFileInfo::exists(sources.journalTool)) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("System report: no journal reader at ") + sources.journalTool);
    return {};
  }
  // Matches by field, never through a shell: the values cannot change what runs.
  const QStringList args = {QStringLiteral("--no-pager"), QStringLiteral("--quiet"), QStringLiteral("--output=short-iso"),
                            QStringLiteral("--lines=2000"), QStringLiteral("_UID=") + QString::number(sources.userID),
                            QStringLiteral("_COMM=") + sources.processName};
  QString output;
  const int code = sources.runTool(sources.journalTool, args, output);
  if (code != 0) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("System report: could not read the journal (") + QString::number(code) +
                             QStringLiteral("): ") + scrub.Text(output.left(500)));
    // Any failure counts as no journal, so the caller goes on with the rest of the report.
    return {};
  }
  // This text is journalctl's notice that nothing matched; returning empty keeps it from appearing
  // as a log section.
  if (output.trimmed() == QLatin1String("-- No entries --")) return {};
  // Only the end is kept; cleaning twice that much is enough for a value cut at the edge.
  return scrub.Text(output.right(2 * kJournalTail));
}

}  // namespace

// The date is copied into each set of sources as it is made, so a later call does not change
// sources already taken.
void SetSystemReportBuildDate(const QDateTime& date) {
  QMutexLocker lock(&gBuildDateLock);
  gBuildDate = date;
}

SystemReportSources SystemProfileSources(std::function<bool()> cancelled) {
  SystemReportSources sources = SystemReportSources::System();
  sources.sandboxed = GlobalMethods::IsSandboxed();
  sources.description = QCoreApplication::applicationName();
  sources.versionText = ApplicationIdentity::Version();
  sources.copyright = ApplicationIdentity::Copyright();
  {
    QMutexLocker lock(&gBuildDateLock);
    sources.buildDate = gBuildDate;
  }
  // Looks only in these two folders, not along PATH. When the tool is not found, the /usr/bin path
  // is returned anyway, so JournalText has a path to test and to name in its log line.
  auto tool = [](const QString& name) {
    const QString found = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    return found.isEmpty() ? QStringLiteral("/usr/bin/") + name : found;
  };
  sources.journalTool = tool(QStringLiteral("journalctl"));
  sources.profilerTool = tool(QStringLiteral("lscpu"));
  sources.cancelled = cancelled;
  // Holds its own copy of the callback, since the runner is used after this function returns. The
  // report polls the same callback between steps, so whatever it refers to has to outlive the
  // sources.
  sources.runTool = [cancelled](const QString& path, const QStringList& args, QString& output) {
    NSTaskBRV::Options options;
    options.normalizeText = true;
    options.cancelled = cancelled;
    return NSTaskBRV::Run(path, args, output, options);
  };
  return sources;
}

QString BuildSystemProfile(const SystemReportSources& sources, bool detailed, bool silent) {
  Q_UNUSED(silent);
  const Scrubber scrub(sources);
  QStringList lines;
  // Read once and used for both the available memory here and the memory section below, so those
  // figures belong to the same moment.
  const QHash<QString, QString> memory = Fields(sources.ReadFile(QStringLiteral("/proc/meminfo")));
  const QHash<QString, QString> status = Fields(sources.ReadFile(QStringLiteral("/proc/self/status")));

  lines << QStringLiteral("==> Basic Information <==");
  lines << QStringLiteral("Current date: ") + Stamp(sources.now);
  lines << QStringLiteral("Version: ") + VersionNumbers(sources.versionText);
  lines << QStringLiteral("Sandboxed: ") + UniversalExtension::ToEnglishBRV(sources.sandboxed);
  lines << QStringLiteral("Cocoa Build: Yes");
  lines << QStringLiteral("Available HDD: ") + Size(double(QStorageInfo(sources.volume).bytesAvailable()));
  lines << QStringLiteral("Available RAM: ") + Size(Kilobytes(memory, QStringLiteral("MemAvailable")));
  lines << QStringLiteral("Runtime.MemoryUsed: ") + Size(sources.heapBytesInUse);
  // Open handles stand in for live objects: the count that shows a leak.
  lines << QStringLiteral("Runtime.ObjectCount: ") + QString::number(sources.ListFolder(QStringLiteral("/proc/self/fd")).size());
  lines << QStringLiteral("User Library: ") + scrub.Path(sources.userLibrary);
  // An empty entry becomes a blank line between sections when the list is joined.
  lines << QString();

  lines << QStringLiteral("==> Version Information <==");
  lines << QStringLiteral("Description: ") + sources.description;
  lines << QStringLiteral("Version: ") + sources.versionText;
  lines << QStringLiteral("Copyright: ") + sources.copyright;
  // Without the shell's date, the executable's own date is when it was built.
  const QDateTime built = sources.buildDate.isValid() || sources.executable.isEmpty()
                              ? sources.buildDate
                              : QFileInfo(sources.executable).lastModified();
  // With neither a set date nor an executable path, the date is invalid and the value stays empty.
  lines << QStringLiteral("Build Date: ") + Stamp(built.toLocalTime());
  lines << QString();

  // Names, the command line and the hardware id identify the computer or its user.
  QByteArray osRelease = sources.ReadFile(QStringLiteral("/etc/os-release"), 65536);
  // The os-release standard names this path as the fallback for the one in /etc.
  if (osRelease.isEmpty()) osRelease = sources.ReadFile(QStringLiteral("/usr/lib/os-release"), 65536);
  const SystemRelease::Info release = SystemRelease::Parse(osRelease);
  QString osName = release.name;
  // Without a kernel name the whole bracket is left out. Trimming removes the space that an empty
  // machine field would leave before the closing bracket.
  if (!sources.kernel.name.isEmpty()) {
    osName += QStringLiteral(" (") + QStringList{sources.kernel.name, sources.kernel.release, sources.kernel.machine}.join(u' ').trimmed() +
              QStringLiteral(")");
  }
  const QString dmi = QStringLiteral("/sys/class/dmi/id/");
  // Either file may be missing or empty; the outer trim then removes the joining space.
  const QString model = (Trimmed(sources.ReadFile(dmi + QStringLiteral("sys_vendor"), 256)) + QLatin1Char(' ') +
                         Trimmed(sources.ReadFile(dmi + QStringLiteral("product_name"), 256)))
                            .trimmed();
  lines << QStringLiteral("==> Host Information <==");
  // The keys stay so that the section keeps its layout; the values behind these four lines are not
  // looked up here at all.
  lines << QStringLiteral("Computer name: ") + kWithheld;
  lines << QStringLiteral("Short Username: ") + kWithheld;
  lines << QStringLiteral("User Name: ") + kWithheld;
  lines << QStringLiteral("Command Line: ") + kWithheld;
  lines << QStringLiteral("OS Name: ") + osName;
  lines << QStringLiteral("OS Version: ") + release.name + QLatin1Char(' ') + ThreePartVersion(release.version);
  lines << QStringLiteral("Mac Model: ") + scrub.Text(model);
  lines << QStringLiteral("Mac UUID: ") + kWithheld;
  lines << QString();

  lines << QStringLiteral("==> Executable Information <==");
  const QFileInfo executable(sources.executable);
  // Without an executable the section still appears, with its title and no lines.
  if (!sources.executable.isEmpty() && executable.exists()) {
    lines << QStringLiteral("Executable Name: ") + scrub.Text(executable.fileName());
    lines << QStringLiteral("Executable Path: ") + scrub.Path(executable.absoluteFilePath());
    lines << QStringLiteral("Executable Size: ") + WholeBytes(double(executable.size()));
    lines << QStringLiteral("Executable Modification Date: ") + Stamp(executable.lastModified());
    // Not every file system records a creation time; the modification date is written when there
    // is none.
    const QDateTime born = executable.birthTime();
    lines << QStringLiteral("Executable Creation Date: ") + Stamp(born.isValid() ? born : executable.lastModified());
  }
  lines << QString();

  const QByteArray cpuinfo = sources.ReadFile(QStringLiteral("/proc/cpuinfo"), 4194304);
  int processors = 0;
  for (const QByteArray& raw : cpuinfo.split('\n')) {
    // Counts the lines that open a processor's block, so these are logical processors: four cores
    // with two threads each, listed separately, count as 8.
    if (raw.startsWith("processor") && raw.contains(':')) ++processors;
  }
  lines << QStringLiteral("==> Hardware Information <==");
  lines << QStringLiteral("CPU Brand: ") + Fields(cpuinfo).value(QStringLiteral("model name"));
  lines << QStringLiteral("MAC Address: ") + kWithheld;
  lines << QStringLiteral("Machine ID: ") + kWithheld;
  lines << QStringLiteral("Processor Count: ") + QString::number(processors);
  lines << QString();

  const double free = Kilobytes(memory, QStringLiteral("MemFree"));
  // Fields() keys on the whole text before the colon, so this does not pick up "Inactive(anon)" or
  // "Inactive(file)", which have lines of their own.
  const double inactive = Kilobytes(memory, QStringLiteral("Inactive"));
  const double active = Kilobytes(memory, QStringLiteral("Active"));
  // Memory the kernel may not page out is what other systems call wired.
  const double wired = Kilobytes(memory, QStringLiteral("Unevictable"));
  lines << QStringLiteral("==> Memory Information <==");
  lines << QStringLiteral("RAM: ") + Size(Kilobytes(memory, QStringLiteral("MemTotal")));
  lines << QStringLiteral("Application Resident Size: ") + Size(Kilobytes(status, QStringLiteral("VmRSS")));
  lines << QStringLiteral("Application Virtual Size: ") + Size(Kilobytes(status, QStringLiteral("VmSize")));
  lines << QStringLiteral("Application Integral Max Resident Size: ") + Size(sources.maxResidentBytes);
  lines << QStringLiteral("Application Page Ins: ") + QString::number(sources.pageIns);
  lines << QStringLiteral("Computer Free Memory: ") + Size(free);
  lines << QStringLiteral("Computer Inactive Memory: ") + Size(inactive);
  lines << QStringLiteral("Computer Active Memory: ") + Size(active);
  lines << QStringLiteral("Computer Wired Memory: ") + Size(wired);
  // A sum of two lines above: 1000 kB free and 500 kB inactive give 1536000 bytes before
  // formatting.
  lines << QStringLiteral("Computer Total Free Memory: ") + Size(free + inactive);
  lines << QStringLiteral("Computer Total Used Memory: ") + Size(active + wired);
  lines << QString();

  // An unset lister is treated as a machine with no interfaces, and the count line reads 0.
  const QList<SystemReportSources::Interface> interfaces =
      sources.interfaces ? sources.interfaces() : QList<SystemReportSources::Interface>();
  lines << QStringLiteral("==> Network Information <==");
  lines << QStringLiteral("Network Interface count: ") + QString::number(interfaces.size());
  for (qsizetype i = 0; i < interfaces.size(); ++i) {
    if (Cancelled(sources)) return {};
    const QString index = QString::number(i);
    const SystemReportSources::Interface& item = interfaces[i];
    // The addresses identify the machine; whether it has one is what helps.
    lines << index + QStringLiteral("> IPAddress: ") + (item.addresses.isEmpty() ? QString() : kWithheld);
    // Empty means the interface has no hardware address, which the reader can tell apart from a
    // withheld one.
    lines << index + QStringLiteral("> MACAddress: ") + (item.hardwareAddress.isEmpty() ? QString() : kWithheld);
    lines << index + QStringLiteral("> SubnetMask: ") + item.subnetMask;
  }

  // Both parts below come from external tools, and none is started for a sandboxed program.
  if (detailed && !sources.sandboxed) {
    lines << QString() << QStringLiteral("==> Detailed Information <==");
    const QString journal = JournalText(sources, scrub);
    // Tested before the text is used, because a cancelled read can come back empty and would look
    // like a journal without entries.
    if (Cancelled(sources)) return {};
    if (!journal.isEmpty()) {
      // The final cut to 10000 characters comes after the cleaning, which worked on up to 20000.
      // The three dots are written even when the journal was shorter and nothing was cut.
      lines << QStringLiteral("===> system.log <===") << QStringLiteral("...") + journal.right(kJournalTail);
    }
    if (sources.runTool) {
      QString profile;
      // The exit code is not looked at: whatever the tool printed is used, and the section is left
      // out only when it printed nothing.
      sources.runTool(sources.profilerTool, {}, profile);
      if (Cancelled(sources)) return {};
      if (!profile.isEmpty()) lines << QStringLiteral("===> Apple System Profiler <===") << scrub.Text(profile);
    }
  }
  return lines.join(QLatin1Char('\n'));
}

namespace BugReporter {

// Passes no cancel callback, so the call runs to its end on the calling thread, waiting for the
// external tools when detailed.
QString GetSystemProfile(bool detailed, bool silent) { return BuildSystemProfile(SystemProfileSources(), detailed, silent); }

}  // namespace BugReporter
