/*
 * Presents a window's work to the shared closing flow: state is read from the work and written
 * back to it, while the questions and the save go out through the three callbacks. It keeps a
 * reference to the work, which must outlive it.
 */
#include "tree/ui/ViewerClosing.h"

#include "tree/SourceViewerWork.h"

ViewerClosing::ViewerClosing(SourceViewerWork& work, std::function<int()> askStop,
                             std::function<int(const QString&)> ask, std::function<bool()> beginSave)
    : mWork(work), mAskStop(std::move(askStop)), mAsk(std::move(ask)), mBeginSave(std::move(beginSave)) {}

bool ViewerClosing::IsBusy() const { return mWork.IsBusy(); }
bool ViewerClosing::IsSaving() const { return mWork.mSavingDocument; }
bool ViewerClosing::InDialog() const { return mWork.mContentDialogOpen; }
bool ViewerClosing::CloseWhenStopped() const { return mWork.mCloseWhenContentStopped; }
// The tree window resumes no quit after a stop: a busy window asks before it stops.
void ViewerClosing::SetCloseWhenStopped(bool) { mWork.mCloseWhenContentStopped = true; }
void ViewerClosing::RequestStop() { mWork.RequestStop(); }
bool ViewerClosing::IsChanged() const { return mWork.IsChanged(); }
QString ViewerClosing::DocumentTitle() const { return mWork.DocumentTitle(); }

void ViewerClosing::SetAfterSave(bool close, bool quit) {
  mWork.mAfterSave.Set(close, quit);
}

// With no callback, no save has started, so the answer is false.
bool ViewerClosing::BeginSave() { return mBeginSave && mBeginSave(); }

int ViewerClosing::AskStopAndClose() {
  // A missing question counts as 0, which is not the 1 that agrees to stop.
  return mWork.InDialog([&] { return mAskStop ? mAskStop() : 0; });
}

int ViewerClosing::AskSaveChanges(const QString& title) {
  return mWork.InDialog([&] { return mAsk ? mAsk(title) : 0; });
}
