#pragma once

#include <QList>
#include <QString>

// A document kind offered in a file dialog; only its extension text is read: one or more
// extensions separated by ";", each with or without a leading ".".
struct DialogFileType {
  QString Name;
  QString Extensions;
};

// What an open or save dialog offers. Made by the caller, changed where needed, passed to one
// dialog call and not kept.
class FolderDialogOptionsBRV {
 public:
  FolderDialogOptionsBRV() = default;

  bool AllowMultipleSelection = false;
  bool AllowFolderSelection = true;
  bool AllowFileSelection = true;
  bool AllowOpeningPackages = false;  // no packages here; kept for callers
  bool ShowInvisibleFiles = false;
  QString StartDirectory;
  QString Title = QStringLiteral("Open");
  QString Prompt;
  QList<DialogFileType> FilterExtensions;
  bool ResolveAliases = true;
  QString SaveFileName;
  // The save dialog asks before replacing an existing file unless the caller asks itself.
  bool ConfirmReplace = true;
};
