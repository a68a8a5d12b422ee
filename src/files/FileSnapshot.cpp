#include "files/FileSnapshot.h"

#include "files/ByteCheck.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include "core/IOException.h"
#include "files/HeldValue.h"
#include "files/PendingSignature.h"
#include "files/stage/PosixFile.h"
#include "files/stage/PlatformSHA256.h"

namespace Files {

namespace {

// File times come from the kernel's coarse clock, one tick (at most 10 ms) behind; a margin
// well past it leaves no later write the same change time.
constexpr qint64 kSettleNanoseconds = 50'000'000;

// How long ago the item last changed, in nanoseconds; negative when the clock cannot be read
// or the change time lies ahead of it.
qint64 SinceChange(const PosixFile::Status& status) {
  struct timespec now {};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return -1;
  const __int128 changed = __int128(status.ChangedSeconds) * 1'000'000'000 + status.ChangedNanoseconds;
  const __int128 current = __int128(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  const __int128 since = current - changed;
  return since < 0 ? -1 : since > INT64_MAX ? INT64_MAX : qint64(since);
}

// From this size on a file's chunks are read on a thread of their own, a few ahead of the hash:
// the copies out of the page cache then run beside the hashing instead of between its chunks.
constexpr qint64 kReadAheadFrom = qint64(8) << 20;

class ChunkReader {
 public:
  static constexpr int kSlots = 4;

  ChunkReader(int fd, qint64 total, qint64 chunkSize) : mFd(fd), mTotal(total), mChunk(chunkSize) {
    for (QByteArray& slot : mSlots) slot = QByteArray(qsizetype(chunkSize), Qt::Uninitialized);
    mThread = std::thread([this] { Run(); });  // std::system_error when no thread is to be had
  }
  ~ChunkReader() {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mStop = true;
    }
    mChanged.notify_all();
    mThread.join();
  }
  ChunkReader(const ChunkReader&) = delete;
  ChunkReader& operator=(const ChunkReader&) = delete;

  // The next chunk in order, empty when the read fell short; it stays the caller's until Done.
  QByteArrayView Next() {
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [&] { return mRead > mTaken; });
    const int slot = int(mTaken % kSlots);
    return mLengths[slot] < 0 ? QByteArrayView() : QByteArrayView(mSlots[slot].constData(), mLengths[slot]);
  }
  void Done() {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      ++mTaken;
    }
    mChanged.notify_all();
  }

 private:
  void Run() {
    for (qint64 index = 0, at = 0; at < mTotal; ++index) {
      {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [&] { return mStop || index - mTaken < kSlots; });
        if (mStop) return;
      }
      const int slot = int(index % kSlots);
      const qint64 want = std::min(mChunk, mTotal - at);
      const bool whole = PosixFile::ReadUpTo(mFd, mSlots[slot].data(), want) == want;
      {
        std::lock_guard<std::mutex> lock(mMutex);
        mLengths[slot] = whole ? want : -1;
        mRead = index + 1;
      }
      mChanged.notify_all();
      if (!whole) return;
      at += want;
    }
  }

  const int mFd;
  const qint64 mTotal;
  const qint64 mChunk;
  QByteArray mSlots[kSlots];
  qint64 mLengths[kSlots] = {};
  std::mutex mMutex;
  std::condition_variable mChanged;
  qint64 mRead = 0;   // chunks read so far
  qint64 mTaken = 0;  // chunks the hash is done with
  bool mStop = false;
  std::thread mThread;
};

}  // namespace

FileSnapshot FileSnapshot::Of(const QString& path, bool followLinks) {
  if (path.isEmpty()) return FileSnapshot();
  return FileSnapshot(PosixFile::StatusOf(path, followLinks));
}

FileSnapshot FileSnapshot::FreshOf(const QString& path, bool followLinks) {
  if (path.isEmpty()) return FileSnapshot();
  return FileSnapshot(PosixFile::FreshStatusOf(path, followLinks));
}

