#pragma once

struct ContactRecord;

// What the owner of a contact picker hears from it.
class CNContactPickerInterfaceBRV {
 public:
  virtual ~CNContactPickerInterfaceBRV() = default;
  virtual void ContactSelected(const ContactRecord& contact) = 0;
  virtual void ContactPickerClosed() = 0;
};
