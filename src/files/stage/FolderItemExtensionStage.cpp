#include "files/stage/FolderItemExtensionStage.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "core/RandomName.h"
#include "files/stage/InPlaceWrite.h"
#include "files/stage/PosixFile.h"
#include "files/stage/SaveTestSeam.h"

namespace FolderItemExtension {

// ---- Paths -------------------------------------------------------------------------------

QString NativePath(const QString& item) {
  if (item.isEmpty()) return {};
  if (QDir::isAbsolutePath(item)) return QDir::cleanPath(item);
  return QDir::cleanPath(QDir::current().absoluteFilePath(item));
}

bool SameFile(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  if (NativePath(a) == NativePath(b)) return true;
  const PosixFile::Status first = PosixFile::StatusOf(a, true);
  if (!first.Exists) return false;
  const PosixFile::Status second = PosixFile::StatusOf(b, true);
  return second.Exists && first.Device == second.Device && first.Inode == second.Inode;
}

QString Parent(const QString& item) {
  const QString path = NativePath(item);
  if (path.isEmpty() || path == QLatin1String("/")) return {};
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return {};
  if (slash == 0) return QStringLiteral("/");
  return path.left(slash);
}

QString Name(const QString& item) {
  const QString path = NativePath(item);
  if (path == QLatin1String("/")) return {};
  return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString Child(const QString& folder, const QString& name) {
  if (folder.isEmpty() || name.isEmpty() || name == QLatin1String(".") ||
      name == QLatin1String("..") || name.contains(QLatin1Char('/')) ||
      name.contains(QChar(u'\0')))
    return {};
  const QString base = NativePath(folder);
  return base == QLatin1String("/") ? base + name : base + QLatin1Char('/') + name;
}

bool Exists(const QString& item) {
  struct stat st {};
  return !item.isEmpty() && ::stat(PosixFile::Encode(NativePath(item)).constData(), &st) == 0;
}

bool IsFolder(const QString& item) {
  struct stat st {};
  return !item.isEmpty() && ::stat(PosixFile::Encode(NativePath(item)).constData(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

QString ResolveSaveDestination(const QString& destination) {
  QString path = NativePath(destination);
  if (path.isEmpty()) return {};
  // Follow a link at the destination to what it names, hop by hop, so a dangling link is
  // followed as well; the kernel's own hop limit bounds a loop.
  for (int hop = 0; hop < 40; ++hop) {
    const QByteArray native = PosixFile::Encode(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    QByteArray target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(native.constData(), target.data(), target.size());
    if (length <= 0 || length >= target.size()) return {};
    target.truncate(length);
    const QString next = PosixFile::Decode(target);
    path = QDir::isAbsolutePath(next) ? QDir::cleanPath(next)
                                      : QDir::cleanPath(Parent(path) + QLatin1Char('/') + next);
    if (hop == 39) return {};
  }
  const QString folder = Parent(path);
  const QString name = Name(path);
  if (folder.isEmpty() || name.isEmpty()) return {};
  char* real = ::realpath(PosixFile::Encode(folder).constData(), nullptr);
  if (!real) return {};
  const QString realFolder = PosixFile::Decode(QByteArray(real));
  std::free(real);
  return Child(realFolder, name);
}

// ---- Names and extensions ----------------------------------------------------------------

QString FileExtension(const QString& name, bool withDot) {
  if (!name.contains(QLatin1Char('.'))) return {};
  const QStringList parts = name.split(QLatin1Char('.'));
  if (parts.size() == 2 && parts.first().isEmpty()) return {};
  return withDot ? QLatin1Char('.') + parts.last() : parts.last();
}

QString FileNameWithoutExtension(const QString& name) {
  QStringList parts = name.split(QLatin1Char('.'));
  if (parts.size() < 2) return name;
  if (parts.size() == 2 && parts.first().isEmpty()) return name;
  parts.removeLast();
  return parts.join(QLatin1Char('.'));
}

QString FileNameWithNewExtension(const QString& name, const QString& newExtension) {
  const QString base = FileNameWithoutExtension(name);
  const qsizetype keep = qMax<qsizetype>(0, 255 - newExtension.size());
  return base.left(keep) + newExtension;
}

QString CleanFileName(const QString& name) {
  QString cleaned = name;
  cleaned.replace(QLatin1Char(':'), QLatin1Char('_'));
  cleaned.replace(QLatin1Char('/'), QLatin1Char('_'));
  cleaned.replace(QLatin1Char('\\'), QLatin1Char('_'));
  return cleaned;
}

// ---- Work folders of the safe saves ---------------------------------------------------------

namespace {

QString RandomPart(int length) { return RandomName::Part(length, RandomName::Letters::LowerAndDigits); }

bool ProcessIsRunning(pid_t pid) {
  if (pid <= 0) return false;
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

// The work folders this process made. A record in one of them is this process's own write, cut
// short while it runs; one under its number that it did not make is an earlier process's that
// had the same number (a restarted container, say), and its lock tells whether a writer lives.
QMutex gMadeLock;
QSet<QString>& Made() {
  static QSet<QString> made;
  return made;
}

// By name, whatever path the folder is reached by: the random part makes each name unique.
bool MadeHere(const QString& folder) {
  QMutexLocker locker(&gMadeLock);
  return Made().contains(Name(folder));
}

}  // namespace

QString CreateSaveWorkFolder(const QString& destination, QString& message) {
  const QString folder = Parent(destination);
  if (folder.isEmpty()) return {};
  // A save that was killed midway left its folder, with a copy of the document, behind.
  RemoveStaleSaveWorkFolders(folder);
  const QString stem = QLatin1String(kSaveWorkFolderPrefix) + QString::number(::getpid()) +
                       QLatin1Char('-');
  for (int attempt = 0; attempt < 64; ++attempt) {
    const QString candidate = Child(folder, stem + RandomPart(12));
    if (::mkdir(PosixFile::Encode(candidate).constData(), 0700) == 0) {
      QMutexLocker locker(&gMadeLock);
      Made().insert(Name(candidate));
      return candidate;
    }
    if (errno != EEXIST) {
      message = PosixFile::ErrorText(errno);
      return {};
    }
  }
  message = PosixFile::ErrorText(EEXIST);
  return {};
}

namespace {

// A work folder in folder: its path and whether the process that made it still runs.
struct WorkFolder {
  QString Path;
  bool Live = false;
  bool Own = false;
};

QList<WorkFolder> SaveWorkFolders(const QString& folder) {
  QList<WorkFolder> found;
  const QString base = NativePath(folder);
  if (base.isEmpty()) return found;
  SaveTestSeam::Reach("work-folders.listed");
  DIR* dir = ::opendir(PosixFile::Encode(base).constData());
  if (!dir) return found;
  const QByteArray prefix(kSaveWorkFolderPrefix);
  while (dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (!name.startsWith(prefix)) continue;
    const QByteArray rest = name.mid(prefix.size());
    const qsizetype dash = rest.indexOf('-');
    bool numeric = false;
    const long pid = dash > 0 ? rest.left(dash).toLong(&numeric) : 0;
    WorkFolder item;
    item.Path = Child(base, PosixFile::Decode(name));
    item.Own = MadeHere(item.Path);
    // A folder of a process that still runs may be a save in progress.
    item.Live = numeric && ProcessIsRunning(static_cast<pid_t>(pid));
    found.append(item);
  }
  ::closedir(dir);
  return found;
}

// The work folders in folder that a process no longer running made; ours and live ones stay out.
QStringList LeftoverWorkFolders(const QList<WorkFolder>& items) {
  QStringList leftovers;
  for (const WorkFolder& item : items)
    if (!item.Live) leftovers.append(item.Path);
  return leftovers;
}

// Our own real folder (not a link, not someone else's).
bool OwnFolder(const QByteArray& native) {
  struct stat st {};
  return ::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

bool HoldsRecord(int fd) {
  struct stat st {};
  return ::fstatat(fd, Files::InPlaceWrite::kRecordName, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// A real folder (not a link), whoever made it.
bool RealFolder(const QByteArray& native) {
  struct stat st {};
  return ::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes the files in a work folder of ours and the folder itself; with keepRecords a folder
// that holds the record of an unfinished write stays whole. With anyOwner, another user's work
// folder whose write this process finished goes too, where the system lets it.
bool EmptyAndRemove(const QString& item, bool keepRecords, bool anyOwner = false) {
  const QByteArray native = PosixFile::Encode(item);
  // Opened without following a link, and checked on the descriptor that is emptied.
  const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || (!anyOwner && st.st_uid != ::getuid()) ||
      (keepRecords && HoldsRecord(fd))) {
    ::close(fd);
    return false;
  }
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  // A work folder holds files only; anything else inside keeps the folder.
  while (dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat inner {};
    if (::fstatat(fd, name, &inner, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(inner.st_mode) || S_ISLNK(inner.st_mode)) ::unlinkat(fd, name, 0);
  }
  ::closedir(dir);
  return ::rmdir(native.constData()) == 0;
}

// Work folders whose failed settling the user was told of already in this process.
QMutex gToldLock;
QSet<QString>& Told() {
  static QSet<QString> told;
  return told;
}

// Settles the records in the work folders listed in folder that no running writer holds; beside
// says whether the folder is the files' own; with onlyIn set, only the records of files in that
// folder are settled.
void SettleRecords(const QList<WorkFolder>& items, const QString& folder, bool beside, const QString& onlyIn,
                   QStringList& messages) {
  for (const WorkFolder& item : items) {
    // A record of this process is its own save, cut short while it runs; the next start ends it.
    // Any other is ended once no writer holds its lock, whatever its number says.
    if (item.Own) continue;
    // Another user's folder too: whoever opens the file next finishes that user's write, or is
    // told of it; the record is trusted only where its maker may write the file.
    if (!RealFolder(PosixFile::Encode(item.Path))) continue;
    const Files::InPlaceWrite::Outcome outcome =
        Files::InPlaceWrite::Settle(item.Path, beside ? NativePath(folder) : QString(), onlyIn);
    using Settled = Files::InPlaceWrite::Settled;
    if (outcome.State == Settled::Done || outcome.State == Settled::Gone) EmptyAndRemove(item.Path, false, true);
    const QString name = Name(outcome.Destination);
    const QString whose = outcome.Owner.isEmpty() ? QString() : QStringLiteral(" by another user (") + outcome.Owner + QStringLiteral(")");
    if (outcome.Finished) {
      messages.append(QStringLiteral("A save of “") + name + QStringLiteral("”") + whose +
                      QStringLiteral(" was cut short. It has been finished from the verified copy that was kept, so "
                                     "the file holds the saved version.\n\n") +
                      outcome.Destination);
    } else if (outcome.State == Settled::Failed) {
      QMutexLocker locker(&gToldLock);
      if (Told().contains(item.Path)) continue;
      Told().insert(item.Path);
      const QString what = outcome.Owner.isEmpty()
                               ? QString()
                               : QStringLiteral(" To have it finished, ") + outcome.Owner +
                                     QStringLiteral(" (or an administrator) can open the file in Norvalk; until then, do not "
                                                    "save over the file if you want to keep that version.");
      messages.append(QStringLiteral("A save of “") + (name.isEmpty() ? item.Path : name) + QStringLiteral("”") + whose +
                      QStringLiteral(" was cut short and could not be finished. The file may hold part of the new "
                                     "version; the complete version is kept in “") +
                      item.Path + QStringLiteral("”.") + what + QStringLiteral("\n\n") + outcome.Problem);
    }
  }
}

}  // namespace

int RemoveEmptySaveWorkFolders(const QString& folder) {
  int removed = 0;
  for (const QString& item : LeftoverWorkFolders(SaveWorkFolders(folder))) {
    const QByteArray native = PosixFile::Encode(item);
    if (!OwnFolder(native)) continue;
    if (::rmdir(native.constData()) == 0) ++removed;  // rmdir leaves a folder that holds anything
  }
  return removed;
}

namespace {

int RemoveStale(const QList<WorkFolder>& items) {
  int removed = 0;
  for (const QString& item : LeftoverWorkFolders(items))
    if (EmptyAndRemove(item, true)) ++removed;
  return removed;
}

}  // namespace

int RemoveStaleSaveWorkFolders(const QString& folder) { return RemoveStale(SaveWorkFolders(folder)); }

namespace {

// The set-aside saves lie where every user who opens the file looks: a folder for each user in
// a folder all users share, which survives a restart. A folder of the user's own that anyone
// else made, or that others may write, is not used.
constexpr const char* kSetAsidePrefix = "norvalk-set-aside-";

QString SharedSetAsideRoot() {
  const QString root = qEnvironmentVariable("NORVALK_SET_ASIDE_ROOT");
  return root.isEmpty() ? QStringLiteral("/var/tmp") : NativePath(root);
}

bool TrustedSetAside(const QString& folder, uid_t user) {
  struct stat st {};
  return ::lstat(PosixFile::Encode(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == user &&
         (st.st_mode & 022) == 0;
}

// Where an earlier version kept the user's set-aside saves, in the user's own data folder.
QString EarlierSetAsideFolder() {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (data.isEmpty()) return {};
  const QString folder = NativePath(data) + QStringLiteral("/" NORVALK_BUNDLE_IDENTIFIER "/Set-aside saves");
  return IsFolder(folder) ? folder : QString();
}

// The other users' set-aside folders.
QStringList OthersSetAsideFolders() {
  QStringList found;
  const QString root = SharedSetAsideRoot();
  DIR* dir = ::opendir(PosixFile::Encode(root).constData());
  if (!dir) return found;
  const QByteArray prefix(kSetAsidePrefix);
  while (dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (!name.startsWith(prefix)) continue;
    bool numeric = false;
    const qulonglong user = name.mid(prefix.size()).toULongLong(&numeric);
    if (!numeric || user == ::geteuid() || user > 0xFFFFFFFEull) continue;
    const QString folder = Child(root, PosixFile::Decode(name));
    if (TrustedSetAside(folder, static_cast<uid_t>(user))) found.append(folder);
  }
  ::closedir(dir);
  return found;
}

// Removes the leads of the user's own set-aside folder whose work folder is gone, as it goes once
// its write is settled by any name.
void DropDeadLeads(const QString& aside) {
  const QByteArray native = PosixFile::Encode(aside);
  DIR* dir = ::opendir(native.constData());
  if (!dir) return;
  const QString prefix = OtherNamesEntry(QString());
  while (dirent* entry = ::readdir(dir)) {
    if (!PosixFile::Decode(QByteArray(entry->d_name)).startsWith(prefix)) continue;
    const QByteArray lead = native + '/' + entry->d_name;
    QByteArray target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(lead.constData(), target.data(), size_t(target.size()));
    if (length > 0 && length < target.size() && RealFolder(target.left(length))) continue;
    ::unlink(lead.constData());
  }
  ::closedir(dir);
}

}  // namespace

QStringList SettleStaleSaveWorkFolders(const QString& folder, bool withSetAside) {
  QStringList messages;
  QStringList own;
  if (withSetAside) {
    for (const QString& aside : {SetAsideSaveFolder(false), EarlierSetAsideFolder()})
      if (!aside.isEmpty()) own.append(aside);
  }
  // Other users' set-aside saves only for the files of this folder.
  const QStringList others = withSetAside && !folder.isEmpty() ? OthersSetAsideFolders() : QStringList();
  // Each folder is listed once for both passes: only a live writer adds a work folder meanwhile,
  // and its folders stay out of both; one the settling ended is simply gone for the second.
  const QList<WorkFolder> here = folder.isEmpty() ? QList<WorkFolder>() : SaveWorkFolders(folder);
  QList<QList<WorkFolder>> ownItems;
  for (const QString& aside : own) ownItems.append(SaveWorkFolders(aside));
  if (!folder.isEmpty()) SettleRecords(here, folder, true, QString(), messages);
  for (int i = 0; i < own.size(); ++i) SettleRecords(ownItems[i], own[i], false, QString(), messages);
  for (const QString& aside : others) SettleRecords(SaveWorkFolders(aside), aside, false, NativePath(folder), messages);
  RemoveStale(here);
  for (const QList<WorkFolder>& items : ownItems) RemoveStale(items);
  for (const QString& aside : own) DropDeadLeads(aside);
  return messages;
}

QString OtherNamesEntry(const QString& identity) {
  QString name = QStringLiteral("in-place-of-") + identity;
  return name.replace(QLatin1Char(':'), QLatin1Char('-'));
}

QStringList SettleByIdentity(const QString& file) {
  QStringList messages;
  const PosixFile::Status status = PosixFile::StatusOf(NativePath(file), true);
  if (!status.Exists || !S_ISREG(status.Mode) || status.Links < 2) return messages;
  const QString own = SetAsideSaveFolder(false);
  QStringList asides = OthersSetAsideFolders();
  if (!own.isEmpty()) asides.prepend(own);
  const QString entryName = OtherNamesEntry(status.Identity);
  for (const QString& aside : asides) {
    const QByteArray entry = PosixFile::Encode(Child(aside, entryName));
    QByteArray target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(entry.constData(), target.data(), size_t(target.size()));
    if (length <= 0 || length >= target.size()) continue;
    const QString work = PosixFile::Decode(target.left(length));
    const bool mine = aside == own;
    if (Name(work).startsWith(QLatin1String(kSaveWorkFolderPrefix)) && RealFolder(PosixFile::Encode(work))) {
      WorkFolder item;
      item.Path = work;
      item.Own = MadeHere(work);
      // A work folder of the set-aside folder itself records its file's path; any other lies
      // beside its file.
      const bool beside = Parent(work) != aside;
      SettleRecords({item}, Parent(work), beside, QString(), messages);
    }
    // Once the write is settled the entry leads nowhere; only the folder's owner may remove it.
    if (mine && !RealFolder(PosixFile::Encode(work))) ::unlink(entry.constData());
  }
  return messages;
}

QString SetAsideSaveFolder(bool create) {
  const QString root = SharedSetAsideRoot();
  if (root.isEmpty() || !IsFolder(root)) return {};
  const QString folder = Child(root, QLatin1String(kSetAsidePrefix) + QString::number(::geteuid()));
  if (TrustedSetAside(folder, ::geteuid())) return folder;
  if (!create) return {};
  // Readable by all, so another user finds what a save of a file they may open left here; each
  // work folder in it lets in exactly those who may read its file.
  if (::mkdir(PosixFile::Encode(folder).constData(), 0755) != 0 && errno != EEXIST) return {};
  return TrustedSetAside(folder, ::geteuid()) ? folder : QString();
}

// ---- Save refusals ----------------------------------------------------------------------------

namespace {

// Whether an item's mode bits let this process write it: the bits of the class it falls in
// (owner, group, others). Root is refused only where no class may write, as the system does
// with execute bits, so a file or folder made read-only on purpose stays so for it too.
bool ModeAllowsWriting(const PosixFile::Status& status) {
  const uid_t user = ::geteuid();
  if (user == 0) return (status.Mode & 0222) != 0;
  if (status.Owner == user) return (status.Mode & S_IWUSR) != 0;
  bool inGroup = status.Group == ::getegid();
  if (!inGroup) {
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
      std::vector<gid_t> groups(static_cast<size_t>(count));
      const int got = ::getgroups(count, groups.data());
      for (int i = 0; i < got && !inGroup; ++i) inGroup = groups[size_t(i)] == status.Group;
    }
  }
  return (status.Mode & (inGroup ? S_IWGRP : S_IWOTH)) != 0;
}

}  // namespace

QString SaveRefusal(const QString& destination, bool forExport) {
  if (destination.isEmpty()) return {};
  const QString path = NativePath(destination);
  const PosixFile::Status file = PosixFile::StatusOf(path, true);
  if (file.Exists && S_ISREG(file.Mode) && !ModeAllowsWriting(file))
    return forExport ? QStringLiteral("The file is read-only. Choose another file for the export.")
                     : QStringLiteral("The file is read-only. Use Save As to keep your edits in another file.");
  const PosixFile::Status folder = PosixFile::StatusOf(Parent(path), true);
  if (folder.Exists && S_ISDIR(folder.Mode) && !ModeAllowsWriting(folder))
    return forExport ? QStringLiteral("The folder is read-only. Choose another folder for the export.")
                     : QStringLiteral("The folder is read-only. Use Save As to keep your edits in another folder.");
  return {};
}

bool FileModeAllowsWriting(const QString& path) {
  const PosixFile::Status file = PosixFile::StatusOf(NativePath(path), true);
  return file.Exists && S_ISREG(file.Mode) && ModeAllowsWriting(file);
}

}  // namespace FolderItemExtension
