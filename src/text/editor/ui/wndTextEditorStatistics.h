#pragma once

#include "text/editor/ui/wndTextEditorSheet.h"

class QLabel;

// The Statistics sheet: counts of the whole document and of the selection, filled once before
// it is shown.
class wndTextEditorStatistics : public wndTextEditorSheet {
  Q_OBJECT
 public:
  explicit wndTextEditorStatistics(wndTextEditor* editor);

  void ConfigureControls(wndTextEditor* editor);

  QLabel* lblDocChars = nullptr;
  QLabel* lblDocCharsNoWS = nullptr;
  QLabel* lblDocWords = nullptr;
  QLabel* lblDocLines = nullptr;
  QLabel* lblDocLineEndings = nullptr;
  QLabel* lblDocFileSize = nullptr;
  QLabel* lblSelChars = nullptr;
  QLabel* lblSelCharsNoWS = nullptr;
  QLabel* lblSelWords = nullptr;
  QLabel* lblSelLines = nullptr;
  QLabel* lblSelStart = nullptr;
  QLabel* lblSelLength = nullptr;
};
