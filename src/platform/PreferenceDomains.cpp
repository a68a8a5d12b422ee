/*
 * Holds the process-wide preference store and the two sinks it reports to, all guarded by one
 * mutex. Shared creates a PreferenceFileDomains on first use, and stores call Log and Tell to
 * reach whatever sinks are set.
 */
#include "platform/PreferenceDomains.h"

#include <QMutex>
#include <QMutexLocker>

#include "platform/PreferenceFileDomains.h"

const QString PreferenceDomains::kAnyApplication = QStringLiteral("kCFPreferencesAnyApplication");
const QString PreferenceDomains::kCurrentApplication =
    QStringLiteral("kCFPreferencesCurrentApplication");

namespace {

QMutex& SharedLock() {
  static QMutex lock;
  return lock;
}

std::shared_ptr<PreferenceDomains>& SharedStore() {
  static std::shared_ptr<PreferenceDomains> store;
  return store;
}

PreferenceDomains::LogSink& Sink() {
  static PreferenceDomains::LogSink sink;
  return sink;
}

PreferenceDomains::NoticeSink& Notices() {
  static PreferenceDomains::NoticeSink sink;
  return sink;
}

}  // namespace

std::shared_ptr<PreferenceDomains> PreferenceDomains::Shared() {
  QMutexLocker locker(&SharedLock());
  // Test and creation share one lock, so two threads cannot build two stores.
  if (!SharedStore()) SharedStore() = std::make_shared<PreferenceFileDomains>();
  return SharedStore();
}

void PreferenceDomains::SetShared(std::shared_ptr<PreferenceDomains> store) {
  QMutexLocker locker(&SharedLock());
  SharedStore() = std::move(store);
}

void PreferenceDomains::SetLogSink(LogSink sink) {
  QMutexLocker locker(&SharedLock());
  Sink() = std::move(sink);
}

void PreferenceDomains::Log(const QString& line) {
  LogSink sink;
  {
    QMutexLocker locker(&SharedLock());
    // The sink is copied under the lock and called after its release: the mutex is not recursive,
    // so a sink calling Shared or SetLogSink would otherwise deadlock.
    sink = Sink();
  }
  if (sink) sink(line);
}

void PreferenceDomains::SetNoticeSink(NoticeSink sink) {
  QMutexLocker locker(&SharedLock());
  Notices() = std::move(sink);
}

void PreferenceDomains::Tell(const Notice& notice) {
  NoticeSink sink;
  {
    QMutexLocker locker(&SharedLock());
    sink = Notices();
  }
  if (sink) sink(notice);
}
