#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace FolderItemExtension {

// Settles what saves cut short left in file's folder and in the set-aside folder (see
// SettleStaleSaveWorkFolders) and shows the user what was finished, before the file is opened
// or a save measures it.
void SettleSaveLeftovers(const QString& file);

// Settles what saves cut short left in each of folders and, once, in the set-aside folder (see
// SettleStaleSaveWorkFolders) on a thread of its own, so a write finished from a large kept copy
// holds no window, and hands the messages to show on the main thread once it is done. The
// application waits for it before it quits. Without an application it runs at once.
void SettleSaveLeftoversAside(const QStringList& folders, std::function<void(const QStringList&)> show);

// Settles as SettleSaveLeftovers does before an open of file reads it, on a thread of its own
// where anything may be left for the file, so a write finished from a large kept copy holds no
// window; shows the messages and runs then on the main thread once done. The requests end in the
// order they came, one at a time. Where nothing is left, and with no application, then runs at once.
void SettleSaveLeftoversThen(const QString& file, std::function<void()> then);

}  // namespace FolderItemExtension
