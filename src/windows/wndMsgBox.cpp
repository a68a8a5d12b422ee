/*
 * Creates an ordinary top-level window with a close button around a ccMsgBox pane.
 */
#include "windows/wndMsgBox.h"

#include "windows/ccMsgBox.h"

wndMsgBox::wndMsgBox(QWidget* parent) : WindowBRV(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  ctnMsgBox = ccMsgBox::HostIn(*this, true);
}

void wndMsgBox::Activated() { update(); }
