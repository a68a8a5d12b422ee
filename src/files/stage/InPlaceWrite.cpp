#include "files/stage/InPlaceWrite.h"

#include <QList>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "files/stage/FileRights.h"
#include "files/stage/FolderItemExtensionStage.h"
#include "files/stage/SaveTestSeam.h"
#include "files/stage/PlatformSHA256.h"

namespace Files {

namespace {

constexpr qint64 kChunk = 1 << 20;
// Room for the old file's chunk hashes of a file of up to 64 GiB; a larger one is recorded
// without them.
constexpr qint64 kRecordLimit = 1 << 22;
const QByteArray kRecordHeader("norvalk in-place write 2");
// Records of the first form carry no checksum of their own.
const QByteArray kFirstRecordHeader("norvalk in-place write 1");
const char* const kRecordDraft = "in-place-write.new";

// The SHA-256 of bytes, as upper-case hex.
QByteArray DigestOf(const QByteArray& bytes) { return PlatformSHA256::HexOf(bytes).toLatin1(); }

// Reads the next chunk at offset at (the buffer's size, or the left bytes when fewer), retrying
// interruptions: how many came, or 0 with error set (a failure, or the end of the file too soon).
qint64 ReadChunk(int fd, QByteArray& buffer, qint64 left, qint64 at, int& error) {
  const qint64 want = std::min<qint64>(buffer.size(), left);
  ssize_t got;
  do {
    got = ::pread(fd, buffer.data(), size_t(want), at);
  } while (got < 0 && errno == EINTR);
  if (got > 0) return got;
  error = got < 0 ? errno : EIO;
  return 0;
}

// The SHA-256 of size bytes read from fd at offset 0, as upper-case hex; false with error set
// when they cannot all be read.
bool HashOf(int fd, qint64 size, QString& hex, int& error) {
  PlatformSHA256 digest;
  // Nothing added yet: false only when the digest could not be started.
  if (!digest.Add({})) {
    error = ENOMEM;
    return false;
  }
  QByteArray buffer(int(std::min<qint64>(kChunk, std::max<qint64>(size, 1))), Qt::Uninitialized);
  qint64 done = 0;
  while (done < size) {
    const qint64 got = ReadChunk(fd, buffer, size - done, done, error);
    if (got <= 0) return false;
    if (!digest.Add(QByteArrayView(buffer.constData(), got))) {
      error = EIO;
      return false;
    }
    done += got;
  }
  hex = digest.FinishHex();
  if (hex.isEmpty()) error = EIO;
  return !hex.isEmpty();
}

// The file holds exactly size bytes whose hash is hex.
bool Holds(int fd, qint64 size, const QString& hex) {
  const PosixFile::Status status = PosixFile::StatusOfDescriptor(fd);
  if (!status.Exists || status.Size != size) return false;
  QString now;
  int error = 0;
  return HashOf(fd, size, now, error) && now == hex;
}

// The blocks are taken before the first byte changes, so a full disk refuses while the file is
// still whole. A file system that cannot reserve goes on without.
bool Reserve(int fd, qint64 size, int& error) {
  if (size <= 0) return true;
  int reserved = -1;
  if (SaveTestSeam::CallRefused("fallocate"))
    errno = ENOSPC;  // as on a full disk
  else
    reserved = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
  if (reserved == 0 || errno == EOPNOTSUPP || errno == ENOSYS) return true;
  error = errno;
  return false;
}

// Copies size bytes of source over file, cuts it to that size, flushes it and reads it back
// against hex (a file the process may write but not read is checked by its size); false with
// error set.
bool CopyAndCheck(int source, int file, bool readable, qint64 size, const QString& hex, int& error) {
  QByteArray buffer(int(std::min<qint64>(kChunk, std::max<qint64>(size, 1))), Qt::Uninitialized);
  qint64 done = 0;
  while (done < size) {
    const qint64 got = ReadChunk(source, buffer, size - done, done, error);
    if (got <= 0) return false;
    SaveTestSeam::Reach("in-place.chunk");
    qint64 put = 0;
    while (put < got) {
      const ssize_t n = ::pwrite(file, buffer.constData() + put, size_t(got - put), done + put);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = errno;
        return false;
      }
      put += n;
    }
    done += got;
  }
  SaveTestSeam::Reach("in-place.copied");
  if (::ftruncate(file, size) != 0 || ::fsync(file) != 0) {
    error = errno;
    return false;
  }
  const bool checked = readable ? Holds(file, size, hex) : PosixFile::StatusOfDescriptor(file).Size == size;
  if (!checked) {
    error = EIO;
    return false;
  }
  SaveTestSeam::Reach("in-place.checked");
  return true;
}

// The record: a header line, then one "key value" line each; paths as hex of their bytes. The
// old file's bytes are recorded as the SHA-256 of each of its MiB, so the file can be told apart
// from one that someone else wrote since the copy was cut short.
struct Record {
  QString Destination;
  QString Identity;
  qint64 Size = -1;
  QString Hex;
  QByteArray StagingName;
  qint64 OldSize = -1;
  QList<QByteArray> OldChunks;  // empty: not recorded
  bool Verified = false;        // its own checksum vouches for every line
};

// The lines end in one with the SHA-256 of all before it, so a record changed or cut after it
// was written is told from one that names another file.
QByteArray Encode(const Record& record) {
  QByteArray text = kRecordHeader + '\n';
  text += "destination " + PosixFile::Encode(record.Destination).toHex() + '\n';
  text += "identity " + record.Identity.toLatin1() + '\n';
  text += "size " + QByteArray::number(record.Size) + '\n';
  text += "sha256 " + record.Hex.toLatin1() + '\n';
  text += "staging " + record.StagingName.toHex() + '\n';
  text += "old-size " + QByteArray::number(record.OldSize) + '\n';
  text += "old-chunks " + record.OldChunks.join(',') + '\n';
  text += "checksum " + DigestOf(text) + '\n';
  return text;
}

bool Decode(const QByteArray& text, Record& record) {
  QList<QByteArray> lines = text.split('\n');
  constexpr int kCount = 7;
  if (lines.isEmpty()) return false;
  record.Verified = lines[0] == kRecordHeader;
  if (record.Verified) {
    // The checksum line is the last one: what it vouches for is everything before it.
    if (lines.size() != kCount + 3 || !lines[kCount + 1].startsWith("checksum ")) return false;
    const qsizetype body = text.size() - lines[kCount + 1].size() - 1;
    if (lines[kCount + 1].mid(9) != DigestOf(text.left(body))) return false;
    lines.removeAt(kCount + 1);
  } else if (lines[0] != kFirstRecordHeader) {
    return false;
  }
  if (lines.size() != kCount + 2 || !lines[kCount + 1].isEmpty()) return false;
  static const char* const kKeys[kCount] = {"destination ", "identity ", "size ", "sha256 ",
                                            "staging ", "old-size ", "old-chunks "};
  QByteArray values[kCount];
  for (int i = 0; i < kCount; ++i) {
    if (!lines[i + 1].startsWith(kKeys[i])) return false;
    values[i] = lines[i + 1].mid(qsizetype(qstrlen(kKeys[i])));
  }
  record.Destination = PosixFile::Decode(QByteArray::fromHex(values[0]));
  record.Identity = QString::fromLatin1(values[1]);
  bool sized = false;
  bool oldSized = false;
  record.Size = values[2].toLongLong(&sized);
  record.Hex = QString::fromLatin1(values[3]);
  record.StagingName = QByteArray::fromHex(values[4]);
  record.OldSize = values[5].toLongLong(&oldSized);
  if (!values[6].isEmpty()) record.OldChunks = values[6].split(',');
  const qint64 oldChunks = oldSized && record.OldSize >= 0 ? (record.OldSize + kChunk - 1) / kChunk : -1;
  if (!record.OldChunks.isEmpty() && record.OldChunks.size() != oldChunks) return false;
  for (const QByteArray& chunk : record.OldChunks)
    if (chunk.size() != 64) return false;
  return sized && oldSized && record.Size >= 0 && record.Hex.size() == 64 && !record.Identity.isEmpty() &&
         record.Destination.startsWith(QLatin1Char('/')) && !record.StagingName.isEmpty() &&
         !record.StagingName.contains('/') && record.StagingName != InPlaceWrite::kRecordName &&
         record.StagingName != kRecordDraft && record.StagingName != "." && record.StagingName != "..";
}

// The SHA-256 of each MiB of the file's size bytes; false when they cannot be read.
bool ChunkHashes(int fd, qint64 size, QList<QByteArray>& hashes) {
  hashes.clear();
  for (qint64 at = 0; at < size; at += kChunk) {
    QByteArray chunk(int(std::min<qint64>(kChunk, size - at)), Qt::Uninitialized);
    if (::pread(fd, chunk.data(), size_t(chunk.size()), at) != chunk.size()) return false;
    hashes.append(DigestOf(chunk));
    if (hashes.last().isEmpty()) return false;
  }
  return true;
}

// Reads size bytes at offset at in full; false when fewer came.
bool ReadAt(int fd, QByteArray& bytes, qint64 size, qint64 at) {
  bytes.resize(qsizetype(size));
  qint64 done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, bytes.data() + done, size_t(size - done), at + done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += got;
  }
  return true;
}

