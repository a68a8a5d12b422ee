/*
 * Turns a ContactRecord into plain strings, choosing by contactType which fields make up the name.
 */
#include "support/crash/ui/CNContactModule.h"

#include <QStringList>

#include "prefs/CoreBasicUI.h"
#include "platform/ContactSource.h"

namespace CNContactModule {

QString FirstEMailBRV(const ContactRecord& contact) {
  return contact.emailAddresses.isEmpty() ? QString() : contact.emailAddresses.first();
}

QString DisplayNameBRV(const ContactRecord& contact) {
  switch (contact.contactType) {
    case 1:
      return contact.organizationName;
    case 0: {
      QStringList parts;
      // The order of this list is the order in the name: "Dr.", "Ann", "", "Lee", "" gives "Dr.
      // Ann Lee", without a double space for the empty middle name.
      for (const QString* part : {&contact.namePrefix, &contact.givenName, &contact.middleName, &contact.familyName,
                                  &contact.nameSuffix}) {
        if (!part->isEmpty()) parts << *part;
      }
      return parts.join(u' ');
    }
    default:
      CoreBasicUI::DebugLogBRV(QStringLiteral("contactType was unknown."));
      return QString();
  }
}

}  // namespace CNContactModule
