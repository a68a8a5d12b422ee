#pragma once

#include "text/editor/ui/wndTextEditorSheet.h"

class QCheckBox;
class QComboBox;
class QPushButton;

// The Text Editor Settings sheet: the editor's view options (stored as application-wide
// preferences and applied to this editor only), the document's save format, and whether unsaved
// text is kept for recovery. Every change applies at once.
class wndTextEditorSettings : public wndTextEditorSheet {
  Q_OBJECT
 public:
  explicit wndTextEditorSettings(wndTextEditor* editor);

  void ConfigureControls(wndTextEditor* editor);
  void ApplySettings();
  void btnApply_Pressed();

  QCheckBox* chkShowLineNumbers = nullptr;
  QCheckBox* chkShowInvisibles = nullptr;
  QCheckBox* chkWrapLines = nullptr;
  QCheckBox* chkSmartQuotes = nullptr;
  QComboBox* popLineEndings = nullptr;  // data: the line-ending text
  QComboBox* popEncoding = nullptr;     // data: the encoding code
  QCheckBox* chkWriteBOM = nullptr;
  QCheckBox* chkRecovery = nullptr;
  QPushButton* btnApply = nullptr;

 private:
  bool mConfiguring = false;
};
