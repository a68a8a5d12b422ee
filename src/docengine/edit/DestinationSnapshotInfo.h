#pragma once

#include "files/FileSnapshot.h"

// What a save destination was when it was checked: the file as it stood while it was hashed
// (identity, size, both times to the nanosecond) with the hex of its bytes (empty only when the
// check was cancelled while hashing), or a missing one. A snapshot is never taken of a folder.
struct DestinationSnapshotInfo {
  Files::FileSnapshot file;
  // A later look in the file's state is the same bytes (FileSnapshot's ProvesBytes, judged while
  // it was hashed), else they are hashed again.
  bool settled = false;

  bool Exists() const { return file.Exists(); }
  bool operator==(const DestinationSnapshotInfo& other) const {
    return file.SameState(other.file) && file.Hex() == other.file.Hex() && settled == other.settled;
  }
};
