#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// Bookmarks that reopen a file the user chose in an earlier run and grant access to it. This
// system has none: the default provider reports itself unavailable, and file references then
// carry themselves by their paths alone.
class FileBookmarkProvider {
 public:
  struct Error {
    QString Reason;
    QString Description;
    long Code = 0;
  };

  virtual ~FileBookmarkProvider() = default;

  virtual bool Available() const = 0;
  // Bookmark data for the file at path; false with error filled when the system refuses.
  virtual bool Create(const QString& path, QByteArray& data, Error& error) = 0;
  // The location the data names now (empty for none), and whether the data should be made anew.
  virtual bool Resolve(const QByteArray& data, QString& location, bool& stale, Error& error) = 0;
  virtual bool StartAccess(const QString& location) = 0;
  virtual void StopAccess(const QString& location) = 0;

  // The provider every reference uses; never null.
  static std::shared_ptr<FileBookmarkProvider> Current();
  // Swaps the provider (tests use a fake); null brings the default back.
  static void SetCurrent(std::shared_ptr<FileBookmarkProvider> provider);
};
