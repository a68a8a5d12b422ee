#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class Dictionary;

// The user-defaults service: per-domain values of the current user, kept until synchronised.
// Values are property-list values: bool, qint64, double, QString, QDateTime, QByteArray,
// Dictionary and QVariantList of those. An invalid QVariant means "no value".
class PreferenceDomains {
 public:
  // The domain every application shares.
  static const QString kAnyApplication;
  // Stands for the running application's own domain.
  static const QString kCurrentApplication;

  virtual ~PreferenceDomains() = default;

  virtual QVariant CopyValue(const QString& key, const QString& domain) = 0;
  // A value that cannot be stored leaves the key as it was (and is logged).
  virtual void SetValue(const QString& key, const QVariant& value, const QString& domain) = 0;
  virtual void SetMultiple(const Dictionary& keysToSet, const QStringList& keysToRemove,
                           const QString& domain) = 0;
  // The listed keys that hold a value; nullopt when the domain cannot be read.
  virtual std::optional<Dictionary> CopyMultiple(const QStringList& keys, const QString& domain) = 0;
  // Writes pending changes of the domain and picks up changes made by other processes.
  virtual bool Synchronize(const QString& domain, bool anyUser, bool anyHost) = 0;
  // Synchronises every domain this process touched.
  virtual bool SynchronizeAll() = 0;

  // The process's store; replaced only by tests.
  static std::shared_ptr<PreferenceDomains> Shared();
  static void SetShared(std::shared_ptr<PreferenceDomains> store);

  // Where the store reports what it cannot say through its results (unreadable files).
  using LogSink = std::function<void(const QString&)>;
  static void SetLogSink(LogSink sink);

  // What the user is to be told of: changes that a file could not keep, or an unreadable file
  // set aside (`aside` is where it went; empty when it could not be moved). Told from the thread
  // that synchronised, with the store locked: a sink hands it on and returns.
  struct Notice {
    enum class Kind { NotWritten, Unreadable };
    Kind kind = Kind::NotWritten;
    QString file;
    QString reason;
    QString aside;
  };
  using NoticeSink = std::function<void(const Notice&)>;
  static void SetNoticeSink(NoticeSink sink);

  // Why the last write of a domain failed; empty once a write has succeeded.
  virtual QString LastWriteFailure() { return QString(); }

 protected:
  static void Log(const QString& line);
  static void Tell(const Notice& notice);
};
