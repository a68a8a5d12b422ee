/*
 * Registers how JSON files are opened and how an empty JSON document is created.
 */
#include "app/JSONViewerShell.h"

#include "app/DocumentWindows.h"
#include "json/ui/wndJSONViewer.h"

namespace JSONViewerShell {

void Install() {
  DocumentWindows::SetOpener(DocumentKind::JSON, [](const QString& file, bool showErrors, FileReference reference) {
    return CommandOpenJSONFile::OpenJSONFile(file, showErrors, std::move(reference));
  });
  DocumentWindows::SetCreator(DocumentKind::JSON, [](const QString&) {
    // A pending quit refuses the new document before any window exists.
    if (CommandOpenJSONFile::QuitPending()) return false;
    auto* window = new wndJSONViewer();
    window->Show(QString(), false);
    // Runs after Show, on a window that was given no file.
    window->ConfigureNewDocument();
    return true;
  });
}

}  // namespace JSONViewerShell
