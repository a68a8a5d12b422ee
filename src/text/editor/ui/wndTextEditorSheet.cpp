#include "text/editor/ui/wndTextEditorSheet.h"

#include "text/editor/ui/wndTextEditor.h"

wndTextEditorSheet::wndTextEditorSheet(wndTextEditor* editor, const QString& title, int width, int height)
    : WindowBRV(nullptr, Qt::Sheet), wParent(editor) {
  setWindowTitle(title);
  resize(width, height);
  setMinimumSize(64, 64);
  setProperty("norvalkTextEditorSheetOwner", QVariant::fromValue<QObject*>(editor));
  setCentralWidget(new QWidget(this));
  // Escape closes a sheet as its close box would (Cleanup's Cancel takes it first).
  EscapeClosesBRV = true;
}

QObject* wndTextEditorSheet::OwnerOf(const QWidget* window) {
  return window ? window->property("norvalkTextEditorSheetOwner").value<QObject*>() : nullptr;
}
