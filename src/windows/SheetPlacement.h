#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

// A box, sheet or form shown over a document window stands over that window, centred, and
// stays so when the window moves or changes size while it shows. Without it such a window goes
// where the desktop puts new windows (the screen's corner where there is no window manager).
namespace SheetPlacement {

// The top-left point that centres a window of `size` over `owner`'s window, kept on the
// owner's screen.
QPoint CentredOver(const QWidget* owner, QSize size);

// Places `sheet` over its parent's window now and again whenever that window moves or resizes
// while the sheet shows. A window the program placed elsewhere before (its own saved place) is
// left where it is.
void FollowParent(QWidget* sheet);

}  // namespace SheetPlacement
