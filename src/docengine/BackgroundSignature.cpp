#include "docengine/BackgroundSignature.h"

#include "files/ByteCheck.h"
#include "platform/PlatformSHA256.h"

#include <QByteArrayView>

#include <algorithm>
#include <system_error>

namespace {
constexpr qint64 kChunk = 262144;  // bytes between looks at the stop flag
}  // namespace

BackgroundSignature::BackgroundSignature(const QByteArray& bytes) : mBytes(bytes) {
  try {
    mThread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    Run();  // no thread to be had: the digest is taken here instead
  }
}

BackgroundSignature::~BackgroundSignature() {
  mStop.Cancel();
  Join();
}

QString BackgroundSignature::Result() {
  Join();
  return mHex;
}

QString BackgroundSignature::CheckResult() {
  Join();
  return mCheck;
}

void BackgroundSignature::RememberResult() {
  Join();
  Files::KnownSignatures::Remember(mCheck, mHex);
}

void BackgroundSignature::Run() noexcept {
  try {
    PlatformSHA256 digest;
    Files::ByteCheck check;
    const qint64 total = mBytes.size();
    for (qint64 at = 0; at < total; at += kChunk) {
      if (mStop.IsCancelled()) return;
      // Each chunk is still in the cache for the check.
      const QByteArrayView chunk = QByteArrayView(mBytes).sliced(at, std::min(kChunk, total - at));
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
