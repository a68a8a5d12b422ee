#include "windows/wndMsgBoxSheet.h"

#include "windows/ccMsgBox.h"

wndMsgBoxSheet::wndMsgBoxSheet(QWidget* parent) : WindowBRV(parent, Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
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
