#pragma once

#include "windows/WindowBRV.h"

class CanvasBRV;
class QCheckBox;
class QLabel;
class QPushButton;
class QFrame;

// The start page: opens a file, creates any of the six kinds of new document, opens files
// dropped on it, and holds "Show this window at launch".
class wndWelcome : public WindowBRV {
  Q_OBJECT
 public:
  explicit wndWelcome(QWidget* parent = nullptr);

  CanvasBRV* cvsWelcomeArt = nullptr;
  CanvasBRV* cvsAppIcon = nullptr;
  QLabel* lblBigInfo = nullptr;
  QLabel* lblHelp = nullptr;
  QLabel* lblDropHint = nullptr;
  QPushButton* btnOpen = nullptr;
  QLabel* lblNewDocuments = nullptr;
  QPushButton* btnNewJSON = nullptr;
  QPushButton* btnNewXML = nullptr;
  QPushButton* btnNewSQLite = nullptr;
  QPushButton* btnNewText = nullptr;
  QPushButton* btnNewHex = nullptr;
  QPushButton* btnNewPlist = nullptr;
  QFrame* sepWelcome = nullptr;
  QCheckBox* chkShowWelcomeMessage = nullptr;

  void ApplySystemAppearance();
  // Whether a dropped file is of one of the six document kinds (folders are not).
  static bool AcceptsDroppedFile(const QString& file);

 protected:
  void Opening() override;
  void Activated() override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void _Layout();
  void CreateControls();
  void chkShowWelcomeMessage_Opening();
  void chkShowWelcomeMessage_ValueChanged();
  bool mSettingCheck = false;
};
