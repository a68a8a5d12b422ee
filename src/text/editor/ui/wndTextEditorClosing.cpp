// Closing: the window as the one closing flow sees it, and what goes with the window.
#include <QApplication>

#include "windows/AppShell.h"
#include "core/DocumentRegistry.h"
#include "prefs/CoreBasicUI.h"
#include "text/editor/TextRecoveryService.h"
#include "text/editor/ui/wndTextEditor.h"
#include "windows/wndPrompt.h"

void wndTextEditor::RequestAppQuit() {
  if (AppShell* shell = AppShell::Current()) shell->RequestQuit();
}

// Runs later than the save that queued it, so the conditions are tested again: a change made in
// between leaves the window open and the app running.
void wndTextEditor::QuitTextAfterSave() {
  if (!mTextIOClosed && !IsBusy() && !IsChanged()) RequestAppQuit();
}

// Does not look at IsChanged(), unlike QuitTextAfterSave: it also serves closes that FileStepEnded
// queues without a save.
void wndTextEditor::CloseTextAfterIO() {
  if (!mTextIOClosed && !IsBusy()) CloseBRV();
}

// The window as the one closing flow sees it. A view still being built does not hold the
// window: the close drops it.
class wndTextEditor::ClosingView : public ClosingState {
 public:
  // Borrows the window for a single request; RequestClose and CancelClosing each build one on the
  // stack.
  explicit ClosingView(wndTextEditor& window) : w(window) {}
  bool IsBusy() const override { return w.mFileSession.Busy() || InDialog(); }
  bool IsSaving() const override { return w.IsSaving(); }
  bool InDialog() const override { return w.mTextIOModalDepth > 0 || w.mRecoveryCloseBusy; }
  bool CloseWhenStopped() const override { return w.mCloseAfterTextIO; }
  // The argument is ignored and the flag only goes up here; FileStepEnded lowers it when it queues
  // the close.
  void SetCloseWhenStopped(bool) override { w.mCloseAfterTextIO = true; }
  void RequestStop() override { w.RequestStop(); }
  bool IsChanged() const override { return w.IsChanged(); }
  QString DocumentTitle() const override { return w.Title(); }
  void SetAfterSave(bool close, bool quit) override {
    w.mAfterSave.Set(close, quit);
  }
  bool BeginSave() override {
    QString target = w.mCurrentFile;
    bool chosen = false;
    if (target.isEmpty()) {
      target = w.InModal([this] { return w.ChooseSaveLocation(QString()); });
      chosen = true;
    }
    // An empty target means no location was chosen. The two flags are read after the chooser,
    // since a stop or a close may have come while it was up.
    if (target.isEmpty() || w.mTextIOStop || w.mTextIOClosed) return false;
    return w.SaveToFile(target, chosen);
  }
  int AskStopAndClose() override { return 0; }
  int AskSaveChanges(const QString&) override {
    // Clears an earlier stop, so that only one made during the question counts below.
    w.mTextIOStop = false;
    const int choice = w.InModal([this] {
      return w.Ask(2, QStringLiteral("Do you want to save changes before closing?"),
                   QStringLiteral("If you don't save, your changes will be lost."), QStringLiteral("Save"),
                   QStringLiteral("Cancel"), QStringLiteral("Don't Save"));
    });
    if (choice == -1) return -1;
    // A stop asked for while the question was up cancels the save.
    return choice == 1 && !w.mTextIOStop ? 1 : 0;
  }
  // The recovery record of a closing document is settled before the window goes.
  bool HoldsClose(bool quitting) override {
    w.mAfterSave.quit = false;
    return TextRecoveryService::Current().PrepareDocumentClose(w, quitting);
  }

 private:
  wndTextEditor& w;
};

bool wndTextEditor::RequestClose() {
  if (mTextIOClosed) return true;
  SettleHeldKeys();
  ClosingView state(*this);
  return DocumentClosing::RequestClose(state, ClosingRulesOf::kTextWindow, ClosedForSureBRV, [this] { return CloseBRV(true); });
}

bool wndTextEditor::CancelClosing(bool appQuitting) {
  // An approval is good for one use and only for the revision it was given at: approved at 7 and
  // still 7, the close goes on; at 8 the whole check runs again.
  if (mRecoveryCloseApproved) {
    mRecoveryCloseApproved = false;
    if (RecoveryRevision() == mRecoveryApprovedRevision) return false;
  }
  SettleHeldKeys();
  ClosingView state(*this);
  if (!state.IsBusy()) Show(QString(), false);
  const bool withoutSaving = appQuitting && AppShell::QuitWithoutSaving();
  return DocumentClosing::CancelClosing(state, ClosingRulesOf::kTextWindow, appQuitting, withoutSaving);
}

// The flags go up before the work is stopped. With mWindowActionsClosed set, QueueWindowAction
// returns at once, and with mToolbarClosed set, ToolbarButtonEnabler does too, so nothing that
// RequestStop sets off can queue an action or touch the toolbar.
void wndTextEditor::Closing() {
  wndPrompt::TrackWork(this, false, QString(), nullptr);
  mWindowActionsClosed = true;
  tmrDeferredActions.stop();
  mDeferredActions.clear();
  mToolbarClosed = true;
  mToolbarReady = false;
  CoreBasicUI::CancelWindowAction(&tmrDeferredActions, mDeferredActions, QStringLiteral("PerformToolbarAction"));
  mToolbarLatch.Clear();
  TextRecoveryService::Current().DocumentClosed(*this);
  // From here on StartTextIO refuses new steps and ShowTextIOError stays silent.
  mTextIOClosed = true;
  RequestStop();
  mWork.CancelViewBuild();
  tmrUpdate.stop();
  DocumentRegistry::Unregister(this);
  MarkRecoveryEditorClosed();
  // The sheets opened over this editor go with it.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget != this && widget->property("norvalkTextEditorSheetOwner").value<QObject*>() == this) widget->close();
}
