#pragma once

// Wires the text editor into the application shell: the opener and the new-document command of
// the text kind, and the creator text recovery uses for a restore. Called once at start-up,
// before the first file is opened.
namespace TextEditorShell {

void Install();

}  // namespace TextEditorShell
