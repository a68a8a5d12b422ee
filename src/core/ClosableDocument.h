#pragma once

// A document window as the quit sees it. Every document window keeps this contract:
// - it registers with DocumentRegistry when it is shown, calls DocumentRegistry::BringToFront
//   when it is activated, and unregisters when it closes (and in its destructor);
// - RequestClose closes it as the user's close would, asking about unsaved edits unless
//   App::QuitWithoutSaving is set (then it closes without a question and without saving);
// - RequestClose returns false while the user keeps the window (Cancel) or while its save is
//   still running; a save begun for the quit (or running when the quit came) resumes the quit
//   through App::RequestQuit when it succeeds, and drops it when it fails;
// - nothing but App::RequestQuit ends the event loop: a window never calls
//   QCoreApplication::quit() or exit() itself.
// App asks the registered documents front to back and stops at the first refusal. Every window
// keeps the contract through the one closing flow, core/DocumentClosing.
class ClosableDocument {
 public:
  virtual ~ClosableDocument() = default;
  // Main thread. True when the window closed (or is closing for good).
  virtual bool RequestClose() = 0;
};
