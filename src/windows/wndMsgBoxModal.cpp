/*
 * Creates a dialog window around a ccMsgBox pane, without a close box.
 */
#include "windows/wndMsgBoxModal.h"

#include "windows/ccMsgBox.h"

wndMsgBoxModal::wndMsgBoxModal(QWidget* parent) : WindowBRV(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  ctnMsgBox = ccMsgBox::HostIn(*this, false);
}