FileSnapshot FileSnapshot::OfDescriptor(int fd) { return FileSnapshot(PosixFile::StatusOfDescriptor(fd)); }

QString FileSnapshot::Hex(const std::function<bool()>& cancelled) const {
  return mPending ? mPending->Hex(cancelled) : mHex;
}

bool FileSnapshot::HexPending() const { return mPending && mPending->Done().isEmpty(); }

bool FileSnapshot::WorkOutHexAside(const std::function<bool()>& cancelled) const {
  return !mPending || mPending->WorkOutAside(cancelled);
}

bool FileSnapshot::IsRegular() const { return mStatus.Exists && S_ISREG(mStatus.Mode); }

bool FileSnapshot::IsFolder() const { return mStatus.Exists && S_ISDIR(mStatus.Mode); }

QString FileSnapshot::ModifiedText() const {
  return QString::number(mStatus.ModifiedSeconds) + QLatin1Char('.') +
         QStringLiteral("%1").arg(mStatus.ModifiedNanoseconds, 9, 10, QLatin1Char('0'));
}

bool FileSnapshot::SameState(const FileSnapshot& other) const {
  if (!SameContentState(other)) return false;
  return !mStatus.Exists || (mStatus.ChangedSeconds == other.mStatus.ChangedSeconds &&
                             mStatus.ChangedNanoseconds == other.mStatus.ChangedNanoseconds);
}

bool FileSnapshot::CoarseTimes() const {
  return mStatus.ModifiedNanoseconds == 0 && mStatus.ChangedNanoseconds == 0;
}

bool FileSnapshot::ProvesBytes() const {
  if (!mStatus.Exists || CoarseTimes()) return false;
  return SinceChange(mStatus) > kSettleNanoseconds;
}

