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
  // The tool runner and the report's loops stop as soon as the owner asks.
  const QString report = BuildSystemProfile(SystemProfileSources([this] { return IsCancelled(); }), true, true);
  if (IsCancelled()) return;
  QMutexLocker lock(&mResultLock);
  mResult = report;
}
