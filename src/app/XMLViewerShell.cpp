/*
 * Registers two callbacks for XML documents: one passes opening on to the XML command, the other
 * shows a new viewer window, or returns false without creating one while a quit is pending.
 */
#include "app/XMLViewerShell.h"

#include "app/DocumentWindows.h"
#include "xml/ui/wndXMLViewer.h"

namespace XMLViewerShell {

void Install() {
  DocumentWindows::SetOpener(DocumentKind::XML, [](const QString& file, bool showErrors, FileReference reference) {
    return CommandOpenXMLFile::OpenXMLFile(file, showErrors, std::move(reference));
  });
  DocumentWindows::SetCreator(DocumentKind::XML, [](const QString&) {
    if (CommandOpenXMLFile::QuitPending()) return false;
    auto* window = new wndXMLViewer();
    window->Show(QString(), false);
    window->ConfigureNewDocument();
    return true;
  });
}

}  // namespace XMLViewerShell
