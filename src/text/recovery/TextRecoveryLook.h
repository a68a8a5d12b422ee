#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// One look at a store item: what the identity and descriptor checks compare.
namespace TextRecoveryIO {

struct ItemLook {
  bool Exists = false;
  mode_t Mode = 0;
  uid_t Owner = 0;
  quint64 Links = 0;
  quint64 Device = 0;
  quint64 Inode = 0;
  qint64 Size = 0;
  // PosixFile's identity: "device:inode" and the birth time where the file system records one
  // (a file swapped in under a reused inode number must not pass for the old one).
  QString Identity;

  // The identity, empty for a missing item.
  QString ObjectText() const;
};

// name empty looks at the descriptor itself; links are never followed.
ItemLook LookAt(int folderFd, const QByteArray& name, bool followLinks);

}  // namespace TextRecoveryIO
