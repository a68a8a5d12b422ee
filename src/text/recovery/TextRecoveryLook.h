#pragma once

#include <QByteArray>

#include "files/stage/PosixFile.h"

// One look at a store item: PosixFile's, whose identity ("device:inode" and the birth time where
// the file system records one) the records store and the checks compare.
namespace TextRecoveryIO {

using ItemLook = PosixFile::Status;

// name empty looks at the descriptor itself.
inline ItemLook LookAt(int folderFd, const QByteArray& name, bool followLinks) {
  return PosixFile::StatusAt(folderFd, name, followLinks);
}

}  // namespace TextRecoveryIO
