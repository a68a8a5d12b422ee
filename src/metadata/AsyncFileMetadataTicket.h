#pragma once

#include <QString>

#include <functional>

#include "graphics/Picture.h"
#include "graphics/PictureBRV.h"
#include "metadata/FileMetadataResult.h"

// One request to the file metadata service and, once completed, its result. Main thread only.
class AsyncFileMetadataTicket {
 public:
  virtual ~AsyncFileMetadataTicket() = default;

  QString BookmarkXML;
  qint64 CacheCost = 0;
  bool Cancelled = false;
  QString ErrorText;
  double ExpiresAt = 0;
  qint64 Generation = 0;
  PictureBRVPtr Icon;
  bool IconOnly = false;
  bool IsAction = false;
  QString Key;
  QString Path;
  qint64 PendingCost = 0;
  PicturePtr Picture;
  qint64 Pixels = 0;
  bool Ready = false;
  bool Reveal = false;
  SnapshotPtr Snapshot;

  // The Completed event: raised once, when the ticket is completed.
  std::function<void()> Completed;

  // Stores the result once; renders its icon unless the ticket is cancelled.
  virtual void Complete(SnapshotPtr snapshot, bool cancelled);
  // Marks the request unwanted and wakes the pump; raises off the main thread.
  virtual void RequestCancel();
};
