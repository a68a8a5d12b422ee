#include "files/ByteCheck.h"

#include <xxhash.h>

#include <mutex>
#include <random>
#include <utility>
#include <vector>

namespace Files {

namespace {

XXH64_hash_t RunSeed() {
  static const XXH64_hash_t seed = [] {
    std::random_device device;
    return (XXH64_hash_t(device()) << 32) ^ XXH64_hash_t(device());
  }();
  return seed;
}

QString Hex(XXH128_hash_t hash) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, hash);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(canonical.digest), sizeof canonical.digest).toHex().toUpper());
}

struct Known {
  static constexpr size_t kEntries = 16;
  std::mutex mutex;
  std::vector<std::pair<QString, QString>> entries;  // the latest first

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
  Known& known = Known::Shared();
  std::lock_guard<std::mutex> lock(known.mutex);
  std::erase_if(known.entries, [&](const auto& entry) { return entry.first == check; });
  known.entries.insert(known.entries.begin(), {check, hex});
  if (known.entries.size() > Known::kEntries) known.entries.pop_back();
}

QString Find(const QString& check) {
  Known& known = Known::Shared();
  std::lock_guard<std::mutex> lock(known.mutex);
  for (const auto& entry : known.entries)
    if (entry.first == check) return entry.second;
  return QString();
}

bool Any() {
  Known& known = Known::Shared();
  std::lock_guard<std::mutex> lock(known.mutex);
  return !known.entries.empty();
}

}  // namespace KnownSignatures

}  // namespace Files