FileSnapshot::Signature FileSnapshot::SignatureOf(const QString& path, bool followLinks,
                                                  const std::function<bool()>& cancelled, qint64 chunkSize,
                                                  SignatureKind kind) {
  Signature signature;
  auto stopped = [&] { return cancelled && cancelled(); };
  const QByteArray native = PosixFile::Encode(path);
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW);
  PosixFile::Descriptor descriptor;
  do {
    descriptor = PosixFile::Descriptor(::open(native.constData(), flags));
  } while (!descriptor.IsOpen() && errno == EINTR);
  if (!descriptor.IsOpen()) {
    signature.Failure = SignatureFailure::Open;
    signature.Error = errno;
    return signature;
  }
  PosixFile::Status before = PosixFile::StatusOfDescriptor(descriptor.Get());
  if (!before.Exists || !S_ISREG(before.Mode)) {
    signature.Failure = SignatureFailure::NotRegular;
    return signature;
  }
  // A file changed a moment ago (a save right after the last one) is waited for until its
  // state can prove its bytes: a short pause here spares the whole second read a later check
  // would otherwise need.
  if (!FileSnapshot(before).CoarseTimes()) {
    const qint64 since = SinceChange(before);
    if (since >= 0 && since <= kSettleNanoseconds) {
      std::this_thread::sleep_for(std::chrono::nanoseconds(kSettleNanoseconds - since + 1'000'000));
      before = PosixFile::StatusOfDescriptor(descriptor.Get());
      if (!before.Exists || !S_ISREG(before.Mode)) {
        signature.Failure = SignatureFailure::NotRegular;
        return signature;
      }
    }
  }
  // Judged before the read: a write in the same clock tick while it runs would leave the times
  // as they were, so only a file already settled when the read began is proved by its state.
  const bool settledAtStart = FileSnapshot(before).ProvesBytes();
  // Only the digest asked for is made: a save's signature never seeds the fast check.
  const bool checking = kind == SignatureKind::Check;
  std::optional<PlatformSHA256> sha256;
  std::optional<ByteCheck> check;
  if (checking) check.emplace();
  else sha256.emplace();
  struct {
    std::optional<PlatformSHA256>& sha256;
    std::optional<ByteCheck>& check;
    bool Add(QByteArrayView bytes) {
      if (sha256) return sha256->Add(bytes);
      check->Add(bytes);
      return true;
    }
    QString FinishHex() { return sha256 ? sha256->FinishHex() : check->FinishHex(); }
  } digest{sha256, check};
  const qint64 chunkBytes = std::max<qint64>(1, chunkSize);
  qint64 remaining = before.Size;
  std::optional<ChunkReader> ahead;
  if (remaining >= kReadAheadFrom) {
    try {
      ahead.emplace(descriptor.Get(), remaining, chunkBytes);
    } catch (const std::system_error&) {
      // no thread to be had: the chunks are read here, between the hashing
    }
  }
  while (ahead && remaining > 0) {
    if (stopped()) {
      signature.Failure = SignatureFailure::Cancelled;
      return signature;
    }
    const QByteArrayView bytes = ahead->Next();
    if (bytes.isEmpty()) {
      signature.Failure = SignatureFailure::ShortRead;
      return signature;
    }
    const bool added = digest.Add(bytes);
    ahead->Done();
    if (!added) {
      signature.Failure = SignatureFailure::Digest;
      return signature;
    }
    remaining -= bytes.size();
  }
  ahead.reset();
  QByteArray chunk(qsizetype(remaining > 0 ? chunkBytes : 1), Qt::Uninitialized);
  while (remaining > 0) {
    if (stopped()) {
      signature.Failure = SignatureFailure::Cancelled;
      return signature;
    }
    const qint64 want = std::min<qint64>(chunk.size(), remaining);
    if (PosixFile::ReadUpTo(descriptor.Get(), chunk.data(), want) != want) {
      signature.Failure = SignatureFailure::ShortRead;
      return signature;
    }
    if (!digest.Add(QByteArrayView(chunk.constData(), want))) {
      signature.Failure = SignatureFailure::Digest;
      return signature;
    }
    remaining -= want;
  }
  if (stopped()) {
    signature.Failure = SignatureFailure::Cancelled;
    return signature;
  }
  const PosixFile::Status after = PosixFile::StatusOfDescriptor(descriptor.Get());
  if (!after.Exists || after.Size != before.Size) {
    signature.Failure = SignatureFailure::Changed;
    return signature;
  }
  signature.Hex = digest.FinishHex();
  if (signature.Hex.size() != (checking ? 32 : 64)) {
    signature.Hex.clear();
    signature.Failure = SignatureFailure::Digest;
    return signature;
  }
  const FileSnapshot seen(before);
  if (settledAtStart && FileSnapshot(after).SameState(seen)) signature.Seen = seen;
  return signature;
}

QString FileSnapshot::SignatureHex(const QString& path, bool followLinks, const std::function<bool()>& cancelled,
                                   const SignatureMessages& messages, qint64 chunkSize, FileSnapshot* seen,
                                   SignatureKind kind) {
  const Signature signature = SignatureOf(path, followLinks, cancelled, chunkSize, kind);
  if (seen) *seen = signature.Seen;
  switch (signature.Failure) {
    case SignatureFailure::None:
      return signature.Hex;
    case SignatureFailure::Cancelled:
      return QString();
    case SignatureFailure::Open:
      throw IOException(messages.Open(signature.Error), signature.Error);
    case SignatureFailure::NotRegular:
      throw IOException(messages.NotRegular);
    case SignatureFailure::ShortRead:
      throw IOException(messages.ShortRead);
    case SignatureFailure::Changed:
      throw IOException(messages.Changed);
    case SignatureFailure::Digest:
      break;
  }
  throw IOException(messages.Digest);
}

bool HeldSnapshot::Exists() const { return value().Exists(); }

const QString& HeldSnapshot::Identity() const { return value().Identity(); }

QString HeldSnapshot::Hex(const std::function<bool()>& cancelled) const { return value().Hex(cancelled); }

bool HeldSnapshot::HexPending() const { return value().HexPending(); }

}  // namespace Files
