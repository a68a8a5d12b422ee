#pragma once

// Installs the data-editor window with the shell: the factory behind File > New Hex, File >
// New Property List and every binary file or property list opened. Property lists open only
// once their editor is installed through DataEditorPropertyList.
namespace DataEditorShell {

void Install();

}  // namespace DataEditorShell