// The file is what a copy cut short leaves, and nothing else: the new bytes up to the MiB that
// was being written, that MiB perhaps part written, the old bytes after it, and a size no smaller
// than the old one and no larger than the larger of old and new (the copy cuts the file to its
// size only once every byte is in). Only the copy writes past the old end, so bytes there are
// new ones. Without the old file's hashes the file cannot be told from one that someone else
// wrote since.
bool CutShortCopy(int file, int source, const Record& record) {
  if (record.OldSize > 0 && record.OldChunks.isEmpty()) return false;
  const qint64 size = PosixFile::StatusOfDescriptor(file).Size;
  if (size < record.OldSize || size > std::max(record.OldSize, record.Size)) return false;
  QByteArray chunk;
  QByteArray fresh;
  qint64 span = size;  // where the MiB being written begins
  for (qint64 at = 0; at < size; at += kChunk) {
    if (!ReadAt(file, chunk, std::min(kChunk, size - at), at) ||
        !ReadAt(source, fresh, std::clamp<qint64>(record.Size - at, 0, kChunk), at))
      return false;
    if (fresh == chunk) continue;
    span = at;
    break;
  }
  if (span == size) return true;
  // Within that MiB, what lies past the old end came from the copy.
  const qint64 spanEnd = std::min(span + kChunk, size);
  if (spanEnd > record.OldSize) {
    const qint64 from = std::max(span, record.OldSize);
    if (!ReadAt(file, chunk, spanEnd - from, from) || !ReadAt(source, fresh, spanEnd - from, from) || chunk != fresh)
      return false;
  }
  for (qint64 at = spanEnd, index = spanEnd / kChunk; at < size; at += kChunk, ++index) {
    const qint64 length = std::min(kChunk, size - at);
    if (index >= record.OldChunks.size() || length != std::min(kChunk, record.OldSize - at) ||
        !ReadAt(file, chunk, length, at) || DigestOf(chunk) != record.OldChunks[index])
      return false;
  }
  return true;
}

