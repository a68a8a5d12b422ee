#include "viewers/xml/ui/XMLViewerShell.h"

#include "app/App.h"
#include "app/DocumentWindows.h"
#include "viewers/xml/ui/wndXMLViewer.h"

namespace XMLViewerShell {

void Install() {
  CommandOpenXMLFile::SetQuitPendingQuery([] { return App::Instance() && App::Instance()->IsQuitPending(); });
  CommandOpenXMLFile::SetRememberFile([](const QString& file, std::shared_ptr<SmartFolderItemBRV> grant) {
    if (App::Instance()) App::Instance()->RememberFile(file, std::move(grant), QString());
  });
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
