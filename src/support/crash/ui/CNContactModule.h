#pragma once

#include <QString>

struct ContactRecord;

// A contact as the report form's name and e-mail fields take it.
namespace CNContactModule {

// The first address in the contact's own order, whatever its label; "" when it has none.
QString FirstEMailBRV(const ContactRecord& contact);
// Organisation: its name. Person: the non-empty name parts (untrimmed) joined by one space.
QString DisplayNameBRV(const ContactRecord& contact);

}  // namespace CNContactModule
