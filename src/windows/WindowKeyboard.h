#pragma once

#include <QList>

class QMainWindow;
class QMenu;
class QWidget;

// What a window gives a keyboard user beside its controls: its own menu on the bar and its
// toolbar on the Tab chain.
namespace WindowKeyboard {

// Puts a window's own menu on its bar, after the shared File, Edit and View menus and before
// Window; on a bar without them, last. Call it each time the window shows: the shared menus
// join the bar when the window first does.
void PlaceOwnMenu(QMainWindow* window, QMenu* menu);

// The buttons of the window's toolbars, left to right, made reachable by Tab (a toolbar's
// buttons take no focus of their own).
QList<QWidget*> ToolbarTabStops(QMainWindow* window);

// Tab goes through the toolbar's buttons, then through controls in the order given.
void ChainTabOrder(QMainWindow* window, const QList<QWidget*>& controls);

}  // namespace WindowKeyboard
