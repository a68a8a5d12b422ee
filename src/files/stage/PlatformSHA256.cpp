#include "files/stage/PlatformSHA256.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

namespace {

// Digests up to this size are taken by Qt's own code: the library's first digest loads its
// configuration and tables, which cost a launch more time and memory than a small file's
// digest. Past it, the library's faster code takes over from the bytes kept so far.
constexpr qsizetype kSmallDigestBytes = 64 * 1024;

}  // namespace

struct PlatformSHA256::State {
  EVP_MD_CTX* context = nullptr;
  QByteArray small;
  bool ok = true;
};

PlatformSHA256::PlatformSHA256() : mState(std::make_unique<State>()) {}

PlatformSHA256::~PlatformSHA256() {
  if (mState->context) EVP_MD_CTX_free(mState->context);
}

bool PlatformSHA256::Add(QByteArrayView bytes) {
  if (!mState->ok) return false;
  if (bytes.isEmpty()) return true;
  if (!mState->context) {
    if (mState->small.size() + bytes.size() <= kSmallDigestBytes) {
      mState->small.append(bytes);
      return true;
    }
    mState->context = EVP_MD_CTX_new();
    mState->ok = mState->context && EVP_DigestInit_ex(mState->context, EVP_sha256(), nullptr) == 1 &&
                 EVP_DigestUpdate(mState->context, mState->small.constData(), size_t(mState->small.size())) == 1;
    mState->small = QByteArray();
    if (!mState->ok) return false;
  }
  mState->ok = EVP_DigestUpdate(mState->context, bytes.data(), size_t(bytes.size())) == 1;
  return mState->ok;
}

bool PlatformSHA256::Finish(QByteArray& digest) {
  digest.clear();
  if (!mState->ok) return false;
  mState->ok = false;  // a context gives one digest only
  if (!mState->context) {
    digest = QCryptographicHash::hash(mState->small, QCryptographicHash::Sha256);
    mState->small = QByteArray();
    return digest.size() == 32;
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(mState->context, out, &length) != 1 || length != 32) return false;
  digest = QByteArray(reinterpret_cast<const char*>(out), 32);
  return true;
}

QString PlatformSHA256::FinishHex() {
  QByteArray digest;
  if (!Finish(digest)) return QString();
  static const char kDigits[] = "0123456789ABCDEF";
  QString hex(64, Qt::Uninitialized);
  QChar* out = hex.data();
  for (int i = 0; i < 32; ++i) {
    const auto byte = static_cast<unsigned char>(digest[i]);
    out[2 * i] = QLatin1Char(kDigits[byte >> 4]);
    out[2 * i + 1] = QLatin1Char(kDigits[byte & 0x0F]);
  }
  return hex;
}

QString PlatformSHA256::HexOf(QByteArrayView bytes) {
  PlatformSHA256 digest;
  digest.Add(bytes);
  return digest.FinishHex();
}