// Whoever opens the file next may be another user than the one whose save was cut short: the
// work folder, the copy and the record take the file's group, and its group and others may read
// them where they may read the file (the group only where it could be given; the file's owner
// reads them through one of the two). Where the group may write the file, its members may also
// clear the work folder once they finished the write. The users and groups the file's ACL names
// read them as they read the file (fileFd).
void ShareWithReaders(int fd, int fileFd, const PosixFile::Status& file, bool folder) {
  const PosixFile::Status now = PosixFile::StatusOfDescriptor(fd);
  if (!now.Exists) return;
  const bool grouped = now.Group == file.Group || ::fchown(fd, static_cast<uid_t>(-1), file.Group) == 0;
  mode_t mode = folder ? 0700 : 0600;
  if (grouped && (file.Mode & S_IRGRP)) mode |= folder ? 0050 : 0040;
  if (grouped && folder && (file.Mode & S_IWGRP)) mode |= 0020;
  if (file.Mode & S_IROTH) mode |= folder ? 0005 : 0004;
  ::fchmod(fd, mode);
  FileRights::ShareWithNamedReaders(fileFd, fd, folder);
}

// The user's name for a message, or the number where the system knows no name.
QString UserName(uid_t user) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return QString::fromLocal8Bit(found->pw_name);
  return QString::number(user);
}

