#include "app/AppEntry.h"
#include "app/AppServices.h"
#include "app/BugReporterShell.h"
#include "app/DataEditorShell.h"
#include "app/InfoShell.h"
#include "app/JSONViewerShell.h"
#include "app/SQLDatabaseShell.h"
#include "app/SettingsShell.h"
#include "app/TextEditorShell.h"
#include "app/TextRecoveryShell.h"
#include "app/WebServicesShell.h"
#include "app/XMLViewerShell.h"
#include "dataeditor/plist/ui/PropertyListEditorShell.h"
#include "metadata/FileMetadataService.h"

int main(int argc, char** argv) {
  // Document windows register their kinds with the shell before the first file is opened.
  JSONViewerShell::Install();
  XMLViewerShell::Install();
  DataEditorShell::Install();
  PropertyListEditorShell::Install();
  WebServicesShell::Install();
  InfoShell::Install();
  SettingsShell::Install();
  // Text recovery: the shell's background service, the editors' service and its Window command.
  const auto recovery = TextRecoveryShell::Install();
  SQLDatabaseShell::Install();
  // Started at launch, drained and stopped at quit; nothing in the program gives it work yet.
  AppServices::SetFileMetadata(FileMetadataService::Install());
  TextEditorShell::Install();
  BugReporterShell::Install();
  return AppEntry::Run(argc, argv);
}
