#pragma once

#include <QString>

namespace FolderItemExtension {

// Settles what saves cut short left in file's folder and in the set-aside folder (see
// SettleStaleSaveWorkFolders) and shows the user what was finished, before the file is opened
// or a save measures it.
void SettleSaveLeftovers(const QString& file);

}  // namespace FolderItemExtension
