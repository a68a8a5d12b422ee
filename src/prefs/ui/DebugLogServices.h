#pragma once

#include <QString>

#include <functional>

// What the Debug Log window needs of its neighbours: the debug-mode preference, its stored toolbar
// record, the save dialog, the safe write and the crash-report check. Each has a working default
// here; the application installs the real services once they exist, and tests install fakes.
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

// Replaces the file with the text in one atomic step. On failure the reason goes to a message box
// when showErrors is set, else to the debug log. With omitEncodingMark false a UTF-8 text still
// gets no mark.
bool SaveInfoToFile(const QString& file, const QString& text, bool showErrors, bool omitEncodingMark);

}  // namespace DebugLogServices
