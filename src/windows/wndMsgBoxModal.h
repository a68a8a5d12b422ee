#pragma once

#include "windows/WindowBRV.h"

class ccMsgBox;

// A modal message box of its own, without a parent.
class wndMsgBoxModal : public WindowBRV {
  Q_OBJECT
 public:
  explicit wndMsgBoxModal(QWidget* parent = nullptr);

  ccMsgBox* ctnMsgBox = nullptr;
};
