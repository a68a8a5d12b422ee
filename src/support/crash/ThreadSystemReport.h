#pragma once

#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>

#include "platform/SystemReportSources.h"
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

  // Where every worker reads its facts; tests give fixture sources and tools. Unset: the
  // running machine's.
  using SourcesFactory = std::function<SystemReportSources(std::function<bool()> cancelled)>;
  static void SetSourcesForTesting(SourcesFactory factory);

 protected:
  void Run() override;

 private:
  mutable QMutex mResultLock;
  QString mResult;
};
