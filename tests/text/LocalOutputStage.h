#pragma once

#include "text/TextOutputStage.h"

#include <QString>

#include <functional>
#include <sys/types.h>

// A staged save on the local file system, standing in for the files area's lease in tests and
// benchmarks: a private work folder beside the destination, identity-checked staging file,
// publish by rename (no-replace when asked), mode of a replaced file kept, folder synced.
class LocalOutputStage : public TextOutputStage {
 public:
  QString NewStagingFile(const QString& destination) override;
  bool CaptureWrittenOutput() override;
  bool Publish(const QString& destination, bool replace, QString& message) override;
  void Cleanup() override;

  // Test hooks: called at the start of each CaptureWrittenOutput (1, 2, 3 …) and before the
  // rename of Publish, with the staging file's path.
  std::function<void(int call, const QString& staging)> onCapture;
  std::function<void(const QString& staging)> beforePublish;

  const QString& WorkFolder() const { return mWorkFolder; }

 private:
  bool OwnsWorkFolder() const;
  QString StagingIdentity() const;

  QString mWorkFolder;
  dev_t mFolderDevice = 0;
  ino_t mFolderInode = 0;
  QString mStaging;
  QString mRecordedIdentity;
  int mCaptureCalls = 0;
};
