/*
 * Builds and runs the open and save dialogs from one options object. The short forms fill in the
 * options and pass them to the master functions, which configure a dialog, run it through Run and
 * return the chosen paths, or nothing on cancel. Two function-local statics are shared between
 * calls: the replaceable runner, and the folder of the last choice, which open and save both
 * update and the save dialog falls back on.
 */
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMutex>
#include <QStandardPaths>

#include "core/OpenQuestions.h"
#include "files/FolderItemExtension.h"
#include "files/ui/FolderItemExtensionUI.h"

namespace FolderItemExtension {

namespace {

// Empty until SetDialogRunner fills it; while it is empty, Run shows the dialog itself.
DialogRunner& Runner() {
  static DialogRunner runner;
  return runner;
}

int Run(QFileDialog& dialog) {
  // A runner's answer stands for the result of exec, so it must return QDialog::Accepted for the
  // selection to be read.
  if (Runner()) return Runner()(dialog);
  OpenQuestions::Scope question(&dialog, [&dialog] { dialog.reject(); });
  return dialog.exec();
}

// Name filter for the dialog: empty pieces restrict nothing, so only the others go in. The
// every-file piece "*" is the pattern "*": as "*.*" a save dialog would put its "*" in place of
// the proposed name's extension.
void ApplyExtensions(QFileDialog& dialog, const QStringList& extensions) {
  QStringList patterns;
  for (const QString& extension : extensions) {
    if (extension == QLatin1String("*")) patterns.append(extension);
    else if (!extension.isEmpty()) patterns.append(QStringLiteral("*.") + extension);
  }
  patterns.removeDuplicates();
  // The pieces "txt", "", "md" and "txt" give the single filter "*.txt *.md". If nothing but empty
  // pieces came in, no filter is set and every file is shown.
  if (!patterns.isEmpty()) dialog.setNameFilter(patterns.join(QLatin1Char(' ')));
}

// The dialog has no message line of its own; the prompt goes under its controls.
void ApplyPrompt(QFileDialog& dialog, const QString& prompt) {
  // Qt's own dialog is laid out in a grid, which the prompt relies on; the configure functions
  // turn the native dialog off before they call this. With any other layout the prompt is left
  // out.
  auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
  if (!grid) return;
  auto* label = new QLabel(prompt, &dialog);
  label->setObjectName(QStringLiteral("promptLabel"));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  // Rows count from 0, so rowCount is the first row below the existing ones; the label spans all
  // columns.
  grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
}

void ApplyHidden(QFileDialog& dialog, bool show) {
  // Starts from the dialog's present filter so that only the Hidden bit changes.
  QDir::Filters filters = dialog.filter();
  filters.setFlag(QDir::Hidden, show);
  dialog.setFilter(filters);
}

// One file, no folders or packages, invisible files hidden: what the plain open and save ask.
FolderDialogOptionsBRV SingleFileOptions(const QString& title, const QString& prompt, const QString& startFolder,
                                         const QList<DialogFileType>* fileTypes) {
  FolderDialogOptionsBRV options;
  options.AllowFileSelection = true;
  options.AllowFolderSelection = false;
  options.AllowMultipleSelection = false;
  options.AllowOpeningPackages = false;
  // A null fileTypes leaves the list empty, and the dialog then gets no name filter.
  if (fileTypes) options.FilterExtensions.append(*fileTypes);
  options.Prompt = prompt;
  options.ShowInvisibleFiles = false;
  options.StartDirectory = startFolder;
  options.Title = title;
  return options;
}

QString& LastFolder() {
  static QString folder;
  return folder;
}

// The folder a chosen item was picked in; a chosen folder counts as its own.
void RememberFolder(const QString& chosen) {
  if (chosen.isEmpty()) return;
  const QString folder = IsFolder(chosen) ? NativePath(chosen) : Parent(chosen);
  // An item without a usable parent leaves the earlier folder in place.
  if (!folder.isEmpty()) LastFolder() = folder;
}

}  // namespace

// Tries the last used folder, then the documents folder, then home. The remembered folder is
// checked again on each call, since it may have been removed since it was chosen.
QString DefaultSaveFolder() {
  if (!LastFolder().isEmpty() && IsFolder(LastFolder())) return LastFolder();
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && IsFolder(documents)) return documents;
  return QDir::homePath();
}

void SetDialogRunner(DialogRunner runner) { Runner() = std::move(runner); }

