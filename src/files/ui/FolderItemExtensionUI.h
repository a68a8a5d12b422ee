#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>

#include "files/ui/FolderDialogOptionsBRV.h"

class QFileDialog;
class SmartFolderItemBRV;

// The widget side of the file helpers: dialogs, icons, revealing files, the message box.
// Main thread only.
namespace FolderItemExtension {

// ---- Dialogs -------------------------------------------------------------------------------

// The extensions of the options' file types, in order: split at ";", trimmed, one leading "."
// dropped; empty pieces and duplicates stay.
QStringList DialogExtensionList(const FolderDialogOptionsBRV& options);
// The name the save dialog proposes: the extension part kept, the base cut so the whole fits
// in 255 characters, then cleaned of path separators.
QString ProposedSaveName(const QString& saveFileName);

// Where a save dialog starts when it is given no existing start folder (a new document): the
// folder of the last item chosen in a dialog, else the Documents folder, else the home folder.
QString DefaultSaveFolder();

// Sets a dialog up as the options say (exposed so the mapping can be checked).
void ConfigureOpenDialog(QFileDialog& dialog, const FolderDialogOptionsBRV& options);
void ConfigureSaveDialog(QFileDialog& dialog, const FolderDialogOptionsBRV& options);

QStringList GetOpenMasterDialogBRV(const FolderDialogOptionsBRV& options);
QString GetSaveMasterDialogBRV(const FolderDialogOptionsBRV& options);
QString GetSaveFileBRV(const QString& title, const QString& prompt, const QString& defaultName,
                       const QString& startFolder, const QList<DialogFileType>* fileTypes);
QString GetOpenFileBRV(const QString& title, const QString& prompt, const QString& startFolder,
                       const QList<DialogFileType>* fileTypes);

// How a configured dialog is run: exec() unless a test drives it instead.
using DialogRunner = std::function<int(QFileDialog& dialog)>;
void SetDialogRunner(DialogRunner runner);

// ---- Icons, revealing, messages --------------------------------------------------------------

// The desktop's icon for an existing file at size × size, or a null picture.
QPixmap IconBRV(const QString& file, int size);
// The icon of the file a reference resolves to, else the fallback.
QPixmap SmartFolderItemFileIcon(SmartFolderItemBRV& reference, int size, const QPixmap& fallback);
// Shows the file in the file manager, or opens its folder; beeps for a missing file. True when
// the file manager took the request or the folder was opened.
bool RevealBRV(const QString& file);
// Routes the engine's messages to a plain one-button message box.
void InstallMessageBox();

}  // namespace FolderItemExtension
