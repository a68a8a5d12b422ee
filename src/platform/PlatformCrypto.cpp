// The low-level Blowfish calls are the only way to reach the cipher without the legacy provider.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "platform/PlatformCrypto.h"

#include "files/stage/PlatformSHA256.h"

#include <openssl/blowfish.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cstring>
#include <limits>
#include <memory>

namespace {

// These deleters let every early return below release its OpenSSL object.
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// An uncompressed P-256 point: one format byte 0x04 and two 32-byte coordinates.
constexpr int kPublicKeySize = 65;
constexpr int kTagSize = 16;
constexpr int kAesKeySize = 16;
// GCM's default IV is 12 bytes, so AesGcm has to set this length explicitly.
constexpr int kIvSize = 16;

// Wipes secrets on every path out of a function.
struct Wipe {
  // Held by reference: declare the Wipe after its array, so that it runs before the array is
  // destroyed. It wipes the contents the array has at that moment.
  QByteArray& bytes;
  ~Wipe() {
    if (!bytes.isEmpty()) OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
  }
};

Pkey LoadPrivateKey(const QByteArray& der) {
  // d2i advances the pointer it is given, so it gets a local copy.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
  Pkey key(d2i_AutoPrivateKey(nullptr, &p, long(der.size())));
  // Only the key type is checked here. A curve with another point size fails later: a P-384 point
  // takes 97 bytes, not 65.
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC) return nullptr;
  return key;
}

QByteArray PublicOctets(EVP_PKEY* key) {
  unsigned char* buffer = nullptr;
  // OpenSSL allocates the buffer, so it is copied and released with OPENSSL_free. Failure gives an
  // empty array, which callers catch by its size or when decoding it.
  const size_t size = EVP_PKEY_get1_encoded_public_key(key, &buffer);
  QByteArray out;
  if (size > 0 && buffer) out = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
  OPENSSL_free(buffer);
  return out;
}

bool Derive(EVP_PKEY* own, EVP_PKEY* peer, QByteArray& secret) {
  PkeyCtx ctx(EVP_PKEY_CTX_new(own, nullptr));
  size_t size = 0;
  // The derive call without a buffer only reports the largest size; the second one writes the
  // secret and its true length.
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 || EVP_PKEY_derive_set_peer(ctx.get(), peer) <= 0 ||
      EVP_PKEY_derive(ctx.get(), nullptr, &size) <= 0)
    return false;
  secret.resize(qsizetype(size));
  if (EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(secret.data()), &size) <= 0) return false;
  secret.resize(qsizetype(size));
  return true;
}

// ANSI X9.63 KDF with SHA-256; 32 bytes need a single round (counter 1).
bool X963Kdf(const QByteArray& secret, const QByteArray& sharedInfo, QByteArray& out) {
  // The hash input is secret, counter, shared info: 32 + 4 + 65 = 101 bytes for P-256. The 32-byte
  // digest is then split into 16 bytes of key and 16 of IV. The input contains the secret, so it
  // is wiped too.
  QByteArray input = secret;
  Wipe wipeInput{input};
  input.append("\x00\x00\x00\x01", 4);
  input.append(sharedInfo);
  return PlatformCrypto::Sha256(input, out) && out.size() == kAesKeySize + kIvSize;
}

Pkey PeerFromOctets(EVP_PKEY* sameGroup, const QByteArray& octets) {
  Pkey peer(EVP_PKEY_new());
  // The new key needs the group before its point can be decoded; octets that are no point of that
  // group give null.
  if (!peer || EVP_PKEY_copy_parameters(peer.get(), sameGroup) <= 0 ||
      EVP_PKEY_set1_encoded_public_key(peer.get(), reinterpret_cast<const unsigned char*>(octets.constData()),
                                       size_t(octets.size())) <= 0)
    return nullptr;
  return peer;
}

// The tag is an output when encrypting and an input of kTagSize bytes when decrypting. After a
// failed decryption, out may hold unverified bytes, so callers must drop it.
bool AesGcm(bool encrypt, const QByteArray& keyAndIv, const QByteArray& in, QByteArray& out, QByteArray& tag) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  const auto* key = reinterpret_cast<const unsigned char*>(keyAndIv.constData());
  const auto* iv = key + kAesKeySize;
  // The order matters: cipher first, then the IV length, and only then key and IV, which are read
  // using that length.
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kIvSize, nullptr) != 1 ||
      EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key, iv, encrypt ? 1 : 0) != 1)
    return false;
  out.resize(in.size() + kTagSize);
  int written = 0;
  // Empty input skips the update, but the final step still makes or checks a tag.
  if (!in.isEmpty() &&
      EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                       reinterpret_cast<const unsigned char*>(in.constData()), int(in.size())) != 1)
    return false;
  // The expected tag must be set before the final call, which compares it and fails on a mismatch.
  if (!encrypt &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, const_cast<char*>(tag.constData())) != 1)
    return false;
  int tail = 0;
  if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &tail) != 1) return false;
  out.resize(written + tail);
  if (encrypt) {
    tag.resize(kTagSize);
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1) return false;
  }
  return true;
}

}  // namespace

namespace PlatformCrypto {

bool Sha256(const QByteArray& bytes, QByteArray& digest) {
  PlatformSHA256 sha;
  sha.Add(bytes);
  return sha.Finish(digest);
}

bool RandomBytes(qsizetype count, QByteArray& bytes) {
  bytes.clear();
  // RAND_bytes takes an int count, so larger requests are refused instead of cut short.
  if (count < 0 || count > std::numeric_limits<int>::max()) return false;
  bytes.resize(count);
  if (count == 0) return true;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(count)) != 1) {
    bytes.clear();
    return false;
  }
  return true;
}

