/*
 * Passes messages to the presenter installed last, or to the debug log while there is none, and
 * writes lines to the system log. One lock guards the shared presenter.
 */
#include "files/FolderItemExtension.h"

#include <QMutex>
#include <QMutexLocker>

#include <syslog.h>

#include "prefs/CoreBasicUI.h"

namespace FolderItemExtension {

// ---- Messages --------------------------------------------------------------------------------

namespace {

QMutex& PresenterLock() {
  static QMutex lock;
  return lock;
}

MessagePresenter& Presenter() {
  static MessagePresenter presenter;
  return presenter;
}

}  // namespace

void SetMessagePresenter(MessagePresenter presenter) {
  QMutexLocker locker(&PresenterLock());
  Presenter() = std::move(presenter);
}

void ShowMessage(const QString& message) {
  // Copied under the lock but called after its release, so a presenter that itself calls
  // ShowMessage or SetMessagePresenter does not deadlock.
  MessagePresenter presenter;
  {
    QMutexLocker locker(&PresenterLock());
    presenter = Presenter();
  }
  if (presenter)
    presenter(message);
  else
    CoreBasicUI::DebugLogBRV(message);
}

void SystemLog(const QString& line) {
  ::syslog(LOG_NOTICE, "%s", line.toUtf8().constData());
}

}  // namespace FolderItemExtension
