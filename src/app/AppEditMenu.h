#pragma once

class QString;
class QWidget;

// The Edit menu's plain commands for the focused control: who answers them, who handles them and
// how their items are enabled.
namespace AppEditMenu {

bool IsPlainEditItem(const QString& name);

// What the focused control made of a menu command: carried it out, owns it but did not act (so
// the window must not take it either), or does not own it (the window's).
enum class ControlAnswer { Handled, Refused, NotOwned };
ControlAnswer RouteToControl(QWidget* focus, const QString& name);
void ResetPlainEditItems();
void RefreshControl(QWidget* focus);

}  // namespace AppEditMenu
