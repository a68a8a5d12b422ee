/*
 * Prices finished lookups in estimated bytes and evicts the least recently used ones while a cache
 * is over its entry or byte limit. SnapshotCost gives the figure that FinishWorker stores in the
 * ticket and adds to mCacheBytes, and RemoveCache takes that stored figure off again. TouchCache
 * keeps mLRU ordered with the oldest key first, and BoundCache trims from the front. The
 * presentation cache has its own list and byte total but is held to the same limits.
 */
#include <cstring>

#include "files/SmartFolderItemBRV.h"
#include "metadata/AsyncFileMetadata.h"
#include "metadata/AsyncFileMetadataTicket.h"
#include "metadata/MetadataInternal.h"

namespace AsyncFileMetadata {
namespace {

using Internal::SaturatingAdd;
using Internal::SaturatingMultiply;

qint64 Bytes(const QString& text) { return text.toUtf8().size(); }
qint64 Bytes(const QByteArray& bytes) { return bytes.size(); }

// 128, 4 × the key's length and the value's term; a sum that cannot overflow.
void AddKey(qint64& total, const char* key, qint64 valueTerm) {
  total = SaturatingAdd(total, 128 + 4 * static_cast<qint64>(std::strlen(key)));
  total = SaturatingAdd(total, valueTerm);
}

template <typename T>
void AddText(qint64& total, const char* key, const std::optional<T>& value) {
  if (value) AddKey(total, key, SaturatingMultiply(4, Bytes(*value)));
}

// With the bytes over the limit but nothing listed there is nothing left to evict, so the answer
// is false and the loops in BoundCache end.
bool OverLimits(qsizetype listed, qint64 bytes) {
  return listed > kCacheEntryLimit || (bytes > kCacheByteLimit && listed > 0);
}

}  // namespace

// FinishWorker calls this before Complete, so the snapshot comes as its own argument. A null
// snapshot prices the ticket alone.
qint64 SnapshotCost(const AsyncFileMetadataTicket& ticket, const FileMetadataResult* snapshot) {
  // Every term saturates: a raw request's pixel count squared alone can pass 64 bits, and a
  // wrapped cost would shrink the byte total instead of growing it.
  qint64 total = 8192;
  // At 32 pixels this adds 8 × 32 × 32 = 8192, which brings the total to 16384 before any text.
  total = SaturatingAdd(total, SaturatingMultiply(8, SaturatingMultiply(ticket.Pixels, ticket.Pixels)));
  total = SaturatingAdd(total, SaturatingMultiply(4, Bytes(ticket.Key) + Bytes(ticket.Path) +
                                                         Bytes(ticket.BookmarkXML) + Bytes(ticket.ErrorText)));
  if (ticket.Picture)
    total = SaturatingAdd(total, SaturatingMultiply(8, static_cast<qint64>(ticket.Picture->Width()) * ticket.Picture->Height()));
  if (!snapshot) return total;
  const FileMetadataResult& s = *snapshot;
  if (s.Exists) AddKey(total, "Exists", 0);
  if (s.IsFolder) AddKey(total, "IsFolder", 0);
  if (s.Pixels) AddKey(total, "Pixels", 0);
  // A path "/a/b" costs 128 + 4 × 4 for the key and 4 × 4 for the text, 160 in all.
  AddText(total, "Path", s.Path);
  AddText(total, "Key", s.Key);
  AddText(total, "Name", s.Name);
  AddText(total, "DisplayName", s.DisplayName);
  if (s.Smart) {
    // A Smart that is set but holds null costs its key alone: 128 + 4 × 5 = 148.
    qint64 term = 0;
    if (const auto& smart = *s.Smart) {
      term = SaturatingMultiply(4, Bytes(smart->LocatePath) + Bytes(smart->LocateURLPath) +
                                       Bytes(smart->LocateShellPath) + Bytes(smart->LocateRelativeData) +
                                       Bytes(smart->LocateMacBookmarkData) + Bytes(smart->BackupFileName));
    }
    AddKey(total, "Smart", term);
  }
  AddText(total, "BookmarkXML", s.BookmarkXML);
  AddText(total, "Kind", s.Kind);
  AddText(total, "Identity", s.Identity);
  AddText(total, "Fingerprint", s.Fingerprint);
  if (s.IconPNG) AddKey(total, "IconPNG", s.IconPNG->size());
  AddText(total, "IconKey", s.IconKey);
  AddText(total, "IconError", s.IconError);
  AddText(total, "Error", s.Error);
  AddText(total, "ScopeError", s.ScopeError);
  AddText(total, "File", s.File);
  return total;
}

void TouchCache(const QString& key) {
  State& state = Module();
  const qsizetype at = state.mLRU.indexOf(key);
  // The key is taken out first and put back only for a cached, Ready ticket, so it is listed at
  // most once and BoundCache cannot evict a ticket that is not Ready.
  if (at >= 0) state.mLRU.removeAt(at);
  if (!state.mCache) return;
  const auto found = state.mCache->constFind(key);
  if (found != state.mCache->constEnd() && *found && (*found)->Ready) state.mLRU.append(key);
}

void RemoveCache(const QString& key) {
  State& state = Module();
  if (state.mCache) {
    const auto found = state.mCache->find(key);
    if (found != state.mCache->end()) {
      if (*found) Internal::Lower(state.mCacheBytes, (*found)->CacheCost);
      state.mCache->erase(found);
    }
  }
  // BoundCache passes a reference to the list's own front element, so the list is changed last and
  // key is not read after removeAt.
  const qsizetype at = state.mLRU.indexOf(key);
  if (at >= 0) state.mLRU.removeAt(at);
}

void BoundCache() {
  State& state = Module();
  while (OverLimits(state.mLRU.size(), state.mCacheBytes)) RemoveCache(state.mLRU.front());
  while (OverLimits(state.mPresentationLRU.size(), state.mPresentationBytes)) {
    // Taken off the list before the lookup, so a key without an entry still shortens the list and
    // the loop ends.
    const QString key = state.mPresentationLRU.takeFirst();
    if (!state.mPresentation) continue;
    const auto found = state.mPresentation->find(key);
    if (found == state.mPresentation->end()) continue;
    const double left = static_cast<double>(state.mPresentationBytes) - static_cast<double>((*found) ? (*found)->Cost : 0);
    state.mPresentationBytes = left > 0 ? static_cast<qint64>(left) : 0;
    state.mPresentation->erase(found);
  }
}

}  // namespace AsyncFileMetadata
