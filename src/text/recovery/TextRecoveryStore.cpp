// The store folder, its lock file and the identities that prove both unchanged between looks.

#include "text/recovery/TextRecoveryIO.h"


#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "core/ItemIdentityText.h"
#include "core/RandomName.h"
#include "files/stage/PosixFile.h"
#include "files/stage/SaveTestSeam.h"
#include "text/recovery/TextRecoveryLook.h"

namespace TextRecoveryIO {

namespace {

// Opens the store folder, takes an exclusive lock on a file inside it, and lets later steps prove
// that both are still the same. Initialization makes the folders, opens the root, then opens,
// creates or repairs the lock file and locks it, comparing paths with descriptors between the
// steps because another process may move things at any point. What it learns goes into the result
// as a handle of descriptor and identities, which OwnsStore checks again later. The lock lives as
// long as its descriptor, so whoever holds the handle must keep that open.
const QString kLockFile = QString::fromLatin1(kLockName);

QString LockPath(const QString& root) { return CleanPath(root) + QLatin1Char('/') + kLockFile; }

QString Errno(int error) { return QString::number(error); }

// A random stage name beside the lock, made exclusively; -1 with errno set when none could be.
int CreateStage(int folderFd, QByteArray& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = QByteArrayLiteral(".recovery-lock.") + RandomName::Part(6, RandomName::Letters::MixedAndDigits).toLatin1();
    const int fd = ::openat(folderFd, name.constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Only a name collision is worth another try. Any other error, such as a full disk, would
    // repeat and is returned at once with errno intact for the caller's diagnostic.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Without O_CREAT a missing lock fails with ENOENT, and one lacking owner read or write permission
// typically fails with EACCES. OpenLockDescriptor chooses between creating and repairing by these
// two codes.
int OpenLockAt(int folderFd) {
  return ::openat(folderFd, kLockName, O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
}

// Each missing folder on the way to path is made 0700; existing ones are left as they are.
void EnsureParents(const QString& path) {
  const QString clean = CleanPath(path);
  const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString walked;
  // Stops before the last part, which EnsureDirectory makes: for "/a/b/c" this loop covers "/a"
  // and "/a/b". The walk starts from a slash, so path must be absolute.
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    walked += QLatin1Char('/') + parts.at(i);
    const ItemLook look = LookAt(AT_FDCWD, PosixFile::Encode(walked), false);
    if (look.Exists) continue;
    // EEXIST means another process made the folder since the look above. Other failures end the
    // walk silently, and EnsureDirectory reports them by finding no usable folder.
    if (::mkdir(PosixFile::Encode(walked).constData(), 0700) != 0 && errno != EEXIST) return;
  }
}

}  // namespace

// Call it directly after the failed system call, before anything else can overwrite errno.
int NativeErrorNumber() { return errno; }

// Trims trailing slashes and nothing more: "/a/b//" becomes "/a/b", "/" stays, and ".." is not
// resolved. Identity texts include the path, so both sides of a comparison need this one spelling.
// A trailing slash would also make the system follow a link in the last place.
QString CleanPath(const QString& path) {
  QString text = path;
  while (text.size() > 1 && text.endsWith(QLatin1Char('/'))) text.chop(1);
  return text;
}

// An empty result means refused, so callers must test for it before comparing. It demands the
// right kind of item, owned by the effective user, and for isPrivate no rights for others.
QString SafeIdentity(const QString& path, bool directory, bool isPrivate) {
  if (path.isEmpty()) return {};
  const QString clean = CleanPath(path);
  const ItemLook look = LookAt(AT_FDCWD, PosixFile::Encode(clean), false);
  if (!look.Exists) return {};
  if (directory ? !S_ISDIR(look.Mode) : !S_ISREG(look.Mode)) return {};
  if (look.Owner != ::geteuid()) return {};
  // A second hard link would let the file be changed under another name. Folders are exempt, as
  // their link count can grow with subfolders.
  if (!directory && look.Links != 1) return {};
  // The mask covers group and others: 0700 leaves 0 and passes, 0750 leaves 050 and is refused.
  if (isPrivate && (look.Mode & 077) != 0) return {};
  const QString object = look.Identity;
  if (object.isEmpty()) return {};
  return ItemIdentityText(clean, object);
}

// An open descriptor keeps its file even after the path is renamed, deleted or reused. Comparing
// device and inode shows whether the path still leads to the file held; a deleted file also fails
// by its link count of 0.
bool DescriptorMatchesPath(int fd, const QString& path, bool directory) {
  if (fd < 0 || path.isEmpty()) return false;
  const ItemLook held = LookAt(fd, QByteArray(), false);
  const ItemLook named = LookAt(AT_FDCWD, PosixFile::Encode(CleanPath(path)), false);
  if (!held.Exists || !named.Exists) return false;
  if (directory ? !S_ISDIR(held.Mode) : !S_ISREG(held.Mode)) return false;
  if (held.Owner != ::geteuid()) return false;
  if (!directory && held.Links != 1) return false;
  return held.Device == named.Device && held.Inode == named.Inode &&
         (held.Mode & S_IFMT) == (named.Mode & S_IFMT) && held.Owner == named.Owner &&
         (directory || held.Links == named.Links);
}

// Two separate proofs: the path still has the identity recorded earlier, and the descriptor is
// open on that same folder. Work relative to the descriptor and work by path then reach the same
// place.
bool RootMatchesDescriptor(const QString& root, const QString& identity, int fd) {
  if (root.isEmpty() || identity.isEmpty() || fd < 0) return false;
  if (SafeIdentity(root, true, true) != identity) return false;
  return DescriptorMatchesPath(fd, root, true);
}

QString EnsureDirectory(const QString& folder, bool isPrivate) {
  if (folder.isEmpty()) return {};
  const QByteArray native = PosixFile::Encode(CleanPath(folder));
  // The outcome of mkdir is ignored because the look that follows decides, also when another
  // process was quicker. An existing folder keeps its mode, so one with 0755 is refused where
  // isPrivate is asked for.
  if (!LookAt(AT_FDCWD, native, false).Exists) (void)::mkdir(native.constData(), 0700);
  return SafeIdentity(folder, true, isPrivate);
}

// Closing the descriptor is what gives up the lock, so this belongs at the end of the store's use
// or on a failed start.
void ReleaseLock(int fd) {
  if (fd >= 0) (void)::close(fd);
}

void InitializeStore(const TextRecoveryWork::Init& request, TextRecoveryWork::InitResult& result) {
  const QString& appRoot = request.AppRoot;
  // Parents are made only for an absolute path. The application folder needs the right owner,
  // while the recovery folder inside it must also be closed to group and others.
  if (!appRoot.isEmpty() && appRoot.startsWith(QLatin1Char('/'))) EnsureParents(appRoot);
  if (EnsureDirectory(appRoot, false).isEmpty()) {
    result.Error = QStringLiteral("The application support folder is unavailable or unsafe.");
    return;
  }
  const QString root = CleanPath(appRoot) + QStringLiteral("/TextRecovery");
  const QString rootIdentity = EnsureDirectory(root, true);
  if (rootIdentity.isEmpty()) {
    result.Error = QStringLiteral("The recovery folder must be a private folder owned by your account. "
                                  "Existing contents were preserved.");
    return;
  }
  SaveTestSeam::Reach("recovery.init.before-open");
  const int folderFd =
      ::open(PosixFile::Encode(root).constData(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    const int error = NativeErrorNumber();
    result.Diagnostic = QStringLiteral("Opening recovery directory failed (errno ") + Errno(error) + QStringLiteral(").");
    result.Error = QStringLiteral("The recovery folder could not be opened. Existing recovery files were preserved.");
    return;
  }
  int lockFd = -1;
  bool succeeded = false;
  // Runs on every way out once the folder is open. The folder descriptor was needed only for
  // opening and is closed each time; the lock descriptor survives on success alone, when it passes
  // to the caller through result.FD.
  auto finish = [&] {
    if (!succeeded) ReleaseLock(lockFd);
    ::close(folderFd);
  };
  try {
    const QString lockPath = LockPath(root);
    auto changed = [&](const char* text) {
      result.Error = QString::fromUtf8(text);
    };
    if (!RootMatchesDescriptor(root, rootIdentity, folderFd)) {
      changed("The recovery folder changed while opening. Existing files were preserved.");
    } else if ((lockFd = OpenLockDescriptor(root, rootIdentity, folderFd, result)) >= 0) {
      // Taken after the open and then matched with the descriptor, so the identity kept for later
      // checks belongs to the very file about to be locked.
      const QString lockIdentity = SafeIdentity(lockPath, false, false);
      if (lockIdentity.isEmpty() || !DescriptorMatchesPath(lockFd, lockPath, false) ||
          !RootMatchesDescriptor(root, rootIdentity, folderFd)) {
        changed("The recovery folder or lock changed while opening.");
      } else if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int error = NativeErrorNumber();
        if (error == EWOULDBLOCK) {
          // Another holder is an ordinary outcome, reported by this flag with no error text. The
          // descriptor is closed by finish.
          result.Locked = true;
        } else {
          result.Diagnostic = QStringLiteral("Acquiring recovery lock failed (errno ") + Errno(error) + QStringLiteral(").");
          changed("Recovery could not acquire its lock. Existing recovery files were preserved.");
        }
      } else if (!DescriptorMatchesPath(lockFd, lockPath, false) ||
                 !RootMatchesDescriptor(root, rootIdentity, folderFd)) {
        // The lock belongs to the file, not its name. Had the path been given a new file before
        // flock succeeded, another process could lock that one and both would think they own the
        // store.
        changed("The recovery lock changed during acquisition.");
      } else if (::fchmod(lockFd, 0600) != 0) {
        const int error = NativeErrorNumber();
        result.Diagnostic = QStringLiteral("Securing recovery lock permissions failed (errno ") + Errno(error) + QStringLiteral(").");
        changed("The recovery lock permissions could not be secured. Existing recovery files were preserved.");
      } else if (!DescriptorMatchesPath(lockFd, lockPath, false) ||
                 !RootMatchesDescriptor(root, rootIdentity, folderFd)) {
        changed("The recovery folder or lock changed during acquisition.");
      } else {
        // The handle is filled in only after the final check, so a result without FD never stands
        // for a held store.
        result.FD = lockFd;
        result.Root = CleanPath(root);
        result.RootIdentity = rootIdentity;
        result.LockIdentity = lockIdentity;
        succeeded = true;
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

bool OwnsStore(const TextRecoveryWork::StoreStep& request) {
  const QString& root = request.Root;
  const QString& rootIdentity = request.RootIdentity;
  const QString& lockIdentity = request.LockIdentity;
  const int fd = request.FD;
  if (rootIdentity.isEmpty() || SafeIdentity(root, true, true) != rootIdentity) return false;
  const QString lockPath = LockPath(root);
  if (lockIdentity.isEmpty() || SafeIdentity(lockPath, false, false) != lockIdentity) return false;
  if (!DescriptorMatchesPath(fd, lockPath, false)) return false;
  // On a descriptor that already holds the lock this succeeds and changes nothing. If the lock is
  // not held it is taken now, or the call fails at once when another process has it.
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

int OpenLockDescriptor(const QString& root, const QString& rootIdentity, int folderFd,
                       TextRecoveryWork::Outcome& result) {
  if (!RootMatchesDescriptor(root, rootIdentity, folderFd)) {
    result.Error = QStringLiteral("The recovery folder changed while opening. Existing files were preserved.");
    return -1;
  }
  int fd = OpenLockAt(folderFd);
  if (fd >= 0) return fd;
  int error = NativeErrorNumber();
  if (error == ENOENT) {
    fd = CreateLockDescriptor(root, rootIdentity, folderFd, result);
    if (fd >= 0) return fd;
    // No descriptor and no error means that another process published its lock first. That file is
    // then opened, so both compete for the same lock.
    if (!result.Error.has_value() && RootMatchesDescriptor(root, rootIdentity, folderFd)) {
      fd = OpenLockAt(folderFd);
      if (fd < 0) error = NativeErrorNumber();
    }
  } else if (error == EACCES) {
    if (RepairLockPermissions(root, rootIdentity, folderFd, result)) {
      fd = OpenLockAt(folderFd);
      if (fd < 0) error = NativeErrorNumber();
    }
  }
  if (fd >= 0) return fd;
  // The helpers may have set a more exact message, which the general one below must not replace.
  if (result.Error.has_value()) return -1;
  result.Diagnostic = QStringLiteral("Opening recovery lock failed (errno ") + Errno(error) + QStringLiteral(").");
  result.Error = QStringLiteral("Recovery could not open its lock. Existing recovery files were preserved.");
  return -1;
}

// Makes the lock under a stage name and then renames it into place. The returned descriptor was
// opened on the stage, and it stays valid because a rename keeps the inode. Returning -1 without
// an error tells OpenLockDescriptor to look again for an existing lock.
int CreateLockDescriptor(const QString& root, const QString& rootIdentity, int folderFd,
                         TextRecoveryWork::Outcome& result) {
  if (!RootMatchesDescriptor(root, rootIdentity, folderFd)) return -1;
  QByteArray stageName;
  const int stageFd = CreateStage(folderFd, stageName);
  if (stageFd < 0) {
    const int error = NativeErrorNumber();
    result.Diagnostic = QStringLiteral("Creating recovery lock stage failed (errno ") + Errno(error) + QStringLiteral(").");
    result.Error = QStringLiteral("Recovery could not create its lock. Existing recovery files were preserved.");
    return -1;
  }
  const QString stagePath = CleanPath(root) + QLatin1Char('/') + QString::fromUtf8(stageName);
  bool published = false;
  try {
    if (!RootMatchesDescriptor(root, rootIdentity, folderFd) ||
        !DescriptorMatchesPath(stageFd, stagePath, false)) {
      result.Error = QStringLiteral("The recovery folder changed while creating its lock. Existing files were preserved.");
    } else {
      SaveTestSeam::Reach("recovery.lock.before-publish");
      // Replacing an existing lock would leave its holder with a file no longer at that name, and
      // a second process could then lock the new one. Hence the move fails with EEXIST instead.
      if (PosixFile::MoveWithoutReplacing(folderFd, stageName.constData(), folderFd, kLockName)) {
        published = true;
      } else {
        const int error = NativeErrorNumber();
        if (error != EEXIST) {
          result.Diagnostic = QStringLiteral("Publishing recovery lock exclusively failed (errno ") + Errno(error) + QStringLiteral(").");
          result.Error = QStringLiteral("Recovery could not create its lock safely. Existing recovery files were preserved.");
        }
      }
    }
  } catch (...) {
    // The stage is removed only while its name still leads to the file made here, so an item put
    // there by someone else is left alone.
    if (RootMatchesDescriptor(root, rootIdentity, folderFd) && DescriptorMatchesPath(stageFd, stagePath, false))
      ::unlinkat(folderFd, stageName.constData(), 0);
    ::close(stageFd);
    throw;
  }
  if (published) return stageFd;
  if (RootMatchesDescriptor(root, rootIdentity, folderFd) && DescriptorMatchesPath(stageFd, stagePath, false))
    ::unlinkat(folderFd, stageName.constData(), 0);
  ::close(stageFd);
  return -1;
}

// Restores owner access to a lock that cannot be opened. It works by name, as there is no
// descriptor to use, and so compares the identity before and after the change. False without an
// error leaves the caller to report its own EACCES.
bool RepairLockPermissions(const QString& root, const QString& rootIdentity, int folderFd,
                           TextRecoveryWork::Outcome& result) {
  if (!RootMatchesDescriptor(root, rootIdentity, folderFd)) return false;
  const QString lockPath = LockPath(root);
  const QString identity = SafeIdentity(lockPath, false, false);
  if (identity.isEmpty()) return false;
  const ItemLook look = LookAt(AT_FDCWD, PosixFile::Encode(lockPath), false);
  // Nothing is written to a lock made here, so a file with contents is left untouched.
  if (!look.Exists || look.Size != 0) return false;
  // With both owner bits present the mode is not what blocked the open: 0644 ends here, while 0400
  // goes on to the repair.
  if ((look.Mode & 0600) == 0600) return false;
  auto unchanged = [&] {
    return RootMatchesDescriptor(root, rootIdentity, folderFd) &&
           SafeIdentity(lockPath, false, false) == identity;
  };
  if (!unchanged()) return false;
  int changed = ::fchmodat(folderFd, kLockName, 0600, AT_SYMLINK_NOFOLLOW);
  // Without the flag's support the item was just proven a regular file, not a link.
  if (changed != 0 && (errno == ENOTSUP || errno == EOPNOTSUPP) && unchanged())
    changed = ::fchmodat(folderFd, kLockName, 0600, 0);
  if (changed != 0) {
    const int error = NativeErrorNumber();
    result.Diagnostic = QStringLiteral("Repairing recovery lock permissions failed (errno ") + Errno(error) + QStringLiteral(").");
    return false;
  }
  if (!unchanged()) return false;
  // Set on success too, for the log. Changing the mode keeps the inode, so a process that already
  // holds the lock still does, and the later flock will find that out.
  result.Diagnostic = QStringLiteral("Repaired unreadable permissions on the existing recovery lock; its inode "
                                     "and any active lock were preserved.");
  return true;
}

}  // namespace TextRecoveryIO
