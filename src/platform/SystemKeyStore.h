#pragma once

#include <memory>

#include "platform/ProtectedKeyStore.h"

// The Secret Service when it answers, the key file otherwise. A key that was made in the file
// while the service was away is still found there later, so values protected then stay readable.
class SystemKeyStore : public ProtectedKeyStore {
 public:
  SystemKeyStore(std::shared_ptr<ProtectedKeyStore> service, std::shared_ptr<ProtectedKeyStore> file);

  Result Find(const QByteArray& tag, QByteArray& key, QString& message) override;
  Result Add(const QByteArray& tag, QByteArray& key, QString& message) override;

 private:
  std::shared_ptr<ProtectedKeyStore> mService;  // may be null
  std::shared_ptr<ProtectedKeyStore> mFile;
};
