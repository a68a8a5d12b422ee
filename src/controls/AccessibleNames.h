#pragma once

class QLabel;
class QWidget;

// Names a screen reader reads for controls that carry no text of their own.
namespace AccessibleNames {

// Gives a control (a table, a list, a field) the name of the label that stands beside it: the
// label's text without its access-key marks and a closing colon. A scrolled control's scroll
// bars take the same name.
void NameAfterLabel(QWidget* control, const QLabel* label);

}  // namespace AccessibleNames
