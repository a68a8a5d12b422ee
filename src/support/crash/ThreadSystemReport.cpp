#include "support/crash/ThreadSystemReport.h"

#include <QMutexLocker>

#include "support/crash/SystemReport.h"

QString ThreadSystemReport::SystemProfileResult() const {
  QMutexLocker lock(&mResultLock);
  return mResult;
}

void ThreadSystemReport::Run() {
  RequestGUIUpdate(true);
  if (!ObtainProfile) return;
  SystemReportSources sources = SystemReportSources::System();
  // The tool runner and the report's loops stop as soon as the owner asks.
  sources.cancelled = [this] { return IsCancelled(); };
  const QString report = BuildSystemProfile(sources, true, true);
  if (IsCancelled()) return;
  QMutexLocker lock(&mResultLock);
  mResult = report;
}