// Whether the user who made a record may write the file by its mode bits. The user's groups come
// from the system's user database; for a user it does not know, the record's own group counts,
// which only a member could give it.
bool MakerMayWrite(const PosixFile::Status& made, const PosixFile::Status& file) {
  if (made.Owner == 0) return true;
  if (made.Owner == file.Owner) return (file.Mode & S_IWUSR) != 0;
  if (file.Mode & S_IWOTH) return true;
  if (!(file.Mode & S_IWGRP)) return false;
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(made.Owner, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return made.Group == file.Group;
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
    groups.resize(size_t(count));
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) return false;
  }
  for (int i = 0; i < count; ++i)
    if (groups[size_t(i)] == file.Group) return true;
  return false;
}

// Writes the record under a draft name, flushed and locked, and then gives it its name: a record
// that exists is whole, and locked for as long as its writer lives.
bool WriteRecord(int workFolder, const Record& record, int fileFd, const PosixFile::Status& file,
                 PosixFile::Descriptor& held, int& error) {
  PosixFile::Descriptor draft(::openat(workFolder, kRecordDraft, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!draft.IsOpen() || ::flock(draft.Get(), LOCK_EX) != 0) {
    error = errno;
    if (draft.IsOpen()) ::unlinkat(workFolder, kRecordDraft, 0);
    return false;
  }
  ShareWithReaders(draft.Get(), fileFd, file, false);
  const QByteArray text = Encode(record);
  if (!PosixFile::WriteAll(draft.Get(), text.constData(), text.size()) || ::fsync(draft.Get()) != 0 ||
      ::renameat(workFolder, kRecordDraft, workFolder, InPlaceWrite::kRecordName) != 0 || ::fsync(workFolder) != 0) {
    error = errno;
    ::unlinkat(workFolder, kRecordDraft, 0);
    return false;
  }
  held = std::move(draft);
  return true;
}

// Leads from the file's identity, in the user's set-aside folder where every user who opens the
// file looks, to the work folder, for a file with other names: an open by a name in another
// folder finds the write too. The entry's path, or empty where it could not be made.
QString LeadToWorkFolder(int workFolder, const QString& identity) {
  const QString aside = FolderItemExtension::SetAsideSaveFolder(true);
  if (aside.isEmpty()) return {};
  QByteArray work(4096, '\0');
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(workFolder);
  const ssize_t length = ::readlink(self.constData(), work.data(), size_t(work.size()));
  if (length <= 0 || length >= work.size()) return {};
  work.truncate(length);
  const QString entry = FolderItemExtension::Child(aside, FolderItemExtension::OtherNamesEntry(identity));
  const QByteArray native = PosixFile::Encode(entry);
  ::unlink(native.constData());
  if (::symlink(work.constData(), native.constData()) != 0) return {};
  return entry;
}

void DropRecord(int workFolder) {
  ::unlinkat(workFolder, InPlaceWrite::kRecordName, 0);
  ::fsync(workFolder);
}

QString KeptNote(int workFolder) {
  const PosixFile::Status folder = PosixFile::StatusOfDescriptor(workFolder);
  QString path;
  if (folder.Exists) {
    QByteArray link(4096, '\0');
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(workFolder);
    const ssize_t length = ::readlink(self.constData(), link.data(), size_t(link.size()));
    if (length > 0 && length < link.size()) path = PosixFile::Decode(link.left(length));
  }
  return QStringLiteral("The file holds part of the new version. The complete version is kept in “") + path +
         QStringLiteral("” and is written into the file when Norvalk next starts.");
}

}  // namespace

