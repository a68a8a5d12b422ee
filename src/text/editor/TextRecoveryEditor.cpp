/*
 * Keeps one process-wide list of plain pointers to open editors, which Find searches by number.
 * Constructing an editor only gives it a number; marking it open puts it on the list, and closing
 * or destruction takes it off. Nothing here locks.
 */
#include "text/editor/TextRecoveryEditor.h"

namespace {

quint64 gNextEditorID = 1;
QList<TextRecoveryEditor*>& OpenList() {
  static QList<TextRecoveryEditor*> open;
  return open;
}
TextRecoveryEditor::Creator& CurrentCreator() {
  static TextRecoveryEditor::Creator creator;
  return creator;
}

}  // namespace

TextRecoveryEditor::TextRecoveryEditor() : mRecoveryEditorID(gNextEditorID++) {}

// Safe after an earlier close: removeAll then finds nothing.
TextRecoveryEditor::~TextRecoveryEditor() { MarkRecoveryEditorClosed(); }

void TextRecoveryEditor::MarkRecoveryEditorOpen() {
  if (!OpenList().contains(this)) OpenList().append(this);
}

void TextRecoveryEditor::MarkRecoveryEditorClosed() { OpenList().removeAll(this); }

// Returns a copy, so a caller's loop survives editors closing meanwhile.
QList<TextRecoveryEditor*> TextRecoveryEditor::OpenEditors() { return OpenList(); }

TextRecoveryEditor* TextRecoveryEditor::Find(quint64 recoveryEditorID) {
  for (TextRecoveryEditor* editor : OpenList())
    if (editor->mRecoveryEditorID == recoveryEditorID) return editor;
  return nullptr;
}

void TextRecoveryEditor::SetCreator(Creator creator) { CurrentCreator() = std::move(creator); }

TextRecoveryEditor* TextRecoveryEditor::CreateEditor() {
  return CurrentCreator() ? CurrentCreator()() : nullptr;
}
