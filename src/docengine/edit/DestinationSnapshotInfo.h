#pragma once

#include <QString>

// What a save destination was when it was checked. The other fields mean something only when
// exists is true (a snapshot is never taken of a folder).
struct DestinationSnapshotInfo {
  bool exists = false;
  QString identity;
  quint64 length = 0;
  double modified = 0;
  QString signature;  // empty only when the check was cancelled while hashing

  bool operator==(const DestinationSnapshotInfo&) const = default;
};
