#pragma once

#include "platform/ProtectedKeyStore.h"

// Keys as files of mode 0600 in a folder of mode 0700 (by default the user's private data
// folder): "<tag>.key", holding the Base64 text of the key.
class KeyFileStore : public ProtectedKeyStore {
 public:
  // An empty folder means "<XDG data folder>/<bundle identifier>".
  explicit KeyFileStore(QString folder = QString());

  QString FilePath(const QByteArray& tag) const;

  Result Find(const QByteArray& tag, QByteArray& key, QString& message) override;
  Result Add(const QByteArray& tag, QByteArray& key, QString& message) override;

 private:
  QString Folder() const;
  QString mFolder;
};
