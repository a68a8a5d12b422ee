/*
 * Hashes bytes under a seed drawn for the run, and keeps one list, shared by all threads, from
 * such checks to signatures. An entry holds either a finished hex or a weak link to one still to
 * be worked out, which Find turns into a finished one. One mutex guards the list and is released
 * during that work.
 */
#include "files/ByteCheck.h"

#include "files/PendingSignature.h"

#include <xxhash.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

namespace Files {

namespace {

// Drawn once, on the first call: FinishHex and HexOf agree on the same bytes only because both
// hash with this seed.
XXH64_hash_t RunSeed() {
  static const XXH64_hash_t seed = [] {
    std::random_device device;
    return (XXH64_hash_t(device()) << 32) ^ XXH64_hash_t(device());
  }();
  return seed;
}

QString Hex(XXH128_hash_t hash) {
  XXH128_canonical_t canonical;
  // The canonical form has a fixed byte order, so the digits do not depend on the machine's.
  XXH128_canonicalFromHash(&canonical, hash);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(canonical.digest), sizeof canonical.digest).toHex().toUpper());
}

struct Known {
  static constexpr size_t kEntries = 16;
  struct Entry {
    QString check;
    QString hex;  // empty while pending
    std::weak_ptr<const PendingSignature> pending;
  };
  std::mutex mutex;
  std::vector<Entry> entries;  // the latest first

  void Put(Entry entry) {
    std::lock_guard<std::mutex> lock(mutex);
    std::erase_if(entries, [&](const Entry& known) { return known.check == entry.check; });
    entries.insert(entries.begin(), std::move(entry));
    // One entry went in, so dropping one is enough: a 17th distinct check pushes out the oldest.
    if (entries.size() > kEntries) entries.pop_back();
  }

  static Known& Shared() {
    static Known known;
    return known;
  }
};

}  // namespace

struct ByteCheck::State {
  XXH3_state_t* state = XXH3_createState();
  ~State() { XXH3_freeState(state); }
};

ByteCheck::ByteCheck() : mState(std::make_unique<State>()) {
  if (!mState->state) throw std::bad_alloc();
  XXH3_128bits_reset_withSeed(mState->state, RunSeed());
}

ByteCheck::~ByteCheck() = default;

void ByteCheck::Add(QByteArrayView bytes) { XXH3_128bits_update(mState->state, bytes.data(), size_t(bytes.size())); }

QString ByteCheck::FinishHex() { return Hex(XXH3_128bits_digest(mState->state)); }

QString ByteCheck::HexOf(QByteArrayView bytes) {
  return Hex(XXH3_128bits_withSeed(bytes.data(), size_t(bytes.size()), RunSeed()));
}

namespace KnownSignatures {

void Remember(const QString& check, const QString& hex) {
  if (check.isEmpty() || hex.isEmpty()) return;
  Known::Shared().Put(Known::Entry{check, hex, {}});
}

void Remember(const QString& check, const std::shared_ptr<const PendingSignature>& pending) {
  if (check.isEmpty() || !pending) return;
  Known::Shared().Put(Known::Entry{check, QString(), pending});
}

QString Find(const QString& check, const std::function<bool()>& cancelled) {
  Known& known = Known::Shared();
  std::shared_ptr<const PendingSignature> pending;
  {
    std::lock_guard<std::mutex> lock(known.mutex);
    const auto entry = std::find_if(known.entries.begin(), known.entries.end(),
                                    [&](const Known::Entry& e) { return e.check == check; });
    if (entry == known.entries.end()) return QString();
    if (!entry->hex.isEmpty()) return entry->hex;
    // Holding it here keeps the signature alive once the lock is released, even if its last holder
    // lets go.
    pending = entry->pending.lock();
    if (!pending) return QString();
  }
  // Worked out outside the lock: it reads every byte.
  const QString hex = pending->Hex(cancelled);
  // The entry is looked up again by its check, as other threads may have moved or dropped it
  // meanwhile. An empty result is not stored, so the entry stays pending for a later call.
  if (!hex.isEmpty()) {
    std::lock_guard<std::mutex> lock(known.mutex);
    for (Known::Entry& entry : known.entries)
      if (entry.check == check && entry.hex.isEmpty()) entry.hex = hex;  // known now beyond its holders
  }
  return hex;
}

// Entries whose holders are gone still count, so true does not promise that Find gives a
// signature.
bool Any() {
  Known& known = Known::Shared();
  std::lock_guard<std::mutex> lock(known.mutex);
  return !known.entries.empty();
}

}  // namespace KnownSignatures

}  // namespace Files
