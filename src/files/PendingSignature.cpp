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

QString PendingSignature::Done() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mHex;
}

QString PendingSignature::Hex(const std::function<bool()>& cancelled) const {
  const auto stopped = [&] { return cancelled && cancelled(); };
  QByteArray bytes;
  {
    std::unique_lock<std::mutex> lock(mMutex);
    // Another thread is at it: wait for its digest, looking at this caller's stop flag.
    while (mWorking) {
      if (stopped()) return QString();
      mChanged.wait_for(lock, std::chrono::milliseconds(10));
    }
    if (!mHex.isEmpty() || mFailed) return mHex;
    mWorking = true;
    bytes = mBytes;
  }
  QString hex;
  bool finished = false;  // false: stopped before the end, left for a later call
  try {
    PlatformSHA256 digest;
    bool fed = true;
    bool stop = false;
    for (qsizetype at = 0; fed && at < bytes.size(); at += kChunk) {
      if ((stop = stopped())) break;
      fed = digest.Add(QByteArrayView(bytes).sliced(at, std::min(kChunk, bytes.size() - at)));
    }
    if (!stop) {
      finished = true;
      if (fed) hex = digest.FinishHex();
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
    }
  }
  mChanged.notify_all();
  return hex;
}

}  // namespace Files
