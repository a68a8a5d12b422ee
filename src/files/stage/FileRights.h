#pragma once

#include <QByteArray>
#include <QStringList>

#include <sys/types.h>

#include <vector>

// The rights a file carries beside its owner, group and mode bits: its access ACL and its
// extended attributes (user.*, security.*, and trusted.* where the process can see them). A new
// file that is to take an old one's place by a rename gets them first, or the rename would hand
// the name to a file that grants other people other access.
namespace FileRights {

// Gives the file open at `to` the access ACL (with the permission bits it holds) and the extended
// attributes of the file open at `from`, leaving out those the system's xattr.conf marks as never
// copied. Then compares the two files: true when `to` grants exactly what `from` grants, with the
// same mode, and carries each of its attributes with the same value. Otherwise false, with what
// `to` would lose named in notKept ("access ACL", "mode", or an attribute's name). The paths only
// name the files in the libraries' own reports; every call works on the descriptors.
bool Copy(int from, const QByteArray& fromPath, int to, const QByteArray& toPath, QStringList& notKept);

// Lets the users and groups that the access ACL of the file open at `from` lets read it read the
// item open at `to` too: a file, or a folder they may then also enter, and write where they may
// write the file. The item keeps its own mode bits for its owner, its group and others, and no
// entry it inherited; an ACL without named entries leaves it as it is.
void ShareWithNamedReaders(int from, int to, bool folder);

// Whether the file open at fd (as status shows it) lets user, with groups, write it, judged as
// the kernel judges it: the owner's entry for its owner, a named user's entry, then the entries
// of the file's group and its named groups (any one that matches and grants), else others; the
// mask limits all but the owner's and others'. Root may write any file. The path's folders are
// not judged.
bool MayWrite(int fd, uid_t owner, gid_t group, mode_t mode, uid_t user, const std::vector<gid_t>& groups);
// As MayWrite, the file named by path (links not followed); false where its ACL cannot be read.
bool MayWritePath(const QByteArray& path, uid_t owner, gid_t group, mode_t mode, uid_t user,
                  const std::vector<gid_t>& groups);

}  // namespace FileRights
