#pragma once

#include <QString>

#include "windows/DesktopMenuItemBRV.h"
#include "platform/OtherApplications.h"

// One installed application of the maker in the Help menu's "Brevant Apps" submenu.
class BusinessNSStatusMenuItemBRV : public DesktopMenuItemBRV {
  Q_OBJECT
 public:
  explicit BusinessNSStatusMenuItemBRV(const OtherApplications::Application& application, QObject* parent = nullptr);

  QString BundleUID;
  const OtherApplications::Application& ApplicationBRV() const { return mApplication; }

  void Event_MenuBarSelected() override;
  bool Event_MenuItemSelected() override;

 private:
  OtherApplications::Application mApplication;
};

namespace CoreWhiteLabel {

// The start-up hook: builds the maker's applications submenu.
void StartupExtras();
void CreateBusinessMenu();

}  // namespace CoreWhiteLabel