bool InPlaceWrite::Write(const Target& target, QString& message, bool& kept) {
  const QString saveFailed = QStringLiteral("The completed output could not be saved.");
  kept = false;
  auto fail = [&](int error) {
    message = saveFailed + QLatin1Char('\n') + PosixFile::ErrorText(error);
    if (kept) message += QStringLiteral("\n\n") + KeptNote(target.WorkFolder);
    return false;
  };
  // Read back through the same descriptor where the mode allows it.
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  PosixFile::Descriptor file(::openat(target.Folder, target.Name.constData(), O_RDWR | flags));
  const bool readable = file.IsOpen();
  if (!readable && errno == EACCES) file = PosixFile::Descriptor(::openat(target.Folder, target.Name.constData(), O_WRONLY | flags));
  if (!file.IsOpen()) return fail(errno);
  const PosixFile::Status opened = PosixFile::StatusOfDescriptor(file.Get());
  if (!opened.Exists || !S_ISREG(opened.Mode) || opened.Identity != target.Expected.Identity) {
    message = saveFailed;
    return false;
  }
  int error = 0;
  Record record;
  record.Destination = target.Path;
  record.Identity = opened.Identity;
  record.Size = target.Size;
  record.StagingName = target.StagingName;
  if (!HashOf(target.Source, target.Size, record.Hex, error)) return fail(error);
  record.OldSize = opened.Size;
  if (!readable || (opened.Size + kChunk - 1) / kChunk * 65 > kRecordLimit / 2 ||
      !ChunkHashes(file.Get(), opened.Size, record.OldChunks))
    record.OldChunks.clear();
  if (!Reserve(file.Get(), target.Size, error)) return fail(error);
  SaveTestSeam::Reach("publish.before-write-through");
  ShareWithReaders(target.WorkFolder, file.Get(), opened, true);
  ShareWithReaders(target.Source, file.Get(), opened, false);
  PosixFile::Descriptor held;
  if (!WriteRecord(target.WorkFolder, record, file.Get(), opened, held, error)) return fail(error);
  kept = true;
  const QString lead = opened.Links > 1 ? LeadToWorkFolder(target.WorkFolder, opened.Identity) : QString();
  if (!CopyAndCheck(target.Source, file.Get(), readable, target.Size, record.Hex, error)) return fail(error);
  DropRecord(target.WorkFolder);
  if (!lead.isEmpty()) ::unlink(PosixFile::Encode(lead).constData());
  kept = false;
  return true;
}

