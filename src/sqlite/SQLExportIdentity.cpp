#include "sqlite/SQLExportIdentity.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/IOException.h"
#include "files/FolderItemExtension.h"
#include "platform/PlatformSHA256.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLDatabaseOpen.h"

namespace SQLDatabaseTasks {

namespace {

constexpr qint64 kChunk = 65536;

QString Seconds(const struct timespec& time) {
  return QString::number(qint64(time.tv_sec)) + QLatin1Char('.') +
         QStringLiteral("%1").arg(qint64(time.tv_nsec), 9, 10, QLatin1Char('0'));
}

bool Cancelled(const std::shared_ptr<SQLDataRequest>& request) { return request && request->IsCancelled(); }

}  // namespace

QString SQLResolvedPath(const QString& item) {
  if (item.isEmpty()) return QString();
  return FolderItemExtension::ResolveSaveDestination(FolderItemExtension::NativePath(item));
}

QString SQLDestinationMetadata(const QString& item) {
  const QString path = FolderItemExtension::NativePath(item);
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
    if (errno == ENOENT) return QStringLiteral("missing");
    throw IOException(QStringLiteral("The destination could not be verified. Choose another location."), 0);
  }
  if (S_ISDIR(info.st_mode))
    throw IOException(QStringLiteral("A folder already occupies the output location. Choose another filename."), 0);
  const QString identity = SQLFileIdentity(path);
  // A FIFO would hang the signature read; a link or a second name would let the publish
  // write somewhere the user did not choose.
  if (!S_ISREG(info.st_mode) || info.st_nlink != 1 || identity.isEmpty())
    throw IOException(QStringLiteral("The destination could not be verified. Choose another location."), 0);
  return identity + QLatin1Char(':') + QString::number(quint64(info.st_size)) + QLatin1Char(':') +
         Seconds(info.st_mtim);
}

QString SQLDestinationSignature(const QString& item, const std::shared_ptr<SQLDataRequest>& request) {
  const QString path = FolderItemExtension::NativePath(item);
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    throw IOException(QStringLiteral("The destination could not be read: ") + QString::fromLocal8Bit(::strerror(errno)),
                      errno);
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    throw IOException(QStringLiteral("The destination could not be verified. Choose another location."), 0);
  const qint64 length = info.st_size;
  PlatformSHA256 digest;
  QByteArray chunk(kChunk, Qt::Uninitialized);
  qint64 remaining = length;
  while (remaining > 0 && !Cancelled(request)) {
    const qint64 want = std::min(kChunk, remaining);
    qint64 got = 0;
    while (got < want) {
      const ssize_t n = ::read(fd, chunk.data() + got, size_t(want - got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    if (got != want)
      throw IOException(QStringLiteral("The destination could not be read completely. Choose another filename."), 0);
    if (!digest.Add(QByteArrayView(chunk.constData(), want)))
      throw IOException(QStringLiteral("The destination signature could not be verified."), 0);
    remaining -= want;
  }
  if (Cancelled(request)) return QString();
  if (::fstat(fd, &info) != 0 || info.st_size != length)
    throw IOException(QStringLiteral("The destination changed while it was being verified."), 0);
  const QString hex = digest.FinishHex();
  if (hex.size() != 64) throw IOException(QStringLiteral("The destination signature could not be verified."), 0);
  return hex;
}

QString SQLDestinationSnapshot(const QString& item, const std::shared_ptr<SQLDataRequest>& request) {
  const QString before = SQLDestinationMetadata(item);
  if (before == QLatin1String("missing")) return before;
  const QString signature = SQLDestinationSignature(item, request);
  if (Cancelled(request)) return QString();
  if (SQLDestinationMetadata(item) != before)
    throw IOException(QStringLiteral("The destination changed while it was being verified. Choose another filename."),
                      0);
  return before + QLatin1Char(':') + signature;
}

QString SQLExportFolderIdentity(const QString& folder) {
  if (folder.isEmpty()) return QString();
  const QString path = FolderItemExtension::NativePath(folder);
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return QString();
  const QString identity = SQLFileIdentity(path);
  if (identity.isEmpty()) return QString();
  return QString::fromLatin1(path.toUtf8().toHex().toUpper()) + QLatin1Char(':') + identity;
}

bool IsProtectedDatabaseOutput(const QString& destination, const QString& source, const QString& sourceIdentity) {
  if (destination.isEmpty() || source.isEmpty()) return true;
  const QString destinationPath = SQLResolvedPath(destination);
  const QString sourcePath = SQLResolvedPath(source);
  if (destinationPath.isEmpty() || sourcePath.isEmpty()) return true;
  if (destinationPath.compare(sourcePath, Qt::CaseInsensitive) == 0) return true;
  const QString destinationIdentity = SQLFileIdentity(destinationPath);
  if (!destinationIdentity.isEmpty() && destinationIdentity == sourceIdentity) return true;
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    const QString companionPath = sourcePath + QLatin1String(suffix);
    if (destinationPath.compare(companionPath, Qt::CaseInsensitive) == 0) return true;
    const QString companion = SQLFileIdentity(companionPath);
    if (!destinationIdentity.isEmpty() && !companion.isEmpty() && destinationIdentity == companion) return true;
  }
  return false;
}

}  // namespace SQLDatabaseTasks
