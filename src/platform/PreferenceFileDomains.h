#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <vector>

#include "core/Dictionary.h"
#include "platform/PreferenceDomains.h"

// The user defaults as files: one XML property list per domain in the XDG config folder
// ("<domain>.plist"; the shared domain is ".GlobalPreferences.plist"). Changes are kept in
// memory until the domain is synchronised, then merged over what is on disk and written
// through the staged writer (a 0600 file staged beside it, flushed, one rename, the folder flushed).
class PreferenceFileDomains : public PreferenceDomains {
 public:
  // An empty folder means the XDG config folder of the current user.
  explicit PreferenceFileDomains(QString folder = QString());

  // The file that holds a domain; empty when the domain cannot name a file.
  QString FilePath(const QString& domain) const;
  // The application domains that have a file in the folder (not the shared domain), by name.
  QStringList ApplicationDomains() const;

  QVariant CopyValue(const QString& key, const QString& domain) override;
  void SetValue(const QString& key, const QVariant& value, const QString& domain) override;
  void SetMultiple(const Dictionary& keysToSet, const QStringList& keysToRemove,
                   const QString& domain) override;
  std::optional<Dictionary> CopyMultiple(const QStringList& keys, const QString& domain) override;
  bool Synchronize(const QString& domain, bool anyUser, bool anyHost) override;
  bool SynchronizeAll() override;
  QString LastWriteFailure() override;

 private:
  struct Change {
    QString key;
    QVariant value;  // invalid: removal
  };
  struct Domain {
    bool loaded = false;
    bool readable = true;
    Dictionary values;
    std::vector<Change> pending;
  };

  QString Folder() const;
  // The cached domain, read from disk on first use; nullptr for a domain that names no file.
  Domain* Open(const QString& domain);
  bool SyncLocked(const QString& domain);
  void Apply(Domain& entry, const QString& key, const QVariant& value);

  QString mFolder;
  QMutex mLock;
  QHash<QString, Domain> mDomains;
  QString mLastWriteFailure;
};
