#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "files/stage/PosixFile.h"
#include "files/stage/QuorrinOutputSafety.h"

#include <sys/types.h>

#include <functional>
#include <memory>

// One staged write: a private work folder beside the destination, a staging file in it that
// the writer fills, and a publish over the destination by one rename. Every step checks that
// the folders and the staging file are still the ones recorded; the destination is touched by
// the rename alone. One lease belongs to one write on one thread; it takes no lock.
class NativeOutputStageLease {
 public:
  // The staging file is (still) the recorded one; the first call records it.
  virtual bool CaptureWrittenOutput();
  // Removes what the lease can prove its own and makes it idle again; never fails.
  virtual void Cleanup();
  // "dev:ino" of a real folder (not a link); empty when it cannot be established.
  virtual QString DirectoryIdentity(const QString& folder) const;
  // The staging file while the lease owns its work folder, else empty.
  virtual QString OutputFile();
  virtual bool OwnsDirectory();
  virtual bool OwnsOutputLocation();
  virtual bool Prepare(const QString& destination, QString& message);
  virtual bool Publish(const QString& destination, bool replace, QString& message);
  // For files that are not documents (recovery records): the staging file is made with exactly
  // this mode and keeps it over whatever it replaces, and the destination path is taken as it
  // stands, so a link there is never written through. Set before Prepare.
  void SetExactMode(mode_t mode) { mExactMode = int(mode); }
  // The staging file's writer flushed it (through the descriptor it was made with, proved since):
  // the publish does not flush it again.
  virtual void SetStagingFlushed() { mStagingFlushed = true; }
  // The write is an export, not the document's save: a refusal asks for another place.
  void SetExport() { mExport = true; }

  virtual ~NativeOutputStageLease() = default;

 private:
  bool PublishSteps(const QString& destination, bool replace, QString& message);
  // The path the publish renames over: a document's link resolved, otherwise as given.
  QString Target(const QString& destination) const;

  int mExactMode = -1;
  bool mExport = false;
  bool mStagingFlushed = false;
  // The work folder lies in the set-aside folder: the destination's own refused it, and only
  // the file itself can take the bytes.
  bool mSetAside = false;
  QString mDirectory;
  bool mDirectoryCreated = false;
  QString mDirectoryPath;
  QString mDirectoryIdentity;
  QString mOutput;
  QuorrinOutputSafety::StagedItem mOutputIdentity;
  QString mOutputPath;
  QString mParentIdentity;
  QString mParentPath;
};

// Makes the lease of each later write (tests replace it).
using OutputStageLeaseFactory = std::function<std::unique_ptr<NativeOutputStageLease>()>;

namespace CoreEngine {

// Prepares lease for destination and gives the staging file to write (not created yet).
// Raises NilObjectException for no lease and IOException with the lease's message when the
// preparation fails; the caller cleans the lease up in every case.
QString NewStagingFile(const QString& destination, NativeOutputStageLease* lease);

}  // namespace CoreEngine
