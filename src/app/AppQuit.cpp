// The application's quit: the tasks it asks about, the windows it asks to close and the one
// path that ends the event loop.
#include "app/App.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <utility>

#include "app/AppInternal.h"
#include "core/ClosableDocument.h"
#include "core/DocumentRegistry.h"
#include "core/OpenQuestions.h"
#include "core/QuitCleanup.h"
#include "core/RuntimeException.h"
#include "prefs/CoreBasicUI.h"
#include "prefs/CorePreferences.h"
#include "windows/WindowBRV.h"

using AppInternal::WindowList;

namespace {

QList<BackgroundService*> Services() {
  QList<BackgroundService*> services;
  for (BackgroundService* service : {AppServices::TextRecovery(), AppServices::FileMetadata()}) {
    if (service) services.append(service);
  }
  return services;
}

}  // namespace

bool App::HasActiveTasks() {
  for (BackgroundService* service : Services()) {
    if (service->IsBusy()) return true;
  }
  return HasUserTasks();
}

bool App::HasUserTasks() {
  for (BackgroundService* service : Services()) {
    if (service->IsBusy() && service->HasUserWork()) return true;
  }
  for (QWidget* widget : WindowList()) {
    if (auto* document = dynamic_cast<BusyDocument*>(widget)) {
      // A running save is not offered for stopping: the window's close waits for it.
      if (document->IsBusy() && !document->IsSaving()) return true;
    }
  }
  return false;
}

bool App::Event_CancelClosing() {
  if (!QuitWithoutSaving) CorePreferences::Save();
  if (mClosing) return false;
  if (mQuitAfterTasks) return true;
  const bool userTasks = HasUserTasks();
  // The services' own housekeeping (a recovery snapshot or removal, the metadata queue) is no
  // question for the user: it is stopped and waited for briefly, and the quit goes on.
  if (!userTasks && (mHousekeepingWaitOver || !HasActiveTasks())) return false;
  if (userTasks && AskStopTasks() != 1) return true;
  mQuitAfterTasks = true;
  mHousekeepingDeadline.setRemainingTime(HousekeepingWaitMilliseconds);
  for (BackgroundService* service : Services()) service->RequestStop();
  for (QWidget* widget : WindowList()) {
    auto* document = dynamic_cast<BusyDocument*>(widget);
    if (document && !document->IsSaving()) document->RequestStop();
  }
  if (mLifecycle) mLifecycle->ScheduleQuit();
  return true;
}

void App::AdvancePendingQuit() {
  // A re-issued quit may still be running (a window's save question has a loop of its own);
  // its outcome decides, not this tick.
  if (mClosing || mQuitInProgress) return;
  if (mQuitAfterTasks) {
    if (HasUserTasks()) return;
    if (HasActiveTasks() && !mHousekeepingDeadline.hasExpired()) return;
    mQuitAfterTasks = false;
    // Housekeeping still running past the wait is shut down with the rest at closing.
    mHousekeepingWaitOver = true;
    RequestQuit();
    mHousekeepingWaitOver = false;
    return;
  }
  if (mLifecycle) mLifecycle->StopQuitTimer();
  if (auto* recovery = AppServices::TextRecovery()) recovery->Startup();
}

void App::SetRecoveryTimer(bool on) {
  if (mClosing || !mLifecycle) return;
  mLifecycle->SetRecoveryTimer(on);
}

bool App::CloseDocumentsForQuit() {
  for (ClosableDocument* document : DocumentRegistry::Snapshot()) {
    if (!DocumentRegistry::Contains(document)) continue;
    if (!document->RequestClose()) return false;
  }
  return true;
}

void App::Event_Closing() {
  mClosing = true;
  for (BackgroundService* service : Services()) service->Shutdown();
  // Every document has agreed; what is left (welcome, lifecycle and other windows) goes now.
  // The lifecycle window's closing stops its timers.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMenu*>(widget)) continue;
    if (widget->isWindow() && (widget->isVisible() || qobject_cast<WindowBRV*>(widget))) widget->close();
  }
  // Only now is the shutdown clean: the preferences, the clean-shutdown mark and the lock.
  GlobalMethods::PerformAlmostQuit();
}

bool App::HasPendingDocument() const {
  for (QWidget* widget : WindowList()) {
    auto* document = dynamic_cast<BusyDocument*>(widget);
    if (document && !widget->isVisible() && document->IsBusy()) return true;
  }
  return false;
}

void App::QuitIfNoWindowLeft() {
  mWindowCheckQueued = false;
  // Before the start-up dispatch a window may still come; during a quit the quit decides.
  if (!mDispatchedStartupDocuments || IsQuitPending() || mQuitInProgress) return;
  if (HasVisibleWindows()) return;
  if (HasPendingDocument()) {
    // A document still loading (or between its questions) shows itself or is refused soon;
    // the check waits for that rather than ending what the user is answering.
    mWindowCheckQueued = true;
    QTimer::singleShot(kPendingDocumentCheckMilliseconds, this, [this] { QuitIfNoWindowLeft(); });
    return;
  }
  // A launch whose documents were all refused, or that showed only a passing window (the rate
  // prompt, a message), goes on as a launch without files does.
  if (!mMainWindowShown) {
    ShowWelcome();
    return;
  }
  // Nothing here shows an application without windows: the last window's close quits.
  RequestQuit();
}

void App::NoteWindowHidden() {
  if (mWindowCheckQueued || mClosing) return;
  mWindowCheckQueued = true;
  QTimer::singleShot(0, this, [this] { QuitIfNoWindowLeft(); });
}

bool App::RequestQuit() {
  if (mQuitInProgress || mClosing) return false;
  if (OpenQuestions::Count() > 0) {
    // A message box or a question is no task to stop: it takes its non-destructive answer, and
    // the quit goes on once its loop has returned and its window has acted on that answer.
    OpenQuestions::AnswerAll();
    if (!mQuitAfterQuestions) {
      mQuitAfterQuestions = true;
      OpenQuestions::WhenNoneOpen([] {
        if (App* app = Instance()) {
          app->mQuitAfterQuestions = false;
          app->RequestQuit();
        }
      });
    }
    return false;
  }
  mQuitInProgress = true;
  bool quitting = false;
  try {
    if (!Event_CancelClosing() && CloseDocumentsForQuit()) {
      Event_Closing();
      quitting = true;
    }
  } catch (const RuntimeException& error) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("The quit clean-up failed: ") + error.Message());
    quitting = true;
  }
  mQuitInProgress = false;
  if (quitting) ExitEventLoop(0);
  else if (std::exchange(mQuitAskedAgain, false)) RequestQuitSoon();
  return quitting;
}

void App::RequestQuitFromOutside() {
  if (mClosing) return;
  if (!mQuitInProgress) {
    RequestQuit();
    return;
  }
  // The running quit waits in a box or question of its own (a window's save question, the box a
  // refused save showed), in whose loop this request came: dropped, it would leave the process
  // running once that box is answered. The boxes take their non-destructive answer, and the quit
  // is asked for again once the running one has returned without ending.
  mQuitAskedAgain = true;
  OpenQuestions::AnswerAll();
}
