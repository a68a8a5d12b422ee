#pragma once

// A document window as the quit clean-up sees it. Window code implements it and registers
// with DocumentRegistry while the window is open.
class ClosableDocument {
 public:
  virtual ~ClosableDocument() = default;
  // Asks the window to close, as if the user closed it (it may ask to save). False when it
  // stays open: the user chose to keep unsaved edits. Main thread.
  virtual bool RequestClose() = 0;
};
