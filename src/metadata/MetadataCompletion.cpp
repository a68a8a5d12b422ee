/*
 * Turns a finished worker into a completed ticket, and PNG bytes from a snapshot into a drawable
 * icon. FinishWorker carries out an open or reveal, releases the worker's file scope, prices and
 * dates the cached ticket, runs its completion and then lists it for eviction, in that order.
 * RenderSnapshot keeps decoded icons in the presentation cache, from which IconForSnapshot and
 * PictureForSnapshot each take one part.
 */
#include <QImage>

#include "core/NilObjectException.h"
#include "files/FolderItemExtension.h"
#include "files/stage/PosixFile.h"
#include "metadata/AsyncFileMetadata.h"
#include "metadata/AsyncFileMetadataTicket.h"
#include "metadata/AsyncFileMetadataWorker.h"
#include "metadata/MetadataInternal.h"
#include "prefs/CoreBasicUI.h"

namespace AsyncFileMetadata {
namespace {

using Internal::MessageOf;

const QString kUnavailable = QStringLiteral("The file is unavailable. Reconnect its drive or choose it again.");

void CarryOutAction(const AsyncFileMetadataTicket& ticket, FileMetadataResult& result) {
  const QString file = result.File.value_or(QString());
  bool available = !file.isEmpty() && result.ExistsValue();
  // The worker found this file; one swapped in under its name since then is not opened.
  if (available && result.Identity && Internal::CurrentDevIno(FolderItemExtension::NativePath(file)) != *result.Identity) available = false;
  // An error the worker already recorded is kept, since it tells more than the general text.
  if (!available) {
    if (result.ErrorValue().isEmpty()) result.Error = kUnavailable;
    return;
  }
  try {
    if (ticket.Reveal) {
      if (!Host().RevealFile(file)) result.Error = QStringLiteral("The file could not be shown in Finder.");
    } else {
      Host().OpenFile(file);
    }
  } catch (const std::exception& error) {
    result.Error = QStringLiteral("The file could not be opened. ") + MessageOf(error);
  }
}

}  // namespace

// Pump calls this for a worker whose run has ended, and StartWorker for one that never began.
// Either way the worker must already be out of mActive, or it would be finished a second time.
void FinishWorker(AsyncFileMetadataWorker& worker) {
  State& state = Module();
  const TicketPtr ticket = worker.Ticket;
  if (!ticket) throw NilObjectException(QStringLiteral("The worker has no ticket."));

  // A result is discarded when it was cancelled, belongs to an earlier generation or arrives after
  // the shutdown. The host is asked about a quit only when none of these has settled it.
  bool discard = ticket->Cancelled || worker.Cancelled() || worker.Generation != state.mGeneration || state.mShutdown;
  if (!discard) discard = Host().IsQuitPending();

  SnapshotPtr result = worker.Result ? worker.Result : std::make_shared<FileMetadataResult>();
  if (result->ScopeError) {
    try {
      CoreBasicUI::DebugLogBRV(QStringLiteral("File access cleanup: ") + *result->ScopeError);
    } catch (...) {
    }
  }

  // The action runs before the scope is released, so the host opens or shows the file while access
  // to it is still held. The catch releases the scope when something other than a std::exception
  // gets through.
  if (ticket->IsAction && !discard) {
    try {
      CarryOutAction(*ticket, *result);
    } catch (...) {
      ReleaseWorkerScope(worker);
      throw;
    }
  }
  ReleaseWorkerScope(worker);

  // An icon request succeeds by having a PNG, even if the result does not say that the file
  // exists.
  const bool good = ticket->IconOnly ? result->IconPNG.has_value() : result->ExistsValue();
  if (!ticket->IsAction && state.mCache) {
    const auto found = state.mCache->constFind(ticket->Key);
    // The key may by now belong to another ticket, whose entry and cost must stay untouched.
    if (found != state.mCache->constEnd() && *found == ticket) {
      if (discard) {
        RemoveCache(ticket->Key);
      } else {
        // A failure expires ten times sooner than a good result, so a file that comes back is
        // noticed early.
        ticket->ExpiresAt = Clock() + (good ? 30000000.0 : 3000000.0);
        ticket->CacheCost = SnapshotCost(*ticket, result.get());
        state.mCacheBytes = Internal::SaturatingAdd(state.mCacheBytes, ticket->CacheCost);
      }
    }
  }

  if (ticket->IsAction) {
    // Discarded actions are counted down too; Pump shows the collected errors only once this count
    // is 0.
    Internal::Lower(state.mActionCount, 1);
    const QString error = result->ErrorValue();
    if (!discard && !error.isEmpty()) {
      state.mActionErrors.append(error);
      CoreBasicUI::DebugLogBRV(QStringLiteral("File action: ") + error);
    }
  }

  try {
    ticket->Complete(result, discard);
  } catch (const std::exception& error) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("File metadata completion callback: ") + MessageOf(error));
  }

  if (ticket->IsAction || discard) return;
  // TouchCache lists only Ready tickets, so it is called after Complete and not with the pricing
  // above.
  TouchCache(ticket->Key);
  if (!ticket->IconOnly && result->ExistsValue()) {
    const QString canonical = RequestKey(result->Path.value_or(ticket->Path),
                                         result->BookmarkXML.value_or(ticket->BookmarkXML), ticket->Pixels);
    // The same ticket goes in under the resolved path's key as well. Its cost is added again
    // because RemoveCache subtracts it once per key: at a cost of 20000, two keys hold 40000 and
    // each removal takes off 20000.
    if (canonical != ticket->Key && state.mCache && !state.mCache->contains(canonical)) {
      state.mCache->insert(canonical, ticket);
      state.mCacheBytes = Internal::SaturatingAdd(state.mCacheBytes, ticket->CacheCost);
      TouchCache(canonical);
    }
  }
  BoundCache();
}

