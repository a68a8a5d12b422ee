#pragma once

#include "windows/WindowBRV.h"

class ApplicationIconCanvas;
class QLabel;
class QPushButton;

// The rate prompt: days of use and Rate, Not Now, Don't Ask Again and Subscribe.... Plain and
// non-modal; nothing waits for it.
class wndRate : public WindowBRV {
  Q_OBJECT
 public:
  explicit wndRate(QWidget* parent = nullptr);

  // Shows the prompt when it is due; once per launch at the end of start-up.
  static void AskToRate();

  ApplicationIconCanvas* cvsAppIcon = nullptr;
  QLabel* lblBigInfo = nullptr;
  QLabel* lblSmallInfo = nullptr;
  QLabel* lblRegisterWithUs = nullptr;
  QPushButton* btnDontAskAgain = nullptr;
  QPushButton* btnRegister = nullptr;
  QPushButton* btnNotNow = nullptr;
  QPushButton* btnRate = nullptr;

 protected:
  void Opening() override;

 private:
  void btnRate_Pressed();
  void btnDontAskAgain_Pressed();
};
