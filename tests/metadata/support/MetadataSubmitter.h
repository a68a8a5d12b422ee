#pragma once

#include <QString>

#include "metadata/AsyncFileMetadata.h"
#include "metadata/AsyncFileMetadataTicket.h"

// The requester the program does not have: makes a ticket, enters it in the result cache under
// its key while it waits, queues it and wakes the pump. Main thread only. Tests and the bench
// link it; the program never does.
namespace MetadataSubmitter {

struct Request {
  QString Path;
  QString BookmarkXML;
  qint64 Pixels = 0;
  bool IconOnly = false;
  bool IsAction = false;
  bool Reveal = false;
};

TicketPtr Submit(const Request& request);

}  // namespace MetadataSubmitter
