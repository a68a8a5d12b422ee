#pragma once

#include "windows/WindowBRV.h"

class ccMsgBox;

// A free-standing message box that does not block its caller.
class wndMsgBox : public WindowBRV {
  Q_OBJECT
 public:
  explicit wndMsgBox(QWidget* parent = nullptr);

  ccMsgBox* ctnMsgBox = nullptr;

 protected:
  void Activated() override;
};
