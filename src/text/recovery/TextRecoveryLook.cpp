#include "text/recovery/TextRecoveryLook.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "core/IOException.h"
#include "text/TextFileIO.h"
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

namespace {

// All of count bytes, across interrupted and partial reads; fewer only at the end of the file.
qint64 ReadFully(int fd, char* into, qint64 count) {
  qint64 done = 0;
  while (done < count) {
    const ssize_t got = ::read(fd, into + done, size_t(count - done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += got;
  }
  return done;
}

}  // namespace

bool ReadPieces(int fd, qint64 size, const TextIOCancelTokenRef& token, QByteArray* whole,
                PlatformSHA256* digest) {
  QByteArray piece;
  if (whole)
    whole->resize(qsizetype(size));
  else
    piece.resize(qsizetype(std::min<qint64>(TextFileIO::kChunkSize, size)));
  qint64 position = 0;
  while (position < size) {
    if (TextFileIO::Cancelled(token)) break;
    const qint64 count = std::min<qint64>(TextFileIO::kChunkSize, size - position);
    char* into = whole ? whole->data() + position : piece.data();
    if (ReadFully(fd, into, count) != count)
      throw IOException(QStringLiteral("The file could not be read completely. Try again or choose Save As."));
    if (digest) digest->Add(QByteArrayView(into, count));
    position += count;
  }
  if (TextFileIO::Cancelled(token)) {
    if (whole) whole->clear();
    return false;
  }
  if (LookAt(fd, QByteArray(), false).Size != size)
    throw IOException(QStringLiteral("The file changed while it was being read. Try again."));
  return true;
}

}  // namespace TextRecoveryIO
