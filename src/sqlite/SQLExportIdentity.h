#pragma once

#include <QString>

#include <memory>

#include "files/FileSnapshot.h"
#include "files/stage/QuorrinOutputSafety.h"

class SQLDataRequest;

// Whether an export destination, the database or an export folder is still the same object with
// the same bytes. Worker thread; no state.
namespace SQLDatabaseTasks {

// Where a save to the item really writes: a link at the path is followed (a dangling one too),
// the folder taken by its real path; empty when that cannot be made.
QString SQLResolvedPath(const QString& item);

// A look at what stands at the location (a missing one when nothing does). Anything but a plain
// regular file with one name (a FIFO, socket, device, link or hard link) is refused before it
// is opened.
Files::FileSnapshot SQLDestinationMetadata(const QString& item);

// The look with the hex of the bytes, or a missing one; without the hex when cancelled. Raises
// when the file changed while it was read.
Files::FileSnapshot SQLDestinationSnapshot(const QString& item, const std::shared_ptr<SQLDataRequest>& request);

// The same destination as a snapshot showed: both missing, or the same item, size and
// modification time with the same bytes. A change of mode or names alone is no change.
bool SameDestination(const Files::FileSnapshot& now, const Files::FileSnapshot& expected);

// The folder's path and identity; empty unless it is a real folder (not a link).
QuorrinOutputSafety::StagedItem SQLExportFolderIdentity(const QString& folder);

// Whether writing the destination could replace the database or one of its companion files
// ("-wal", "-shm", "-journal"), by path (letter case ignored), link or identity.
bool IsProtectedDatabaseOutput(const QString& destination, const QString& source, const QString& sourceIdentity);

}  // namespace SQLDatabaseTasks