// The fingerprint contains colons itself, so it goes in as hex: "1:2" becomes "313A32" and cannot
// be mistaken for separate parts of the key.
QString PresentationKey(const FileMetadataResult& snapshot) {
  const qint64 pixels = snapshot.Pixels ? static_cast<qint64>(*snapshot.Pixels) : 32;
  return PathKey(snapshot.Path.value_or(QString())) + QLatin1Char(':') +
         QString::fromLatin1(snapshot.Fingerprint.value_or(QString()).toUtf8().toHex().toUpper()) + QLatin1Char(':') +
         QString::number(pixels) + QLatin1Char(':') + snapshot.IconKey.value_or(QString());
}

PresentationEntryPtr RenderSnapshot(const FileMetadataResult* snapshot) {
  RequireMain();
  EnsureService();
  if (!snapshot || !snapshot->IconPNG || snapshot->IconPNG->isEmpty()) return nullptr;
  State& state = Module();
  const QString key = PresentationKey(*snapshot);
  const auto found = state.mPresentation->constFind(key);
  if (found != state.mPresentation->constEnd()) {
    const qsizetype at = state.mPresentationLRU.indexOf(key);
    if (at >= 0) state.mPresentationLRU.removeAt(at);
    state.mPresentationLRU.append(key);
    return *found;
  }
  PresentationEntryPtr entry;
  try {
    const QByteArray& png = *snapshot->IconPNG;
    const QImage image = QImage::fromData(png, "PNG");
    // Nothing is stored for bytes that do not decode, so each later call tries them again.
    if (image.isNull()) return nullptr;
    entry = std::make_shared<PresentationEntry>();
    entry->Picture = Picture::FromImage(image);
    entry->Icon = std::make_shared<PictureBRV>(nullptr, entry->Picture);
    // A 2000-byte PNG of 32 × 32 pixels costs 2000 + 1024 + 4 × 32 × 32 = 7120.
    entry->Cost = Internal::SaturatingAdd(png.size() + 1024, 4 * static_cast<qint64>(image.width()) * image.height());
    state.mPresentation->insert(key, entry);
    state.mPresentationLRU.append(key);
    state.mPresentationBytes = Internal::SaturatingAdd(state.mPresentationBytes, entry->Cost);
    // This may evict the entry just added if it is over the byte limit by itself; the local
    // pointer still keeps it alive for the caller.
    BoundCache();
  } catch (const std::exception& error) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("File icon could not be decoded: ") + MessageOf(error));
  }
  return entry;
}

PictureBRVPtr IconForSnapshot(const FileMetadataResult* snapshot) {
  const PresentationEntryPtr entry = RenderSnapshot(snapshot);
  return entry ? entry->Icon : nullptr;
}

PicturePtr PictureForSnapshot(const FileMetadataResult* snapshot) {
  const PresentationEntryPtr entry = RenderSnapshot(snapshot);
  return entry ? entry->Picture : nullptr;
}

}  // namespace AsyncFileMetadata
