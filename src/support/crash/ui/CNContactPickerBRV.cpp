/*
 * Runs a single contact-picker presentation from the owner's request to one closing notice.
 * Showing it records the owner and creates an address book, may wait in a nested event loop for
 * permission, then hands the picker to the source, whose events come back as DidSelectContact and
 * DidClose. State can change during that wait, so the work compares the owner and book it started
 * with against the members before going on. FinishPresentation is the common end for Close,
 * DidClose and a failed start.
 */
#include "support/crash/ui/CNContactPickerBRV.h"

#include <QApplication>

#include <cstdio>
#include <exception>

#include "core/RuntimeException.h"
#include "prefs/CoreBasicUI.h"
#include "support/crash/ui/CNContactPickerInterfaceBRV.h"
#include "support/crash/ui/ContactsStoreBRV.h"

CNContactPickerBRV::CNContactPickerBRV(std::shared_ptr<ContactSource> source) : mSource(std::move(source)) {}

CNContactPickerBRV::~CNContactPickerBRV() = default;

// Comparing xBook as well as the owner tells a presentation apart from a later one by the same
// owner, since each gets its own store from Setup.
bool CNContactPickerBRV::SamePresentation(CNContactPickerInterfaceBRV* owner,
                                          const std::shared_ptr<ContactsStoreBRV>& store) const {
  return !HasBeenClosed && mPresentationOwner == owner && xInterface == owner && xBook == store;
}

void CNContactPickerBRV::showRelativeToRect(const std::optional<QRectF>& rect, QObject* view, int preferredEdge) {
  if (mPresentationOwner || !xInterface) return;
  // The owner may drop this picker while the access prompt waits.
  const std::shared_ptr<CNContactPickerBRV> keep = shared_from_this();
  CNContactPickerInterfaceBRV* owner = xInterface;
  mPresentationOwner = owner;
  HasBeenClosed = false;
  bool shown = false;
  try {
    if (rect && view && mSource && mSource->Available()) {
      const int status = mSource->AuthorizationStatus(ContactSource::kContactsEntity);
      if (status == ContactSource::kAuthorized || status == ContactSource::kNotDetermined) {
        Setup();
        // Kept here until the end, so releasing xBook during the wait cannot pull it away.
        const std::shared_ptr<ContactsStoreBRV> store = xBook;
        if (store) {
          if (status == ContactSource::kNotDetermined) store->Authorize();
          if (SamePresentation(owner, store) &&
              mSource->AuthorizationStatus(ContactSource::kContactsEntity) == ContactSource::kAuthorized) {
            mSource->ShowPicker(*rect, view, preferredEdge, this);
            shown = true;
          }
        }
      }
    }
  } catch (const RuntimeException& error) {
    std::fprintf(stderr, "Could not present the Contacts picker: %s\n", error.Message().toUtf8().constData());
  }
  // Ends a start that failed, so the owner still gets ContactPickerClosed. When Close ran during
  // the wait, mPresentationOwner is already null and nothing is reported twice.
  if (!shown && mPresentationOwner == owner) FinishPresentation();
}

void CNContactPickerBRV::Setup() {
  if (mPresentationOwner && !HasBeenClosed && xInterface == mPresentationOwner && !xBook)
    xBook = std::make_shared<ContactsStoreBRV>(mSource);
}

void CNContactPickerBRV::Close() {
  if (HasBeenClosed) return;
  std::exception_ptr failure;
  try {
    FinishPresentation();
  } catch (...) {
    // Held back so that ClosePicker still runs when the owner's callback throws.
    failure = std::current_exception();
  }
  if (mSource) mSource->ClosePicker(this);
  if (failure) std::rethrow_exception(failure);
}

void CNContactPickerBRV::FinishPresentation() {
  if (HasBeenClosed) return;
  // Flag and members are cleared before the callback, because the owner may call Close again or
  // drop its pointer there. The callback comes last, and no member is used after it here.
  HasBeenClosed = true;
  CNContactPickerInterfaceBRV* owner = mPresentationOwner;
  mPresentationOwner = nullptr;
  xBook.reset();
  if (owner && xInterface == owner) {
    xInterface = nullptr;
    owner->ContactPickerClosed();
  }
}

void CNContactPickerBRV::DidClose() {
  // The owner usually drops this picker when it hears of the end.
  const std::shared_ptr<CNContactPickerBRV> keep = shared_from_this();
  FinishPresentation();
}

void CNContactPickerBRV::DidSelectContact(const ContactRecord& contact) {
  CNContactPickerInterfaceBRV* owner = mPresentationOwner;
  const std::shared_ptr<ContactsStoreBRV> store = xBook;
  if (HasBeenClosed || !owner || xInterface != owner || contact.identifier.isEmpty() || !store || !mSource ||
      !mSource->Available() ||
      mSource->AuthorizationStatus(ContactSource::kContactsEntity) != ContactSource::kAuthorized)
    return;
  const std::shared_ptr<CNContactPickerBRV> keep = shared_from_this();
  QString error;
  const QList<ContactRecord> result =
      store->unifiedContactsMatchingPredicate({contact.identifier}, ContactSource::KeyNames(), error);
  if (!error.isEmpty()) {
    CoreBasicUI::DebugLogBRV(error);
    QApplication::beep();
    return;
  }
  if (result.isEmpty()) return;
  // Checked again after the fetch, so a result for an ended presentation is dropped.
  if (SamePresentation(owner, store)) owner->ContactSelected(result.first());
}

void CNContactPickerBRV::DidSelectContactProperty(const QString& property) {}
