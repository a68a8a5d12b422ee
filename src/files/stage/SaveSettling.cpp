#include "files/stage/FolderItemExtensionStage.h"
#include "files/stage/SaveWorkFolderParts.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QSet>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/stage/FileRights.h"
#include "files/stage/InPlaceWrite.h"
#include "files/stage/PosixFile.h"

// Settling what saves cut short left: finishing their writes from the kept copies, and telling
// the user what was finished or could not be.
namespace FolderItemExtension {

using namespace WorkFolderParts;

namespace {

// One settling at a time in the process: an open waits for the launch sweep's settling of the
// same write rather than finding it busy and showing the file half finished.
QRecursiveMutex gSettleLock;

// Work folders whose failed settling the user was told of already in this process.
QMutex gToldLock;
QSet<QString>& Told() {
  static QSet<QString> told;
  return told;
}

// Tells the user, once a process, of a work folder whose write could not be finished.
bool FirstTold(const QString& item) {
  QMutexLocker locker(&gToldLock);
  if (Told().contains(item)) return false;
  Told().insert(item);
  return true;
}

QString WhoseSave(const QString& owner) {
  return owner.isEmpty() ? QString() : QStringLiteral(" by another user (") + owner + QStringLiteral(")");
}

QString FinishLater(const QString& owner) {
  return QStringLiteral(" To have it finished, ") + owner +
         QStringLiteral(" (or an administrator) can open the file in Norvalk; until then, do not save over the file if "
                        "you want to keep that version.");
}

// Settles the records in the work folders listed in folder that no running writer holds; beside
// says whether the folder is the files' own; with onlyIn set, only the records of files in that
// folder are settled; with found set, the file is that one, found by its identity. Another user's
// work folder is settled only with othersToo, where that user's lead led to it.
void SettleRecords(const QList<WorkFolder>& items, const QString& folder, bool beside, const QString& onlyIn,
                   QStringList& messages, const QString& found = {}, bool othersToo = false) {
  for (const WorkFolder& item : items) {
    // A record of this process is its own save, cut short while it runs; the next start ends it.
    // Any other is ended once no writer holds its lock, whatever its number says.
    if (item.Own) continue;
    struct stat st {};
    if (::lstat(PosixFile::Encode(item.Path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (st.st_uid != ::geteuid() && !othersToo) continue;
    const Files::InPlaceWrite::Outcome outcome =
        Files::InPlaceWrite::Settle(item.Path, beside ? NativePath(folder) : QString(), onlyIn, found);
    using Settled = Files::InPlaceWrite::Settled;
    if (outcome.State == Settled::Done) EmptyAndRemove(item.Path, false, true);
    const QString name = Name(outcome.Destination);
    const QString whose = WhoseSave(outcome.Owner);
    if (outcome.Finished) {
      messages.append(QStringLiteral("A save of “") + name + QStringLiteral("”") + whose +
                      QStringLiteral(" was cut short. It has been finished from the verified copy that was kept, so "
                                     "the file holds the saved version.\n\n") +
                      outcome.Destination);
    } else if (outcome.State == Settled::Failed) {
      if (!FirstTold(item.Path)) continue;
      const QString what = outcome.Owner.isEmpty() ? QString() : FinishLater(outcome.Owner);
      // A record that cannot be read names no file.
      const QString cut = name.isEmpty()
                              ? QStringLiteral("A save was cut short and could not be finished. The file it was "
                                               "writing may hold part of the new version")
                              : QStringLiteral("A save of “") + name + QStringLiteral("”") + whose +
                                    QStringLiteral(" was cut short and could not be finished. The file may hold part "
                                                   "of the new version");
      messages.append(cut + QStringLiteral("; the complete version is kept in “") + item.Path + QStringLiteral("”.") +
                      what + QStringLiteral("\n\n") + outcome.Problem);
    }
  }
}

}  // namespace

QStringList SettleStaleSaveWorkFolders(const QString& folder, bool withSetAside) {
  QMutexLocker settling(&gSettleLock);
  QStringList messages;
  QStringList own;
  if (withSetAside) {
    for (const QString& aside : {SetAsideSaveFolder(false), EarlierSetAsideFolder()})
      if (!aside.isEmpty()) own.append(aside);
  }
  // Each folder is listed once for both passes: only a live writer adds a work folder meanwhile,
  // and its folders stay out of both; one the settling ended is simply gone for the second.
  const QList<WorkFolder> here = folder.isEmpty() ? QList<WorkFolder>() : SaveWorkFolders(folder);
  QList<QList<WorkFolder>> ownItems;
  for (const QString& aside : own) ownItems.append(SaveWorkFolders(aside));
  if (!folder.isEmpty()) SettleRecords(here, folder, true, QString(), messages);
  for (int i = 0; i < own.size(); ++i) SettleRecords(ownItems[i], own[i], false, QString(), messages);
  RemoveStale(here);
  for (const QList<WorkFolder>& items : ownItems) RemoveStale(items);
  for (const QString& aside : own) DropDeadLeads(aside);
  return messages;
}

QStringList SettleByIdentity(const QString& file) {
  QMutexLocker settling(&gSettleLock);
  QStringList messages;
  const QString path = NativePath(file);
  const PosixFile::Status status = PosixFile::StatusOf(path, true);
  if (!status.Exists || !S_ISREG(status.Mode)) return messages;
  // Records name the file by the path a save writes.
  QString resolved = ResolveSaveDestination(path);
  if (resolved.isEmpty()) resolved = path;
  const QString entryName = OtherNamesEntry(status.Identity);
  auto settle = [&](const QString& work, bool othersToo) {
    if (!RealFolder(PosixFile::Encode(work))) return;
    WorkFolder item;
    item.Path = work;
    item.Own = MadeHere(work);
    SettleRecords({item}, Parent(work), false, QString(), messages, resolved, othersToo);
  };
  const QString own = SetAsideSaveFolder(false);
  if (!own.isEmpty()) {
    const QString lead = Child(own, entryName);
    const QString work = LeadTarget(lead, ::geteuid());
    if (!work.isEmpty()) settle(work, false);
    // Once the write is settled the lead leads nowhere.
    if (!work.isEmpty() && !RealFolder(PosixFile::Encode(work))) ::unlink(PosixFile::Encode(lead).constData());
  }
  // Other users' leads are found by the file's identity alone; nothing else they keep is looked at.
  for (const auto& [aside, user] : OthersSetAsideFolders()) {
    const QString lead = Child(aside, entryName);
    const PosixFile::Status seen = PosixFile::StatusOf(lead, false);
    if (!seen.Exists || seen.Owner != user || (!S_ISLNK(seen.Mode) && (!S_ISREG(seen.Mode) || seen.Links != 1)))
      continue;
    // Root finishes the write from what the lead leads to, where its maker may write the file.
    if (::geteuid() == 0) {
      const QString work = LeadTarget(lead, user);
      if (!work.isEmpty()) settle(work, true);
      continue;
    }
    // Anyone else is told, where that user may write the file, as the kernel judges it: the
    // copy is that user's alone.
    gid_t primary = 0;
    if (!FileRights::MayWritePath(PosixFile::Encode(resolved), status.Owner, status.Group, status.Mode, user,
                                  PosixFile::GroupsOf(user, seen.Group, primary)))
      continue;
    if (!FirstTold(lead)) continue;
    const QString owner = PosixFile::UserName(user);
    messages.append(QStringLiteral("A save of “") + Name(path) + QStringLiteral("”") + WhoseSave(owner) +
                    QStringLiteral(" was cut short and could not be finished. The file may hold part of the new "
                                   "version; the complete version is kept where only that user can read it.") +
                    FinishLater(owner) + QStringLiteral("\n\n") + path);
  }
  return messages;
}

namespace {

// Whether folder holds an entry whose name starts with prefix, or any entry with an empty one.
bool HoldsEntry(const QString& folder, const QByteArray& prefix) {
  if (folder.isEmpty()) return false;
  DIR* dir = ::opendir(PosixFile::Encode(folder).constData());
  if (!dir) return false;
  bool held = false;
  while (dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (name.startsWith(prefix)) {
      held = true;
      break;
    }
  }
  ::closedir(dir);
  return held;
}

}  // namespace

bool SaveLeftoversMayBeFor(const QString& file) {
  // A settling under way, the launch sweep's, may be finishing this very file.
  if (!gSettleLock.try_lock()) return true;
  gSettleLock.unlock();
  const QString path = NativePath(file);
  QString folder = Parent(ResolveSaveDestination(path));
  if (folder.isEmpty()) folder = Parent(path);
  if (HoldsEntry(folder, QByteArray(kSaveWorkFolderPrefix))) return true;
  // The own set-aside folders hold nothing once every save there has ended.
  for (const QString& aside : {SetAsideSaveFolder(false), EarlierSetAsideFolder()})
    if (HoldsEntry(aside, QByteArray())) return true;
  const PosixFile::Status status = PosixFile::StatusOf(path, true);
  if (!status.Exists || !S_ISREG(status.Mode)) return false;
  const QString entryName = OtherNamesEntry(status.Identity);
  for (const auto& [aside, user] : OthersSetAsideFolders()) {
    if (PosixFile::StatusOf(Child(aside, entryName), false).Exists) return true;
  }
  return false;
}

}  // namespace FolderItemExtension
