#pragma once

#include <QString>

#include <memory>

class SQLDataRequest;

// Texts that tell whether an export destination, the database or an export folder is still the
// same object with the same bytes. Opaque: callers only compare whole texts, or test for empty
// and "missing". Worker thread; no state.
namespace SQLDatabaseTasks {

// Where a save to the item really writes: a link at the path is followed (a dangling one too),
// the folder taken by its real path; empty when that cannot be made.
QString SQLResolvedPath(const QString& item);

// "identity:length:modification time" of what stands at the location, or "missing". Anything but
// a plain regular file with one name (a FIFO, socket, device, link or hard link) is refused
// before it is opened.
QString SQLDestinationMetadata(const QString& item);

// SHA-256 of the file's bytes as 64 upper-case hex digits; empty when the request was cancelled.
QString SQLDestinationSignature(const QString& item, const std::shared_ptr<SQLDataRequest>& request);

// Metadata and signature, or "missing"; empty when cancelled. Raises when the file changed while
// it was read.
QString SQLDestinationSnapshot(const QString& item, const std::shared_ptr<SQLDataRequest>& request);

// Hex of the folder's path, ":", its identity; empty unless it is a real folder (not a link).
QString SQLExportFolderIdentity(const QString& folder);

// Whether writing the destination could replace the database or one of its companion files
// ("-wal", "-shm", "-journal"), by path (letter case ignored), link or identity.
bool IsProtectedDatabaseOutput(const QString& destination, const QString& source, const QString& sourceIdentity);

}  // namespace SQLDatabaseTasks
