#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

// Small helpers over the C library's file calls, shared by the safe-output code.
namespace PosixFile {

// Native bytes of a path and back (the file system's encoding).
QByteArray Encode(const QString& path);
QString Decode(const QByteArray& native);

// The system's description of an error number.
QString ErrorText(int errorNumber);

// What one look at an item tells. The identity is "dev:ino", followed by ":" and the birth
// time where the file system records one: inode numbers are handed out again at once after a
// removal, and without the birth time a file swapped in under the same name could pass for the
// one that was recorded.
struct Status {
  bool Exists = false;
  int Error = 0;  // errno of a failed look
  mode_t Mode = 0;
  dev_t Device = 0;
  qint64 Size = 0;
  gid_t Group = 0;
  uid_t Owner = 0;
  ino_t Inode = 0;
  quint64 Links = 0;
  // Content and attribute (status) change times as whole seconds and nanoseconds since 1970;
  // kept as integers because a double cannot hold nine decimals at today's epoch.
  qint64 ModifiedSeconds = 0;
  qint64 ModifiedNanoseconds = 0;
  qint64 ChangedSeconds = 0;
  qint64 ChangedNanoseconds = 0;
  QString Identity;
};

// followLinks false looks at a link itself.
Status StatusOf(const QString& path, bool followLinks);
// As StatusOf, but a network file system asks its server instead of answering from its cache.
Status FreshStatusOf(const QString& path, bool followLinks);
Status StatusOfDescriptor(int fd);
Status StatusAt(int folderFd, const QByteArray& name, bool followLinks, bool fresh = false);

// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : mFd(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : mFd(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  ~Descriptor();

  int Get() const { return mFd; }
  bool IsOpen() const { return mFd >= 0; }
  int Release();
  // Closes now; false (errno set) when close reports an error.
  bool Close();

 private:
  int mFd = -1;
};

// Gives the file open at fd (now as `current` shows it) the replaced file's permission bits and,
// where the process may, its owner and group. When the group cannot be kept the group bits are
// dropped, since they would grant the file's new group what the old one had. False (errno set)
// when the bits cannot be set: the caller must not publish a file that would be more open than
// the one it replaces.
bool TakeOverPermissions(int fd, const Status& current, const Status& replaced);
// Gives the file open at fd (now as `current` shows it) the replaced file's owner and group;
// false when the process may not (giving a file away takes a privilege, and a group one that
// the process is not in). The file may then have taken the group alone.
bool KeepOwnerAndGroup(int fd, const Status& current, const Status& replaced);

// A move that never replaces anything: renameat2 with RENAME_NOREPLACE, and where the file
// system refuses the flag a hard link (which never replaces) and the removal of the old name.
// False with errno set when neither works.
bool MoveWithoutReplacing(int fromFolder, const char* fromName, int toFolder, const char* toName);

// Flushes the folder that holds path, so a rename in it reaches stable storage.
void SyncFolder(const QString& folder);

// Writes all of size bytes, retrying short writes and interruptions; false with errno set.
bool WriteAll(int fd, const char* data, qint64 size);

// Reads until size bytes, the end of the file or an error, retrying interruptions; returns
// how many bytes arrived.
qint64 ReadUpTo(int fd, char* data, qint64 size);

}  // namespace PosixFile
