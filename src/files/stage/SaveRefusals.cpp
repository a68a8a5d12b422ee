#include "files/stage/FolderItemExtensionStage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "files/stage/FileRights.h"
#include "files/stage/PosixFile.h"

// Why a save may not write where it would.
namespace FolderItemExtension {

QString SetAsideRefusal() {
  if (!SetAsideSaveFolder(true).isEmpty()) return {};
  const QString folder = SetAsideFolderOf(::geteuid());
  const QString why = QStringLiteral("The file cannot be saved: the folder “") + folder +
                      QStringLiteral("”, where Norvalk keeps what other users must know of a save into the file "
                                     "itself, ");
  const PosixFile::Status seen = PosixFile::StatusOf(folder, false);
  if (seen.Exists && seen.Owner != ::geteuid())
    return why + QStringLiteral("belongs to another user (") + PosixFile::UserName(seen.Owner) +
           QStringLiteral("). An administrator can remove it; until then, use Save As to keep your edits in another "
                          "file.");
  return why + QStringLiteral("could not be made private to you. Use Save As to keep your edits in another file.");
}

namespace {

// Whether an item's mode bits let this process write it: the bits of the class it falls in
// (owner, group, others). Root is refused only where no class may write, as the system does
// with execute bits, so a file or folder made read-only on purpose stays so for it too.
bool ModeAllowsWriting(const PosixFile::Status& status, const QString& path) {
  const uid_t user = ::geteuid();
  if (user == 0) return (status.Mode & 0222) != 0;
  std::vector<gid_t> groups{::getegid()};
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> more(static_cast<size_t>(count));
    const int got = ::getgroups(count, more.data());
    if (got > 0) groups.insert(groups.end(), more.begin(), more.begin() + got);
  }
  // The ACL's entries count as the bits do: a user a named entry lets write may write.
  return FileRights::MayWritePath(PosixFile::Encode(path), status.Owner, status.Group, status.Mode, user, groups);
}

}  // namespace

QString SaveRefusal(const QString& destination, bool forExport) {
  if (destination.isEmpty()) return {};
  const QString path = NativePath(destination);
  const PosixFile::Status file = PosixFile::StatusOf(path, true);
  if (file.Exists && S_ISREG(file.Mode) && !ModeAllowsWriting(file, path))
    return forExport ? QStringLiteral("The file is read-only. Choose another file for the export.")
                     : QStringLiteral("The file is read-only. Use Save As to keep your edits in another file.");
  const PosixFile::Status folder = PosixFile::StatusOf(Parent(path), true);
  if (folder.Exists && S_ISDIR(folder.Mode) && !ModeAllowsWriting(folder, Parent(path)))
    return forExport ? QStringLiteral("The folder is read-only. Choose another folder for the export.")
                     : QStringLiteral("The folder is read-only. Use Save As to keep your edits in another folder.");
  return {};
}

bool FileModeAllowsWriting(const QString& path) {
  const PosixFile::Status file = PosixFile::StatusOf(NativePath(path), true);
  return file.Exists && S_ISREG(file.Mode) && ModeAllowsWriting(file, NativePath(path));
}

}  // namespace FolderItemExtension
