#pragma once

#include "files/FileOutputStage.h"

#include <memory>

class NativeOutputStageLease;

// The write step's stage over the files area's staged safe save. A new lease for every save.
class LeaseOutputStage : public FileOutputStage {
 public:
  LeaseOutputStage();
  // For tests that watch or disturb the lease between the steps.
  explicit LeaseOutputStage(std::unique_ptr<NativeOutputStageLease> lease);
  ~LeaseOutputStage() override;

  QString NewStagingFile(const QString& destination) override;
  bool CaptureWrittenOutput() override;
  bool Publish(const QString& destination, bool replace, QString& message) override;
  void StagingFlushed() override;
  void Cleanup() override;

 private:
  std::unique_ptr<NativeOutputStageLease> mLease;
};
