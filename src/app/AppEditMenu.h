#pragma once

class QString;
class QWidget;

// The Edit menu's plain commands for the focused control: who answers them, who handles them and
// how their items are enabled.
namespace AppEditMenu {

bool IsPlainEditItem(const QString& name);
bool ControlOwnsCommand(QWidget* focus, const QString& name);
bool RouteToControl(QWidget* focus, const QString& name);
void ResetPlainEditItems();
void RefreshControl(QWidget* focus);

}  // namespace AppEditMenu
