/*
 * Creates a sheet window around a ccMsgBox pane, without a close box.
 */
#include "windows/wndMsgBoxSheet.h"

#include "windows/ccMsgBox.h"

wndMsgBoxSheet::wndMsgBoxSheet(QWidget* parent) : WindowBRV(parent, Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  ctnMsgBox = ccMsgBox::HostIn(*this, false);
}
