#include "app/TextEditorShell.h"

#include <QCoreApplication>

#include "app/App.h"
#include "app/AppServices.h"
#include "app/DocumentWindows.h"
#include "text/editor/TextSpelling.h"
#include "text/editor/ui/CommandOpenTextFile.h"
#include "text/editor/ui/wndTextEditor.h"

namespace TextEditorShell {

void Install() {
  DocumentWindows::SetOpener(DocumentKind::Text, [](const QString& file, bool flag, FileReference reference) {
    return CommandOpenTextFile::OpenTextFile(file, flag, std::move(reference));
  });
  DocumentWindows::SetCreator(DocumentKind::Text, [](const QString& extension) {
    if (App::Instance() && App::Instance()->IsQuitPending()) return false;
    auto* editor = new wndTextEditor();
    editor->Show(QString(), false);
    editor->ConfigureControls();
    editor->ConfigureNewDocument(extension);
    return true;
  });
  TextRecoveryEditor::SetCreator([]() -> TextRecoveryEditor* {
    auto* editor = new wndTextEditor();
    editor->Show(QString(), false);
    editor->ConfigureControls();
    return editor;
  });
  // The dictionary reads in the background from the application's start, while the rest of
  // the launch runs, so the first text window finds it ready.
  qAddPreRoutine([] { TextSpelling::Shared(); });
  // A first text window spent milliseconds of its set-up and first paint loading its fonts and
  // drawing its toolbar's images: they are made instead while the launch waits, idle, to
  // dispatch its documents.
  AppServices::AddLaunchWaitStep([] {
    wndTextEditor::PrepareFonts();
    wndTextEditor::PrepareToolbarImages();
  });
}

}  // namespace TextEditorShell
