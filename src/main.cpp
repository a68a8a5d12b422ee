#include "app/AppEntry.h"
#include "text/editor/ui/TextEditorShell.h"
#include "viewers/json/ui/JSONViewerShell.h"

int main(int argc, char** argv) {
  // Document windows register their kinds with the shell before the first file is opened.
  JSONViewerShell::Install();
  TextEditorShell::Install();
  return AppEntry::Run(argc, argv);
}
