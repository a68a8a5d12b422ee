#pragma once

#include <QString>

#include <functional>

// What the Debug Log window needs of its neighbours: the debug-mode preference and its stored
// toolbar record (the preference store), the save dialog and the crash-report check. Each hook falls back to a working default when empty; the application installs the
// bug reporter's check, and tests install fakes.
namespace DebugLogServices {

struct ToolbarRecord {
  int viewMode = 1;  // icon and label
  int viewSize = 1;  // regular
};

struct Hooks {
  std::function<bool()> getShowDebugMenu;
  std::function<void(bool)> setShowDebugMenu;
  std::function<ToolbarRecord(const QString& key)> windowRecord;
  // Returns the chosen file, empty when the user cancels.
  std::function<QString(const QString& title, const QString& defaultName)> chooseSaveFile;
  std::function<void(bool userRequested)> crashLogCheck;
};

// The hooks in force; an empty member falls back to the default.
Hooks& Installed();

bool ShowDebugMenu();
void SetShowDebugMenu(bool value);
ToolbarRecord WindowRecord(const QString& key);
QString ChooseSaveFile(const QString& title, const QString& defaultName);
void CrashLogCheck(bool userRequested);

}  // namespace DebugLogServices
