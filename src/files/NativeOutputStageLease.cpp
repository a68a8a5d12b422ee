#include "files/NativeOutputStageLease.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/RuntimeException.h"
#include "files/FolderItemExtension.h"
#include "files/PosixFile.h"
#include "files/QuorrinOutputSafety.h"
#include "files/SaveTestSeam.h"

namespace {

QString ExceptionText(const std::exception& error) { return RuntimeException::MessageOf(error); }

// Opens a folder for the final rename and checks that it is the folder recorded by identity.
PosixFile::Descriptor OpenVerifiedFolder(const QString& path, const QString& identity) {
  PosixFile::Descriptor fd(::open(PosixFile::Encode(path).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.IsOpen()) return fd;
  const PosixFile::Status status = PosixFile::StatusOfDescriptor(fd.Get());
  if (!status.Exists || !S_ISDIR(status.Mode) || status.Identity != identity)
    return PosixFile::Descriptor();
  return fd;
}

}  // namespace

bool NativeOutputStageLease::WriteThrough(int folder, const QByteArray& name, const PosixFile::Status& expected,
                                          int source, qint64 size, QString& message) {
  const QString saveFailed = QStringLiteral("The completed output could not be saved.");
  auto fail = [&](int error) {
    message = saveFailed + QLatin1Char('\n') + PosixFile::ErrorText(error);
    return false;
  };
  PosixFile::Descriptor target(::openat(folder, name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!target.IsOpen()) return fail(errno);
  const PosixFile::Status opened = PosixFile::StatusOfDescriptor(target.Get());
  if (!opened.Exists || !S_ISREG(opened.Mode) || opened.Identity != expected.Identity) {
    message = saveFailed;
    return false;
  }
  // The blocks are taken before the first byte changes, so a full disk refuses the save while
  // the file is still whole. A file system that cannot reserve goes on without.
  if (size > 0) {
    int reserved = -1;
    if (SaveTestSeam::CallRefused("fallocate"))
      errno = ENOSPC;  // as on a full disk
    else
      reserved = ::fallocate(target.Get(), FALLOC_FL_KEEP_SIZE, 0, size);
    if (reserved != 0 && errno != EOPNOTSUPP && errno != ENOSYS) return fail(errno);
  }
  SaveTestSeam::Reach("publish.before-write-through");
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  qint64 done = 0;
  while (done < size) {
    const qint64 want = std::min<qint64>(buffer.size(), size - done);
    ssize_t got;
    do {
      got = ::pread(source, buffer.data(), size_t(want), done);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return fail(errno);
    if (got == 0) return fail(EIO);
    qint64 put = 0;
    while (put < got) {
      const ssize_t n = ::pwrite(target.Get(), buffer.constData() + put, size_t(got - put), done + put);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(errno);
      put += n;
    }
    done += got;
  }
  if (::ftruncate(target.Get(), size) != 0) return fail(errno);
  if (::fsync(target.Get()) != 0) return fail(errno);
  return true;
}

QString NativeOutputStageLease::Target(const QString& destination) const {
  if (mExactMode >= 0) return FolderItemExtension::NativePath(destination);
  return FolderItemExtension::ResolveSaveDestination(destination);
}

QString NativeOutputStageLease::DirectoryIdentity(const QString& folder) const {
  if (folder.isEmpty()) return {};
  const PosixFile::Status status =
      PosixFile::StatusOf(FolderItemExtension::NativePath(folder), false);
  if (!status.Exists || !S_ISDIR(status.Mode) || S_ISLNK(status.Mode)) return {};
  return status.Identity;
}

bool NativeOutputStageLease::OwnsDirectory() {
  if (!mDirectoryCreated || mDirectory.isEmpty() || mDirectoryIdentity.isEmpty() ||
      mParentIdentity.isEmpty())
    return false;
  const QString now = DirectoryIdentity(mDirectory);
  if (now.isEmpty() || now != mDirectoryIdentity) return false;
  return !mDirectoryPath.isEmpty() && mDirectoryPath == FolderItemExtension::NativePath(mDirectory);
}

bool NativeOutputStageLease::OwnsOutputLocation() {
  if (mOutput.isEmpty() || mOutputPath.isEmpty() || mDirectoryIdentity.isEmpty()) return false;
  if (FolderItemExtension::NativePath(mOutput) != mOutputPath) return false;
  const QString now = DirectoryIdentity(FolderItemExtension::Parent(mOutput));
  return !now.isEmpty() && now == mDirectoryIdentity;
}

bool NativeOutputStageLease::Prepare(const QString& destination, QString& message) {
  message.clear();
  if (mDirectoryCreated) {
    message = QStringLiteral("A temporary output is already in use.");
    return false;
  }
  if (destination.isEmpty()) {
    message = QStringLiteral("The output location is unavailable.");
    return false;
  }
  try {
    // A link at the destination is written through to its target, and a folder reached through
    // links is taken by its real path, so the work folder lies where the file will.
    const QString resolved = Target(destination);
    const QString parent = FolderItemExtension::Parent(resolved);
    const QString parentIdentity = DirectoryIdentity(parent);
    if (resolved.isEmpty() || parentIdentity.isEmpty()) {
      message = QStringLiteral("The output folder identity could not be verified.");
      return false;
    }
    // A read-only document is refused before anything is made: the rename would replace it.
    if (mExactMode < 0) {
      message = FolderItemExtension::SaveRefusal(resolved, mExport);
      if (!message.isEmpty()) return false;
    }
    bool prepared = false;
    const QString folder = FolderItemExtension::CreateSaveWorkFolder(resolved, message);
    if (!folder.isEmpty()) {
      mDirectory = folder;
      mDirectoryPath = FolderItemExtension::NativePath(folder);
      mDirectoryIdentity = DirectoryIdentity(folder);
      mParentIdentity = parentIdentity;
      mParentPath = FolderItemExtension::NativePath(parent);
      mDirectoryCreated = true;
      if (OwnsDirectory()) {
        QString extension = FolderItemExtension::FileExtension(FolderItemExtension::Name(destination));
        if (extension.isEmpty() || extension.size() > 16) extension = QStringLiteral("tmp");
        mOutput = FolderItemExtension::Child(mDirectory, QStringLiteral("output.") + extension);
        mOutputPath = FolderItemExtension::NativePath(mOutput);
        const bool taken = PosixFile::StatusOf(mOutputPath, false).Exists;
        prepared = !mOutput.isEmpty() && !taken && OwnsOutputLocation();
      }
    }
    if (prepared) return true;
    if (message.isEmpty())
      message = QStringLiteral("A private temporary folder could not be prepared on the selected volume.");
    return false;
  } catch (const std::exception& error) {
    message = QStringLiteral("The private temporary output could not be prepared. ") + ExceptionText(error);
    return false;
  }
}

QString NativeOutputStageLease::OutputFile() { return OwnsDirectory() ? mOutput : QString(); }

bool NativeOutputStageLease::WriteData(const QByteArray& data, QString& message) {
  if (!OwnsDirectory() || !OwnsOutputLocation() || !mOutputIdentity.isEmpty()) {
    message = QStringLiteral("The temporary file location could not be verified.");
    return false;
  }
  QString identity;
  const bool written = QuorrinOutputSafety::WriteExclusiveData(mOutput, data, identity, message, mExactMode);
  mOutputIdentity = identity;
  return written;
}

bool NativeOutputStageLease::CaptureWrittenOutput() {
  if (!OwnsDirectory() || !OwnsOutputLocation()) return false;
  const QString identity = QuorrinOutputSafety::StageIdentity(mOutput);
  if (identity.isEmpty()) return false;
  if (mOutputIdentity.isEmpty()) mOutputIdentity = identity;
  return identity == mOutputIdentity;
}

bool NativeOutputStageLease::Publish(const QString& destination, bool replace, QString& message) {
  message.clear();
  if (destination.isEmpty() || !OwnsDirectory() || !OwnsOutputLocation() ||
      mOutputIdentity.isEmpty()) {
    message = QStringLiteral("The temporary output ownership could not be verified.");
    // The work folder lies inside the destination's folder, so a folder renamed or replaced
    // meanwhile takes it along; say what the user can act on.
    if (!destination.isEmpty() && !mParentIdentity.isEmpty() && !mOutputIdentity.isEmpty() &&
        DirectoryIdentity(FolderItemExtension::Parent(Target(destination))) != mParentIdentity)
      message = QStringLiteral("The output folder changed during conversion. Choose it again.");
    return false;
  }
  try {
    return PublishSteps(destination, replace, message);
  } catch (const std::exception& error) {
    message = QStringLiteral("The completed output could not be saved. ") + ExceptionText(error);
    return false;
  }
}

bool NativeOutputStageLease::PublishSteps(const QString& destination, bool replace,
                                          QString& message) {
  const QString folderChanged =
      QStringLiteral("The output folder changed during conversion. Choose it again.");
  const QString outputChanged = QStringLiteral("The temporary output changed during conversion.");
  const QString saveFailed = QStringLiteral("The completed output could not be saved.");

  const QString resolved = Target(destination);
  const QString parent = FolderItemExtension::Parent(resolved);
  const QString parentIdentity = DirectoryIdentity(parent);
  if (resolved.isEmpty() || parent.isEmpty() || parentIdentity.isEmpty() ||
      parentIdentity != mParentIdentity || FolderItemExtension::NativePath(parent) != mParentPath) {
    message = folderChanged;
    return false;
  }

  // Flush the staging file before its last check, through a descriptor that is verified to be
  // the recorded file, so what is published is on stable storage.
  PosixFile::Descriptor output(::open(PosixFile::Encode(mOutputPath).constData(),
                                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  const PosixFile::Status outputStat =
      output.IsOpen() ? PosixFile::StatusOfDescriptor(output.Get()) : PosixFile::Status();
  if (!outputStat.Exists || !S_ISREG(outputStat.Mode) ||
      !mOutputIdentity.endsWith(QLatin1Char(':') + outputStat.Identity)) {
    message = outputChanged;
    return false;
  }
  if (::fsync(output.Get()) != 0) {
    message = saveFailed + QLatin1Char('\n') + PosixFile::ErrorText(errno);
    return false;
  }
  const QString stage = QuorrinOutputSafety::StageIdentity(mOutput);
  if (stage.isEmpty() || stage != mOutputIdentity) {
    message = outputChanged;
    return false;
  }

  const PosixFile::Status parentStat = PosixFile::StatusOf(parent, true);
  if (!parentStat.Exists || parentStat.Device != outputStat.Device) {
    message = QStringLiteral("The temporary output must be on the destination volume.");
    return false;
  }

  const QByteArray destinationName = PosixFile::Encode(FolderItemExtension::Name(resolved));
  const QByteArray outputName = PosixFile::Encode(FolderItemExtension::Name(mOutputPath));
  const PosixFile::Status existing = PosixFile::StatusOf(resolved, mExactMode < 0);
  const bool exists = existing.Exists;
  if (exists && S_ISDIR(existing.Mode)) {
    message = QStringLiteral("A folder already occupies the output location.");
    return false;
  }
  // Made read-only while the save was written.
  if (mExactMode < 0) {
    const QString refusal = FolderItemExtension::SaveRefusal(resolved, mExport);
    if (!refusal.isEmpty()) {
      message = refusal;
      return false;
    }
  }

  // The rename works relative to descriptors of the two verified folders, so a folder swapped in
  // under either path after the checks cannot receive or give the file.
  PosixFile::Descriptor parentFolder = OpenVerifiedFolder(parent, mParentIdentity);
  if (!parentFolder.IsOpen()) {
    message = folderChanged;
    return false;
  }
  PosixFile::Descriptor workFolder = OpenVerifiedFolder(mDirectoryPath, mDirectoryIdentity);
  if (!workFolder.IsOpen()) {
    message = outputChanged;
    return false;
  }

  SaveTestSeam::Reach("publish.before-rename");

  bool moved = false;
  if (mExactMode >= 0 && ::fchmod(output.Get(), mode_t(mExactMode)) != 0) {
    message = saveFailed + QLatin1Char('\n') + PosixFile::ErrorText(errno);
    return false;
  }
  if (exists && replace) {
    const PosixFile::Status old = PosixFile::StatusAt(parentFolder.Get(), destinationName, false);
    // A document with other names (hard links) is one file under each of them: a rename would
    // give this name a new file and leave the others with the old bytes, so its own bytes are
    // replaced instead, from the verified and flushed staging file.
    if (mExactMode < 0 && old.Exists && S_ISREG(old.Mode) && old.Links > 1) {
      if (!WriteThrough(parentFolder.Get(), destinationName, old, output.Get(), outputStat.Size, message))
        return false;
      ::unlinkat(workFolder.Get(), outputName.constData(), 0);
      mOutputIdentity.clear();
      mOutput.clear();
      return true;
    }
    // The new file keeps the replaced one's permissions and, where allowed, its owner and group.
    if (mExactMode < 0 && old.Exists && S_ISREG(old.Mode) &&
        !PosixFile::TakeOverPermissions(output.Get(), outputStat, old)) {
      // Published now, the document would be open to more people than before.
      message = saveFailed + QLatin1Char('\n') + PosixFile::ErrorText(errno);
      return false;
    }
    moved = ::renameat(workFolder.Get(), outputName.constData(), parentFolder.Get(),
                       destinationName.constData()) == 0;
  } else {
    moved = PosixFile::MoveWithoutReplacing(workFolder.Get(), outputName.constData(), parentFolder.Get(),
                                 destinationName.constData());
  }
  if (!moved) {
    const int error = errno;
    message = saveFailed;
    if (error != 0) message += QLatin1Char('\n') + PosixFile::ErrorText(error);
    return false;
  }
  // The rename itself reaches stable storage with the folder's flush.
  ::fsync(parentFolder.Get());
  mOutputIdentity.clear();
  mOutput.clear();
  return true;
}

void NativeOutputStageLease::Cleanup() {
  try {
    if (OwnsDirectory() && OwnsOutputLocation())
      QuorrinOutputSafety::RemoveOwnedFile(mOutput, mOutputIdentity);
    if (OwnsDirectory()) ::rmdir(PosixFile::Encode(mDirectoryPath).constData());
  } catch (...) {
  }
  mDirectory.clear();
  mDirectoryCreated = false;
  mDirectoryPath.clear();
  mDirectoryIdentity.clear();
  mOutput.clear();
  mOutputIdentity.clear();
  mOutputPath.clear();
  mParentIdentity.clear();
  mParentPath.clear();
}
