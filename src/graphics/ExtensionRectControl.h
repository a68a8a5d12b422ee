#pragma once

#include <QString>

class QLabel;
class QWidget;

// Measuring and naming controls.
namespace ExtensionRectControl {

// The height the label needs to show its whole text at its current width: one line in the font
// of its first character when it fits, else the text wrapped at exactly the label's width.
int GetBestHeightBRV(const QLabel* label);

// The control's dotted path of object names, outermost first; the window's class name leads
// when the outermost control has no parent at all.
QString PathToControlBRV(const QWidget* control);

}  // namespace ExtensionRectControl
