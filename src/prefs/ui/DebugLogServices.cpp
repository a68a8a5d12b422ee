#include "prefs/ui/DebugLogServices.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

#include "prefs/CoreBasicUI.h"
#include "prefs/CorePreferences.h"
#include "prefs/WindowGeometryPrefs.h"
#include "windows/MessageBoxes.h"

namespace DebugLogServices {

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
  return QFileDialog::getSaveFileName(nullptr, title, defaultName);
}

void CrashLogCheck(bool userRequested) {
  if (Installed().crashLogCheck) Installed().crashLogCheck(userRequested);
}

bool SaveInfoToFile(const QString& file, const QString& text, bool showErrors, bool omitEncodingMark) {
  Q_UNUSED(omitEncodingMark);  // the text is written as UTF-8, which takes no mark
  QSaveFile out(file);
  QString reason;
  if (!out.open(QIODevice::WriteOnly)) {
    reason = out.errorString();
  } else {
    const QByteArray bytes = text.toUtf8();
    if (out.write(bytes) != bytes.size()) {
      reason = out.errorString();
      out.cancelWriting();
    } else if (!out.commit()) {
      reason = out.errorString();
    }
  }
  if (reason.isEmpty()) return true;
  const QString message = QStringLiteral("The file \"%1\" could not be saved.\n\n%2")
                              .arg(QFileInfo(file).fileName(), reason);
  if (showErrors) {
    CoreBasicUI::MsgBoxBRV(message, false, true, false, nullptr);
  } else {
    CoreBasicUI::DebugLogBRV(message);
  }
  return false;
}

}  // namespace DebugLogServices
