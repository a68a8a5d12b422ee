#include "files/stage/FolderItemExtensionStage.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QPair>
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
#include "files/stage/FileRights.h"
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

// Tells the user, once a process, of a work folder whose write could not be finished.
bool FirstTold(const QString& item) {
  QMutexLocker locker(&gToldLock);
  if (Told().contains(item)) return false;
  Told().insert(item);
  return true;
}

QString WhoseSave(const QString& owner) {
  return owner.isEmpty() ? QString() : QStringLiteral(" by another user (") + owner + QStringLiteral(")");
}

QString FinishLater(const QString& owner) {
  return QStringLiteral(" To have it finished, ") + owner +
         QStringLiteral(" (or an administrator) can open the file in Norvalk; until then, do not save over the file if "
                        "you want to keep that version.");
}

// Settles the records in the work folders listed in folder that no running writer holds; beside
// says whether the folder is the files' own; with onlyIn set, only the records of files in that
// folder are settled; with found set, the file is that one, found by its identity. Another user's
// work folder is settled only with othersToo, where that user's lead led to it.
void SettleRecords(const QList<WorkFolder>& items, const QString& folder, bool beside, const QString& onlyIn,
                   QStringList& messages, const QString& found = {}, bool othersToo = false) {
  for (const WorkFolder& item : items) {
    // A record of this process is its own save, cut short while it runs; the next start ends it.
    // Any other is ended once no writer holds its lock, whatever its number says.
    if (item.Own) continue;
    struct stat st {};
    if (::lstat(PosixFile::Encode(item.Path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (st.st_uid != ::geteuid() && !othersToo) continue;
    const Files::InPlaceWrite::Outcome outcome =
        Files::InPlaceWrite::Settle(item.Path, beside ? NativePath(folder) : QString(), onlyIn, found);
    using Settled = Files::InPlaceWrite::Settled;
    if (outcome.State == Settled::Done) EmptyAndRemove(item.Path, false, true);
    const QString name = Name(outcome.Destination);
    const QString whose = WhoseSave(outcome.Owner);
    if (outcome.Finished) {
      messages.append(QStringLiteral("A save of “") + name + QStringLiteral("”") + whose +
                      QStringLiteral(" was cut short. It has been finished from the verified copy that was kept, so "
                                     "the file holds the saved version.\n\n") +
                      outcome.Destination);
    } else if (outcome.State == Settled::Failed) {
      if (!FirstTold(item.Path)) continue;
      const QString what = outcome.Owner.isEmpty() ? QString() : FinishLater(outcome.Owner);
      // A record that cannot be read names no file.
      const QString cut = name.isEmpty()
                              ? QStringLiteral("A save was cut short and could not be finished. The file it was "
                                               "writing may hold part of the new version")
                              : QStringLiteral("A save of “") + name + QStringLiteral("”") + whose +
                                    QStringLiteral(" was cut short and could not be finished. The file may hold part "
                                                   "of the new version");
      messages.append(cut + QStringLiteral("; the complete version is kept in “") + item.Path + QStringLiteral("”.") +
                      what + QStringLiteral("\n\n") + outcome.Problem);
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

// The other users' set-aside folders, each with its user.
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

// The work folder a lead of owner's leads to, or empty: its content, or where an earlier version
// made it a symbolic link, the link's target. Only a lead that is owner's own, with one name and
// writable by no one else, counts.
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

// Removes the leads of the user's own set-aside folder whose work folder is gone, as it goes once
// its write is settled by any name.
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

}  // namespace

namespace {

// One settling at a time in the process: an open waits for the launch sweep's settling of the
// same write rather than finding it busy and showing the file half finished.
QRecursiveMutex gSettleLock;

}  // namespace

QStringList SettleStaleSaveWorkFolders(const QString& folder, bool withSetAside) {
  QMutexLocker settling(&gSettleLock);
  QStringList messages;
  QStringList own;
  if (withSetAside) {
    for (const QString& aside : {SetAsideSaveFolder(false), EarlierSetAsideFolder()})
      if (!aside.isEmpty()) own.append(aside);
  }
  // Each folder is listed once for both passes: only a live writer adds a work folder meanwhile,
  // and its folders stay out of both; one the settling ended is simply gone for the second.
  const QList<WorkFolder> here = folder.isEmpty() ? QList<WorkFolder>() : SaveWorkFolders(folder);
  QList<QList<WorkFolder>> ownItems;
  for (const QString& aside : own) ownItems.append(SaveWorkFolders(aside));
  if (!folder.isEmpty()) SettleRecords(here, folder, true, QString(), messages);
  for (int i = 0; i < own.size(); ++i) SettleRecords(ownItems[i], own[i], false, QString(), messages);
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
  QMutexLocker settling(&gSettleLock);
  QStringList messages;
  const QString path = NativePath(file);
  const PosixFile::Status status = PosixFile::StatusOf(path, true);
  if (!status.Exists || !S_ISREG(status.Mode)) return messages;
  // Records name the file by the path a save writes.
  QString resolved = ResolveSaveDestination(path);
  if (resolved.isEmpty()) resolved = path;
  const QString entryName = OtherNamesEntry(status.Identity);
  auto settle = [&](const QString& work, bool othersToo) {
    if (!RealFolder(PosixFile::Encode(work))) return;
    WorkFolder item;
    item.Path = work;
    item.Own = MadeHere(work);
    SettleRecords({item}, Parent(work), false, QString(), messages, resolved, othersToo);
  };
  const QString own = SetAsideSaveFolder(false);
  if (!own.isEmpty()) {
    const QString lead = Child(own, entryName);
    const QString work = LeadTarget(lead, ::geteuid());
    if (!work.isEmpty()) settle(work, false);
    // Once the write is settled the lead leads nowhere.
    if (!work.isEmpty() && !RealFolder(PosixFile::Encode(work))) ::unlink(PosixFile::Encode(lead).constData());
  }
  // Other users' leads are found by the file's identity alone; nothing else they keep is looked at.
  for (const auto& [aside, user] : OthersSetAsideFolders()) {
    const QString lead = Child(aside, entryName);
    const PosixFile::Status seen = PosixFile::StatusOf(lead, false);
    if (!seen.Exists || seen.Owner != user || (!S_ISLNK(seen.Mode) && (!S_ISREG(seen.Mode) || seen.Links != 1)))
      continue;
    // Root finishes the write from what the lead leads to, where its maker may write the file.
    if (::geteuid() == 0) {
      const QString work = LeadTarget(lead, user);
      if (!work.isEmpty()) settle(work, true);
      continue;
    }
    // Anyone else is told, where that user may write the file, as the kernel judges it: the
    // copy is that user's alone.
    gid_t primary = 0;
    if (!FileRights::MayWritePath(PosixFile::Encode(resolved), status.Owner, status.Group, status.Mode, user,
                                  PosixFile::GroupsOf(user, seen.Group, primary)))
      continue;
    if (!FirstTold(lead)) continue;
    const QString owner = PosixFile::UserName(user);
    messages.append(QStringLiteral("A save of “") + Name(path) + QStringLiteral("”") + WhoseSave(owner) +
                    QStringLiteral(" was cut short and could not be finished. The file may hold part of the new "
                                   "version; the complete version is kept where only that user can read it.") +
                    FinishLater(owner) + QStringLiteral("\n\n") + path);
  }
  return messages;
}

namespace {

// Whether folder holds an entry whose name starts with prefix, or any entry with an empty one.
bool HoldsEntry(const QString& folder, const QByteArray& prefix) {
  if (folder.isEmpty()) return false;
  DIR* dir = ::opendir(PosixFile::Encode(folder).constData());
  if (!dir) return false;
  bool held = false;
  while (dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (name.startsWith(prefix)) {
      held = true;
      break;
    }
  }
  ::closedir(dir);
  return held;
}

}  // namespace

bool SaveLeftoversMayBeFor(const QString& file) {
  // A settling under way, the launch sweep's, may be finishing this very file.
  if (!gSettleLock.try_lock()) return true;
  gSettleLock.unlock();
  const QString path = NativePath(file);
  QString folder = Parent(ResolveSaveDestination(path));
  if (folder.isEmpty()) folder = Parent(path);
  if (HoldsEntry(folder, QByteArray(kSaveWorkFolderPrefix))) return true;
  // The own set-aside folders hold nothing once every save there has ended.
  for (const QString& aside : {SetAsideSaveFolder(false), EarlierSetAsideFolder()})
    if (HoldsEntry(aside, QByteArray())) return true;
  const PosixFile::Status status = PosixFile::StatusOf(path, true);
  if (!status.Exists || !S_ISREG(status.Mode)) return false;
  const QString entryName = OtherNamesEntry(status.Identity);
  for (const auto& [aside, user] : OthersSetAsideFolders()) {
    if (PosixFile::StatusOf(Child(aside, entryName), false).Exists) return true;
  }
  return false;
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

QString SetAsideRefusal() {
  if (!SetAsideSaveFolder(true).isEmpty()) return {};
  const QString folder = SetAsideFolderOf(::geteuid());
  const QString why = QStringLiteral("The file cannot be saved: the folder “") + folder +
                      QStringLiteral("”, where Norvalk keeps what other users must know of a save into the file "
                                     "itself, ");
  const PosixFile::Status seen = PosixFile::StatusOf(folder, false);
  if (seen.Exists && seen.Owner != ::geteuid())
    return why + QStringLiteral("belongs to another user (") + PosixFile::UserName(seen.Owner) +
           QStringLiteral("). An administrator can remove it; until then, use Save As to keep your edits in another "
                          "file.");
  return why + QStringLiteral("could not be made private to you. Use Save As to keep your edits in another file.");
}

// ---- Save refusals ----------------------------------------------------------------------------

namespace {

// Whether an item's mode bits let this process write it: the bits of the class it falls in
// (owner, group, others). Root is refused only where no class may write, as the system does
// with execute bits, so a file or folder made read-only on purpose stays so for it too.
bool ModeAllowsWriting(const PosixFile::Status& status, const QString& path) {
  const uid_t user = ::geteuid();
  if (user == 0) return (status.Mode & 0222) != 0;
  std::vector<gid_t> groups{::getegid()};
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> more(static_cast<size_t>(count));
    const int got = ::getgroups(count, more.data());
    if (got > 0) groups.insert(groups.end(), more.begin(), more.begin() + got);
  }
  // The ACL's entries count as the bits do: a user a named entry lets write may write.
  return FileRights::MayWritePath(PosixFile::Encode(path), status.Owner, status.Group, status.Mode, user, groups);
}

}  // namespace

QString SaveRefusal(const QString& destination, bool forExport) {
  if (destination.isEmpty()) return {};
  const QString path = NativePath(destination);
  const PosixFile::Status file = PosixFile::StatusOf(path, true);
  if (file.Exists && S_ISREG(file.Mode) && !ModeAllowsWriting(file, path))
    return forExport ? QStringLiteral("The file is read-only. Choose another file for the export.")
                     : QStringLiteral("The file is read-only. Use Save As to keep your edits in another file.");
  const PosixFile::Status folder = PosixFile::StatusOf(Parent(path), true);
  if (folder.Exists && S_ISDIR(folder.Mode) && !ModeAllowsWriting(folder, Parent(path)))
    return forExport ? QStringLiteral("The folder is read-only. Choose another folder for the export.")
                     : QStringLiteral("The folder is read-only. Use Save As to keep your edits in another folder.");
  return {};
}

bool FileModeAllowsWriting(const QString& path) {
  const PosixFile::Status file = PosixFile::StatusOf(NativePath(path), true);
  return file.Exists && S_ISREG(file.Mode) && ModeAllowsWriting(file, NativePath(path));
}

}  // namespace FolderItemExtension
