#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <sys/types.h>

#include "files/SignatureKind.h"
#include "files/stage/PosixFileStatus.h"

namespace Files {

class PendingSignature;

// The file as we last saw it: one look at an item (its identity, size and modification time)
// and the streamed SHA-256 of its bytes. Callers compare whole values and word their own
// messages from the failure kinds. Any thread; no state but a digest still to be worked out
// (WithPendingHex), which every copy shares.
class FileSnapshot {
 public:
  FileSnapshot() = default;
  // followLinks false looks at a link itself.
  static FileSnapshot Of(const QString& path, bool followLinks);
  static FileSnapshot OfDescriptor(int fd);
  // As Of, asking a network file system's server rather than its cache: the look that stands in
  // for a second hash.
  static FileSnapshot FreshOf(const QString& path, bool followLinks);

  bool Exists() const { return mStatus.Exists; }
  // errno of a failed look.
  int Error() const { return mStatus.Error; }
  mode_t Mode() const { return mStatus.Mode; }
  bool IsRegular() const;
  bool IsFolder() const;
  quint64 Links() const { return mStatus.Links; }
  qint64 Size() const { return mStatus.Size; }
  qint64 ModifiedSeconds() const { return mStatus.ModifiedSeconds; }
  qint64 ModifiedNanoseconds() const { return mStatus.ModifiedNanoseconds; }
  // "device:inode", followed by ":" and the birth time where the file system records one (see
  // PosixFile::Status); empty for a missing item.
  const QString& Identity() const { return mStatus.Identity; }
  // "seconds.nanoseconds" of the modification time, nine digits after the point.
  QString ModifiedText() const;

  // The same item in the same state: both missing, or the same identity (device, inode, birth
  // time), size, and modification and change times to the nanosecond. A write, a truncation, a
  // rename over it or a change of its mode moves at least the change time.
  bool SameState(const FileSnapshot& other) const;
  bool operator==(const FileSnapshot& other) const { return SameState(other); }
  // SameState without the change time: the item, its size and modification time, which a write
  // to the bytes or a replacement moves and a change of mode, owner, names or extended
  // attributes alone leaves as they were.
  bool SameContentState(const FileSnapshot& other) const {
    if (mStatus.Exists != other.mStatus.Exists) return false;
    return !mStatus.Exists ||
           (mStatus.Identity == other.mStatus.Identity && mStatus.Size == other.mStatus.Size &&
            mStatus.ModifiedSeconds == other.mStatus.ModifiedSeconds &&
            mStatus.ModifiedNanoseconds == other.mStatus.ModifiedNanoseconds);
  }
  // Both times fall on whole seconds: the file system keeps no finer times (or they were set
  // so), and a rewrite within the same second can leave the state as it was.
  bool CoarseTimes() const;
  // A later look in the same state is proof of the same bytes: the times are fine, and the last
  // change lies further back than the system clock's coarsest file time step (a write within
  // the same step could otherwise leave both times as they were).
  bool ProvesBytes() const;

  enum class SignatureFailure { None, Cancelled, Open, NotRegular, ShortRead, Changed, Digest };
  using SignatureKind = Files::SignatureKind;
  struct Signature;
  // Reads the regular file at path in chunks, asking cancelled (when set) before each, and gives
  // the SHA-256 of its bytes (or their check). Nothing but a regular file is read (a FIFO never
  // blocks it), and a file whose length changes meanwhile is reported as changed.
  static Signature SignatureOf(const QString& path, bool followLinks, const std::function<bool()>& cancelled,
                               qint64 chunkSize = 1 << 20, SignatureKind kind = SignatureKind::SHA256);

  // The caller's words for each failure of a signature read.
  struct SignatureMessages {
    std::function<QString(int error)> Open;
    QString NotRegular;
    QString ShortRead;
    QString Changed;
    QString Digest;
  };
  // SignatureOf's hex, empty when cancelled; any other failure raises IOException with the
  // caller's message (and the error number where opening failed). seen (when given) takes the
  // signature's Seen.
  static QString SignatureHex(const QString& path, bool followLinks, const std::function<bool()>& cancelled,
                              const SignatureMessages& messages, qint64 chunkSize = 1 << 20,
                              FileSnapshot* seen = nullptr, SignatureKind kind = SignatureKind::SHA256);

  // The streamed SHA-256 of the bytes this look stands for (64 upper-case hexadecimal digits),
  // when a hash went with it; empty otherwise. SameState does not compare it. A pending digest
  // is worked out here the first time, and is empty while cancelled says stop.
  QString Hex(const std::function<bool()>& cancelled = {}) const;
  // Whether the digest is still to be worked out (WithPendingHex).
  bool HexPending() const;
  // Works a pending digest out ahead of need, giving way to any caller of Hex meanwhile, who
  // goes on from where it stopped (PendingSignature::WorkOutAside). Whether it is done.
  bool WorkOutHexAside(const std::function<bool()>& cancelled) const;
  FileSnapshot WithHex(const QString& hex) const {
    FileSnapshot snapshot(*this);
    snapshot.mHex = hex;
    snapshot.mPending.reset();
    return snapshot;
  }
  // The same look, standing for bytes held in memory whose SHA-256 is worked out when first
  // asked for.
  FileSnapshot WithPendingHex(std::shared_ptr<const PendingSignature> pending) const {
    FileSnapshot snapshot(*this);
    snapshot.mHex.clear();
    snapshot.mPending = std::move(pending);
    return snapshot;
  }

 private:
  explicit FileSnapshot(PosixFile::Status status) : mStatus(std::move(status)) {}

  PosixFile::Status mStatus;
  QString mHex;
  std::shared_ptr<const PendingSignature> mPending;
};

struct FileSnapshot::Signature {
  SignatureFailure Failure = SignatureFailure::None;
  int Error = 0;  // errno where opening failed
  // 64 upper-case hexadecimal digits when Failure is None (32 for a check).
  QString Hex;
  // The file as it stood while it was read, when its state stayed the same from the first
  // byte to the last and proves the bytes (ProvesBytes, judged once they were read): a later
  // look in this state stands for a second hash. Missing otherwise.
  FileSnapshot Seen;
};

}  // namespace Files
