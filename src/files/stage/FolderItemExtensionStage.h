#pragma once

#include <QString>
#include <QStringList>

// Helpers over file items that the staged writer stands on: paths, names and extensions
// (FolderItemExtensionPaths.cpp), the work folders of the safe saves (SaveWorkFolders.cpp), the
// settling of what a save cut short left (SaveSettling.cpp) and whether a save may write
// (SaveRefusals.cpp). A file item is an absolute path; the empty text means none.
namespace FolderItemExtension {

// ---- Paths -------------------------------------------------------------------------------

// The absolute, cleaned form of a file item, symbolic links left as they are.
QString NativePath(const QString& item);
// The folder that holds the item; empty for none or for the root folder.
QString Parent(const QString& item);
// The last name of the item's path.
QString Name(const QString& item);
// The item called name inside folder; empty when no child can be formed (empty name, "/" or NUL).
QString Child(const QString& folder, const QString& name);
// Whether two items are one file: the same device and inode when both exist, so a symbolic
// link, a second hard link or a "../" form names the file it leads to; otherwise the same
// NativePath. A window already showing a file is found by this rule.
bool SameFile(const QString& a, const QString& b);
bool Exists(const QString& item);    // follows symbolic links
bool IsFolder(const QString& item);  // follows symbolic links

// Where a save to destination really writes: a symbolic link at the destination is followed to
// its target (also a dangling one), and the folder is taken by its real path. Empty when the
// folder cannot be resolved.
QString ResolveSaveDestination(const QString& destination);

// ---- Names and extensions ----------------------------------------------------------------

QString FileExtension(const QString& name, bool withDot = false);
QString FileNameWithoutExtension(const QString& name);
QString FileNameWithNewExtension(const QString& name, const QString& newExtension);
QString CleanFileName(const QString& name);

// ---- Work folders of the safe saves ---------------------------------------------------------

// Work folders are made in the destination's folder under this prefix, followed by the id of the
// process that made them, so an empty leftover (after a crash) can be recognised and removed.
inline constexpr const char* kSaveWorkFolderPrefix = ".norvalk-save-";

// A new, empty, private (0700) folder beside the destination, or empty. The message is written
// only when the system refuses.
QString CreateSaveWorkFolder(const QString& destination, QString& message);

// Removes the empty work folders that a process no longer running left in folder; returns how
// many went. Folders of a live process, non-empty ones and other people's stay.
int RemoveEmptySaveWorkFolders(const QString& folder);
// Removes, with the files in them, the work folders that a process no longer running left in
// folder (a save killed midway); returns how many went. Live ones and other people's stay, and
// so does one that holds the record of an unfinished write into a file itself, which only
// SettleStaleSaveWorkFolders ends.
int RemoveStaleSaveWorkFolders(const QString& folder);
// Finishes, from the verified copies kept for them, the writes into a file itself that another
// process of the user left unfinished in folder and in the set-aside folder (a save killed
// midway, or one whose copy failed), then removes the stale work folders of folder as
// RemoveStaleSaveWorkFolders does. Other users' work folders are theirs alone: their writes are
// found by the file's identity (SettleByIdentity). Returns a message for the user for each file
// written now or that could not be finished; a work folder whose write could not be finished
// stays. A sweep over many folders passes withSetAside false for each and settles the set-aside
// folder once on its own.
QStringList SettleStaleSaveWorkFolders(const QString& folder, bool withSetAside = true);
// The user's folder for the work folders of saves whose own folder refuses them (a read-only
// folder holding a writable file) and for the leads of the writes into a file itself, in the
// folder all users share (/var/tmp, or NORVALK_SET_ASIDE_ROOT), where anyone who opens the file
// looks; made (0711: others find a lead by its name, and list nothing) with create. Empty when
// it cannot be, or when what is there is not the user's own.
QString SetAsideSaveFolder(bool create);
// Where user's set-aside folder lies, whether or not it exists.
QString SetAsideFolderOf(unsigned user);
// Why a write into a file itself may not start: the user's set-aside folder, which must hold the
// lead other users are told from, cannot be made or is held by someone else. Empty when it can
// be used (it is made then).
QString SetAsideRefusal();
// The name of the entry in a set-aside folder that leads from a file, by its identity, to the
// work folder of a write into it, so that an open by any name finds the write.
QString OtherNamesEntry(const QString& identity);
// Settles the write into file that its identity's lead in the user's own set-aside folder leads
// to, as SettleStaleSaveWorkFolders does, and for root those of other users, where their maker
// may write the file. Any other user is told of another user's lead for the file, where that user
// may write it, and of nothing else. The messages as there.
QStringList SettleByIdentity(const QString& file);
// Whether an open of file may find anything to settle (SettleStaleSaveWorkFolders of its folder,
// SettleByIdentity): a work folder beside it, anything in the own set-aside folders, another
// user's lead for its identity, or a settling under way. It lists folders and reads no record.
bool SaveLeftoversMayBeFor(const QString& file);

// Why a save may not write at destination (its resolved path), or empty when it may: a file
// there, or the folder that holds it, whose mode bits and ACL entries give the program no write
// permission. The bits decide, not what the system would allow, so the answer is the same for
// root. An export
// writes no document, so its answer asks for another place rather than for Save As.
QString SaveRefusal(const QString& destination, bool forExport = false);
// An existing regular file at path (links followed) whose mode bits let the process write it,
// judged as SaveRefusal judges it.
bool FileModeAllowsWriting(const QString& path);

}  // namespace FolderItemExtension
