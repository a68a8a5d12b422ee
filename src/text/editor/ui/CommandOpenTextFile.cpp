/*
 * Tries the open editor windows first and makes a new one only when none of them will do.
 */
#include "text/editor/ui/CommandOpenTextFile.h"

#include "windows/AppShell.h"
#include "text/editor/ui/wndTextEditor.h"

namespace CommandOpenTextFile {

bool OpenTextFile(const QString& file, bool, FileReference grant) {
  if (AppShell::QuitPending() || !AppShell::ToolActionAllowed()) return false;
  if (!file.isEmpty()) {
    for (wndTextEditor* editor : wndTextEditor::OpenEditors())
      if (editor->ShowIfOpen(file, grant)) return true;
    // A second pass, so that an idle window early in the list is not filled with a file that a
    // later window already shows.
    for (wndTextEditor* editor : wndTextEditor::OpenEditors()) {
      if (!editor->CurrentFile().isEmpty() || editor->IsChanged() || editor->IsBusy()) continue;
      if (editor->Title().compare(QStringLiteral("Untitled.txt"), Qt::CaseInsensitive) != 0) continue;
      editor->Show(QString(), false);
      // The result goes back as it is: a refused load here does not go on to make a new window.
      return editor->LoadFile(file, grant);
    }
  }
  auto* editor = new wndTextEditor();
  editor->setWindowTitle(QStringLiteral("Untitled.txt[*]"));
  if (file.isEmpty()) editor->Show(QString(), false);
  editor->ConfigureControls();
  // A file's window shows once the file is read: a refused one leaves only its message.
  if (!editor->LoadFile(file, grant, true)) {
    editor->CloseBRV();
    return false;
  }
  return true;
}

}  // namespace CommandOpenTextFile
