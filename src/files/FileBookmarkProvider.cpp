#include "files/FileBookmarkProvider.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

class NoBookmarks final : public FileBookmarkProvider {
 public:
  bool Available() const override { return false; }
  bool Create(const QString&, QByteArray& data, Error&) override {
    data.clear();
    return true;
  }
  bool Resolve(const QByteArray&, QString& location, bool& stale, Error&) override {
    location.clear();
    stale = false;
    return true;
  }
  bool StartAccess(const QString&) override { return true; }
  void StopAccess(const QString&) override {}
};

QMutex& Lock() {
  static QMutex lock;
  return lock;
}

std::shared_ptr<FileBookmarkProvider>& Slot() {
  static std::shared_ptr<FileBookmarkProvider> provider = std::make_shared<NoBookmarks>();
  return provider;
}

}  // namespace

std::shared_ptr<FileBookmarkProvider> FileBookmarkProvider::Current() {
  QMutexLocker locker(&Lock());
  // The copy is made under the lock and shares ownership, so a caller's provider outlives a later
  // swap.
  return Slot();
}

void FileBookmarkProvider::SetCurrent(std::shared_ptr<FileBookmarkProvider> provider) {
  QMutexLocker locker(&Lock());
  Slot() = provider ? std::move(provider) : std::make_shared<NoBookmarks>();
}
