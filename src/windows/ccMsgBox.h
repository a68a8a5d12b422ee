#pragma once

#include <QWidget>

class ApplicationIconCanvas;
class QLabel;
class QPushButton;

// The pane every message box hosts: the application icon, a bold header, a smaller description and
// one "OK" button that closes the box.
class ccMsgBox : public QWidget {
  Q_OBJECT
 public:
  explicit ccMsgBox(QWidget* parent = nullptr);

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
