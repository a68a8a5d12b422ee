/*
 * Turns a request into a queued ticket and raises the counts that the pump later lowers.
 */
#include "support/MetadataSubmitter.h"

namespace MetadataSubmitter {

TicketPtr Submit(const Request& request) {
  AsyncFileMetadata::EnsureService();
  AsyncFileMetadata::State& state = AsyncFileMetadata::Module();
  auto ticket = std::make_shared<AsyncFileMetadataTicket>();
  ticket->Path = request.Path;
  ticket->BookmarkXML = request.BookmarkXML;
  ticket->Pixels = request.Pixels;
  ticket->IconOnly = request.IconOnly;
  ticket->IsAction = request.IsAction;
  ticket->Reveal = request.Reveal;
  ticket->Key = AsyncFileMetadata::RequestKey(request.Path, request.BookmarkXML, request.Pixels);
  // A later stop raises the module's generation, which marks this ticket as outdated.
  ticket->Generation = state.mGeneration;
  // While it waits it counts what its result will at least cost.
  ticket->PendingCost = AsyncFileMetadata::SnapshotCost(*ticket, nullptr);
  // Actions stay out, since a repeated one must run again.
  if (!ticket->IsAction) state.mCache->insert(ticket->Key, ticket);
  state.mQueue.push_back(ticket);
  ++state.mPendingCount;
  state.mPendingBytes += ticket->PendingCost;
  if (ticket->IsAction) ++state.mActionCount;
  // Comes last: after a shutdown it completes the queued ticket before returning.
  AsyncFileMetadata::Wake();
  return ticket;
}

}  // namespace MetadataSubmitter
