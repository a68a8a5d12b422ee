#pragma once

#include <QPointer>

#include "windows/WindowBRV.h"

class wndTextEditor;

// Base of the three sheets the editor's toolbar opens over one editor. The sheet holds its
// editor weakly (wParent) and is closed by the editor when the editor closes.
class wndTextEditorSheet : public WindowBRV {
  Q_OBJECT
 public:
  explicit wndTextEditorSheet(wndTextEditor* editor, const QString& title, int width, int height);

  QPointer<wndTextEditor> wParent;

  // The editor a sheet belongs to; null for any other window.
  static QObject* OwnerOf(const QWidget* window);
};
