/*
 * Wraps Linux file calls so that callers work with Qt strings, plain status values and owned
 * descriptors. The looks by path and by descriptor all end in StatusAt, whose Status later tells
 * the permission functions what a file has now and what it should get. Failures come back as
 * return values or inside Status, with errno left for ErrorText to describe. No state is kept
 * between calls.
 */
#include "files/stage/PosixFile.h"

#include "files/stage/SaveTestSeam.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace PosixFile {

QByteArray Encode(const QString& path) { return QFile::encodeName(path); }

QString Decode(const QByteArray& native) { return QFile::decodeName(native); }

QString ErrorText(int errorNumber) {
  char buffer[256] = {};
  // The GNU strerror_r may hand back a static text instead of filling the buffer.
  const char* text = ::strerror_r(errorNumber, buffer, sizeof buffer);
  return QString::fromLocal8Bit(text ? text : buffer);
}

// A failed look leaves Exists false and puts errno in Error, so a caller can tell a missing item
// from one it may not reach.
Status StatusAt(int folderFd, const QByteArray& name, bool followLinks, bool fresh) {
  Status status;
  struct statx sx {};
  int flags = (fresh ? AT_STATX_FORCE_SYNC : AT_STATX_SYNC_AS_STAT) | (followLinks ? 0 : AT_SYMLINK_NOFOLLOW);
  // With an empty name statx describes folderFd itself, which is how StatusOfDescriptor gets its
  // answer.
  if (name.isEmpty()) flags |= AT_EMPTY_PATH;
  if (::statx(folderFd, name.constData(), flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    status.Error = errno;
    return status;
  }
  status.Exists = true;
  status.Mode = sx.stx_mode;
  status.Device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  status.Size = static_cast<qint64>(sx.stx_size);
  status.Group = sx.stx_gid;
  status.Owner = sx.stx_uid;
  status.Inode = static_cast<ino_t>(sx.stx_ino);
  status.Links = sx.stx_nlink;
  status.ModifiedSeconds = sx.stx_mtime.tv_sec;
  status.ModifiedNanoseconds = sx.stx_mtime.tv_nsec;
  status.ChangedSeconds = sx.stx_ctime.tv_sec;
  status.ChangedNanoseconds = sx.stx_ctime.tv_nsec;
  status.Identity = QString::number(static_cast<qulonglong>(status.Device)) + QLatin1Char(':') +
                    QString::number(static_cast<qulonglong>(sx.stx_ino));
  // The mask says whether the file system filled in the birth time. Device 8:1 and inode 131 give
  // "2049:131", then ":1700000000.5" for a birth 5 ns into that second: the nanoseconds are not
  // padded, so compare the text whole and do not read it as a decimal.
  if (sx.stx_mask & STATX_BTIME)
    status.Identity += QLatin1Char(':') + QString::number(sx.stx_btime.tv_sec) + QLatin1Char('.') +
                       QString::number(sx.stx_btime.tv_nsec);
  return status;
}

Status StatusOf(const QString& path, bool followLinks) {
  return StatusAt(AT_FDCWD, Encode(path), followLinks);
}

Status FreshStatusOf(const QString& path, bool followLinks) {
  return StatusAt(AT_FDCWD, Encode(path), followLinks, true);
}

Status StatusOfDescriptor(int fd) { return StatusAt(fd, QByteArray(), true); }

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    Close();
    // Release empties other, so one object alone closes the number; the self check keeps Close
    // from ending the descriptor being moved.
    mFd = other.Release();
  }
  return *this;
}

Descriptor::~Descriptor() { Close(); }

int Descriptor::Release() {
  const int fd = mFd;
  mFd = -1;
  return fd;
}

bool Descriptor::Close() {
  if (mFd < 0) return true;
  // The number is given up before close runs, so a failed close is not tried again by the
  // destructor, when the number may already belong to another file.
  const int fd = Release();
  return ::close(fd) == 0;
}

