#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// Where the user's private key for protected preferences lives, addressed by a tag. The key is
// an opaque byte string (PlatformCrypto's DER form); the store never exports it elsewhere.
class ProtectedKeyStore {
 public:
  enum class Result { Found, NotFound, Failed };

  virtual ~ProtectedKeyStore() = default;

  // Found with the key, NotFound when no key has that tag, Failed (with a message) otherwise.
  virtual Result Find(const QByteArray& tag, QByteArray& key, QString& message) = 0;
  // Adds a key under a tag that has none. Found: `key` now holds the key stored under the tag,
  // the given one or the one another process added first. NotFound is never returned.
  virtual Result Add(const QByteArray& tag, QByteArray& key, QString& message) = 0;

  // The Secret Service when it answers, otherwise a key file in the user's private data folder.
  static std::shared_ptr<ProtectedKeyStore> SystemDefault();
};
