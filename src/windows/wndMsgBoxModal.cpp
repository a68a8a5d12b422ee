#include "windows/wndMsgBoxModal.h"

#include "windows/ccMsgBox.h"

wndMsgBoxModal::wndMsgBoxModal(QWidget* parent) : WindowBRV(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  IncludeInWindowMenu = false;
  setWindowTitle(QString());
  ctnMsgBox = new ccMsgBox(this);
  setCentralWidget(ctnMsgBox);
  setMinimumSize(64, 64);
  resize(475, 106);
  HasMinimizeBoxBRV(false);
  HasMaximizeBoxBRV(false);
  HasCloseBoxBRV(false);
}
