#include "files/stage/NativeOutputStageLease.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/IOException.h"
#include "core/NilObjectException.h"
#include "core/RuntimeException.h"
#include "files/stage/FileRights.h"
#include "files/stage/FolderItemExtensionStage.h"
#include "files/stage/InPlaceWrite.h"
#include "files/stage/PosixFile.h"
#include "files/stage/QuorrinOutputSafety.h"
#include "files/stage/SaveTestSeam.h"

namespace {

QString ExceptionText(const std::exception& error) { return RuntimeException::MessageOf(error); }

// An open refused for want of descriptors or memory says nothing of the file or its folder.
bool OutOfResources(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS; }

// From this size a replaced file is let go on a thread of its own (CloseAside).
constexpr qint64 kFreedAsideFrom = qint64(64) << 20;

// Closes fd on a thread of its own (here when none can be had): the last close of a replaced
// file frees its blocks, which may wait for the disk.
void CloseAside(PosixFile::Descriptor fd) {
  const int held = fd.Release();
  try {
    std::thread([held] { ::close(held); }).detach();
  } catch (const std::system_error&) {
    ::close(held);
  }
}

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

// Gives the staging file open at output the ACL and extended attributes of the file name in
// folder, the replaced file as checked (old); false where that file cannot be read for them or
// the staging file would lack any of them.
bool TakeOverRights(int folder, const QByteArray& name, const PosixFile::Status& old, int output,
                    const QString& path) {
  PosixFile::Descriptor replaced(
      ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!replaced.IsOpen() || PosixFile::StatusOfDescriptor(replaced.Get()).Identity != old.Identity) return false;
  QStringList notKept;
  const QByteArray native = PosixFile::Encode(path);
  return FileRights::Copy(replaced.Get(), native, output, native, notKept);
}

}  // namespace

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
    // A read-only document is refused before anything is made: the rename would replace it. A
    // writable file in a folder that refuses new files is written into instead, from a copy
    // kept in the user's own set-aside folder.
    QString workBeside = resolved;
    if (mExactMode < 0) {
      message = FolderItemExtension::SaveRefusal(resolved, mExport);
      if (!message.isEmpty()) {
        const bool writable = FolderItemExtension::FileModeAllowsWriting(resolved);
        const QString aside = writable ? FolderItemExtension::SetAsideSaveFolder(true) : QString();
        if (aside.isEmpty()) {
          // Say who holds the set-aside folder, rather than that the folder is read-only.
          if (writable && !FolderItemExtension::SetAsideRefusal().isEmpty()) message = FolderItemExtension::SetAsideRefusal();
          return false;
        }
        message.clear();
        mSetAside = true;
        workBeside = FolderItemExtension::Child(aside, FolderItemExtension::Name(resolved));
      }
    }
    bool prepared = false;
    const QString folder = FolderItemExtension::CreateSaveWorkFolder(workBeside, message);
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

bool NativeOutputStageLease::CaptureWrittenOutput() {
  if (!OwnsDirectory() || !OwnsOutputLocation()) return false;
  const QuorrinOutputSafety::StagedItem identity = QuorrinOutputSafety::StageIdentity(mOutput);
  if (identity.IsEmpty()) return false;
  if (mOutputIdentity.IsEmpty()) mOutputIdentity = identity;
  return identity == mOutputIdentity;
}