// The text " .txt; md;" gives "txt", "md" and an empty piece, which stays in the list and is
// skipped by ApplyExtensions. Only one leading dot goes, so ".tar.gz" becomes "tar.gz".
QStringList DialogExtensionList(const FolderDialogOptionsBRV& options) {
  QStringList list;
  for (const DialogFileType& type : options.FilterExtensions) {
    for (QString piece : type.Extensions.split(QLatin1Char(';'))) {
      piece = piece.trimmed();
      if (piece.startsWith(QLatin1Char('.'))) piece.remove(0, 1);
      list.append(piece);
    }
  }
  return list;
}

QString ProposedSaveName(const QString& saveFileName) {
  QString name = saveFileName;
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) {
    const QString extension = name.mid(dot);
    const QString base = name.left(dot);
    // Shortens the base, not the extension: 300 letters followed by ".txt" keep 251 letters plus
    // the 4 characters of the extension, 255 in all.
    name = base.left(qMax<qsizetype>(0, 255 - extension.size())) + extension;
  } else {
    name = name.left(255);
  }
  return CleanFileName(name);
}

void ConfigureOpenDialog(QFileDialog& dialog, const FolderDialogOptionsBRV& options) {
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Allowing files decides the mode: folders are chosen only when files are not allowed, and
  // multiple selection counts only for files.
  if (options.AllowFileSelection) {
    dialog.setFileMode(options.AllowMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  } else {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
  }
  dialog.setOption(QFileDialog::DontResolveSymlinks, !options.ResolveAliases);
  ApplyHidden(dialog, options.ShowInvisibleFiles);
  dialog.setOption(QFileDialog::ReadOnly, false);  // folders may be made
  dialog.setWindowTitle(options.Title);
  if (!options.Prompt.isEmpty()) ApplyPrompt(dialog, options.Prompt);
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
  // Otherwise the dialog keeps the starting directory Qt gives it.
  if (!options.StartDirectory.isEmpty() && Exists(options.StartDirectory))
    dialog.setDirectory(options.StartDirectory);
  ApplyExtensions(dialog, DialogExtensionList(options));
}

void ConfigureSaveDialog(QFileDialog& dialog, const FolderDialogOptionsBRV& options) {
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::ReadOnly, false);
  // The Qt option is the negative of ours: it turns the question about replacing off.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.ConfirmReplace);
  const QString proposed = ProposedSaveName(options.SaveFileName);
  ApplyHidden(dialog, options.ShowInvisibleFiles);
  if (!options.Title.isEmpty()) dialog.setWindowTitle(options.Title);
  if (!options.Prompt.isEmpty()) ApplyPrompt(dialog, options.Prompt);
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Save"));
  // Other extensions stay allowed: no suffix is forced onto what the user types.
  ApplyExtensions(dialog, DialogExtensionList(options));
  // Never the folder the program was started from: Return would write a copy there.
  const bool startExists = !options.StartDirectory.isEmpty() && IsFolder(options.StartDirectory);
  dialog.setDirectory(startExists ? options.StartDirectory : DefaultSaveFolder());
  dialog.selectFile(proposed.isEmpty() ? QStringLiteral("Untitled") : proposed);
}

QStringList GetOpenMasterDialogBRV(const FolderDialogOptionsBRV& options) {
  QFileDialog dialog;
  ConfigureOpenDialog(dialog, options);
  if (Run(dialog) != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  // The first item alone sets the folder that DefaultSaveFolder offers next.
  if (!chosen.isEmpty()) RememberFolder(chosen.first());
  return chosen;
}

QString GetSaveMasterDialogBRV(const FolderDialogOptionsBRV& options) {
  QFileDialog dialog;
  ConfigureSaveDialog(dialog, options);
  if (Run(dialog) != QDialog::Accepted) return {};
  // An empty selection gives an empty string, which RememberFolder ignores.
  const QString chosen = dialog.selectedFiles().value(0);
  RememberFolder(chosen);
  return chosen;
}

QString GetSaveFileBRV(const QString& title, const QString& prompt, const QString& defaultName,
                       const QString& startFolder, const QList<DialogFileType>* fileTypes) {
  FolderDialogOptionsBRV options = SingleFileOptions(title, prompt, startFolder, fileTypes);
  options.SaveFileName = defaultName;
  return GetSaveMasterDialogBRV(options);
}

QString GetOpenFileBRV(const QString& title, const QString& prompt, const QString& startFolder,
                       const QList<DialogFileType>* fileTypes) {
  const FolderDialogOptionsBRV options = SingleFileOptions(title, prompt, startFolder, fileTypes);
  // A cancelled dialog returns an empty list, which value(0) turns into an empty string.
  return GetOpenMasterDialogBRV(options).value(0);
}

}  // namespace FolderItemExtension
