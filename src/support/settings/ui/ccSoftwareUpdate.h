#pragma once

#include <QString>

#include "support/web/ui/UpdateCheck.h"
#include "windows/BusyFocus.h"
#include "windows/ContainerBRV.h"

class CheckboxBRV;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

// The Updates page of the Settings window: version, last check or live progress, automatic
// checks, the news and usage choices, the maker's privacy and account pages and the desktop's
// network settings. Lays itself out from its controls and sets its own height.
class ccSoftwareUpdate : public ContainerBRV, public SoftwareUpdateStatusView {
  Q_OBJECT
 public:
  explicit ccSoftwareUpdate(QWidget* parent = nullptr);
  ~ccSoftwareUpdate() override;

  void LoadSettings();
  void UpdateFromStatus(int value, int maximum, bool busy, const QString& message) override;
  void LayoutSettings();
  int ContentBottom() const;

  static const char kUsageDisclosure[];

  QGroupBox* grpUpdates = nullptr;
  CheckboxBRV* chkSUCheckAtStartup = nullptr;
  QPushButton* btnUpdateCheck = nullptr;
  QLabel* lblBigInfo1 = nullptr;
  QLabel* lblSoftwareUpdateBigStatus = nullptr;
  QProgressBar* progUpdates = nullptr;
  QLabel* lblSoftwareUpdateSmallStatus = nullptr;
  QLabel* lblInstalledVersion = nullptr;
  QGroupBox* grpNews = nullptr;
  CheckboxBRV* chkNews = nullptr;
  QLabel* lblNewsDetails = nullptr;
  QGroupBox* grpPrivacy = nullptr;
  CheckboxBRV* chkUsage = nullptr;
  QLabel* lblUsageDetails = nullptr;
  QPushButton* btnPrivacyPolicy = nullptr;
  QPushButton* btnManageAccount = nullptr;
  QPushButton* btnDeleteAccount = nullptr;
  QPushButton* btnNetworkSettings = nullptr;

 protected:
  void Opening() override;
  // Resizing and Resized come from the same resize event: laying out once is enough.
  void Resized() override { LayoutSettings(); }

 private:
  void chkSUCheckAtStartup_ValueChanged();
  void ChoiceChanged(bool (*store)(bool), CheckboxBRV* box, const char* failure);
  void ApplyAppearance();

  bool assigning_values = false;
  bool mLayingOut = false;
  // Check for Updates is off while a check runs: the keys come back to it after, not to the
  // control Qt hands them on to.
  BusyFocus mCheckFocus;
};
