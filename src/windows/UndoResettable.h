#pragma once

// An undo-aware text control as the window base's undo reset sees it. The small-controls area's
// TextFieldUndo, TextAreaUndo and ComboBoxUndo implement it.
class UndoResettable {
 public:
  virtual ~UndoResettable() = default;
  virtual void ResetHistory() = 0;
  // Only the combo box reports a text change the reset may have hidden.
  virtual bool NeedsTextChangeCheck() const { return false; }
  virtual void ForceCheckTextChanged() {}
};
