#pragma once

#include <QString>

#include "controls/toolbar/CrossToolbarItemBRV.h"
#include "windows/WindowBRV.h"

class ccDebugSettings;
class ccSoftwareUpdate;
class CrossToolbarBRV;
class QStackedWidget;

// The Settings window: a toolbar of page buttons over a page panel (0 Updates, 1 Debug, 2 the
// empty page shown while the height changes). It takes its title and height from the page shown
// and reopens on the page it was closed on.
class wndPreferences : public WindowBRV {
  Q_OBJECT
 public:
  explicit wndPreferences(QWidget* parent = nullptr);

  // Brings the open Settings window forward, else opens one on its last page.
  static void ShowPreferencesWindow();

  void ToolbarInitialize();
  void ConfigureControls();
  void ChangeTitle(int page, bool animate, bool third);
  void xToolbar_Action(const CrossToolbarItemPtr& item);

  QStackedWidget* panMain = nullptr;
  ccDebugSettings* ccDebugSettings1 = nullptr;
  ccSoftwareUpdate* ccSoftwareUpdate1 = nullptr;
  CrossToolbarBRV* xToolbar = nullptr;

  static constexpr char kWindowKey[] = "WindowPreferences";

 protected:
  void Closing() override;

 private:
  void FitHeight(int height);
};