InPlaceWrite::Outcome InPlaceWrite::Settle(const QString& workFolder, const QString& besideFolder, const QString& onlyIn) {
  Outcome outcome;
  PosixFile::Descriptor folder(
      ::open(PosixFile::Encode(workFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.IsOpen()) return outcome;
  const PosixFile::Status folderStatus = PosixFile::StatusOfDescriptor(folder.Get());
  if (folderStatus.Exists && folderStatus.Owner != ::geteuid()) outcome.Owner = UserName(folderStatus.Owner);
  PosixFile::Descriptor held(::openat(folder.Get(), kRecordName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!held.IsOpen()) {
    if (errno == ENOENT) return outcome;
    outcome.State = Settled::Failed;
    outcome.Problem = PosixFile::ErrorText(errno);
    return outcome;
  }
  if (::flock(held.Get(), LOCK_EX | LOCK_NB) != 0) {
    outcome.State = errno == EWOULDBLOCK ? Settled::Busy : Settled::Failed;
    outcome.Problem = PosixFile::ErrorText(errno);
    return outcome;
  }
  outcome.State = Settled::Failed;
  const PosixFile::Status recordStatus = PosixFile::StatusOfDescriptor(held.Get());
  if (recordStatus.Exists && recordStatus.Owner != ::geteuid()) outcome.Owner = UserName(recordStatus.Owner);
  QByteArray text;
  if (recordStatus.Exists && S_ISREG(recordStatus.Mode) && recordStatus.Size <= kRecordLimit) {
    text.resize(qsizetype(recordStatus.Size));
    text.resize(qsizetype(PosixFile::ReadUpTo(held.Get(), text.data(), recordStatus.Size)));
  }
  // A record that does not verify may name any file: it and its copy stay, and the user is told.
  Record record;
  if (!Decode(text, record)) {
    outcome.Problem = QStringLiteral("Its record could not be read.");
    return outcome;
  }
  if (!onlyIn.isEmpty() && FolderItemExtension::Parent(record.Destination) != onlyIn) return Outcome();
  // Beside the file, the record names a file of the folder the work folder lies in, whatever
  // that folder is called now.
  outcome.Destination = besideFolder.isEmpty()
                            ? record.Destination
                            : FolderItemExtension::Child(besideFolder, FolderItemExtension::Name(record.Destination));
  PosixFile::Descriptor parent(::open(PosixFile::Encode(FolderItemExtension::Parent(outcome.Destination)).constData(),
                                      O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.IsOpen()) {
    outcome.Problem = PosixFile::ErrorText(errno);
    return outcome;
  }
  const QByteArray name = PosixFile::Encode(FolderItemExtension::Name(outcome.Destination));
  PosixFile::Descriptor file(::openat(parent.Get(), name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  const int openError = file.IsOpen() ? 0 : errno;
  const PosixFile::Status seen = PosixFile::StatusAt(parent.Get(), name, false);
  const bool own = recordStatus.Owner == ::geteuid();
  if (!seen.Exists || !S_ISREG(seen.Mode) || seen.Identity != record.Identity) {
    // Removed or replaced since: the write has nothing left to finish. Only a record that
    // vouches for itself tells that; and another user's is left to that user.
    if ((seen.Exists || seen.Error == ENOENT) && record.Verified && own) {
      DropRecord(folder.Get());
      outcome.State = Settled::Gone;
      return outcome;
    }
    if ((seen.Exists || seen.Error == ENOENT) && !own) {
      outcome.State = Settled::Ignored;
      return outcome;
    }
    outcome.Problem = seen.Exists || seen.Error == ENOENT
                          ? QStringLiteral("The file it names cannot be told apart from another.")
                          : PosixFile::ErrorText(seen.Error);
    return outcome;
  }
  // Written only on the word of someone who may write the file themselves.
  if (!own && !MakerMayWrite(recordStatus, seen)) {
    outcome.State = Settled::Ignored;
    return outcome;
  }
  if (!file.IsOpen()) {
    outcome.Problem = PosixFile::ErrorText(openError);
    return outcome;
  }
  const PosixFile::Status opened = PosixFile::StatusOfDescriptor(file.Get());
  if (!opened.Exists || opened.Identity != record.Identity) {
    outcome.Problem = QStringLiteral("The file changed while it was being checked.");
    return outcome;
  }
  // Cut short after the last byte: nothing is left to write.
  if (Holds(file.Get(), record.Size, record.Hex)) {
    DropRecord(folder.Get());
    outcome.State = Settled::Done;
    return outcome;
  }
  PosixFile::Descriptor source(::openat(folder.Get(), record.StagingName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  const PosixFile::Status sourceStatus =
      source.IsOpen() ? PosixFile::StatusOfDescriptor(source.Get()) : PosixFile::Status();
  if (!source.IsOpen() || sourceStatus.Owner != recordStatus.Owner || !Holds(source.Get(), record.Size, record.Hex)) {
    outcome.Problem = QStringLiteral("The copy that was kept is not the one that was verified.");
    return outcome;
  }
  // Written by someone else since: their bytes are not overwritten.
  if (!CutShortCopy(file.Get(), source.Get(), record)) {
    outcome.Problem = QStringLiteral("The file was changed after the save was cut short, so it was left as it is.");
    return outcome;
  }
  int error = 0;
  if (!Reserve(file.Get(), record.Size, error) || !CopyAndCheck(source.Get(), file.Get(), true, record.Size, record.Hex, error)) {
    outcome.Problem = PosixFile::ErrorText(error);
    return outcome;
  }
  DropRecord(folder.Get());
  outcome.State = Settled::Done;
  outcome.Finished = true;
  return outcome;
}

}  // namespace Files
