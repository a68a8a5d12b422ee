#include "files/stage/FolderItemExtensionStage.h"
#include "files/stage/SaveWorkFolderParts.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/RandomName.h"
#include "files/stage/InPlaceWrite.h"
#include "files/stage/PosixFile.h"
#include "files/stage/SaveTestSeam.h"

namespace FolderItemExtension {

using namespace WorkFolderParts;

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

}  // namespace

namespace WorkFolderParts {

bool MadeHere(const QString& folder) {
  QMutexLocker locker(&gMadeLock);
  return Made().contains(Name(folder));
}

}  // namespace WorkFolderParts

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

}  // namespace

namespace WorkFolderParts {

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

bool RealFolder(const QByteArray& native) {
  struct stat st {};
  return ::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EmptyAndRemove(const QString& item, bool keepRecords, bool anyOwner) {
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

int RemoveStale(const QList<WorkFolder>& items) {
  int removed = 0;
  for (const QString& item : LeftoverWorkFolders(items))
    if (EmptyAndRemove(item, true)) ++removed;
  return removed;
}

}  // namespace WorkFolderParts

int RemoveEmptySaveWorkFolders(const QString& folder) {
  int removed = 0;
  for (const QString& item : LeftoverWorkFolders(SaveWorkFolders(folder))) {
    const QByteArray native = PosixFile::Encode(item);
    if (!OwnFolder(native)) continue;
    if (::rmdir(native.constData()) == 0) ++removed;  // rmdir leaves a folder that holds anything
  }
  return removed;
}

int RemoveStaleSaveWorkFolders(const QString& folder) { return RemoveStale(SaveWorkFolders(folder)); }

// ---- Set-aside folders ------------------------------------------------------------------------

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

}  // namespace

namespace WorkFolderParts {

QString EarlierSetAsideFolder() {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (data.isEmpty()) return {};
  const QString folder = NativePath(data) + QStringLiteral("/" NORVALK_BUNDLE_IDENTIFIER "/Set-aside saves");
  return IsFolder(folder) ? folder : QString();
}

QList<QPair<QString, uid_t>> OthersSetAsideFolders() {
  QList<QPair<QString, uid_t>> found;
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
    if (TrustedSetAside(folder, static_cast<uid_t>(user))) found.append({folder, static_cast<uid_t>(user)});
  }
  ::closedir(dir);
  return found;
}

QString LeadTarget(const QString& lead, uid_t owner) {
  const QByteArray native = PosixFile::Encode(lead);
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0 || st.st_uid != owner) return {};
  QByteArray target(PATH_MAX, '\0');
  ssize_t length = -1;
  if (S_ISLNK(st.st_mode)) {
    length = ::readlink(native.constData(), target.data(), size_t(target.size()));
  } else {
    PosixFile::Descriptor fd(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const PosixFile::Status status = fd.IsOpen() ? PosixFile::StatusOfDescriptor(fd.Get()) : PosixFile::Status();
    if (!status.Exists || !S_ISREG(status.Mode) || status.Owner != owner || status.Links != 1 || (status.Mode & 022) != 0)
      return {};
    length = qsizetype(PosixFile::ReadUpTo(fd.Get(), target.data(), target.size()));
  }
  if (length <= 0 || length >= target.size()) return {};
  const QString work = PosixFile::Decode(target.left(length));
  return QDir::isAbsolutePath(work) && Name(work).startsWith(QLatin1String(kSaveWorkFolderPrefix)) ? work : QString();
}

void DropDeadLeads(const QString& aside) {
  const QByteArray native = PosixFile::Encode(aside);
  DIR* dir = ::opendir(native.constData());
  if (!dir) return;
  const QString prefix = OtherNamesEntry(QString());
  while (dirent* entry = ::readdir(dir)) {
    const QString name = PosixFile::Decode(QByteArray(entry->d_name));
    // A draft belongs to a write that places its lead now.
    if (!name.startsWith(prefix) || name.endsWith(QLatin1String(".new"))) continue;
    const QString lead = Child(aside, name);
    const QString work = LeadTarget(lead, ::geteuid());
    if (!work.isEmpty() && RealFolder(PosixFile::Encode(work))) continue;
    ::unlink(PosixFile::Encode(lead).constData());
  }
  ::closedir(dir);
}

}  // namespace WorkFolderParts

QString OtherNamesEntry(const QString& identity) {
  QString name = QStringLiteral("in-place-of-") + identity;
  return name.replace(QLatin1Char(':'), QLatin1Char('-'));
}

QString SetAsideSaveFolder(bool create) {
  const QString root = SharedSetAsideRoot();
  if (root.isEmpty() || !IsFolder(root)) return {};
  const QString folder = SetAsideFolderOf(::geteuid());
  if (TrustedSetAside(folder, ::geteuid())) {
    // One made under an umask that kept others out hides the leads.
    struct stat st {};
    if (create && ::lstat(PosixFile::Encode(folder).constData(), &st) == 0 && (st.st_mode & 0011) != 0011)
      ::chmod(PosixFile::Encode(folder).constData(), (st.st_mode & 07777) | 0011);
    return folder;
  }
  if (!create) return {};
  // Others may look up a lead by its name, whatever the umask: each work folder and each file in
  // it is the user's alone.
  const QByteArray native = PosixFile::Encode(folder);
  if (::mkdir(native.constData(), 0711) == 0) ::chmod(native.constData(), 0711);
  return TrustedSetAside(folder, ::geteuid()) ? folder : QString();
}

QString SetAsideFolderOf(unsigned user) {
  const QString root = SharedSetAsideRoot();
  return root.isEmpty() ? QString() : Child(root, QLatin1String(kSetAsidePrefix) + QString::number(user));
}

}  // namespace FolderItemExtension
