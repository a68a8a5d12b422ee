#include "app/AppEntry.h"
#include "dataeditor/ui/DataEditorShell.h"
#include "viewers/json/ui/JSONViewerShell.h"

int main(int argc, char** argv) {
  // Document windows register their kinds with the shell before the first file is opened.
  JSONViewerShell::Install();
  DataEditorShell::Install();
  return AppEntry::Run(argc, argv);
}
