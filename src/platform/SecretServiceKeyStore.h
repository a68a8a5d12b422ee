#pragma once

#include "platform/ProtectedKeyStore.h"

// Keys as items of the desktop's Secret Service (through libsecret), one per tag. Without a
// session bus, or in a build without libsecret, every call fails at once and never blocks.
class SecretServiceKeyStore : public ProtectedKeyStore {
 public:
  static bool IsAvailable();

  Result Find(const QByteArray& tag, QByteArray& key, QString& message) override;
  Result Add(const QByteArray& tag, QByteArray& key, QString& message) override;
};
