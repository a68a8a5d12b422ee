#pragma once

#include <QByteArrayView>
#include <QString>

#include <future>
#include <memory>

#include "files/stage/NativeOutputStageLease.h"
#include "files/stage/PosixFile.h"

namespace Files {

// The one way a file is written: a staging file made exclusively in the lease's private work
// folder beside the destination, the bytes a producer hands over in chunks (so an export of any
// size streams), the flush, the proofs that the staging file is still the one made, and the
// publish in the destination's place, which keeps the replaced file's mode, owner and group and
// writes a file with other names through. The caller runs its checks of the destination (against
// its FileSnapshot baseline) between the steps and words its own messages from the failure
// kinds. One writer per write, on one thread; whatever is left is cleaned up when it goes.
class StagedWriter {
 public:
  // NotPrepared: the lease could not be prepared, told only where its message was asked for.
  enum class Failure { None, NoStagingFile, Create, NotVerified, Write, Flush, Close, NotPrepared };

  // Without a lease, a new one of the files area's own.
  explicit StagedWriter(std::unique_ptr<NativeOutputStageLease> stage = {});
  // The lease for an export, not the document's save: a refusal asks for another place.
  static std::unique_ptr<NativeOutputStageLease> ExportStage();
  ~StagedWriter();
  StagedWriter(const StagedWriter&) = delete;
  StagedWriter& operator=(const StagedWriter&) = delete;

  // Prepares the lease for destination, creates the staging file (0666 less the umask, or
  // exactly mode when it is 0 or above) and records it. Raises IOException with the lease's
  // message when the lease cannot be prepared; with notPrepared given, answers false instead
  // (Failure::NotPrepared) and puts the lease's message there.
  bool Open(const QString& destination, int mode = -1, QString* notPrepared = nullptr);
  // Prepares the lease only, for a writer of its own that creates the staging file by name (a
  // database engine); the first Proved records the file it made. notPrepared as for Open.
  bool OpenName(const QString& destination, QString* notPrepared = nullptr);
  const QString& StagingFile() const { return mStaging; }

  // false when the bytes could not be written (LastFailure and Error say why).
  bool Append(QByteArrayView bytes);
  qint64 Written() const { return mWritten; }
  // Starts the disk writes of what was appended since the last call, so they run meanwhile.
  void StartWriteback();

  // fsync of the staging file, then (or alone) its close.
  bool Flush();
  bool Close();
  // The flush on a thread of its own while the caller verifies and checks; closes the staging
  // file here. FlushResult waits for it: 0, or the errno of a failed flush.
  bool FlushAsideAndClose();
  int FlushResult();

  // The staging file is still the one made, at its place in the folder the lease owns.
  bool Proved();
  // Puts the staging file in destination's place (replacing it when replace is true, else by a
  // move that never overwrites); message is set only on false.
  bool Publish(const QString& destination, bool replace, QString& message);
  // Closes and removes what is provably the lease's own; never reports a failure.
  void Cleanup();

  Failure LastFailure() const { return mFailure; }
  // errno of the last failure, where the system gave one.
  int Error() const { return mError; }

 private:
  bool Fail(Failure failure, int error);

  std::unique_ptr<NativeOutputStageLease> mLease;
  PosixFile::Descriptor mStream;
  QString mStaging;
  qint64 mWritten = 0;
  qint64 mWrittenBack = 0;
  std::future<int> mFlush;
  Failure mFailure = Failure::None;
  int mError = 0;
};

}  // namespace Files
