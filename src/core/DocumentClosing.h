#pragma once

#include <QString>

#include <functional>
#include <utility>

// What follows a save the closing flow asked for: the window closes, and the quit goes on after
// it. Each document window keeps one; its ClosingState sets it, and the save's end takes it.
struct AfterSave {
  bool close = false;
  bool quit = false;

  void Set(bool closeAfter, bool quitAfter) {
    close = closeAfter;
    quit = quitAfter;
  }
  // A later close or quit only adds to what follows.
  void Add(bool closeAfter, bool quitAfter) {
    close = close || closeAfter;
    quit = quit || quitAfter;
  }
  // What was asked; nothing is asked any more.
  AfterSave Take() { return std::exchange(*this, AfterSave{}); }
};

// What the closing flow needs of a document window: its work, its own boxes, its document and
// its questions. Each window kind implements it over its own state. Main thread only.
class ClosingState {
 public:
  virtual ~ClosingState() = default;

  // Work runs or one of the window's own boxes is up.
  virtual bool IsBusy() const = 0;
  // A save of the document is running (for the SQLite window: a write to the database).
  virtual bool IsSaving() const = 0;
  // One of the window's own boxes or sheets is up (its modal depth is above 0).
  virtual bool InDialog() const = 0;
  // The window closes by itself once its work has stopped; forQuit: the quit goes on after it
  // (a later call without it keeps that).
  virtual bool CloseWhenStopped() const = 0;
  virtual void SetCloseWhenStopped(bool forQuit) = 0;
  virtual void RequestStop() = 0;

  virtual bool IsChanged() const = 0;
  virtual QString DocumentTitle() const = 0;
  // What follows the save the close asked for: closing the window, and resuming the quit.
  virtual void SetAfterSave(bool close, bool quit) = 0;
  // Starts that save (a destination dialog included); true when it started.
  virtual bool BeginSave() = 0;

  // The window's questions, each inside the window's own dialog step. "Stop this operation and
  // close?": 1 Stop and Close. The save question: 1 Save, -1 Don't Save, 0 Cancel.
  virtual int AskStopAndClose() = 0;
  virtual int AskSaveChanges(const QString& title) = 0;

  // A last step of the window's own once the close is decided; true keeps the window open.
  virtual bool HoldsClose(bool /*quitting*/) { return false; }
};

// Where the kinds' closing differs, as each kind's behaviour has it.
struct ClosingRules {
  // A close while one of the window's boxes is up stops the work and closes once it has ended
  // (otherwise it only keeps the window).
  bool StopWhileInDialog = false;
  // A close while work runs asks "Stop this operation and close?" first.
  bool AskBeforeStopping = true;
  // A close while a save runs leaves it running and keeps the window.
  bool SaveRunsOn = true;
  // A stopped window closes itself once its work has ended.
  bool CloseOnceStopped = true;
  // The close request keeps the window after asking the work to stop, even when stopping left
  // it idle at once (the window's own timers close it then).
  bool KeepAfterStop = true;
  // The quit stops running work without a question, and resumes once the window has closed.
  bool QuitStopsWork = false;
  // With SaveRunsOn: the window closes once the running save has written the file (a failed save
  // says why and keeps it).
  bool CloseAfterRunningSave = false;
};

namespace ClosingRulesOf {
inline constexpr ClosingRules kTreeWindow{false, true, true, true, true, false};
inline constexpr ClosingRules kSQLiteWindow{true, true, false, true, false, true};
inline constexpr ClosingRules kTextWindow{false, false, false, true, true, false};
inline constexpr ClosingRules kDataEditorWindow{false, false, true, false, true, false, true};
}  // namespace ClosingRulesOf

// The one closing flow of every document window: a running save is never interrupted by the
// quit and resumes it once it has written the file, a close while work runs stops it (after a
// question where the kind asks one), and unsaved edits are asked about unless the application
// quits without saving.
namespace DocumentClosing {

// The quit asks the window (ClosableDocument::RequestClose): true when it closed or was closed
// already. close is the window's own close, which reaches CancelClosing.
bool RequestClose(ClosingState& state, const ClosingRules& rules, bool closedForSure,
                  const std::function<bool()>& close);
// The window's close request; true keeps it open.
bool CancelClosing(ClosingState& state, const ClosingRules& rules, bool appQuitting, bool quitWithoutSaving);
// The unsaved-changes step; true keeps the window open.
bool ConfirmDocumentClose(ClosingState& state, bool quitting, bool quitWithoutSaving);

}  // namespace DocumentClosing
