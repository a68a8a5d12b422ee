#pragma once

#include <QByteArray>
#include <QString>

#include <thread>

#include "core/CancelToken.h"

// The SHA-256 signature of bytes (and their fast check), worked out on a thread of its own while the caller goes on
// with other work that only reads them (a parse, a write and its read-back). The bytes are
// shared, never copied. Stopped and joined on every way out.
class BackgroundSignature {
 public:
  explicit BackgroundSignature(const QByteArray& bytes);
  ~BackgroundSignature();
  BackgroundSignature(const BackgroundSignature&) = delete;
  BackgroundSignature& operator=(const BackgroundSignature&) = delete;

  // Waits for the digest: 64 upper-case hexadecimal digits, empty when it failed.
  QString Result();
  // Waits for the fast check of the same bytes (Files::ByteCheck), worked out in the same pass;
  // empty when the digest failed.
  QString CheckResult();
  // Waits, then makes the pair known (Files::KnownSignatures): a later look at a file holding
  // these bytes hashes it with the check alone.
  void RememberResult();

 private:
  void Run() noexcept;
  void Join();

  const QByteArray mBytes;
  CancelToken mStop;
  QString mHex;
  QString mCheck;
  std::thread mThread;
};
