#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "platform/ContactSource.h"

// The address book of one picker presentation, with an access request that waits for the
// user's answer while the event loop keeps running.
class ContactsStoreBRV {
 public:
  explicit ContactsStoreBRV(std::shared_ptr<ContactSource> source);

  bool RequestFinished = true;

  // Asks for access and returns once the answer has arrived.
  void Authorize();
  // The answer of the access request.
  void requestAccessForEntityType(bool granted, const QString& error, const QString& tag);
  QList<ContactRecord> unifiedContactsMatchingPredicate(const QStringList& identifiers, const QStringList& keys,
                                                        QString& error);

 private:
  std::shared_ptr<ContactSource> mSource;
  // Outlives the store while an answer may still arrive.
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
