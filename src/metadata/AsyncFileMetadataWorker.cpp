/*
 * Runs one ticket's job on a thread of its own and turns whatever it throws into an error result.
 * The inputs, Result and the source scope are plain fields without a lock; mLock covers just the
 * entered and finished flags. Other threads must therefore leave those fields alone until the
 * thread has ended.
 */
#include "metadata/AsyncFileMetadataWorker.h"

#include <QMutexLocker>

#include "core/RuntimeException.h"
#include "metadata/AsyncFileMetadata.h"
#include "metadata/MetadataInternal.h"
#include "prefs/CoreBasicUI.h"

using AsyncFileMetadata::Internal::MessageOf;

QString AsyncFileMetadata::Internal::MessageOf(const std::exception& error) { return RuntimeException::MessageOf(error); }

AsyncFileMetadataWorker::AsyncFileMetadataWorker() = default;

AsyncFileMetadataWorker::~AsyncFileMetadataWorker() {
  // Collected workers have ended; this only guards a worker dropped while it still runs.
  wait();
}

// Cancelling is cooperative: run looks at the token once, before the action. A request that comes
// later does not interrupt the action, and its Result is still stored.
bool AsyncFileMetadataWorker::Cancelled() const { return mCancel.IsCancelled(); }

bool AsyncFileMetadataWorker::HasEntered() const {
  QMutexLocker locker(&mLock);
  return mEntered;
}

bool AsyncFileMetadataWorker::HasFinished() const {
  QMutexLocker locker(&mLock);
  return mFinished;
}

void AsyncFileMetadataWorker::RequestCancel() { mCancel.Cancel(); }

SnapshotPtr AsyncFileMetadataWorker::RunAction() {
  if (IsAction) {
    FileScope scope{SourceURL, SourceStarted};
    SnapshotPtr result;
    // The scope is copied back on failure too, so an access started before the throw is still
    // known to ReleaseWorkerScope.
    try {
      result = AsyncFileMetadata::ResolveAction(Path, BookmarkXML, scope);
    } catch (...) {
      SourceURL = scope.URL;
      SourceStarted = scope.Started;
      throw;
    }
    SourceURL = scope.URL;
    SourceStarted = scope.Started;
    return result;
  }
  // IsAction has been tested first, so it wins when both flags are set.
  if (IconOnly) return AsyncFileMetadata::ReadIconSource(Path, Pixels);
  return AsyncFileMetadata::ReadSource(Path, BookmarkXML, Pixels);
}

void AsyncFileMetadataWorker::run() {
  const AsyncFileMetadata::WorkerThreadScope mark;
  {
    QMutexLocker locker(&mLock);
    mEntered = true;
  }
  // A worker cancelled before this point leaves Result null but still reports finished.
  if (!Cancelled()) {
    // Nothing may leave the run: the thread would end the process.
    try {
      try {
        Result = RunAction();
      } catch (const std::exception& error) {
        auto failed = std::make_shared<FileMetadataResult>();
        failed->Error = QStringLiteral("The file could not be read. ") + MessageOf(error);
        Result = std::move(failed);
      } catch (...) {
        auto failed = std::make_shared<FileMetadataResult>();
        failed->Error = QStringLiteral("The file could not be read. An unknown error occurred.");
        Result = std::move(failed);
      }
    } catch (...) {
      // Even building the error result failed (memory): the ticket completes without one.
      Result.reset();
    }
  }
  // The flag is set last, after Result is written. The thread is still on its way out at this
  // moment, so HasFinished does not replace wait.
  QMutexLocker locker(&mLock);
  mFinished = true;
}

namespace AsyncFileMetadata {

void ReleaseWorkerScope(AsyncFileMetadataWorker& worker) {
  FileScope scope{worker.SourceURL, worker.SourceStarted};
  // Cleared before the release, so a second call, or one after a failed release, does not hand the
  // same started access over again.
  worker.SourceURL.clear();
  worker.SourceStarted = false;
  try {
    ReleaseFileScope(scope);
  } catch (const std::exception& error) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("File access cleanup: ") + MessageOf(error));
  }
}

}  // namespace AsyncFileMetadata
