/*
 * Sets up a fixed toolbar and translates numeric view modes and sizes into Qt's button style and
 * icon size. Values out of range leave the current setting untouched.
 */
#include "windows/WindowToolbar.h"

WindowToolbar::WindowToolbar(const QString& identifier, QWidget* parent) : QToolBar(parent) {
  setObjectName(identifier);
  setMovable(false);
  setFloatable(false);
  // The window's menu lists toolbar commands itself; no context menu that could hide it unseen.
  setContextMenuPolicy(Qt::PreventContextMenu);
}

// Tests the toolbar's own hidden flag, so a shown toolbar still counts as visible while its window
// is not on screen.
bool WindowToolbar::ToolbarVisible() const { return !isHidden(); }

void WindowToolbar::SetToolbarVisible(bool visible) { setVisible(visible); }

void WindowToolbar::SetViewMode(int mode) {
  if (mode < 0 || mode > 3) return;
  mViewMode = mode;
  switch (mode) {
    case 1: setToolButtonStyle(Qt::ToolButtonTextUnderIcon); break;
    case 2: setToolButtonStyle(Qt::ToolButtonIconOnly); break;
    case 3: setToolButtonStyle(Qt::ToolButtonTextOnly); break;
    default: setToolButtonStyle(Qt::ToolButtonFollowStyle); break;
  }
}

void WindowToolbar::SetViewSize(int size) {
  if (size < 0 || size > 2) return;
  mViewSize = size;
  // Sizes 0 and 1 both give 32-pixel icons.
  setIconSize(size == 2 ? QSize(16, 16) : QSize(32, 32));
}
