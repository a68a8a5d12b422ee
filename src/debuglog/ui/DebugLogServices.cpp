/*
 * Gives the Debug Log window its preferences, toolbar record, save dialog and crash-report check
 * through replaceable hooks. Each function asks Installed() at the time of the call, so a hook set
 * later takes effect at once, and an empty one leads to the preference store or the real dialog.
 */
#include "debuglog/ui/DebugLogServices.h"

#include "files/ui/FolderItemExtensionUI.h"
#include "prefs/CoreBasicUI.h"
#include "prefs/CorePreferences.h"
#include "prefs/WindowGeometryPrefs.h"

namespace DebugLogServices {

// One set for the whole process, created on the first call and returned by reference so that
// callers can assign its members.
Hooks& Installed() {
  static Hooks hooks;
  return hooks;
}

bool ShowDebugMenu() {
  if (Installed().getShowDebugMenu) return Installed().getShowDebugMenu();
  return CorePreferences::GetPrefsBoolValue(QStringLiteral("ShowDebugMenu"));
}

void SetShowDebugMenu(bool value) {
  if (Installed().setShowDebugMenu) {
    Installed().setShowDebugMenu(value);
    return;
  }
  CorePreferences::SetPrefsValue(QStringLiteral("ShowDebugMenu"), value, false);
}

ToolbarRecord WindowRecord(const QString& key) {
  if (Installed().windowRecord) return Installed().windowRecord(key);
  const WindowPrefs record = CoreBasicUI::GetPrefsWindowValue(key);
  return ToolbarRecord{int(record.ToolbarViewMode), int(record.ToolbarViewSize)};
}

QString ChooseSaveFile(const QString& title, const QString& defaultName) {
  if (Installed().chooseSaveFile) return Installed().chooseSaveFile(title, defaultName);
  return FolderItemExtension::GetSaveFileBRV(title, QString(), defaultName, QString(), nullptr);
}

void CrashLogCheck(bool userRequested) {
  // There is no fallback here: without a hook the request does nothing.
  if (Installed().crashLogCheck) Installed().crashLogCheck(userRequested);
}

}  // namespace DebugLogServices
