#include "controls/toolbar/RBToolbarButtonBRV.h"

RBToolbarButtonBRV::RBToolbarButtonBRV(QObject* parent) : QAction(parent) {}

void RBToolbarButtonBRV::SetIcon(const PicturePtr& icon) {
  mIcon = icon;
  setIcon(icon ? icon->ToIcon() : QIcon());
}

void RBToolbarButtonBRV::SetButtonStyle(ToolbarButtonStyle style) {
  mStyle = style;
  setCheckable(style == ToolbarButtonStyles::ToggleButton);
}
