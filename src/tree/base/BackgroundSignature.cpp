#include "tree/base/BackgroundSignature.h"

#include "files/ByteCheck.h"
#include "files/stage/PlatformSHA256.h"

#include <QByteArrayView>

#include <algorithm>
#include <chrono>
#include <functional>
#include <system_error>
#include <utility>

namespace {
constexpr qint64 kSignatureChunk = 262144;  // bytes between looks at the stop flag
}  // namespace

BackgroundSignature::BackgroundSignature(const QByteArray& bytes) : mBytes(bytes) {
  Start();
  // What no thread could be made for is taken here instead.
  if (std::exchange(mDigestDeferred, false)) RunDigest();
  if (std::exchange(mCheckDeferred, false)) RunCheck();
}

BackgroundSignature::BackgroundSignature(const QByteArray& bytes, const std::atomic<qint64>& filled)
    : mBytes(bytes), mFilled(&filled), mDigest(false) {
  Start();  // what no thread could be made for is taken once the bytes are in
}

BackgroundSignature::~BackgroundSignature() {
  mStop.Cancel();
  Join();
}

void BackgroundSignature::Start() {
  if (mDigest) {
    try {
      mThread = std::thread([this] { RunDigest(); });
    } catch (const std::system_error&) {
      mDigestDeferred = true;
    }
  }
  try {
    mCheckThread = std::thread([this] { RunCheck(); });
  } catch (const std::system_error&) {
    mCheckDeferred = true;
  }
}

QString BackgroundSignature::Result() {
  Finish();
  return mHex;
}

QString BackgroundSignature::CheckResult() {
  Finish();
  return mDigest && mHex.isEmpty() ? QString() : mCheck;
}

void BackgroundSignature::RememberResult() {
  Finish();
  Files::KnownSignatures::Remember(mHex.isEmpty() ? QString() : mCheck, mHex);
}

bool BackgroundSignature::WaitFor(qint64 end) const {
  // Behind the reader, the chunk it has just written is still in the cache.
  for (int waits = 0; mFilled && mFilled->load(std::memory_order_acquire) < end; ++waits) {
    if (mStop.IsCancelled()) return false;
    if (waits < 64)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return !mStop.IsCancelled();
}

bool BackgroundSignature::Walk(const std::function<void(QByteArrayView)>& add) const {
  const qint64 total = mBytes.size();
  for (qint64 at = 0; at < total; at += kSignatureChunk) {
    const qint64 length = std::min(kSignatureChunk, total - at);
    if (!WaitFor(at + length)) return false;
    add(QByteArrayView(mBytes).sliced(at, length));
  }
  return true;
}

void BackgroundSignature::RunDigest() noexcept {
  try {
    PlatformSHA256 digest;
    if (!Walk([&digest](QByteArrayView chunk) { digest.Add(chunk); })) return;
    mHex = digest.FinishHex();
  } catch (...) {
    mHex.clear();  // reported as a signature that could not be computed
  }
}

void BackgroundSignature::RunCheck() noexcept {
  try {
    Files::ByteCheck check;
    if (!Walk([&check](QByteArrayView chunk) { check.Add(chunk); })) return;
    mCheck = check.FinishHex();
  } catch (...) {
    mCheck.clear();
  }
}

void BackgroundSignature::Join() {
  if (mThread.joinable()) mThread.join();
  if (mCheckThread.joinable()) mCheckThread.join();
}

void BackgroundSignature::Finish() {
  Join();
  if (mDigestDeferred || mCheckDeferred) {
    // The reader has filled the bytes by now.
    mFilled = nullptr;
    if (std::exchange(mDigestDeferred, false)) RunDigest();
    if (std::exchange(mCheckDeferred, false)) RunCheck();
  }
}
