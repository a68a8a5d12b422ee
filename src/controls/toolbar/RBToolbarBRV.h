#pragma once

#include <QString>
#include <QToolBar>

#include "controls/toolbar/CrossToolbarItemBRV.h"
#include "graphics/Picture.h"

class ButtonInterfaceBRV;
class CrossToolbarBRV;
class QMenu;
class RBToolbarButtonBRV;

// The framework's toolbar showing a toolbar control's items as framework buttons. Presses and
// menu choices go to the owning control. The windows hand theirs to CreateToolbar to be closed.
class RBToolbarBRV : public QToolBar {
  Q_OBJECT

 public:
  explicit RBToolbarBRV(QWidget* parent = nullptr);

  // Set before the first button is pressed; RefreshImagesBRV needs a CrossToolbarBRV here.
  ButtonInterfaceBRV* ButtonInterface = nullptr;

  virtual void Event_Pressed(RBToolbarButtonBRV* button);
  virtual void Event_MenuItemSelected(RBToolbarButtonBRV* button, QAction* menuItem);
  virtual void AddItemBRV(CrossToolbarBRV* owner, const CrossToolbarItemPtr& item);
  virtual PicturePtr CreateImageBRV(double scale, const CrossToolbarItemPtr& item) const;
  virtual void RefreshImagesBRV();
  virtual void ReportWindowsIconMetricsBRV() {}
  QString DescribeIconMetricsBRV(const PicturePtr& picture) const;

  int ItemCount() const { return static_cast<int>(actions().size()); }
  QAction* ItemAt(int index) const;
};
