#include "files/stage/InPlaceWrite.h"

#include <QList>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// The copy, the record and the work folder stay private to the saver: only the saver and root
// may read them, whoever may read the file. The record takes the file's group where the saver may
// give it, which only a member of that group can: what a user the system does not know may write
// is judged from it.
void KeepPrivate(int fd, const PosixFile::Status& file, bool folder, bool grouped) {
  if (grouped) {
    const PosixFile::Status now = PosixFile::StatusOfDescriptor(fd);
    if (now.Exists && now.Group != file.Group) ::fchown(fd, static_cast<uid_t>(-1), file.Group);
  }
  ::fchmod(fd, folder ? 0700 : 0600);
}

// Whether the user who made a record may open the file at path (seen as file) for writing, as the
// kernel judges it. Root asks the kernel itself: a child process takes the maker's user and groups
// and opens the file, whose folders then count too. Anyone else judges the file's ACL.
bool MakerMayWrite(uid_t maker, gid_t made, const QString& path, int fd, const PosixFile::Status& file) {
  if (maker == ::geteuid()) return true;
  gid_t primary = made;
  const std::vector<gid_t> groups = PosixFile::GroupsOf(maker, made, primary);
  if (!FileRights::MayWrite(fd, file.Owner, file.Group, file.Mode, maker, groups)) return false;
  if (::geteuid() != 0) return true;
  const QByteArray native = PosixFile::Encode(path);
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    // Only calls a child of a threaded process may make.
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(primary) != 0 || ::setuid(maker) != 0) ::_exit(2);
    const int opened = ::open(native.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    ::_exit(opened >= 0 && ::fstat(opened, &st) == 0 && st.st_dev == file.Device && st.st_ino == file.Inode ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What a planted item cannot pass: an item of a work folder counts only as its maker's own, not a
// link (it is opened so), a folder or a regular file with one name, owned by the maker and
// writable by no one else.
bool MakersOwn(const PosixFile::Status& item, uid_t maker, bool folder) {
  return item.Exists && (folder ? S_ISDIR(item.Mode) : S_ISREG(item.Mode) && item.Links == 1) && item.Owner == maker &&
         (item.Mode & 022) == 0;
}

// Writes the record under a draft name, flushed and locked, and then gives it its name: a record
// that exists is whole, and locked for as long as its writer lives.
bool WriteRecord(int workFolder, const Record& record, const PosixFile::Status& file,
                 PosixFile::Descriptor& held, int& error) {
  PosixFile::Descriptor draft(::openat(workFolder, kRecordDraft, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!draft.IsOpen() || ::flock(draft.Get(), LOCK_EX) != 0) {
    error = errno;
    if (draft.IsOpen()) ::unlinkat(workFolder, kRecordDraft, 0);
    return false;
  }
  KeepPrivate(draft.Get(), file, false, true);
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

// The path of the folder open at fd, or empty.
QByteArray PathOf(int fd) {
  QByteArray path(4096, '\0');
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
  const ssize_t length = ::readlink(self.constData(), path.data(), size_t(path.size()));
  if (length <= 0 || length >= path.size()) return {};
  path.truncate(length);
  return path;
}

// Leads from the file's identity, in the user's set-aside folder where every user who opens the
// file looks, to the work folder: an open by any name finds the write, and another user who opens
// the file is told of it. The lead holds the work folder's path only, private as the record; its
// owner, its name and its group are all another user sees. The lead's path, or empty with error
// set.
QString PlaceLead(int workFolder, const QString& identity, const PosixFile::Status& file, int& error) {
  error = EACCES;
  const QString aside = FolderItemExtension::SetAsideSaveFolder(true);
  const QByteArray work = PathOf(workFolder);
  if (aside.isEmpty() || work.isEmpty()) return {};
  PosixFile::Descriptor folder(::open(PosixFile::Encode(aside).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.IsOpen()) {
    error = errno;
    return {};
  }
  const QByteArray name = PosixFile::Encode(FolderItemExtension::OtherNamesEntry(identity));
  const QByteArray draft = name + ".new";
  ::unlinkat(folder.Get(), draft.constData(), 0);
  PosixFile::Descriptor lead(::openat(folder.Get(), draft.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lead.IsOpen()) {
    error = errno;
    return {};
  }
  KeepPrivate(lead.Get(), file, false, true);
  if (!PosixFile::WriteAll(lead.Get(), work.constData(), work.size()) || ::fsync(lead.Get()) != 0 ||
      ::renameat(folder.Get(), draft.constData(), folder.Get(), name.constData()) != 0 || ::fsync(folder.Get()) != 0) {
    error = errno;
    ::unlinkat(folder.Get(), draft.constData(), 0);
    return {};
  }
  return FolderItemExtension::Child(aside, PosixFile::Decode(name));
}

// Removes the lead of identity from the maker's set-aside folder, where that folder is the maker's.
void DropLead(uid_t maker, const QString& identity) {
  const QString aside = FolderItemExtension::SetAsideFolderOf(maker);
  const PosixFile::Status folder = PosixFile::StatusOf(aside, false);
  if (aside.isEmpty() || !MakersOwn(folder, maker, true)) return;
  ::unlink(PosixFile::Encode(FolderItemExtension::Child(aside, FolderItemExtension::OtherNamesEntry(identity))).constData());
}

void DropRecord(int workFolder) {
  ::unlinkat(workFolder, InPlaceWrite::kRecordName, 0);
  ::fsync(workFolder);
}

QString KeptNote(int workFolder) {
  const PosixFile::Status folder = PosixFile::StatusOfDescriptor(workFolder);
  const QString path = folder.Exists ? PosixFile::Decode(PathOf(workFolder)) : QString();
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
  // Where the lead for other users cannot be placed, the file is not touched: a write cut short
  // would show them a mixed file without a word.
  const QString refusal = FolderItemExtension::SetAsideRefusal();
  if (!refusal.isEmpty()) {
    message = refusal;
    return false;
  }
  if (!Reserve(file.Get(), target.Size, error)) return fail(error);
  SaveTestSeam::Reach("publish.before-write-through");
  KeepPrivate(target.WorkFolder, opened, true, false);
  KeepPrivate(target.Source, opened, false, false);
  PosixFile::Descriptor held;
  if (!WriteRecord(target.WorkFolder, record, opened, held, error)) return fail(error);
  const QString lead = PlaceLead(target.WorkFolder, opened.Identity, opened, error);
  if (lead.isEmpty()) {
    DropRecord(target.WorkFolder);
    return fail(error);
  }
  kept = true;
  if (!CopyAndCheck(target.Source, file.Get(), readable, target.Size, record.Hex, error)) return fail(error);
  DropRecord(target.WorkFolder);
  ::unlink(PosixFile::Encode(lead).constData());
  kept = false;
  return true;
}

InPlaceWrite::Outcome InPlaceWrite::Settle(const QString& workFolder, const QString& besideFolder, const QString& onlyIn,
                                           const QString& found) {
  Outcome outcome;
  PosixFile::Descriptor folder(
      ::open(PosixFile::Encode(workFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.IsOpen()) return outcome;
  const PosixFile::Status folderStatus = PosixFile::StatusOfDescriptor(folder.Get());
  const uid_t maker = folderStatus.Owner;
  const bool own = maker == ::geteuid();
  // Another user's work folder is private to that user; only root looks into one.
  if (!folderStatus.Exists || (!own && ::geteuid() != 0)) return outcome;
  if (!own) outcome.Owner = PosixFile::UserName(maker);
  // What is not the maker's own, or what others could have changed, is never acted on; the user
  // is told of such a folder of their own, and another user's is left alone without a word.
  auto distrusted = [&](const QString& problem) {
    outcome.State = own ? Settled::Failed : Settled::Ignored;
    if (own) outcome.Problem = problem;
    return outcome;
  };
  if (!MakersOwn(folderStatus, maker, true))
    return distrusted(QStringLiteral("Other users may change what its folder holds, so it was not used."));
  PosixFile::Descriptor held(::openat(folder.Get(), kRecordName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!held.IsOpen()) {
    if (errno == ENOENT) return Outcome();
    return distrusted(PosixFile::ErrorText(errno));
  }
  const PosixFile::Status recordStatus = PosixFile::StatusOfDescriptor(held.Get());
  if (!MakersOwn(recordStatus, maker, false))
    return distrusted(QStringLiteral("Its record is not the one that was written."));
  if (::flock(held.Get(), LOCK_EX | LOCK_NB) != 0) {
    outcome.State = errno == EWOULDBLOCK ? Settled::Busy : Settled::Failed;
    outcome.Problem = PosixFile::ErrorText(errno);
    return outcome;
  }
  outcome.State = Settled::Failed;
  QByteArray text;
  if (recordStatus.Size <= kRecordLimit) {
    text.resize(qsizetype(recordStatus.Size));
    text.resize(qsizetype(PosixFile::ReadUpTo(held.Get(), text.data(), recordStatus.Size)));
  }
  // A record that does not vouch for itself (the first form carries no checksum) may name any
  // file: it and its copy stay, and its maker is told.
  Record record;
  if (!Decode(text, record) || !record.Verified) return distrusted(QStringLiteral("Its record could not be read."));
  if (!onlyIn.isEmpty() && FolderItemExtension::Parent(record.Destination) != onlyIn) return Outcome();
  // A file found by its identity is the one; beside the file, the record names a file of the
  // folder the work folder lies in, whatever that folder is called now.
  outcome.Destination = !found.isEmpty() ? found
                        : besideFolder.isEmpty()
                            ? record.Destination
                            : FolderItemExtension::Child(besideFolder, FolderItemExtension::Name(record.Destination));
  PosixFile::Descriptor parent(::open(PosixFile::Encode(FolderItemExtension::Parent(outcome.Destination)).constData(),
                                      O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.IsOpen()) {
    if (!own) return distrusted({});
    outcome.Problem = PosixFile::ErrorText(errno);
    return outcome;
  }
  const QByteArray name = PosixFile::Encode(FolderItemExtension::Name(outcome.Destination));
  PosixFile::Descriptor file(::openat(parent.Get(), name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  const int openError = file.IsOpen() ? 0 : errno;
  const PosixFile::Status seen = PosixFile::StatusAt(parent.Get(), name, false);
  if (!seen.Exists || !S_ISREG(seen.Mode) || seen.Identity != record.Identity) {
    if (!own) return distrusted({});
    // Moved, renamed or removed since, or another file under its name: the file may live on
    // under another name, so the copy stays until an open of that file finds it by its identity.
    outcome.Problem = seen.Exists || seen.Error == ENOENT
                          ? QStringLiteral("The file is no longer at “") + outcome.Destination +
                                QStringLiteral("”. If it was moved or renamed, open it in Norvalk to have the save finished.")
                          : PosixFile::ErrorText(seen.Error);
    return outcome;
  }
  if (!file.IsOpen()) {
    if (!own) return distrusted({});
    outcome.Problem = PosixFile::ErrorText(openError);
    return outcome;
  }
  const PosixFile::Status opened = PosixFile::StatusOfDescriptor(file.Get());
  if (!opened.Exists || opened.Identity != record.Identity) {
    outcome.Problem = QStringLiteral("The file changed while it was being checked.");
    return outcome;
  }
  // Written only on the word of someone who may write the file themselves.
  if (!own && !MakerMayWrite(maker, recordStatus.Group, outcome.Destination, file.Get(), opened)) return distrusted({});
  // Cut short after the last byte: nothing is left to write.
  if (Holds(file.Get(), record.Size, record.Hex)) {
    DropRecord(folder.Get());
    DropLead(maker, record.Identity);
    outcome.State = Settled::Done;
    return outcome;
  }
  PosixFile::Descriptor source(::openat(folder.Get(), record.StagingName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  const PosixFile::Status sourceStatus =
      source.IsOpen() ? PosixFile::StatusOfDescriptor(source.Get()) : PosixFile::Status();
  if (!source.IsOpen() || !MakersOwn(sourceStatus, maker, false) || !Holds(source.Get(), record.Size, record.Hex)) {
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
  DropLead(maker, record.Identity);
  outcome.State = Settled::Done;
  outcome.Finished = true;
  return outcome;
}

}  // namespace Files
