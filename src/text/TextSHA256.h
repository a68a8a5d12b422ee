#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>

// Incremental SHA-256 through libcrypto's EVP interface, giving the 64 upper-case hexadecimal
// digits that file signatures use. Not shared between threads.
class TextSHA256 {
 public:
  TextSHA256();
  ~TextSHA256();
  TextSHA256(const TextSHA256&) = delete;
  TextSHA256& operator=(const TextSHA256&) = delete;

  // False when the digest could not be started or fed.
  bool Add(QByteArrayView bytes);
  // The digest as upper-case hexadecimal; empty when no 32-byte digest came out.
  QString FinishHex();

  // The signature of bytes in memory; the same text the streamed form gives.
  static QString HexOf(QByteArrayView bytes);

 private:
  struct State;
  std::unique_ptr<State> mState;
};
