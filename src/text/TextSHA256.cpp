/*
 * Streams bytes into one OpenSSL digest context, with a single ok flag carrying any failure
 * forward, so callers may check just the final text.
 */
#include "text/TextSHA256.h"

#include <openssl/evp.h>

struct TextSHA256::State {
  EVP_MD_CTX* context = nullptr;
  bool ok = false;
};

TextSHA256::TextSHA256() : mState(std::make_unique<State>()) {
  mState->context = EVP_MD_CTX_new();
  // A null context stops the chain before OpenSSL is called and leaves ok false.
  mState->ok = mState->context && EVP_DigestInit_ex(mState->context, EVP_sha256(), nullptr) == 1;
}

TextSHA256::~TextSHA256() {
  if (mState->context) EVP_MD_CTX_free(mState->context);
}

bool TextSHA256::Add(QByteArrayView bytes) {
  if (!mState->ok) return false;
  if (bytes.isEmpty()) return true;
  // A failed update clears ok for good, so later calls refuse instead of hashing a gap.
  mState->ok = EVP_DigestUpdate(mState->context, bytes.data(), size_t(bytes.size())) == 1;
  return mState->ok;
}

QString TextSHA256::FinishHex() {
  if (!mState->ok) return QString();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  mState->ok = false;  // a context gives one digest only
  if (EVP_DigestFinal_ex(mState->context, digest, &length) != 1 || length != 32) return QString();
  static const char kDigits[] = "0123456789ABCDEF";
  // The length check above makes this exact: 32 bytes give 64 digits, byte 0x3F becoming "3F".
  QString hex(64, Qt::Uninitialized);
  QChar* out = hex.data();
  for (unsigned int i = 0; i < length; ++i) {
    out[2 * i] = QLatin1Char(kDigits[digest[i] >> 4]);
    out[2 * i + 1] = QLatin1Char(kDigits[digest[i] & 0x0F]);
  }
  return hex;
}

QString TextSHA256::HexOf(QByteArrayView bytes) {
  TextSHA256 digest;
  // The result can be ignored, as FinishHex gives an empty text after a failed Add.
  digest.Add(bytes);
  return digest.FinishHex();
}