bool Blowfish(const QByteArray& key, const QByteArray& data, const QByteArray& iv, bool encrypt,
              BlowfishMode mode, QByteArray& out) {
  // Cleared before the inputs are read, so out must not be the same array as key, data or iv.
  out.clear();
  if (key.size() < 1 || key.size() > 56 || iv.size() != 8) return false;
  if (mode == BlowfishMode::CBC && data.size() % 8 != 0) return false;
  BF_KEY schedule;
  BF_set_key(&schedule, int(key.size()), reinterpret_cast<const unsigned char*>(key.constData()));
  unsigned char ivec[8];
  // The cipher calls update the IV in place; the copy keeps the caller's unchanged.
  std::memcpy(ivec, iv.constData(), 8);
  out.resize(data.size());
  const auto* in = reinterpret_cast<const unsigned char*>(data.constData());
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  if (mode == BlowfishMode::CBC) {
    if (!data.isEmpty()) BF_cbc_encrypt(in, dst, long(data.size()), &schedule, ivec, encrypt ? BF_ENCRYPT : BF_DECRYPT);
  } else {
    // Position within the 8-byte feedback block. It starts at 0 in each call, so a stream cannot
    // be continued across calls.
    int num = 0;
    BF_cfb64_encrypt(in, dst, long(data.size()), &schedule, ivec, &num, encrypt ? BF_ENCRYPT : BF_DECRYPT);
  }
  // The schedule is derived from the key and is wiped like it. A plain memset could be optimised
  // away.
  OPENSSL_cleanse(&schedule, sizeof schedule);
  return true;
}

bool NewProtectionKey(QByteArray& privateKey, QString& message) {
  privateKey.clear();
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) {
    message = QStringLiteral("Could not create an elliptic-curve key.");
    return false;
  }
  // With a null buffer, i2d allocates one itself. It holds the private key, hence the clearing
  // free.
  unsigned char* buffer = nullptr;
  const int size = i2d_PrivateKey(key.get(), &buffer);
  if (size <= 0 || !buffer) {
    message = QStringLiteral("Could not encode the elliptic-curve key.");
    return false;
  }
  privateKey = QByteArray(reinterpret_cast<const char*>(buffer), size);
  OPENSSL_clear_free(buffer, size_t(size));
  return true;
}

bool Seal(const QByteArray& privateKey, const QByteArray& plain, QByteArray& sealed) {
  sealed.clear();
  Pkey recipient = LoadPrivateKey(privateKey);
  if (!recipient) return false;
  // Generating from the recipient's key as template puts the ephemeral key on the same curve. A
  // new one for each call also gives each message its own AES key and IV.
  PkeyCtx genCtx(EVP_PKEY_CTX_new_from_pkey(nullptr, recipient.get(), nullptr));
  EVP_PKEY* rawEphemeral = nullptr;
  if (!genCtx || EVP_PKEY_keygen_init(genCtx.get()) <= 0 || EVP_PKEY_keygen(genCtx.get(), &rawEphemeral) <= 0)
    return false;
  Pkey ephemeral(rawEphemeral);
  const QByteArray ephemeralPublic = PublicOctets(ephemeral.get());
  if (ephemeralPublic.size() != kPublicKeySize) return false;
  // The recipient's public half only: the secret comes from the ephemeral private key.
  Pkey recipientPublic = PeerFromOctets(recipient.get(), PublicOctets(recipient.get()));
  if (!recipientPublic) return false;
  QByteArray secret;
  QByteArray keyAndIv;
  Wipe wipeSecret{secret};
  Wipe wipeKey{keyAndIv};
  // The ephemeral public key goes into the KDF, so Open must pass exactly the same bytes.
  if (!Derive(ephemeral.get(), recipientPublic.get(), secret) || !X963Kdf(secret, ephemeralPublic, keyAndIv))
    return false;
  QByteArray cipher;
  QByteArray tag;
  if (!AesGcm(true, keyAndIv, plain, cipher, tag)) return false;
  // 10 plain bytes give 65 + 10 + 16 = 91.
  sealed = ephemeralPublic + cipher + tag;
  return true;
}

bool Open(const QByteArray& privateKey, const QByteArray& sealed, QByteArray& plain) {
  plain.clear();
  // The shortest envelope is 81 bytes, with an empty ciphertext; 0x04 marks an uncompressed point.
  if (sealed.size() < kPublicKeySize + kTagSize || sealed.at(0) != '\x04') return false;
  Pkey recipient = LoadPrivateKey(privateKey);
  if (!recipient) return false;
  const QByteArray ephemeralPublic = sealed.left(kPublicKeySize);
  Pkey peer = PeerFromOctets(recipient.get(), ephemeralPublic);
  if (!peer) return false;
  QByteArray secret;
  QByteArray keyAndIv;
  Wipe wipeSecret{secret};
  Wipe wipeKey{keyAndIv};
  // The roles are swapped from Seal: the recipient's private key and the ephemeral public key
  // yield the same secret.
  if (!Derive(recipient.get(), peer.get(), secret) || !X963Kdf(secret, ephemeralPublic, keyAndIv)) return false;
  QByteArray tag = sealed.right(kTagSize);
  // For a 91-byte envelope this takes 10 bytes from offset 65.
  const QByteArray cipher = sealed.mid(kPublicKeySize, sealed.size() - kPublicKeySize - kTagSize);
  QByteArray out;
  if (!AesGcm(false, keyAndIv, cipher, out, tag)) return false;
  // Handed over only once the tag has matched.
  plain = out;
  return true;
}

}  // namespace PlatformCrypto
