#include "support/crash/ThreadSystemReport.h"

#include <QMutexLocker>

#include <exception>

#include "prefs/CoreBasicUI.h"
#include "support/crash/SystemReport.h"

QString ThreadSystemReport::SystemProfileResult() const {
  QMutexLocker lock(&mResultLock);
  return mResult;
}

void ThreadSystemReport::Run() {
  RequestGUIUpdate(true);
  if (!ObtainProfile) return;
  QString report;
  try {
    // The tool runner and the report's loops stop as soon as the owner asks.
    report = BuildSystemProfile(SystemProfileSources([this] { return IsCancelled(); }), true, true);
  } catch (const std::exception& error) {
    // A report that cannot be built is sent without system information; the program goes on.
    CoreBasicUI::DebugLogBRV(QStringLiteral("System report failed: ") + QString::fromUtf8(error.what()));
    return;
  }
  if (IsCancelled()) return;
  QMutexLocker lock(&mResultLock);
  mResult = report;
}