// Ownership goes first and the mode last, because the mode depends on whether the group was kept
// and because fchown can clear set-id bits.
bool TakeOverPermissions(int fd, const Status& current, const Status& replaced) {
  mode_t mode = replaced.Mode & 07777;
  bool groupKept = replaced.Group == current.Group;
  // Giving a file away takes a privilege (root saving another user's file has it); without it
  // the new file stays the saver's and only the group is tried.
  if (replaced.Owner != current.Owner && !SaveTestSeam::CallRefused("fchown-owner") &&
      ::fchown(fd, replaced.Owner, replaced.Group) == 0) {
    groupKept = true;
  } else if (!groupKept) {
    // An owner of -1 tells fchown to leave the owner as it is.
    groupKept = !SaveTestSeam::CallRefused("fchown") && ::fchown(fd, static_cast<uid_t>(-1), replaced.Group) == 0;
  }
  // With the group lost, 0664 becomes 0604, and the set-group-id bit goes too, since it would now
  // act for a different group.
  if (!groupKept) mode &= ~mode_t(S_IRWXG | S_ISGID);
  // The owner change has cleared the set-id bits; the mode below gives back what the file had.
  if (SaveTestSeam::CallRefused("fchmod")) {
    errno = EPERM;
    return false;
  }
  return ::fchmod(fd, mode) == 0;
}

bool KeepOwnerAndGroup(int fd, const Status& current, const Status& replaced) {
  if (replaced.Owner != current.Owner)
    return !SaveTestSeam::CallRefused("fchown-owner") && ::fchown(fd, replaced.Owner, replaced.Group) == 0;
  if (replaced.Group != current.Group)
    return !SaveTestSeam::CallRefused("fchown") && ::fchown(fd, static_cast<uid_t>(-1), replaced.Group) == 0;
  return true;
}

bool MoveWithoutReplacing(int fromFolder, const char* fromName, int toFolder, const char* toName) {
  if (SaveTestSeam::CallRefused("renameat2")) {
    // Set by hand so that a refused call takes the hard link path below.
    errno = EINVAL;
  } else if (::renameat2(fromFolder, fromName, toFolder, toName, RENAME_NOREPLACE) == 0) {
    return true;
  }
  // Only errors meaning that the flag or call is not supported lead to the link; EEXIST, for one,
  // is the answer itself and goes back to the caller.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  if (::linkat(fromFolder, fromName, toFolder, toName, 0) != 0) return false;
  ::unlinkat(fromFolder, fromName, 0);
  return true;
}

void SyncFolder(const QString& folder) {
  Descriptor fd(::open(Encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.IsOpen()) ::fsync(fd.Get());
}

bool WriteAll(int fd, const char* data, qint64 size) {
  while (size > 0) {
    // Each call asks for at most 1 GiB, so 3 GiB takes at least three rounds.
    const ssize_t written = ::write(fd, data, static_cast<size_t>(qMin<qint64>(size, 1 << 30)));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

qint64 ReadUpTo(int fd, char* data, qint64 size) {
  qint64 done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, data + done, static_cast<size_t>(qMin<qint64>(size - done, 1 << 30)));
    if (got < 0 && errno == EINTR) continue;
    // End of file and error both stop here, so a count below size does not say which it was.
    if (got <= 0) break;
    done += got;
  }
  return done;
}

QString UserName(uid_t user) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  // An unknown user gives a return of 0 with found null, so both are checked. The name lies in
  // buffer and is converted before that goes away.
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return QString::fromLocal8Bit(found->pw_name);
  return QString::number(user);
}

std::vector<gid_t> GroupsOf(uid_t user, gid_t fallback, gid_t& primary) {
  // Set before the lookup, so primary holds a usable group on the early return too.
  primary = fallback;
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {fallback};
  primary = found->pw_gid;
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  // When 64 places are too few the call fails and puts the needed number in count; for 100 groups
  // the second try has room for 100.
  if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
    groups.resize(size_t(count));
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) return {found->pw_gid};
  }
  // Cuts the list to the groups reported: for a user in three, 64 entries become 3, and no zero
  // entries pass as group 0.
  groups.resize(size_t(count));
  return groups;
}

}  // namespace PosixFile
