#pragma once

#include <QString>

#include <sys/types.h>

namespace PosixFile {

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

}  // namespace PosixFile
