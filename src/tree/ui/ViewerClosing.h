#pragma once

#include "core/DocumentClosing.h"

#include <QString>

#include <functional>

class SourceViewerWork;

// A tree document window's state as the one closing flow (core/DocumentClosing) sees it: the
// shared work side, and the window's questions, each asked inside the work's dialog step.
class ViewerClosing : public ClosingState {
 public:
  // askStop answers 1 for Stop and Close; ask 1 Save, -1 Don't Save, 0 Cancel for the
  // document's name; beginSave starts the save and says whether it did.
  ViewerClosing(SourceViewerWork& work, std::function<int()> askStop, std::function<int(const QString&)> ask,
                std::function<bool()> beginSave);

  bool IsBusy() const override;
  bool IsSaving() const override;
  bool InDialog() const override;
  bool CloseWhenStopped() const override;
  void SetCloseWhenStopped(bool forQuit) override;
  void RequestStop() override;
  bool IsChanged() const override;
  QString DocumentTitle() const override;
  void SetAfterSave(bool close, bool quit) override;
  bool BeginSave() override;
  int AskStopAndClose() override;
  int AskSaveChanges(const QString& title) override;

 private:
  SourceViewerWork& mWork;
  std::function<int()> mAskStop;
  std::function<int(const QString&)> mAsk;
  std::function<bool()> mBeginSave;
};
