#pragma once

#include <QAccessible>
#include <QList>
#include <QStringList>
#include <QWidget>

// What a screen reader and a keyboard user meet in a shown window: the accessibility tree Qt
// hands to the platform bridge, walked from the window down, and the widgets Tab reaches.
namespace AccessibleWalk {

// One line per node, for readable failures: role, name, the widget behind it and its place in
// the tree (child indexes from the window).
QString Describe(QAccessibleInterface* node, const QString& path);

// Visible nodes with a role a user works with (buttons, check boxes, radio buttons, combo boxes,
// text fields, tables, trees, lists, toolbars, tabs, sliders) and an empty name.
QStringList UnnamedInteractive(QWidget* window);

// Visible, enabled button-like nodes (push, tool, menu and radio buttons, check boxes, tabs,
// check-box cells) that offer no press, toggle or menu action.
QStringList ButtonsWithoutAction(QWidget* window);

// Every visible node of the window's tree, each described as Describe does; for counts and for
// finding a node by name.
QStringList VisibleNodes(QWidget* window);

// The first visible node under the window whose name is the given one; null when none is.
QAccessibleInterface* FindByName(QWidget* window, const QString& name);

// The widgets Tab reaches from start, in order, pressing Tab on the focused widget until the
// focus comes back to a widget already reached or limit presses were made. The window must be
// shown and active; start is given the focus first.
QList<QWidget*> TabChain(QWidget* start, int limit = 64);

// Visible, enabled widgets of the window that take focus by Tab (focus proxies resolved,
// widgets inside another window left out), in no particular order.
QList<QWidget*> TabFocusable(QWidget* window);

// A popup's choice as a reader can find it, one line each: its value, its text, and the rows its
// list holds selected ("value: Unix (LF)", "text: Unix (LF)", "selected: Unix (LF)").
QStringList ChoiceAsHeard(QWidget* popup);

// Object names of the widgets (the class name where a widget has none).
QStringList Names(const QList<QWidget*>& widgets);

}  // namespace AccessibleWalk
