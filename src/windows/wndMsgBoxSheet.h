#pragma once

#include "windows/WindowBRV.h"

class ccMsgBox;

// A message box attached to a parent window.
class wndMsgBoxSheet : public WindowBRV {
  Q_OBJECT
 public:
  explicit wndMsgBoxSheet(QWidget* parent = nullptr);

  ccMsgBox* ctnMsgBox = nullptr;
};
