#pragma once

#include <QString>

class QAction;

// How native and framework toolbar items report presses to the toolbar control that owns them.
class ButtonInterfaceBRV {
 public:
  virtual ~ButtonInterfaceBRV() = default;
  virtual void ButtonPressed(const QString& identifier) = 0;
  // toolbarItem is the framework toolbar's button, menuItem the chosen entry of its menu.
  virtual void MenuItemSelected(QAction* toolbarItem, QAction* menuItem) = 0;
};
