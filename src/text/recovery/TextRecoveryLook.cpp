/*
 * Takes a single status reading of an item named relative to a folder descriptor and copies it
 * field by field into an ItemLook; a missing item returns early, and ObjectText then gives an
 * empty string.
 */
#include "text/recovery/TextRecoveryLook.h"

#include "files/PosixFile.h"

namespace TextRecoveryIO {

QString ItemLook::ObjectText() const { return Exists ? Identity : QString(); }

ItemLook LookAt(int folderFd, const QByteArray& name, bool followLinks) {
  ItemLook look;
  const PosixFile::Status status = PosixFile::StatusAt(folderFd, name, followLinks);
  if (!status.Exists) return look;
  look.Exists = true;
  look.Mode = status.Mode;
  look.Owner = status.Owner;
  look.Links = status.Links;
  look.Device = quint64(status.Device);
  look.Inode = quint64(status.Inode);
  look.Size = status.Size;
  look.Identity = status.Identity;
  return look;
}

}  // namespace TextRecoveryIO
