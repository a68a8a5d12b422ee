/*
 * Turns the contact source's asynchronous access request into a call that returns only after the
 * answer, by running short event loops until RequestFinished is true. Fetches pass straight
 * through to the source.
 */
#include "support/crash/ui/ContactsStoreBRV.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "prefs/CoreBasicUI.h"

ContactsStoreBRV::ContactsStoreBRV(std::shared_ptr<ContactSource> source) : mSource(std::move(source)) {}

void ContactsStoreBRV::Authorize() {
  CoreBasicUI::DebugLogBRV(QStringLiteral("Requesting access to Contacts"));
  RequestFinished = false;
  // A weak copy lets a late answer find out that the store is gone before it touches this.
  std::weak_ptr<bool> alive = mAlive;
  mSource->RequestAccess(ContactSource::kContactsEntity, [this, alive](bool granted, const QString& error) {
    if (alive.lock()) requestAccessForEntityType(granted, error, QString());
  });
  // No time limit: the user may take as long as they like over the system's prompt.
  while (!RequestFinished) {
    // Each round ends after about 100 ms and the flag is read again, because the answer only sets
    // the flag and quits no loop.
    QEventLoop wait;
    QTimer::singleShot(100, &wait, &QEventLoop::quit);
    wait.exec();
    QThread::yieldCurrentThread();
  }
}

void ContactsStoreBRV::requestAccessForEntityType(bool granted, const QString& error, const QString& tag) {
  CoreBasicUI::DebugLogBRV(QStringLiteral("Contact Access Request Status: ") +
                           (granted ? QStringLiteral("True") : QStringLiteral("False")));
  if (!error.isEmpty()) {
    QApplication::beep();
    CoreBasicUI::DebugLogBRV(error);
  }
  RequestFinished = true;
}

QList<ContactRecord> ContactsStoreBRV::unifiedContactsMatchingPredicate(const QStringList& identifiers,
                                                                       const QStringList& keys, QString& error) {
  return mSource->Fetch(identifiers, keys, error);
}
