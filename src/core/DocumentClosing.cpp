#include "core/DocumentClosing.h"

namespace DocumentClosing {

bool RequestClose(ClosingState& state, const ClosingRules& rules, bool closedForSure,
                  const std::function<bool()>& close) {
  if (closedForSure) return true;
  if (state.IsSaving()) {
    // The running save goes on; the quit resumes once it has written the file.
    state.SetAfterSave(true, true);
    return false;
  }
  if (rules.QuitStopsWork && state.IsBusy()) {
    state.SetCloseWhenStopped(true);
    state.RequestStop();
    return false;
  }
  return close();
}

bool CancelClosing(ClosingState& state, const ClosingRules& rules, bool appQuitting, bool quitWithoutSaving) {
  if (!state.IsBusy()) {
    if (ConfirmDocumentClose(state, appQuitting, quitWithoutSaving)) return true;
    return state.HoldsClose(appQuitting);
  }
  if (state.InDialog()) {
    if (rules.StopWhileInDialog) {
      state.SetCloseWhenStopped(false);
      state.RequestStop();
    }
    return true;
  }
  if (state.IsSaving() && rules.SaveRunsOn) {
    if (rules.CloseAfterRunningSave) state.SetAfterSave(true, appQuitting);
    return true;
  }
  if (rules.AskBeforeStopping && !state.CloseWhenStopped()) {
    // The stop may also have been asked for while the question was up.
    if (state.AskStopAndClose() != 1 && !state.CloseWhenStopped()) return true;
  }
  if (rules.CloseOnceStopped) state.SetCloseWhenStopped(false);
  state.RequestStop();
  return rules.KeepAfterStop || state.IsBusy();
}

bool ConfirmDocumentClose(ClosingState& state, bool quitting, bool quitWithoutSaving) {
  if (!state.IsChanged() || quitWithoutSaving) return false;
  const int answer = state.AskSaveChanges(state.DocumentTitle());
  if (answer == 1) {
    state.SetAfterSave(true, quitting);
    if (!state.BeginSave()) state.SetAfterSave(false, false);
    return true;
  }
  return answer != -1;
}

}  // namespace DocumentClosing
