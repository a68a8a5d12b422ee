/*
 * Registers the data editor's window factory and the opener for binary files, which goes through
 * the application object.
 */
#include "app/DataEditorShell.h"

#include "app/App.h"
#include "app/DocumentWindows.h"
#include "dataeditor/ui/wndDataEditor.h"

namespace DataEditorShell {

void Install() {
  DocumentWindows::SetDataEditorFactory([](bool propertyList) -> QWidget* {
    // Null tells the caller that this mode has no editor.
    if (!wndDataEditor::CanCreate(propertyList)) return nullptr;
    return new wndDataEditor(propertyList);
  });
  DocumentWindows::SetOpener(DocumentKind::Binary, [](const QString& file, bool, FileReference reference) {
    App* app = App::Instance();
    // Without an application object the open counts as failed; false selects the binary mode.
    return app && app->OpenDataDocument(file, false, std::move(reference));
  });
}

}  // namespace DataEditorShell
