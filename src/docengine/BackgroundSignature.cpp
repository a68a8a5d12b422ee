#include "docengine/BackgroundSignature.h"

#include "files/ByteCheck.h"
#include "files/stage/PlatformSHA256.h"

#include <QByteArrayView>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace {
constexpr qint64 kSignatureChunk = 262144;  // bytes between looks at the stop flag
}  // namespace

BackgroundSignature::BackgroundSignature(const QByteArray& bytes) : mBytes(bytes) {
  try {
    mThread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    Run();  // no thread to be had: the digest is taken here instead
  }
}

BackgroundSignature::BackgroundSignature(const QByteArray& bytes, const std::atomic<qint64>& filled)
    : mBytes(bytes), mFilled(&filled) {
  try {
    mThread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    mDeferred = true;  // no thread to be had: the digest is taken once the bytes are in
  }
}

BackgroundSignature::~BackgroundSignature() {
  mStop.Cancel();
  Join();
}

QString BackgroundSignature::Result() {
  Finish();
  return mHex;
}

QString BackgroundSignature::CheckResult() {
  Finish();
  return mCheck;
}

void BackgroundSignature::RememberResult() {
  Finish();
  Files::KnownSignatures::Remember(mCheck, mHex);
}

void BackgroundSignature::Run() noexcept {
  try {
    PlatformSHA256 digest;
    Files::ByteCheck check;
    const qint64 total = mBytes.size();
    for (qint64 at = 0; at < total; at += kSignatureChunk) {
      if (mStop.IsCancelled()) return;
      const qint64 length = std::min(kSignatureChunk, total - at);
      // Behind the reader, the chunk it has just written is still in the cache.
      for (int waits = 0; mFilled && mFilled->load(std::memory_order_acquire) < at + length; ++waits) {
        if (mStop.IsCancelled()) return;
        if (waits < 64)
          std::this_thread::yield();
        else
          std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      // Each chunk is still in the cache for the check.
      const QByteArrayView chunk = QByteArrayView(mBytes).sliced(at, length);
      digest.Add(chunk);
      check.Add(chunk);
    }
    mHex = digest.FinishHex();
    if (!mHex.isEmpty()) mCheck = check.FinishHex();
  } catch (...) {
    mHex.clear();  // reported as a signature that could not be computed
    mCheck.clear();
  }
}

void BackgroundSignature::Join() {
  if (mThread.joinable()) mThread.join();
}

void BackgroundSignature::Finish() {
  Join();
  if (mDeferred) {
    // The reader has filled the bytes by now.
    mDeferred = false;
    mFilled = nullptr;
    Run();
  }
}
