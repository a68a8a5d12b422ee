#include "platform/SystemKeyStore.h"

#include "platform/KeyFileStore.h"
#include "platform/SecretServiceKeyStore.h"

SystemKeyStore::SystemKeyStore(std::shared_ptr<ProtectedKeyStore> service, std::shared_ptr<ProtectedKeyStore> file)
    : mService(std::move(service)), mFile(std::move(file)) {}

ProtectedKeyStore::Result SystemKeyStore::Find(const QByteArray& tag, QByteArray& key, QString& message) {
  if (mService) {
    QString serviceMessage;
    const Result result = mService->Find(tag, key, serviceMessage);
    if (result == Result::Found) return result;
  }
  return mFile->Find(tag, key, message);
}

ProtectedKeyStore::Result SystemKeyStore::Add(const QByteArray& tag, QByteArray& key, QString& message) {
  if (mService) {
    QString serviceMessage;
    const Result result = mService->Add(tag, key, serviceMessage);
    if (result == Result::Found) return result;
  }
  return mFile->Add(tag, key, message);
}

std::shared_ptr<ProtectedKeyStore> ProtectedKeyStore::SystemDefault() {
  std::shared_ptr<ProtectedKeyStore> service;
  if (SecretServiceKeyStore::IsAvailable()) service = std::make_shared<SecretServiceKeyStore>();
  return std::make_shared<SystemKeyStore>(std::move(service), std::make_shared<KeyFileStore>());
}
