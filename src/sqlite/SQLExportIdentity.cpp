/*
 * Compares files by metadata and by content, so that a caller can tell whether an export
 * destination is still what it was and whether it would land on the database. A snapshot is taken
 * with links left unfollowed, judged for its kind, then completed with the hex of its bytes;
 * SameDestination later sets two such snapshots against each other. The protection check works the
 * other way, on resolved paths and file identities. Nothing is kept between calls, so the caller
 * holds the earlier snapshot.
 */
#include "sqlite/SQLExportIdentity.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/IOException.h"
#include "files/FileSnapshot.h"
#include "files/FolderItemExtension.h"
#include "files/SaveProcedure.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLReadScope.h"

namespace SQLDatabaseTasks {

namespace {

constexpr qint64 kChunk = 65536;

// A null request counts as one that is never cancelled.
bool Cancelled(const std::shared_ptr<SQLDataRequest>& request) { return request && request->IsCancelled(); }

}  // namespace

QString SQLResolvedPath(const QString& item) {
  if (item.isEmpty()) return QString();
  return FolderItemExtension::ResolveSaveDestination(FolderItemExtension::NativePath(item));
}

namespace {

// The look at the location when it is a plain regular file with one name, or a missing one;
// raises for anything else.
const Files::FileSnapshot& Judged(const Files::FileSnapshot& look) {
  if (!look.Exists()) {
    // Only ENOENT proves that the place is free. After another error, such as EACCES, something
    // may still stand there, so it raises.
    if (look.Error() == ENOENT) return look;
    throw IOException(QStringLiteral("The destination could not be verified. Choose another location."), 0);
  }
  if (look.IsFolder())
    throw IOException(QStringLiteral("A folder already occupies the output location. Choose another filename."), 0);
  // A FIFO would hang the signature read; a link or a second name would let the publish
  // write somewhere the user did not choose.
  if (!look.IsRegular() || look.Links() != 1 || look.Identity().isEmpty())
    throw IOException(QStringLiteral("The destination could not be verified. Choose another location."), 0);
  return look;
}

}  // namespace

Files::FileSnapshot SQLDestinationMetadata(const QString& item) {
  return Judged(Files::FileSnapshot::Of(FolderItemExtension::NativePath(item), false));
}

Files::FileSnapshot SQLDestinationSnapshot(const QString& item, const std::shared_ptr<SQLDataRequest>& request) {
  Files::MeasureSteps steps;
  steps.FollowLinks = false;
  steps.Cancelled = [&request] { return Cancelled(request); };
  steps.Chunk = kChunk;
  steps.Messages = {
      [](int error) { return QStringLiteral("The destination could not be read: ") + QString::fromLocal8Bit(::strerror(error)); },
      QStringLiteral("The destination could not be verified. Choose another location."),
      QStringLiteral("The destination could not be read completely. Choose another filename."),
      QStringLiteral("The destination changed while it was being verified."),
      QStringLiteral("The destination signature could not be verified.")};
  // A missing file answers false and is not hashed, while a refused kind raises from here.
  steps.Admit = [](const Files::FileSnapshot& look) { return Judged(look).Exists(); };
  const Files::Measurement measured = Files::Measure(FolderItemExtension::NativePath(item), steps);
  // The look goes back without its hex, and SameDestination then matches it with no existing file,
  // not even with itself.
  if (!measured.Hashed || Cancelled(request)) return measured.Before;
  if (!Judged(measured.After).SameContentState(measured.Before))
    throw IOException(QStringLiteral("The destination changed while it was being verified. Choose another filename."),
                      0);
  return measured.Before.WithHex(measured.Hex);
}

bool SameDestination(const Files::FileSnapshot& now, const Files::FileSnapshot& expected) {
  // With one side missing the answer is false, with both missing true; no hex is needed for
  // either.
  if (!now.Exists() || !expected.Exists()) return !now.Exists() && !expected.Exists();
  return now.SameContentState(expected) && !now.Hex().isEmpty() && now.Hex() == expected.Hex();
}

QuorrinOutputSafety::StagedItem SQLExportFolderIdentity(const QString& folder) {
  if (folder.isEmpty()) return {};
  const QString path = FolderItemExtension::NativePath(folder);
  struct stat info {};
  // lstat describes the link itself, so a link to a folder fails S_ISDIR and gives the empty item.
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
  const QString identity = SQLFileIdentity(path);
  if (identity.isEmpty()) return {};
  return QuorrinOutputSafety::StagedItem{path, identity};
}

bool IsProtectedDatabaseOutput(const QString& destination, const QString& source, const QString& sourceIdentity) {
  // True is the refusing answer: a path that is empty or cannot be resolved counts as protected.
  if (destination.isEmpty() || source.isEmpty()) return true;
  const QString destinationPath = SQLResolvedPath(destination);
  const QString sourcePath = SQLResolvedPath(source);
  if (destinationPath.isEmpty() || sourcePath.isEmpty()) return true;
  // Data.db and data.DB count as one file here, even on a volume that tells them apart.
  if (destinationPath.compare(sourcePath, Qt::CaseInsensitive) == 0) return true;
  const QString destinationIdentity = SQLFileIdentity(destinationPath);
  // Catches the database under a second name. The emptiness test keeps a destination without an
  // identity from matching an empty sourceIdentity.
  if (!destinationIdentity.isEmpty() && destinationIdentity == sourceIdentity) return true;
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    // The suffix follows the whole name: data.db gives data.db-wal. The path is compared before
    // the identity because a companion that does not exist yet has only its name to match.
    const QString companionPath = sourcePath + QLatin1String(suffix);
    if (destinationPath.compare(companionPath, Qt::CaseInsensitive) == 0) return true;
    const QString companion = SQLFileIdentity(companionPath);
    if (!destinationIdentity.isEmpty() && !companion.isEmpty() && destinationIdentity == companion) return true;
  }
  return false;
}

}  // namespace SQLDatabaseTasks
