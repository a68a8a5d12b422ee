#include "files/FolderItemExtensionSaveLeftovers.h"

#include "files/FolderItemExtension.h"

namespace FolderItemExtension {

void SettleSaveLeftovers(const QString& file) {
  if (file.isEmpty()) return;
  // The work folders lie beside the file a link leads to.
  QString folder = Parent(ResolveSaveDestination(file));
  if (folder.isEmpty()) folder = Parent(NativePath(file));
  for (const QString& message : SettleStaleSaveWorkFolders(folder)) ShowMessage(message);
  // A file with other names may have been saved by a name in another folder.
  for (const QString& message : SettleByIdentity(file)) ShowMessage(message);
}

}  // namespace FolderItemExtension
