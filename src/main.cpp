#include "app/AppEntry.h"
#include "viewers/json/ui/JSONViewerShell.h"
#include "viewers/xml/ui/XMLViewerShell.h"

int main(int argc, char** argv) {
  // Document windows register their kinds with the shell before the first file is opened.
  JSONViewerShell::Install();
  XMLViewerShell::Install();
  return AppEntry::Run(argc, argv);
}
