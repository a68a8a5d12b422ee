#pragma once

class QAction;
class QMenu;

// The open-window entries at the end of the Window menu.
namespace CoreBasicUI {

// Drops every window entry and appends one per listed window, front to back.
void WindowMenuCreate();

// Before the menus show: enables the always-available items, renews captions and ticks the entry
// of the front window.
void WindowMenuEnable();

// Removes every occurrence of the item from the menu's own items.
void RemoveMenuItemBRV(QMenu* menu, QAction* item);

}  // namespace CoreBasicUI
