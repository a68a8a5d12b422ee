#pragma once

#include "windows/ContainerBRV.h"

class CheckboxBRV;
class QLabel;
class QTabWidget;

// The internal page: the two flags that stop the rate prompt, read when the pane opens and
// written straight back. Shown only with Debug Mode on.
class ccDebugSettings : public ContainerBRV {
  Q_OBJECT
 public:
  explicit ccDebugSettings(QWidget* parent = nullptr);

  static QString kGUI_DoNotAskRateAgain(const QString& language = QString());
  static QString kGUI_DoNotAskRateAgainHelp(const QString& language = QString());
  static QString kGUI_UserHasRatedAppStore(const QString& language = QString());
  static QString kGUI_UserHasRatedAppStoreHelp(const QString& language = QString());

  void LoadSettings();

  QTabWidget* tabAdvanced = nullptr;
  CheckboxBRV* chkAppStoreRateDontAskAgain = nullptr;
  CheckboxBRV* chkAppStoreRateHasRated = nullptr;
  QLabel* lblSmallInfo5 = nullptr;
  QLabel* lblSmallInfo6 = nullptr;

 protected:
  void Opening() override;

 private:
  void Store(const char* key, CheckboxBRV* box);
  bool assigning_values = false;
};
