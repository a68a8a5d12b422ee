#include "text/recovery/TextRecoveryLook.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace TextRecoveryIO {

QString ItemLook::ObjectText() const {
  if (!Exists) return {};
  QString text = QString::number(Device) + QLatin1Char(':') + QString::number(Inode);
  if (!Birth.isEmpty()) text += QLatin1Char(':') + Birth;
  return text;
}

ItemLook LookAt(int folderFd, const QByteArray& name, bool followLinks) {
  ItemLook look;
  struct statx sx {};
  int flags = AT_STATX_SYNC_AS_STAT | (followLinks ? 0 : AT_SYMLINK_NOFOLLOW);
  if (name.isEmpty()) flags |= AT_EMPTY_PATH;
  if (::statx(folderFd, name.constData(), flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    return look;
  look.Exists = true;
  look.Mode = sx.stx_mode;
  look.Owner = sx.stx_uid;
  look.Links = sx.stx_nlink;
  look.Device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  look.Inode = sx.stx_ino;
  look.Size = qint64(sx.stx_size);
  if (sx.stx_mask & STATX_BTIME)
    look.Birth = QString::number(sx.stx_btime.tv_sec) + QLatin1Char('.') + QString::number(sx.stx_btime.tv_nsec);
  return look;
}

}  // namespace TextRecoveryIO
