#pragma once

#include <QWidget>

class ApplicationIconCanvas;
class QLabel;
class QPushButton;
class WindowBRV;

// The pane every message box hosts: the application icon, a bold header, a smaller description and
// one "OK" button that closes the box.
class ccMsgBox : public QWidget {
  Q_OBJECT
 public:
  explicit ccMsgBox(QWidget* parent = nullptr);

  // Makes the window a message box around a new pane: untitled, out of the Window menu, the
  // box's size, no minimize or zoom box, a close box only when closeBox. Answers the pane.
  static ccMsgBox* HostIn(WindowBRV& window, bool closeBox);

  ApplicationIconCanvas* cvsAppIcon = nullptr;
  QLabel* lblHeader = nullptr;
  QLabel* lblDescription = nullptr;
  QPushButton* btnDismiss = nullptr;

 Q_SIGNALS:
  void Opening();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool mHasOpened = false;
};
