/*
 * Finds installed applications through their desktop entry files, tells whether one of them is the
 * running program, and starts one through gio. Find turns an identifier into a path, ReadEntry
 * parses that file and ProgramOfExec takes the program out of its Exec line; IsRunningApplication
 * and Launch then work on the resulting Application. Identifiers with stored preferences come from
 * PreferenceFileDomains instead. No results are kept between calls.
 */
#include "platform/OtherApplications.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/PreferenceFileDomains.h"

namespace {

std::shared_ptr<OtherApplications>& SharedSlot() {
  static std::shared_ptr<OtherApplications> layer;
  return layer;
}

struct DesktopEntry {
  QString type, name, exec;
  bool hidden = false;
  bool noDisplay = false;
};

// Reads the [Desktop Entry] group of a desktop file (bounded: entries are small).
std::optional<DesktopEntry> ReadEntry(const QString& path) {
  QFile file(path);
  // isFile is asked first because opening a FIFO for reading could block.
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.read(256 * 1024);
  DesktopEntry entry;
  bool inGroup = false;
  for (const QByteArray& raw : bytes.split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.startsWith(u'[')) {
      // A new header also ends the group, so the Name and Exec of a later action group cannot
      // replace the main ones.
      inGroup = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inGroup || line.startsWith(u'#')) continue;
    const qsizetype equals = line.indexOf(u'=');
    if (equals <= 0) continue;
    const QString key = line.left(equals).trimmed();
    // Only the first equals sign splits the line: "Exec=env A=1 prog" gives "env A=1 prog". Keys
    // are compared whole, so a translated "Name[de]" is passed over.
    const QString value = line.mid(equals + 1).trimmed();
    if (key == QLatin1String("Type")) entry.type = value;
    else if (key == QLatin1String("Name")) entry.name = value;
    else if (key == QLatin1String("Exec")) entry.exec = value;
    else if (key == QLatin1String("Hidden")) entry.hidden = value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
  }
  return entry;
}

QString Resolved(const QString& program) {
  if (program.isEmpty()) return {};
  QString path = program;
  if (!program.contains(u'/')) path = QStandardPaths::findExecutable(program);
  if (path.isEmpty()) return {};
  // Links are followed so that two paths to one executable compare equal. The canonical path is
  // empty for a file that does not exist, hence the absolute path instead.
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

}  // namespace

std::shared_ptr<OtherApplications> OtherApplications::Shared() {
  // Built on first use; after SetShared(nullptr) the next call builds a new default layer.
  if (!SharedSlot()) SharedSlot() = std::make_shared<DesktopOtherApplications>();
  return SharedSlot();
}

void OtherApplications::SetShared(std::shared_ptr<OtherApplications> layer) { SharedSlot() = std::move(layer); }

DesktopOtherApplications::DesktopOtherApplications(QString preferenceFolder, QStringList applicationFolders,
                                                   QString runningExecutable)
    : mPreferenceFolder(std::move(preferenceFolder)),
      mApplicationFolders(std::move(applicationFolders)),
      mRunningExecutable(std::move(runningExecutable)) {
  StartDetached = [](const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
  };
}

std::optional<QStringList> DesktopOtherApplications::PreferenceIdentifiers() {
  const PreferenceFileDomains store(mPreferenceFolder);
  // "a.b" is only a well-formed sample domain, used to learn which folder the store resolves to.
  const QString folder = QFileInfo(store.FilePath(QStringLiteral("a.b"))).absolutePath();
  // No folder yet means no stored preferences, which is an empty list and not a failure.
  if (!QFileInfo(folder).isDir()) return QStringList();
  return store.ApplicationDomains();
}

std::optional<OtherApplications::Application> DesktopOtherApplications::Find(const QString& identifier) {
  // An identifier names a file here, so only the reverse-DNS characters pass.
  for (const QChar c : identifier) {
    if (!c.isLetterOrNumber() && c != u'.' && c != u'-' && c != u'_') return std::nullopt;
  }
  if (identifier.isEmpty() || identifier.contains(QLatin1String(".."))) return std::nullopt;
  QStringList folders = mApplicationFolders;
  if (folders.isEmpty()) folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
  for (const QString& folder : folders) {
    const QString path = QDir(folder).filePath(identifier + QStringLiteral(".desktop"));
    const auto entry = ReadEntry(path);
    if (!entry) continue;
    // The first entry found decides, as the desktop does: a hidden one means "not installed".
    if (entry->hidden || entry->type != QLatin1String("Application")) return std::nullopt;
    return Application{QFileInfo(path).absoluteFilePath(), entry->name, ProgramOfExec(entry->exec)};
  }
  return std::nullopt;
}

bool DesktopOtherApplications::IsRunningApplication(const Application& application) {
  const QString self = Resolved(mRunningExecutable.isEmpty() ? QCoreApplication::applicationFilePath()
                                                              : mRunningExecutable);
  const QString program = Resolved(application.program);
  // Two unresolved programs would both be empty and compare equal, so an empty one never matches.
  return !self.isEmpty() && self == program;
}

bool DesktopOtherApplications::Launch(const Application& application) {
  // The entry may have been removed since Find returned it.
  if (!QFileInfo(application.entry).isFile()) return false;
  // An empty std::function would throw when called, so it is tested first. True means that gio was
  // started.
  return StartDetached && StartDetached(QStringLiteral("gio"), {QStringLiteral("launch"), application.entry});
}

QString DesktopOtherApplications::ProgramOfExec(const QString& exec) {
  const QString text = exec.trimmed();
  if (text.startsWith(u'"')) {
    const qsizetype end = text.indexOf(u'"', 1);
    // For "/a b" in quotes followed by %U, the closing quote is at index 5, so mid(1, 4) gives /a
    // b. Without a closing quote the rest of the line is taken.
    return end < 0 ? text.mid(1) : text.mid(1, end - 1);
  }
  const qsizetype space = text.indexOf(u' ');
  return space < 0 ? text : text.left(space);
}
