#pragma once

#include <QString>

class ccMsgBox;
class WindowBRV;

// Notices and questions: every notice goes through MsgBoxBRV, every yes/no question through
// MsgDialogBRV.
namespace CoreBasicUI {

// A one-button message box. Modal forms return once it is dismissed, the others at once. A sheet
// without a parent falls back to the free-standing form.
void MsgBoxBRV(const QString& message, bool quote, bool modal, bool asSheet, WindowBRV* parent);

// Fills the pane with the message and sizes it and its window to the text and the screen.
void MsgBoxBRV_Setup(ccMsgBox* pane, const QString& message, bool quote);

// Icon types: 0 none, 1 note, 2 caution, 3 stop, 4 question.
// Returns 1 for the action button, -1 for the alternate button, 0 otherwise.
int MsgDialogBRV(int iconType, const QString& message, const QString& explanation, bool actionVisible,
                 const QString& actionCaption, bool cancelVisible, const QString& cancelCaption,
                 bool alternateVisible, const QString& alternateCaption);

}  // namespace CoreBasicUI
