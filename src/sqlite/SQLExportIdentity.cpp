#include "sqlite/SQLExportIdentity.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/IOException.h"
#include "files/FileSnapshot.h"
#include "files/FolderItemExtension.h"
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
  const Files::FileSnapshot::SignatureMessages messages{
      [](int error) { return QStringLiteral("The destination could not be read: ") + QString::fromLocal8Bit(::strerror(error)); },
      QStringLiteral("The destination could not be verified. Choose another location."),
      QStringLiteral("The destination could not be read completely. Choose another filename."),
      QStringLiteral("The destination changed while it was being verified."),
      QStringLiteral("The destination signature could not be verified.")};
  return Files::FileSnapshot::SignatureHex(FolderItemExtension::NativePath(item), false,
                                    [&request] { return Cancelled(request); }, messages, kChunk);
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
