/*
 * Identifies files by device, inode and birth time, and uses that to decide whether a file may be
 * deleted. StageIdentity records what a writer made, and RemoveOwnedFile takes the same look again
 * before it unlinks. ReadRegularFile stands apart: it checks the item through the descriptor it
 * reads from, so a change of name after the open does not matter.
 */
#include "files/stage/QuorrinOutputSafety.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/IOException.h"
#include "core/InvalidArgumentException.h"
#include "files/stage/FolderItemExtensionStage.h"
#include "files/stage/PosixFile.h"

namespace QuorrinOutputSafety {

QString FileIdentityContents(const QString& file) {
  if (file.isEmpty()) return {};
  const PosixFile::Status status = PosixFile::StatusOf(FolderItemExtension::NativePath(file), true);
  if (!status.Exists) {
    // Both errors mean that nothing lies at the path; others, such as EACCES, leave that open and
    // are thrown.
    if (status.Error == ENOENT || status.Error == ENOTDIR) return {};
    throw IOException(PosixFile::ErrorText(status.Error), status.Error);
  }
  if (S_ISDIR(status.Mode)) return {};
  return status.Identity;
}

// Here an empty result can also mean that the look failed, not only that the item is missing or a
// folder.
QString FileIdentity(const QString& file) {
  try {
    return FileIdentityContents(file);
  } catch (...) {
    return {};
  }
}

StagedItem StageIdentity(const QString& file) {
  try {
    const QString path = FolderItemExtension::NativePath(file);
    if (path.isEmpty()) return {};
    // This look does not follow a link at the path, while FileIdentity below does; for a plain
    // file both must give the same identity.
    const PosixFile::Status item = PosixFile::StatusOf(path, false);
    if (!item.Exists || S_ISDIR(item.Mode) || S_ISLNK(item.Mode)) return {};
    const QString identity = FileIdentity(path);
    if (identity.isEmpty()) return {};
    // The item read by name must still be the one looked at, or a link slipped in between.
    if (identity != item.Identity) return {};
    return StagedItem{path, identity};
  } catch (...) {
    return {};
  }
}

void RemoveOwnedFile(const QString& file, const StagedItem& expected) {
  if (file.isEmpty() || expected.IsEmpty()) return;
  // A failed look gives an empty item, which cannot equal the non-empty expected one, so doubt
  // keeps the file. The path is compared as well: the same file under another name is not deleted.
  if (StageIdentity(file) == expected)
    ::unlink(PosixFile::Encode(FolderItemExtension::NativePath(file)).constData());
}

bool ReadRegularFile(const QString& file, QByteArray& bytes, QString& message, bool refuseLinks) {
  bytes.clear();
  message.clear();
  const QString path = FolderItemExtension::NativePath(file);
  if (path.isEmpty()) {
    message = QStringLiteral("The chosen file cannot be read.");
    return false;
  }
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  if (refuseLinks) flags |= O_NOFOLLOW;
  PosixFile::Descriptor fd(::open(PosixFile::Encode(path).constData(), flags));
  if (!fd.IsOpen()) {
    message = PosixFile::ErrorText(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) {
    message = PosixFile::ErrorText(errno);
    return false;
  }
  // O_NONBLOCK lets the open of a FIFO return at once, and this check then turns away FIFOs,
  // devices and folders before anything is read.
  if (!S_ISREG(st.st_mode)) {
    message = QStringLiteral("The chosen item is not a regular file.");
    return false;
  }
  // Back to blocking reads now that it is known to be a plain file.
  ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  QByteArray content;
  // The size is only a hint for the allocation; the loop reads to the end of the file, even if it
  // has grown since fstat.
  content.reserve(static_cast<qsizetype>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      message = PosixFile::ErrorText(errno);
      return false;
    }
    if (got == 0) break;
    content.append(buffer, got);
  }
  // Handed over only after a complete read, so bytes stays empty on every failure, even one
  // halfway through.
  bytes = content;
  return true;
}

}  // namespace QuorrinOutputSafety
