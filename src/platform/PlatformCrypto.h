#pragma once

#include <QByteArray>
#include <QString>

// Cryptography on the system's OpenSSL library. Every operation returns False on failure and
// leaves its output empty.
namespace PlatformCrypto {

bool Sha256(const QByteArray& bytes, QByteArray& digest);
// Bytes from the operating system's secure generator.
bool RandomBytes(qsizetype count, QByteArray& bytes);

enum class BlowfishMode { CBC, CFB };
// One Blowfish pass without padding (CFB with 64-bit feedback). The key is used as given
// (4 to 56 bytes); the IV must hold 8 bytes. CBC input that is not whole 8-byte blocks fails.
bool Blowfish(const QByteArray& key, const QByteArray& data, const QByteArray& iv, bool encrypt,
              BlowfishMode mode, QByteArray& out);

// A new P-256 private key in DER form.
bool NewProtectionKey(QByteArray& privateKey, QString& message);
// ECIES to the public half of the key: ephemeral P-256 key, cofactor ECDH, X9.63 KDF with
// SHA-256 over the ephemeral public key giving an AES-128 key and a 16-byte IV, AES-GCM.
// Sealed layout: ephemeral public key (65 bytes, uncompressed) | ciphertext | 16-byte tag.
bool Seal(const QByteArray& privateKey, const QByteArray& plain, QByteArray& sealed);
// Reverses Seal; False for another key, altered bytes or a malformed envelope.
bool Open(const QByteArray& privateKey, const QByteArray& sealed, QByteArray& plain);

}  // namespace PlatformCrypto
