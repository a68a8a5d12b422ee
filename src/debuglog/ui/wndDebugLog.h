#pragma once

#include "windows/WindowBRV.h"

class QAction;
class QCheckBox;
class QListWidget;
class QMenu;
class CrossToolbarBRV;

// Shows the in-memory debug log, newest line at the top, with commands to save it, look for crash
// reports and clear it, and a check box for debug mode at the next launch.
class wndDebugLog : public WindowBRV {
  Q_OBJECT
 public:
  explicit wndDebugLog(QWidget* parent = nullptr);

  // Fills the list from the whole log.
  void ConfigureControls();
  // Puts a new line at the top, keeping at most 1,000 rows.
  void AddLog(const QString& line);

  bool HandleMenuCommand(const QString& itemName) override;
  void ToolbarAction(const QString& identifier);

  QListWidget* lstLog = nullptr;
  QCheckBox* chkDebugMode = nullptr;
  CrossToolbarBRV* xToolbar = nullptr;

 protected:
  void Opening() override;
  void MenuBarSelected() override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void chkDebugMode_ValueChanged();
  void CopySelection();
  void SaveLog();
  void BuildLogMenu();

  // The toolbar's commands as items of the window's own menu, for the keys.
  QMenu* mLogMenu = nullptr;
};
