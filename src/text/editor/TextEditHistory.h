#pragma once

#include <QList>
#include <QString>

// One change of the kept text: removed was replaced by inserted at position.
struct TextEdit {
  qint64 position = 0;
  QString removed;
  QString inserted;
};

// The editor's own undo history of edits to the kept text. Typing (single insertions that
// continue one another, or single deletions by Backspace or Delete) coalesces into one step
// until something breaks it; named steps such as "Cleanup" stand alone.
class TextEditHistory {
 public:
  struct Step {
    TextEdit edit;
    QString name;        // "Typing" for coalesced keystrokes
    qint64 selectionStart = 0;  // before the step
    qint64 selectionLength = 0;
  };

  // Records an edit made by the user; coalesces typing with the step before.
  void RecordTyping(const TextEdit& edit, qint64 selectionStart, qint64 selectionLength);
  // Records a step that never merges with its neighbours.
  void RecordNamed(const TextEdit& edit, const QString& name, qint64 selectionStart, qint64 selectionLength);
  // The next edit starts a new step.
  void BreakCoalescing() { mCoalescing = false; }
  void Clear();
  // The text as it stands is the saved one: undo and redo that come back to this position give
  // the saved text again. The next edit starts a new step, so that it never merges into this one.
  void MarkClean();
  // The saved text is no longer reachable by undo and redo (a change beside the history).
  void LoseClean() { mClean = -1; }
  bool IsAtClean() const { return mClean == mCursor; }

  bool CanUndo() const { return mCursor > 0; }
  bool CanRedo() const { return mCursor < mSteps.size(); }
  QString UndoName() const { return CanUndo() ? mSteps[mCursor - 1].name : QString(); }
  QString RedoName() const { return CanRedo() ? mSteps[mCursor].name : QString(); }
  // The step to revert (apply its inverse) and move back; the caller applies it.
  const Step& TakeUndo();
  // The step to apply again and move forward.
  const Step& TakeRedo();

 private:
  QList<Step> mSteps;
  qint64 mCursor = 0;
  qint64 mClean = -1;
  bool mCoalescing = false;
};
