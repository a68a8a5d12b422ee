#pragma once

#include <QString>

#include "windows/WindowBRV.h"

class QLabel;
class QPushButton;

// The optional account window. The maker's account pages are shown by the user's default
// browser, which shows their address and certificate and keeps the password out of this
// program; the window offers the pages and remembers the last one handed over.
class wndRegisterAppStore : public WindowBRV {
  Q_OBJECT
 public:
  explicit wndRegisterAppStore(QWidget* parent = nullptr);

  // True for one of the twelve account and privacy addresses of the maker's site, any query or
  // fragment and letter case allowed; nothing else (no prefix matching).
  static bool IsAccountPage(const QString& address);
  static bool IsAccountPage(const QString& address, const QString& site);

  // Hands an account page to the browser and remembers it; anything else is ignored.
  void OpenAccountPage(const QString& address);

  const QString& PageURL() const { return mPageURL; }

  QLabel* lblHeading = nullptr;
  QLabel* lblExplanation = nullptr;
  QPushButton* btnCreate = nullptr;
  QPushButton* btnManage = nullptr;
  QPushButton* btnDelete = nullptr;
  QPushButton* btnPrivacy = nullptr;
  QPushButton* btnBrowser = nullptr;
  QLabel* lblStatus = nullptr;

 protected:
  void Opening() override;
  void Closing() override;

 private:
  bool IsClosing() const { return mClosing || ClosedForSureBRV; }
  void btnBrowser_Pressed();
  void ShowHandOff(bool opened);

  bool mClosing = false;
  QString mPageURL;
};
