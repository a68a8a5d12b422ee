#include "prefs/ui/DebugLogServices.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

#include "prefs/CoreBasicUI.h"
#include "windows/MessageBoxes.h"

namespace DebugLogServices {

namespace {

QSettings& Store() {
  static QSettings settings(QStringLiteral(NORVALK_BUNDLE_IDENTIFIER), QStringLiteral(NORVALK_APP_NAME));
  return settings;
}

}  // namespace

Hooks& Installed() {
  static Hooks hooks;
  return hooks;
}

bool ShowDebugMenu() {
  if (Installed().getShowDebugMenu) return Installed().getShowDebugMenu();
  return Store().value(QStringLiteral("ShowDebugMenu"), false).toBool();
}

void SetShowDebugMenu(bool value) {
  if (Installed().setShowDebugMenu) {
    Installed().setShowDebugMenu(value);
    return;
  }
  Store().setValue(QStringLiteral("ShowDebugMenu"), value);
  Store().sync();
}

ToolbarRecord WindowRecord(const QString& key) {
  if (Installed().windowRecord) return Installed().windowRecord(key);
  return ToolbarRecord{};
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
