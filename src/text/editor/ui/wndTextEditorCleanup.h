#pragma once

#include "text/editor/ui/wndTextEditorSheet.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;

// The Cleanup sheet: fixes applied to the whole text as one undoable "Cleanup" step, and the line
// ending the document will be saved with. Every opening starts from the defaults.
class wndTextEditorCleanup : public wndTextEditorSheet {
  Q_OBJECT
 public:
  explicit wndTextEditorCleanup(wndTextEditor* editor);

  void btnApply_Pressed();
  void btnCancel_Pressed();

  QCheckBox* chkTrimTrailingWhitespace = nullptr;
  QCheckBox* chkNormalizeBlankLines = nullptr;
  QCheckBox* chkRemoveNulls = nullptr;
  QButtonGroup* radIndentation = nullptr;  // 0 leave, 1 tabs to spaces, 2 spaces to tabs
  QLineEdit* txtTabWidth = nullptr;
  QButtonGroup* radLineBreaks = nullptr;  // 0 leave, 1 LF, 2 CRLF, 3 CR
  QCheckBox* chkEnsureFinalNewline = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnApply = nullptr;
};
