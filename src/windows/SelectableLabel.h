#pragma once

#include <QString>

class QLabel;
class QWidget;

// A label whose text the mouse selects (a message, a version) and Copy takes, without being a
// focus stop: Tab never reaches it, so it takes no click focus either, and a reader is not told
// it can be focused. Its window copies the selection: Ctrl+C or Edit > Copy, as its own context
// menu's Copy does, before the focused control's own Copy. A press or a focus elsewhere in the
// window drops the selection, as it drops a focused label's.
namespace SelectableLabel {

void Make(QLabel* label);

// The selected text of the window's selectable labels, empty when none has a selection.
QString Selection(const QWidget* window);

// Puts that selection on the clipboard; false when there was none.
bool CopySelection(const QWidget* window);

}  // namespace SelectableLabel
