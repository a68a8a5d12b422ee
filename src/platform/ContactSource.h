#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QObject;

// One contact as the address book gives it: only what the bug reporter's name and e-mail
// fields are filled from.
struct ContactRecord {
  QString identifier;
  // 0 person, 1 organisation; other values come from newer address books.
  int contactType = 0;
  QString organizationName;
  QString namePrefix;
  QString givenName;
  QString middleName;
  QString familyName;
  QString nameSuffix;
  // In the contact's own order, labels dropped.
  QStringList emailAddresses;
};

// What one picker presentation reports to its listener, always on the main thread.
class ContactPickerEvents {
 public:
  virtual ~ContactPickerEvents() = default;
  // The picker has gone, for whatever reason.
  virtual void DidClose() = 0;
  virtual void DidSelectContact(const ContactRecord& contact) = 0;
  virtual void DidSelectContactProperty(const QString& property) = 0;
};

// The desktop's address book with its permission and its picker. Linux desktops have none, so
// System() is null there and the reporter hides its "Choose Contact…" button; tests install a
// fake. Main thread.
class ContactSource {
 public:
  // Permission codes; only kNotDetermined and kAuthorized lead anywhere.
  static constexpr int kNotDetermined = 0;
  static constexpr int kRestricted = 1;
  static constexpr int kDenied = 2;
  static constexpr int kAuthorized = 3;
  // The one entity type asked about: contacts.
  static constexpr int kContactsEntity = 0;

  // The key names a fetch may ask for.
  static const QStringList& KeyNames();

  virtual ~ContactSource() = default;

  virtual bool Available() const = 0;
  virtual int AuthorizationStatus(int entityType) const = 0;
  // Asks the user; may return before the answer, which then arrives through `done` on the main
  // thread (`error` empty unless the system reported one).
  virtual void RequestAccess(int entityType, std::function<void(bool granted, const QString& error)> done) = 0;
  // The contacts with these identifiers, carrying only the named keys; `error` set when the
  // fetch failed.
  virtual QList<ContactRecord> Fetch(const QStringList& identifiers, const QStringList& keys, QString& error) = 0;
  // Shows the picker anchored to `rect` in `view`'s own coordinates; raises RuntimeException
  // when it cannot.
  virtual void ShowPicker(const QRectF& rect, QObject* view, int preferredEdge, ContactPickerEvents* events) = 0;
  virtual void ClosePicker(ContactPickerEvents* events) = 0;

  // The system's address book, or null when this system has none.
  static std::shared_ptr<ContactSource> System();
  static void SetSystemForTesting(std::shared_ptr<ContactSource> source);
};
