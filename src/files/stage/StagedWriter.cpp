/*
 * Drives one staged write: opening gets a staging name through the lease and creates that file,
 * appended bytes go to its descriptor, and publishing is handed to the lease. The lease is also
 * told when the file is to be captured and when its data has been flushed. With the flush on its
 * own thread, the lease learns of success only once FlushResult is called. Failed steps leave a
 * kind and an errno in shared fields, which a later success does not reset.
 */
#include "files/stage/StagedWriter.h"

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include "files/stage/PosixFile.h"
#include "files/stage/SaveTestSeam.h"

namespace Files {

StagedWriter::StagedWriter(std::unique_ptr<NativeOutputStageLease> stage)
    : mLease(stage ? std::move(stage) : std::make_unique<NativeOutputStageLease>()) {}

StagedWriter::~StagedWriter() { Cleanup(); }

std::unique_ptr<NativeOutputStageLease> StagedWriter::ExportStage() {
  auto lease = std::make_unique<NativeOutputStageLease>();
  lease->SetExport();
  return lease;
}

bool StagedWriter::Fail(Failure failure, int error) {
  mFailure = failure;
  mError = error;
  return false;
}

bool StagedWriter::OpenName(const QString& destination, QString* notPrepared) {
  if (!notPrepared) {
    mStaging = CoreEngine::NewStagingFile(destination, mLease.get());
  } else {
    if (!mLease->Prepare(destination, *notPrepared)) return Fail(Failure::NotPrepared, 0);
    mStaging = mLease->OutputFile();
  }
  // Fail runs only for an empty name, since || stops at a true left side.
  return !mStaging.isEmpty() || Fail(Failure::NoStagingFile, 0);
}

bool StagedWriter::Open(const QString& destination, int mode, QString* notPrepared) {
  if (!OpenName(destination, notPrepared)) return false;
  int fd;
  // A new file only: whatever stands at the staging name is never written through.
  do {
    fd = ::open(PosixFile::Encode(mStaging).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                mode >= 0 ? mode_t(mode) : mode_t(0666));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(Failure::Create, errno);
  // Owned from here on, so the early returns below leave the descriptor for Cleanup to close.
  mStream = PosixFile::Descriptor(fd);
  // The umask only narrows; an exact mode is set whatever it left.
  if (mode >= 0 && ::fchmod(fd, mode_t(mode)) != 0) return Fail(Failure::Create, errno);
  if (!mLease->CaptureWrittenOutput()) return Fail(Failure::NotVerified, 0);
  return true;
}

bool StagedWriter::Append(QByteArrayView bytes) {
  if (!mStream.IsOpen()) return Fail(Failure::Write, EBADF);
  if (!PosixFile::WriteAll(mStream.Get(), bytes.data(), bytes.size())) return Fail(Failure::Write, errno);
  // Counted only after the whole chunk went out; StartWriteback takes its range from this total.
  mWritten += bytes.size();
  return true;
}

void StagedWriter::StartWriteback() {
  // With 3000 bytes written and 2000 handed over before, the call covers 1000 bytes from offset
  // 2000. With nothing new it must return here, because a length of 0 means through to the end of
  // the file.
  if (!mStream.IsOpen() || mWritten <= mWrittenBack) return;
  ::sync_file_range(mStream.Get(), mWrittenBack, mWritten - mWrittenBack, SYNC_FILE_RANGE_WRITE);
  mWrittenBack = mWritten;
}

bool StagedWriter::Flush() {
  if (!mStream.IsOpen()) return Fail(Failure::Flush, EBADF);
  if (::fsync(mStream.Get()) != 0) return Fail(Failure::Flush, errno);
  mLease->SetStagingFlushed();
  return true;
}

bool StagedWriter::Close() {
  if (!mStream.IsOpen()) return true;
  // After close fails the descriptor is gone all the same; retrying could close another file.
  if (!mStream.Close() && errno != EINTR) return Fail(Failure::Close, errno);
  return true;
}

bool StagedWriter::FlushAsideAndClose() {
  if (mStream.IsOpen()) {
    // The thread needs a descriptor of its own, as mStream is closed below while fsync may still
    // be running.
    const int copy = ::dup(mStream.Get());
    if (copy >= 0) {
      // A file system without fsync answers EINVAL.
      const bool refused = SaveTestSeam::CallRefused("fsync");
      try {
        mFlush = std::async(std::launch::async, [copy, refused] {
          const int error = refused ? EINVAL : ::fsync(copy) == 0 ? 0 : errno;
          ::close(copy);
          return error;
        });
      } catch (const std::system_error&) {
        ::close(copy);
      }
    }
  }
  return Close();
}

int StagedWriter::FlushResult() {
  if (!mFlush.valid()) return 0;
  // Blocks until the thread ends and empties the future, so a result can be taken once.
  const int error = mFlush.get();
  if (error == 0) mLease->SetStagingFlushed();
  return error;
}

bool StagedWriter::Proved() { return mLease->CaptureWrittenOutput(); }

bool StagedWriter::Publish(const QString& destination, bool replace, QString& message) {
  return mLease->Publish(destination, replace, message);
}

void StagedWriter::Cleanup() {
  // The flush must have ended before the lease removes anything.
  if (mFlush.valid()) mFlush.wait();
  mStream.Close();
  try {
    mLease->Cleanup();
  } catch (...) {
  }
}

}  // namespace Files
