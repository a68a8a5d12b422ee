#pragma once

#include <QMutex>
#include <QString>

#include <atomic>

#include "support/crash/ThreadBRV.h"

// Builds the detailed system report on the worker. It first pauses once for a window update;
// then, when ObtainProfile is set, it builds the report. Read SystemProfileResult only after
// State() is NotRunning.
class ThreadSystemReport : public ThreadBRV {
  Q_OBJECT
 public:
  using ThreadBRV::ThreadBRV;

  // Set before start().
  bool ObtainProfile = false;
  // Empty until the run has finished with a report.
  QString SystemProfileResult() const;

 protected:
  void Run() override;

 private:
  mutable QMutex mResultLock;
  QString mResult;
};
