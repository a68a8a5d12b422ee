#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class PlatformSHA256;

namespace Files {

// The SHA-256 of bytes this process holds, worked out the first time it is asked for instead of
// when the bytes came in: a large open need not hash what may never be saved. The bytes are
// shared, never copied, and let go once the digest is done. Any thread: one works it out while
// the others wait for it. What a stopped digest had read is kept: the next call goes on from there.
class PendingSignature {
 public:
  explicit PendingSignature(const QByteArray& bytes);
  ~PendingSignature();
  PendingSignature(const PendingSignature&) = delete;
  PendingSignature& operator=(const PendingSignature&) = delete;

  // 64 upper-case hexadecimal digits. Empty when the digest failed, or when cancelled said stop
  // first (asked between chunks, and while another thread works it out); a later call then
  // goes on with it.
  QString Hex(const std::function<bool()>& cancelled = {}) const;
  // Works the digest out as Hex does, ahead of need and giving way: it stops as soon as another
  // caller asks (who goes on from where it stopped), or when cancelled says so. Whether the
  // digest is done.
  bool WorkOutAside(const std::function<bool()>& cancelled) const;
  // The digest when it is done, without working it out; empty otherwise.
  QString Done() const;

 private:
  // Feeds the bytes from where the last call stopped; yielding: give way to callers of Hex.
  QString Work(const std::function<bool()>& cancelled, bool yielding) const;

  mutable std::mutex mMutex;
  mutable std::condition_variable mChanged;
  mutable QByteArray mBytes;
  mutable QString mHex;
  mutable bool mWorking = false;
  mutable bool mFailed = false;
  // The digest so far, of the bytes before mFed; owned by whoever works on it meanwhile.
  mutable std::unique_ptr<PlatformSHA256> mDigest;
  mutable qsizetype mFed = 0;
  mutable std::atomic<int> mAsking{0};  // callers of Hex waiting or working
};

}  // namespace Files
