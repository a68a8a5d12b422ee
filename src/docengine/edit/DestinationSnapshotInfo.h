#pragma once

#include <QString>

#include "files/FileSnapshot.h"

// What a save destination was when it was checked. The other fields mean something only when
// exists is true (a snapshot is never taken of a folder).
struct DestinationSnapshotInfo {
  bool exists = false;
  QString identity;
  quint64 length = 0;
  // The destination as it stood while it was hashed (identity, size, both times to the
  // nanosecond); settled: a later look in that state is the same bytes (FileSnapshot's
  // ProvesBytes), else they are hashed again.
  Files::FileSnapshot file;
  bool settled = false;
  QString signature;  // empty only when the check was cancelled while hashing

  bool operator==(const DestinationSnapshotInfo&) const = default;
};
