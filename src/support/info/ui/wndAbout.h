#pragma once

#include "windows/WindowBRV.h"

class ApplicationIconCanvas;
class QLabel;

// The About window: icon, name, version, description and copyright. Informational only; Escape
// closes it.
class wndAbout : public WindowBRV {
  Q_OBJECT
 public:
  explicit wndAbout(QWidget* parent = nullptr);

  // "Version ^0", looked up under "wndAbout.kLocal_Version".
  static QString kLocal_Version(const QString& language = QString());

  // Brings the open About window forward, else opens a new one.
  static void ShowAboutWindow();

  ApplicationIconCanvas* cvsAppIcon = nullptr;
  QLabel* lblAppName = nullptr;
  QLabel* lblAppVersion = nullptr;
  QLabel* lblAppInfo = nullptr;
  QLabel* lblCopyright = nullptr;

 protected:
  void Opening() override;
  void keyPressEvent(QKeyEvent* event) override;
};
