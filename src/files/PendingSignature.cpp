#include "files/PendingSignature.h"

#include "files/stage/PlatformSHA256.h"

#include <QByteArrayView>

#include <algorithm>
#include <chrono>

namespace Files {

namespace {
constexpr qsizetype kChunk = qsizetype(1) << 20;  // bytes between looks at the stop flag
}  // namespace

PendingSignature::PendingSignature(const QByteArray& bytes) : mBytes(bytes) {}

PendingSignature::~PendingSignature() = default;

QString PendingSignature::Done() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mHex;
}

QString PendingSignature::Hex(const std::function<bool()>& cancelled) const {
  ++mAsking;
  QString hex;
  try {
    hex = Work(cancelled, false);
  } catch (...) {
    --mAsking;
    throw;
  }
  --mAsking;
  return hex;
}

bool PendingSignature::WorkOutAside(const std::function<bool()>& cancelled) const {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mHex.isEmpty() || mFailed) return true;
  }
  Work(cancelled, true);
  std::lock_guard<std::mutex> lock(mMutex);
  return !mHex.isEmpty() || mFailed;
}

QString PendingSignature::Work(const std::function<bool()>& cancelled, bool yielding) const {
  const auto stopped = [&] { return (cancelled && cancelled()) || (yielding && mAsking.load() > 0); };
  QByteArray bytes;
  std::unique_ptr<PlatformSHA256> digest;
  qsizetype at = 0;
  {
    std::unique_lock<std::mutex> lock(mMutex);
    // Another thread is at it: wait for its digest, looking at this caller's stop flag. One
    // working aside gives way at its next chunk.
    while (mWorking) {
      if (stopped()) return QString();
      mChanged.wait_for(lock, std::chrono::milliseconds(10));
    }
    if (!mHex.isEmpty() || mFailed) return mHex;
    if (stopped()) return QString();
    mWorking = true;
    bytes = mBytes;
    digest = std::move(mDigest);
    at = mFed;
  }
  QString hex;
  bool finished = false;  // false: stopped before the end, left for a later call to go on with
  try {
    if (!digest) digest = std::make_unique<PlatformSHA256>();
    bool fed = true;
    bool stop = false;
    for (; fed && at < bytes.size(); at += kChunk) {
      if ((stop = stopped())) break;
      fed = digest->Add(QByteArrayView(bytes).sliced(at, std::min(kChunk, bytes.size() - at)));
    }
    if (!stop) {
      finished = true;
      if (fed) hex = digest->FinishHex();
    }
  } catch (...) {
    finished = true;  // reported as a signature that could not be computed
    hex.clear();
  }
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mWorking = false;
    if (finished) {
      mHex = hex;
      mFailed = hex.isEmpty();
      mBytes = QByteArray();  // nothing needs them for this any more
      mFed = 0;
    } else {
      mDigest = std::move(digest);
      mFed = at;
    }
  }
  mChanged.notify_all();
  return hex;
}

}  // namespace Files
