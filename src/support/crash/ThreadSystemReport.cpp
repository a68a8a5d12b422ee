#include "support/crash/ThreadSystemReport.h"

#include <QMutexLocker>

#include <exception>

#include "prefs/CoreBasicUI.h"
#include "support/crash/SystemReport.h"

namespace {
ThreadSystemReport::SourcesFactory& Factory() {
  static ThreadSystemReport::SourcesFactory factory;
  return factory;
}
}  // namespace

void ThreadSystemReport::SetSourcesForTesting(SourcesFactory factory) { Factory() = std::move(factory); }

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
    std::function<bool()> cancelled = [this] { return IsCancelled(); };
    report = BuildSystemProfile(Factory() ? Factory()(cancelled) : SystemProfileSources(cancelled), true, true);
  } catch (const std::exception& error) {
    // A report that cannot be built is sent without system information; the program goes on.
    CoreBasicUI::DebugLogBRV(QStringLiteral("System report failed: ") + QString::fromUtf8(error.what()));
    return;
  }
  if (IsCancelled()) return;
  QMutexLocker lock(&mResultLock);
  mResult = report;
}
