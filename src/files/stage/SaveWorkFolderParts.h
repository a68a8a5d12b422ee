#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <sys/types.h>

// What the work folders and the settling of the saves share inside this area: the listing of a
// folder's work folders, their removal, and the set-aside folders with their leads.
namespace FolderItemExtension::WorkFolderParts {

// A work folder in folder: its path and whether the process that made it still runs.
struct WorkFolder {
  QString Path;
  bool Live = false;
  bool Own = false;
};

QList<WorkFolder> SaveWorkFolders(const QString& folder);
// By name, whatever path the folder is reached by: the random part makes each name unique.
bool MadeHere(const QString& folder);
// A real folder (not a link), whoever made it.
bool RealFolder(const QByteArray& native);
// Removes the files in a work folder of ours and the folder itself; with keepRecords a folder
// that holds the record of an unfinished write stays whole. With anyOwner, another user's work
// folder whose write this process finished goes too, where the system lets it.
bool EmptyAndRemove(const QString& item, bool keepRecords, bool anyOwner = false);
// Removes the leftover work folders of items (see RemoveStaleSaveWorkFolders); how many went.
int RemoveStale(const QList<WorkFolder>& items);

// Where an earlier version kept the user's set-aside saves, in the user's own data folder.
QString EarlierSetAsideFolder();
// The other users' set-aside folders, each with its user.
QList<QPair<QString, uid_t>> OthersSetAsideFolders();
// The work folder a lead of owner's leads to, or empty: its content, or where an earlier version
// made it a symbolic link, the link's target. Only a lead that is owner's own, with one name and
// writable by no one else, counts.
QString LeadTarget(const QString& lead, uid_t owner);
// Removes the leads of the user's own set-aside folder whose work folder is gone, as it goes once
// its write is settled by any name.
void DropDeadLeads(const QString& aside);

}  // namespace FolderItemExtension::WorkFolderParts
