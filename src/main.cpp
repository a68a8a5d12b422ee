#include "app/AppEntry.h"
#include "metadata/FileMetadataService.h"
#include "viewers/json/ui/JSONViewerShell.h"

int main(int argc, char** argv) {
  // Document windows register their kinds with the shell before the first file is opened.
  JSONViewerShell::Install();
  // Started at launch, drained and stopped at quit; nothing in the program gives it work yet.
  FileMetadataService::Install();
  return AppEntry::Run(argc, argv);
}
