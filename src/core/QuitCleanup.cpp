#include "core/QuitCleanup.h"

#include <algorithm>

#include <QDeadlineTimer>

#include "core/CancellableThread.h"
#include "core/ClosableDocument.h"
#include "core/DocumentRegistry.h"
#include "core/HomeFolderAccess.h"

namespace {

GlobalMethods::QuitServices& Services() {
  static GlobalMethods::QuitServices services;
  return services;
}

void Run(const std::function<void()>& step) {
  if (step) step();
}

}  // namespace

namespace GlobalMethods {

void SetQuitServices(QuitServices services) { Services() = std::move(services); }

bool PerformAlmostQuit() {
  // Documents first: a window the user keeps open stops the quit before anything is let go.
  for (ClosableDocument* document : DocumentRegistry::Snapshot()) {
    if (!DocumentRegistry::Contains(document)) continue;
    if (!document->RequestClose()) return false;
    DocumentRegistry::Unregister(document);
  }
  StopHomeFolderAccess();
  const QuitServices& services = Services();
  const bool withoutSaving = services.quitWithoutSaving && services.quitWithoutSaving();
  if (!withoutSaving) Run(services.savePreferences);
  Run(services.markCleanShutdown);
  Run(services.releaseSingleInstance);
  return true;
}

void ForceQuit() {
  const QuitServices& services = Services();
  Run(services.markCleanShutdown);
  Run(services.terminate);
}

bool KillExternalBRV(CancellableThread* thread, unsigned long timeoutMilliseconds) {
  if (!thread || !thread->isRunning()) return true;
  thread->RequestCancel();
  return thread->wait(QDeadlineTimer(qint64(std::min(timeoutMilliseconds, kKillExternalWaitLimit))));
}

}  // namespace GlobalMethods
