#pragma once

#include "windows/WindowBRV.h"

class HTMLViewerBRV;
class QFrame;
class QLabel;
class QPushButton;

// One announcement of the maker: Ignore, Remind Later, or any other close records it as seen.
class wndWebNotice : public WindowBRV {
  Q_OBJECT
 public:
  explicit wndWebNotice(QWidget* parent = nullptr);

  qint64 ThisUUID = 0;

  void btnRemindMeLater_Pressed();
  void btnIgnore_Pressed();

  QLabel* lblBigInfo = nullptr;
  QFrame* Rectangle1 = nullptr;
  HTMLViewerBRV* htmlMessage = nullptr;
  QPushButton* btnIgnore = nullptr;
  QPushButton* btnRemindMeLater = nullptr;

 protected:
  void Opening() override;
  void Closing() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceControls();
  bool mRemindLater = false;
};
