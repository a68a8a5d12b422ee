#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace Files {

// The SHA-256 of bytes this process holds, worked out the first time it is asked for instead of
// when the bytes came in: a large open need not hash what may never be saved. The bytes are
// shared, never copied, and let go once the digest is done. Any thread: one works it out while
// the others wait for it.
class PendingSignature {
 public:
  explicit PendingSignature(const QByteArray& bytes);
  PendingSignature(const PendingSignature&) = delete;
  PendingSignature& operator=(const PendingSignature&) = delete;

  // 64 upper-case hexadecimal digits. Empty when the digest failed, or when cancelled said stop
  // first (asked between chunks, and while another thread works it out); a later call then
  // starts again.
  QString Hex(const std::function<bool()>& cancelled = {}) const;
  // The digest when it is done, without working it out; empty otherwise.
  QString Done() const;

 private:
  mutable std::mutex mMutex;
  mutable std::condition_variable mChanged;
  mutable QByteArray mBytes;
  mutable QString mHex;
  mutable bool mWorking = false;
  mutable bool mFailed = false;
};

}  // namespace Files