bool NativeOutputStageLease::Publish(const QString& destination, bool replace, QString& message) {
  message.clear();
  if (destination.isEmpty() || !OwnsDirectory() || !OwnsOutputLocation() ||
      mOutputIdentity.IsEmpty()) {
    message = QStringLiteral("The temporary output ownership could not be verified.");
    // The work folder lies inside the destination's folder, so a folder renamed or replaced
    // meanwhile takes it along; say what the user can act on.
    if (!destination.isEmpty() && !mParentIdentity.isEmpty() && !mOutputIdentity.IsEmpty() &&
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

  // What is published must be on stable storage: unless its writer flushed it already, the
  // staging file is flushed here before its last check, through a descriptor that is verified to
  // be the recorded file.
  PosixFile::Descriptor output(::open(PosixFile::Encode(mOutputPath).constData(),
                                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  const PosixFile::Status outputStat =
      output.IsOpen() ? PosixFile::StatusOfDescriptor(output.Get()) : PosixFile::Status();
  if (!output.IsOpen() && OutOfResources(errno)) {
    message = saveFailed + QLatin1Char('\n') + PosixFile::ErrorText(errno);
    return false;
  }
  if (!outputStat.Exists || !S_ISREG(outputStat.Mode) ||
      outputStat.Identity != mOutputIdentity.Identity) {
    message = outputChanged;
    return false;
  }
  if (!mStagingFlushed && ::fsync(output.Get()) != 0) {
    message = saveFailed + QLatin1Char('\n') + PosixFile::ErrorText(errno);
    return false;
  }
  const QuorrinOutputSafety::StagedItem stage = QuorrinOutputSafety::StageIdentity(mOutput);
  if (stage.IsEmpty() || stage != mOutputIdentity) {
    message = outputChanged;
    return false;
  }

  const PosixFile::Status parentStat = PosixFile::StatusOf(parent, true);
  if (!parentStat.Exists || (!mSetAside && parentStat.Device != outputStat.Device)) {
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
    if (!refusal.isEmpty() && !(mSetAside && FolderItemExtension::FileModeAllowsWriting(resolved))) {
      message = refusal;
      return false;
    }
  }

  // The rename works relative to descriptors of the two verified folders, so a folder swapped in
  // under either path after the checks cannot receive or give the file.
  errno = 0;
  PosixFile::Descriptor parentFolder = OpenVerifiedFolder(parent, mParentIdentity);
  if (!parentFolder.IsOpen()) {
    message = OutOfResources(errno) ? saveFailed + QLatin1Char('\n') + PosixFile::ErrorText(errno) : folderChanged;
    return false;
  }
  errno = 0;
  PosixFile::Descriptor workFolder = OpenVerifiedFolder(mDirectoryPath, mDirectoryIdentity);
  if (!workFolder.IsOpen()) {
    message = OutOfResources(errno) ? saveFailed + QLatin1Char('\n') + PosixFile::ErrorText(errno) : outputChanged;
    return false;
  }

  SaveTestSeam::Reach("publish.before-rename");

  bool moved = false;
  if (mExactMode >= 0 && ::fchmod(output.Get(), mode_t(mExactMode)) != 0) {
    message = saveFailed + QLatin1Char('\n') + PosixFile::ErrorText(errno);
    return false;
  }
  if (mSetAside && !(exists && replace && S_ISREG(existing.Mode))) {
    // Only the file itself takes bytes here: its folder refuses a new one.
    message = FolderItemExtension::SaveRefusal(resolved, mExport);
    if (message.isEmpty()) message = saveFailed;
    return false;
  }
  PosixFile::Descriptor replaced;
  if (exists && replace) {
    const PosixFile::Status old = PosixFile::StatusAt(parentFolder.Get(), destinationName, false);
    const bool document = mExactMode < 0 && old.Exists && S_ISREG(old.Mode);
    // The file's own bytes are replaced, from the verified and flushed staging file, where a
    // rename would lose what makes it the file it is: other names (hard links), which would keep
    // the old bytes; an owner or group the process cannot give a new file; a folder that refuses
    // new files; or an ACL or extended attribute the new file could not be given (a security
    // label the process may not set, say). Mode, owner, group, extended attributes and ACLs stay
    // its own.
    bool inPlace = document && (mSetAside || old.Links > 1);
    if (document && !inPlace) inPlace = !PosixFile::KeepOwnerAndGroup(output.Get(), outputStat, old);
    if (document && !inPlace) {
      // The new file keeps the replaced one's permissions, owner and group.
      if (!PosixFile::TakeOverPermissions(output.Get(), PosixFile::StatusOfDescriptor(output.Get()), old)) {
        // Published now, the document would be open to more people than before.
        message = saveFailed + QLatin1Char('\n') + PosixFile::ErrorText(errno);
        return false;
      }
      inPlace = !TakeOverRights(parentFolder.Get(), destinationName, old, output.Get(), resolved);
    }
    if (inPlace) {
      Files::InPlaceWrite::Target target;
      target.Folder = parentFolder.Get();
      target.Name = destinationName;
      target.Path = resolved;
      target.Expected = old;
      target.Source = output.Get();
      target.Size = outputStat.Size;
      target.WorkFolder = workFolder.Get();
      target.StagingName = outputName;
      bool kept = false;
      if (!Files::InPlaceWrite::Write(target, message, kept)) {
        // The copy and its record stay for the file to be finished from them.
        if (kept) {
          mOutputIdentity = {};
          mOutput.clear();
        }
        return false;
      }
      ::unlinkat(workFolder.Get(), outputName.constData(), 0);
      mOutputIdentity = {};
      mOutput.clear();
      return true;
    }
    // A large replaced file's blocks are freed as its last reference goes, which on a volume
    // that discards them waits for the disk (a third of a second for 1 GB): held open across
    // the rename, it goes after the save, on a thread of its own.
    if (old.Exists && S_ISREG(old.Mode) && old.Size >= kFreedAsideFrom)
      replaced = PosixFile::Descriptor(::openat(parentFolder.Get(), destinationName.constData(),
                                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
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
  mOutputIdentity = {};
  mOutput.clear();
  if (replaced.IsOpen()) CloseAside(std::move(replaced));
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
  mOutputIdentity = {};
  mOutputPath.clear();
  mParentIdentity.clear();
  mParentPath.clear();
  mSetAside = false;
  mStagingFlushed = false;
}

namespace CoreEngine {

QString NewStagingFile(const QString& destination, NativeOutputStageLease* lease) {
  if (!lease) throw NilObjectException(QStringLiteral("The output lease is missing."));
  QString message;
  if (!lease->Prepare(destination, message)) throw IOException(message, 0);
  return lease->OutputFile();
}

}  // namespace CoreEngine
