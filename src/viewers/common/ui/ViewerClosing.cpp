/*
 * Decides whether a tree document window may close, from the work's flags and the user's answers.
 * CancelClosing deals with running work first and goes on to the unsaved-changes step only when
 * the work is idle. Return values differ: true from RequestClose means closed, true from the other
 * two means stay open.
 */
#include "viewers/common/ui/ViewerClosing.h"

#include "app/App.h"
#include "viewers/common/SourceViewerWork.h"

namespace ViewerClosing {

bool RequestClose(SourceViewerWork& work, bool closedForSure, const std::function<bool()>& close) {
  if (closedForSure) return true;
  if (work.mSavingDocument) {
    // The running save goes on; the quit resumes once it has written the file.
    work.mCloseAfterSave = true;
    work.mQuitAfterSave = true;
    return false;
  }
  return close();
}

bool CancelClosing(SourceViewerWork& work, bool appQuitting, const std::function<int()>& askStop,
                   const std::function<bool(bool)>& confirmClose) {
  if (work.mContentDialogOpen) return true;
  if (!work.IsBusy()) return confirmClose(appQuitting);
  if (work.mSavingDocument) return true;
  if (work.mCloseWhenContentStopped) {
    work.RequestStop();
    return true;
  }
  const int answer = work.InDialog([&] { return askStop(); });
  // The flag is read again because it may have been set while the question was up; Keep Working
  // then no longer prevents the stop.
  if (answer == 1 || work.mCloseWhenContentStopped) {
    work.mCloseWhenContentStopped = true;
    work.RequestStop();
  }
  return true;
}

bool ConfirmDocumentClose(SourceViewerWork& work, bool quitting, const std::function<int(const QString&)>& ask,
                          const std::function<bool()>& beginSave) {
  if (!work.IsChanged() || (App::Instance() && App::Instance()->QuitWithoutSaving)) return false;
  const QString name = work.DocumentTitle();
  const int answer = work.InDialog([&] { return ask(name); });
  if (answer == 1) {
    work.mCloseAfterSave = true;
    work.mQuitAfterSave = quitting;
    // When no save starts, both flags are taken back, or a later ordinary save would find them
    // set.
    if (!beginSave()) {
      work.mCloseAfterSave = false;
      work.mQuitAfterSave = false;
    }
    return true;
  }
  // Don't Save (-1) gives false and lets the window close; Cancel (0) gives true.
  return answer != -1;
}

}  // namespace ViewerClosing
