/*
 * Decides whether a save may go to a destination, and whether that file is still the one looked at
 * before. Preparation first keeps the source from being overwritten, then records the
 * destination's state, identity and content signature in a snapshot. That snapshot is what a later
 * match check compares the file on disk with. Refusals the user can act on go into the result's
 * error, while failed checks are thrown.
 */
#include "docengine/edit/StructuredSourceEditTask.h"

#include "core/IOException.h"
#include "files/FolderItemExtension.h"
#include "files/FileSnapshot.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Look {
  bool exists = false;
  bool folder = false;
  quint64 length = 0;
};

// One look at the item, links followed (a link is saved through to its target).
Look LookAt(const QString& file) {
  Look look;
  struct stat st;
  // An empty name or any failing stat, not just a missing file, reads as not existing.
  if (file.isEmpty() || ::stat(QFile::encodeName(file).constData(), &st) != 0) return look;
  look.exists = true;
  look.folder = S_ISDIR(st.st_mode);
  look.length = static_cast<quint64>(st.st_size);
  return look;
}

}  // namespace

QString StructuredSourceEditTask::Signature(const QString& file, Files::FileSnapshot* seen) {
  const QString incomplete = QStringLiteral("The destination could not be verified completely. Choose another filename.");
  const Files::FileSnapshot::SignatureMessages messages{
      [](int error) { return QString::fromLocal8Bit(std::strerror(error)); }, incomplete, incomplete,
      QStringLiteral("The destination changed while it was being verified."),
      QStringLiteral("The destination signature could not be verified.")};
  return Files::FileSnapshot::SignatureHex(file, true, [this] { return IsCancelled(); }, messages, kSaveChunk, seen);
}

// State and identity are taken before the hash and compared again after it, so the signature
// belongs to the file described. A missing destination is no error: it gives a snapshot with
// exists false.
DestinationSnapshotInfo StructuredSourceEditTask::DestinationSnapshot(const QString& destination) {
  DestinationSnapshotInfo snapshot;
  const Look before = LookAt(destination);
  snapshot.exists = before.exists;
  if (!before.exists) return snapshot;
  if (before.folder)
    throw IOException(QStringLiteral("A folder already occupies this output location. Choose another filename."));
  const Files::FileSnapshot seen = Files::FileSnapshot::Of(destination, true);
  const QString identity = FileIdentity(destination);
  if (identity.isEmpty())
    throw IOException(QStringLiteral("The destination identity could not be verified. Choose a new filename."));
  Files::FileSnapshot hashed;
  const QString signature = Signature(destination, &hashed);
  // A cancelled hash skips the second look, so a check that was broken off doesn't report a
  // change.
  if (!IsCancelled()) {
    if (!Files::FileSnapshot::Of(destination, true).SameState(seen) || FileIdentity(destination) != identity)
      throw IOException(QStringLiteral("The destination changed while it was being checked. Export again."));
  }
  snapshot.identity = identity;
  snapshot.length = before.length;
  snapshot.file = seen;
  // Settled needs the state reported by the hashing to equal the one seen before it;
  // DestinationMatches then trusts the state without hashing again.
  snapshot.settled = hashed.Exists() && hashed.SameState(seen);
  snapshot.signature = signature;
  return snapshot;
}

// The cheap looks come first and the hash last. A destination missing both then and now matches;
// one that appeared or vanished since doesn't.
bool StructuredSourceEditTask::DestinationMatches(const QString& destination, const DestinationSnapshotInfo& snapshot) {
  const Look now = LookAt(destination);
  if (now.exists != snapshot.exists) return false;
  if (!now.exists) return true;
  if (now.folder) return false;
  if (FileIdentity(destination) != snapshot.identity) return false;
  if (!Files::FileSnapshot::FreshOf(destination, true).SameState(snapshot.file)) return false;
  // A settled state is left as it was by no write: the bytes are those hashed for the snapshot.
  if (snapshot.settled) return true;
  // An unsettled state can't vouch for the bytes, so they are hashed again. Cancelling counts as
  // no match, and the state is compared once more because the file could change during the read.
  const QString signature = Signature(destination);
  if (IsCancelled() || signature != snapshot.signature) return false;
  return Files::FileSnapshot::Of(destination, true).SameState(snapshot.file) &&
         FileIdentity(destination) == snapshot.identity;
}

// True means the save must not go there, which includes an empty destination. Paths are compared
// first, then identities, since two different paths can lead to one file, as through a link.
bool StructuredSourceEditTask::ProtectsSource(const QString& destination, const QString& source,
                                              const QString& sourceIdentity) {
  if (destination.isEmpty()) return true;
  if (!source.isEmpty() && FolderItemExtension::NativePath(destination) == FolderItemExtension::NativePath(source))
    return true;
  if (!LookAt(destination).exists) return false;
  const QString destinationIdentity = FileIdentity(destination);
  if (destinationIdentity.isEmpty())
    throw RuntimeException(QStringLiteral("The destination identity could not be verified. Choose a new filename."));
  // The caller's identity is tried before the source path is looked at, so the document stays
  // protected even if that path is now gone or names another file.
  if (!sourceIdentity.isEmpty() && sourceIdentity == destinationIdentity) return true;
  if (source.isEmpty() || !LookAt(source).exists) return false;
  const QString identity = FileIdentity(source);
  if (identity.isEmpty())
    throw RuntimeException(QStringLiteral("The source identity could not be verified. Choose a new filename."));
  return identity == destinationIdentity;
}

void StructuredSourceEditTask::PrepareDestination(const ContentWork::ExportPrepare& request,
                                                  ContentWork::ExportPrepareResult& result) {
  const QString& destination = request.destination;
  const QString& source = request.source;
  if (IsCancelled()) return;
  // Saving in place targets the source on purpose, so only other saves are guarded, and before the
  // costly hash.
  if (!request.inPlace && ProtectsSource(destination, source, request.sourceIdentity)) {
    result.error = QStringLiteral("Choose another filename to keep the source document intact.");
    return;
  }
  const DestinationSnapshotInfo snapshot = DestinationSnapshot(destination);
  if (request.inPlace) {
    bool changed = !snapshot.exists;
    if (!changed) {
      if (!request.sourceSignature)
        throw RuntimeException(QStringLiteral("The save request has no source signature."));
      // Either difference counts: a file swapped for another with the same bytes keeps its
      // signature but not its identity.
      changed = snapshot.signature != *request.sourceSignature || snapshot.identity != request.sourceIdentity;
    }
    if (changed) {
      result.error = QStringLiteral("This file has changed on disk. Use Save As to keep your edits in a new file.");
      return;
    }
  }
  result.snapshot = snapshot;
}
