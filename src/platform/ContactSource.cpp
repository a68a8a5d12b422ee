/*
 * Holds one process-wide contact source in a function-local static, which starts null, is handed
 * out by System() and is replaced by SetSystemForTesting().
 */
#include "platform/ContactSource.h"

namespace {

std::shared_ptr<ContactSource>& Installed() {
  // No address book service on Linux desktops.
  static std::shared_ptr<ContactSource> source;
  return source;
}

}  // namespace

const QStringList& ContactSource::KeyNames() {
  static const QStringList names = {
      QStringLiteral("contactType"), QStringLiteral("organizationName"), QStringLiteral("namePrefix"),
      QStringLiteral("givenName"),   QStringLiteral("middleName"),       QStringLiteral("familyName"),
      QStringLiteral("nameSuffix"),  QStringLiteral("emailAddresses")};
  return names;
}

std::shared_ptr<ContactSource> ContactSource::System() { return Installed(); }

// Passing null returns to the starting state, in which System() yields no source.
void ContactSource::SetSystemForTesting(std::shared_ptr<ContactSource> source) { Installed() = std::move(source); }
