/*
 * Counts a file as gone only on ENOENT or ENOTDIR; a failure like EACCES leaves that open.
 */
#include "files/SaveCheckMessages.h"

#include <cerrno>

namespace SaveCheckMessages {

bool IsGone(const Files::FileSnapshot& now) {
  return !now.Exists() && (now.Error() == ENOENT || now.Error() == ENOTDIR);
}

QString FileGone() {
  return QStringLiteral("The file no longer exists on disk. Use Save As to keep your edits in a new file.");
}

}  // namespace SaveCheckMessages
