#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

#include <vector>

#include "files/stage/PosixFileStatus.h"

// Small helpers over the C library's file calls, shared by the safe-output code.
namespace PosixFile {

// Native bytes of a path and back (the file system's encoding).
QByteArray Encode(const QString& path);
QString Decode(const QByteArray& native);

// The system's description of an error number.
QString ErrorText(int errorNumber);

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

// A user's name for a message, or the number where the system knows no name.
QString UserName(uid_t user);
// A user's groups and primary group from the system's user database; for a user it does not know,
// fallback alone, the group of something the user made, which only a member could give it.
std::vector<gid_t> GroupsOf(uid_t user, gid_t fallback, gid_t& primary);

// Reads until size bytes, the end of the file or an error, retrying interruptions; returns
// how many bytes arrived.
qint64 ReadUpTo(int fd, char* data, qint64 size);

}  // namespace PosixFile
