#include "app/AppEntry.h"
#include "dataeditor/plist/ui/PropertyListEditorShell.h"
#include "dataeditor/ui/DataEditorShell.h"
#include "metadata/FileMetadataService.h"
#include "support/crash/ui/BugReporterShell.h"
#include "support/info/ui/InfoShell.h"
#include "support/settings/ui/SettingsShell.h"
#include "support/web/ui/WebServicesShell.h"
#include "text/editor/ui/TextEditorShell.h"
#include "text/recovery/ui/TextRecovery.h"
#include "viewers/json/ui/JSONViewerShell.h"
#include "viewers/sqlite/ui/wndSQLDatabase.h"
#include "viewers/xml/ui/XMLViewerShell.h"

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
  const auto recovery = TextRecovery::Install();
  SQLDatabaseShell::Install();
  // Started at launch, drained and stopped at quit; nothing in the program gives it work yet.
  FileMetadataService::Install();
  TextEditorShell::Install();
  BugReporterShell::Install();
  return AppEntry::Run(argc, argv);
}
