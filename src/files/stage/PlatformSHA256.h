#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

// Incremental SHA-256: the one digest every signature and key derivation goes through. Up to
// 64 KiB by Qt's own code, past that through libcrypto's EVP interface; the digest is the same.
// Not shared between threads.
class PlatformSHA256 {
 public:
  PlatformSHA256();
  ~PlatformSHA256();
  PlatformSHA256(const PlatformSHA256&) = delete;
  PlatformSHA256& operator=(const PlatformSHA256&) = delete;

  // False when the digest could not be started or fed; every later call then fails too.
  bool Add(QByteArrayView bytes);
  // The 32-byte digest; False (and digest empty) when none came out. A digest ends once.
  bool Finish(QByteArray& digest);
  // The digest as 64 upper-case hexadecimal digits, the form file signatures use; empty on failure.
  QString FinishHex();

  // The signature of bytes in memory; the same text the streamed form gives.
  static QString HexOf(QByteArrayView bytes);

 private:
  struct State;
  std::unique_ptr<State> mState;
};
