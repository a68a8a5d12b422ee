#include "windows/wndMsgBox.h"

#include "windows/ccMsgBox.h"

wndMsgBox::wndMsgBox(QWidget* parent) : WindowBRV(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  IncludeInWindowMenu = false;
  setWindowTitle(QString());
  ctnMsgBox = new ccMsgBox(this);
  setCentralWidget(ctnMsgBox);
  setMinimumSize(64, 64);
  resize(475, 106);
  HasMinimizeBoxBRV(false);
  HasMaximizeBoxBRV(false);
}

void wndMsgBox::Activated() { update(); }
