#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

// The SHA-256 signature of bytes, worked out on a thread of its own while the caller goes on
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

 private:
  void Run() noexcept;
  void Join();

  const QByteArray mBytes;
  std::atomic<bool> mStop{false};
  QString mHex;
  std::thread mThread;
};
