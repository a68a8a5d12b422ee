/*
 * Puts a tree document window's questions to the user and turns the answers into plain values.
 * AskSaveDestination fills a set of dialog options and hands back a path or nullopt; the other
 * three go through one message-box call whose button number decides the answer. Nothing is kept
 * between calls, so acting on an answer is left to the caller.
 */
#include "tree/ui/ViewerDialogs.h"

#include "windows/CoreFileTypes.h"
#include "files/ui/FolderDialogOptionsBRV.h"
#include "files/ui/FolderItemExtensionUI.h"
#include "prefs/CoreBasicUI.h"
#include "windows/MessageBoxes.h"

#include <QFileInfo>

namespace ViewerDialogs {

std::optional<QString> AskSaveDestination(QWidget*, const QString& title, const QString& suggestedName,
                                          const QString& currentFile, const FileType* fileType) {
  FolderDialogOptionsBRV options;
  options.Title = title;
  options.SaveFileName = suggestedName;
  // A document without a file leaves the start directory empty; for /docs/a.json it is /docs.
  options.StartDirectory = currentFile.isEmpty() ? QString() : QFileInfo(currentFile).absolutePath();
  options.ConfirmReplace = false;
  if (fileType) options.FilterExtensions.append(fileType->ToDialogType());
  const QString chosen = FolderItemExtension::GetSaveMasterDialogBRV(options);
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}

// Any answer but 1 counts as a refusal.
bool AskReplace(const QString& fileName) {
  return CoreBasicUI::MsgDialogBRV(1, QStringLiteral("Replace \u201C") + fileName + QStringLiteral("\u201D?"),
                                   QStringLiteral("The existing file will be replaced."), true, QStringLiteral("Replace"),
                                   true, QStringLiteral("Cancel"), false, QStringLiteral("No")) == 1;
}

// The number is passed on unchanged because the caller must tell Cancel (0) from Don't Save (-1);
// a bool would merge them.
int AskSaveChanges(const QString& documentName) {
  return CoreBasicUI::MsgDialogBRV(1, QStringLiteral("Save changes to \u201C") + documentName + QStringLiteral("\u201D?"),
                                   QString(), true, QStringLiteral("Save"), true, QStringLiteral("Cancel"), true,
                                   QStringLiteral("Don\u2019t Save"));
}

int AskStopAndClose() {
  return CoreBasicUI::MsgDialogBRV(1, QStringLiteral("Stop this operation and close?"),
                                   QStringLiteral("Unfinished work will be discarded."), true,
                                   QStringLiteral("Stop and Close"), true, QStringLiteral("Keep Working"), false,
                                   QStringLiteral("No"));
}

}  // namespace ViewerDialogs
