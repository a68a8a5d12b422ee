/*
 * Keeps edits in a list split by a cursor: steps before it can be undone, steps from it on redone.
 * Recording cuts the redoable part and then merges or appends; the clean mark is a cursor
 * position, or -1 when no position gives the saved text.
 */
#include "text/editor/TextEditHistory.h"

void TextEditHistory::RecordTyping(const TextEdit& edit, qint64 selectionStart, qint64 selectionLength) {
  if (mClean > mCursor) mClean = -1;  // the saved text was among the steps dropped below
  mSteps.resize(mCursor);  // a new edit drops what could be redone
  if (mCoalescing && !mSteps.isEmpty() && mSteps.last().name == QStringLiteral("Typing")) {
    TextEdit& last = mSteps.last().edit;
    const bool plainInsert = edit.removed.isEmpty() && last.removed.isEmpty();
    // Typing "b" at 6 after "a" at 5 gives "ab" at 5. A typed line break still joins its step, but
    // the next insertion starts another.
    if (plainInsert && edit.position == last.position + last.inserted.size() && !last.inserted.endsWith(QLatin1Char('\n'))) {
      last.inserted += edit.inserted;
      return;
    }
    if (edit.inserted.isEmpty() && last.inserted.isEmpty()) {
      // With "c" removed at 2, removing "b" at 1 fits since 1 + 1 = 2, and the step becomes "bc"
      // at 1.
      if (edit.position + edit.removed.size() == last.position) {  // Backspace
        last.removed.prepend(edit.removed);
        last.position = edit.position;
        return;
      }
      if (edit.position == last.position) {  // forward Delete
        last.removed += edit.removed;
        return;
      }
    }
  }
  mSteps.append(Step{edit, QStringLiteral("Typing"), selectionStart, selectionLength});
  mCursor = mSteps.size();
  mCoalescing = true;
}

void TextEditHistory::RecordNamed(const TextEdit& edit, const QString& name, qint64 selectionStart,
                                  qint64 selectionLength) {
  if (mClean > mCursor) mClean = -1;
  mSteps.resize(mCursor);
  mSteps.append(Step{edit, name, selectionStart, selectionLength});
  mCursor = mSteps.size();
  mCoalescing = false;
}

void TextEditHistory::Clear() {
  mSteps.clear();
  mCursor = 0;
  mClean = -1;
  mCoalescing = false;
}

void TextEditHistory::MarkClean() {
  mClean = mCursor;
  mCoalescing = false;
}

// Requires CanUndo; the reference points into the list, so use it before recording or clearing.
const TextEditHistory::Step& TextEditHistory::TakeUndo() {
  mCoalescing = false;
  return mSteps[--mCursor];
}

const TextEditHistory::Step& TextEditHistory::TakeRedo() {
  mCoalescing = false;
  return mSteps[mCursor++];
}
