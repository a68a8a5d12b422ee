#pragma once

#include "core/CancelToken.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

// The SHA-256 signature of bytes (and their fast check), worked out on a thread of its own while the caller goes on
// with other work that only reads them (a parse, a write and its read-back). The bytes are
// shared, never copied. Stopped and joined on every way out.
class BackgroundSignature {
 public:
  explicit BackgroundSignature(const QByteArray& bytes);
  // The check alone of bytes a reader is still writing in place: only those before filled are
  // read, waiting for the rest, until all are in or the signature is dropped. An open takes no
  // digest: it leaves that of the bytes it holds until something needs it
  // (Files::PendingSignature).
  BackgroundSignature(const QByteArray& bytes, const std::atomic<qint64>& filled);
  ~BackgroundSignature();
  BackgroundSignature(const BackgroundSignature&) = delete;
  BackgroundSignature& operator=(const BackgroundSignature&) = delete;

  // Waits for the digest: 64 upper-case hexadecimal digits, empty when it failed.
  QString Result();
  // Waits for the fast check of the same bytes (Files::ByteCheck), worked out in the same pass;
  // empty when it failed, or the digest taken beside it did.
  QString CheckResult();
  // Waits, then makes the pair known (Files::KnownSignatures): a later look at a file holding
  // these bytes hashes it with the check alone.
  void RememberResult();

 private:
  // The digest and the check are each taken on a thread of their own: the check is cheap beside
  // SHA-256, but in one pass with it, it would lengthen the longest step of a large open.
  void Start();
  void RunDigest() noexcept;
  void RunCheck() noexcept;
  // Waits until the bytes before end are in; false once the signature is dropped.
  bool WaitFor(qint64 end) const;
  // Hands the bytes to add a chunk at a time, each once it is in; false once dropped.
  bool Walk(const std::function<void(QByteArrayView)>& add) const;
  void Join();
  // Joins, and takes the digest here when no thread could be made for it.
  void Finish();

  const QByteArray mBytes;
  const std::atomic<qint64>* mFilled = nullptr;
  const bool mDigest = true;  // false: the check alone
  // No thread for it: the digest or the check is taken in Finish.
  bool mDigestDeferred = false;
  bool mCheckDeferred = false;
  CancelToken mStop;
  QString mHex;
  QString mCheck;
  std::thread mThread;
  std::thread mCheckThread;
};
