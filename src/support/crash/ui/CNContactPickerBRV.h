#pragma once

#include <QRectF>

#include <memory>
#include <optional>

#include "platform/ContactSource.h"

class CNContactPickerInterfaceBRV;
class ContactsStoreBRV;

// One presentation of the address book's picker for an owner: asks for access when it is not
// yet decided, shows the picker, reads a picked contact again with only the fields the owner
// uses, and tells the owner once when the presentation is over. Main thread. Held through a
// shared pointer, which a presentation keeps alive while it waits for the user.
class CNContactPickerBRV : public ContactPickerEvents, public std::enable_shared_from_this<CNContactPickerBRV> {
 public:
  static constexpr int kPreferredEdge = 3;

  explicit CNContactPickerBRV(std::shared_ptr<ContactSource> source);
  ~CNContactPickerBRV() override;

  // The owner to notify; the owner sets it before presenting and clears it when it goes away.
  CNContactPickerInterfaceBRV* xInterface = nullptr;
  CNContactPickerInterfaceBRV* mPresentationOwner = nullptr;
  bool HasBeenClosed = false;
  std::shared_ptr<ContactsStoreBRV> xBook;

  void showRelativeToRect(const std::optional<QRectF>& rect, QObject* view, int preferredEdge);
  void Setup();
  // Ends the presentation and closes the picker; an exception of the ending passes on after the
  // picker is closed.
  void Close();

  void DidClose() override;
  void DidSelectContact(const ContactRecord& contact) override;
  void DidSelectContactProperty(const QString& property) override;

 private:
  void FinishPresentation();
  bool SamePresentation(CNContactPickerInterfaceBRV* owner, const std::shared_ptr<ContactsStoreBRV>& store) const;

  std::shared_ptr<ContactSource> mSource;
};
