#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>

#include "ReporterTestSupport.h"
#include "controls/TextFieldUndo.h"
#include "support/crash/ui/CNContactModule.h"
#include "support/crash/ui/CNContactPickerBRV.h"

namespace {

// An address book whose permission, answers and picker the test drives.
class FakeContacts : public ContactSource {
 public:
  bool available = true;
  int status = kAuthorized;
  // What the user answers to the permission prompt; no answer while unset.
  std::optional<int> answer;
  QString accessError;
  QList<ContactRecord> contacts;
  QString fetchError;

  int shown = 0;
  int closed = 0;
  int requests = 0;
  QRectF shownRect;
  QObject* shownView = nullptr;
  int shownEdge = -1;
  QStringList fetchedKeys;
  ContactPickerEvents* listener = nullptr;
  std::function<void(bool, const QString&)> pendingAnswer;

  bool Available() const override { return available; }
  int AuthorizationStatus(int) const override { return status; }
  void RequestAccess(int, std::function<void(bool, const QString&)> done) override {
    ++requests;
    pendingAnswer = std::move(done);
    if (answer) QTimer::singleShot(50, [this] { Answer(*answer); });
  }
  void Answer(int newStatus) {
    status = newStatus;
    if (pendingAnswer) pendingAnswer(newStatus == kAuthorized, accessError);
    pendingAnswer = {};
  }
  QList<ContactRecord> Fetch(const QStringList& identifiers, const QStringList& keys, QString& error) override {
    fetchedKeys = keys;
    error = fetchError;
    QList<ContactRecord> found;
    for (const ContactRecord& contact : contacts)
      if (identifiers.contains(contact.identifier)) found << contact;
    return found;
  }
  void ShowPicker(const QRectF& rect, QObject* view, int edge, ContactPickerEvents* events) override {
    ++shown;
    shownRect = rect;
    shownView = view;
    shownEdge = edge;
    listener = events;
  }
  void ClosePicker(ContactPickerEvents*) override { ++closed; }
  void Pick(const QString& identifier) {
    ContactRecord picked;
    picked.identifier = identifier;
    listener->DidSelectContact(picked);
  }
};

ContactRecord Person(const QString& id, QStringList parts, QStringList emails) {
  ContactRecord contact;
  contact.identifier = id;
  contact.namePrefix = parts.value(0);
  contact.givenName = parts.value(1);
  contact.middleName = parts.value(2);
  contact.familyName = parts.value(3);
  contact.nameSuffix = parts.value(4);
  contact.emailAddresses = emails;
  return contact;
}

class ContactPicker : public ReporterTest {
 protected:
  void SetUp() override {
    ReporterTest::SetUp();
    fake = std::make_shared<FakeContacts>();
    ContactSource::SetSystemForTesting(fake);
    window = wndBugReporterInteractive::OpenSupportTicket(false);
    pane = window->myBugReporter();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  }
  void Press() { pane->btnAutoFill->click(); }

  std::shared_ptr<FakeContacts> fake;
  wndBugReporterInteractive* window = nullptr;
  ccBugReporter* pane = nullptr;
};

TEST(ContactModule, NamesAndAddresses) {
  struct Case {
    ContactRecord contact;
    QString name;
    QString email;
  };
  ContactRecord organisation;
  organisation.contactType = 1;
  organisation.organizationName = QStringLiteral("Brevant Ltd");
  organisation.givenName = QStringLiteral("ignored");
  ContactRecord unknown = Person("u", {"", "Ann"}, {"u@example.com"});
  unknown.contactType = 7;
  const Case cases[] = {
      {Person("a", {"Dr.", "Ann", "", "Lee", ""}, {"first@example.com", "second@example.com"}), "Dr. Ann Lee", "first@example.com"},
      {Person("b", {"", " ", "", "Lee", ""}, {}), "  Lee", ""},
      {Person("c", {}, {}), "", ""},
      {organisation, "Brevant Ltd", ""},
      {unknown, "", "u@example.com"},
  };
  GlobalMethods::ClearDebugLog();
  for (const Case& c : cases) {
    EXPECT_EQ(CNContactModule::DisplayNameBRV(c.contact), c.name) << c.contact.identifier.toStdString();
    EXPECT_EQ(CNContactModule::FirstEMailBRV(c.contact), c.email);
  }
  EXPECT_TRUE(GlobalMethods::DebugLog().contains("contactType was unknown."));
}

TEST_F(ContactPicker, AuthorisedPressShowsThePickerAndAPickFillsTheFields) {
  fake->contacts = {Person("p1", {"Dr.", "Ann", "", "Lee", ""}, {" ann@example.com ", "other@example.com"})};
  pane->txtName->setText(QStringLiteral("typed"));
  Press();
  ASSERT_EQ(fake->shown, 1);
  EXPECT_EQ(fake->shownRect, QRectF(0, 0, 146, 20));
  EXPECT_EQ(fake->shownView, pane->btnAutoFill);
  EXPECT_EQ(fake->shownEdge, 3);
  EXPECT_TRUE(LogLines("Contact").isEmpty());
  // A second press while the picker is open does nothing.
  Press();
  EXPECT_EQ(fake->shown, 1);
  fake->Pick("p1");
  EXPECT_EQ(fake->fetchedKeys, ContactSource::KeyNames());
  EXPECT_EQ(pane->txtName->text(), "Dr. Ann Lee");
  EXPECT_EQ(pane->txtEMail->text(), " ann@example.com ");
  // A single property fills nothing; the picker closing lets the next press start afresh.
  fake->listener->DidSelectContactProperty(QStringLiteral("phone"));
  fake->listener->DidClose();
  EXPECT_EQ(pane->xPicker, nullptr);
  Press();
  EXPECT_EQ(fake->shown, 2);
}

TEST_F(ContactPicker, BlankValuesLeaveTheFieldsAndFailedFetchesChangeNothing) {
  fake->contacts = {Person("blank", {"", "  ", "", "", ""}, {"   "}), Person("named", {"", "Bo"}, {})};
  pane->txtName->setText(QStringLiteral("kept name"));
  pane->txtEMail->setText(QStringLiteral("kept@example.com"));
  Press();
  fake->Pick("blank");
  fake->Pick("missing");
  EXPECT_EQ(pane->txtName->text(), "kept name");
  EXPECT_EQ(pane->txtEMail->text(), "kept@example.com");
  fake->fetchError = QStringLiteral("The address book is locked.");
  fake->Pick("named");
  EXPECT_EQ(pane->txtName->text(), "kept name");
  EXPECT_EQ(LogLines("The address book is locked.").size(), 1);
  fake->fetchError.clear();
  fake->Pick("named");
  EXPECT_EQ(pane->txtName->text(), "Bo");
  EXPECT_EQ(pane->txtEMail->text(), "kept@example.com");
}

TEST_F(ContactPicker, NoAccessEndsAtOnceWithoutAWord) {
  struct Case {
    bool available;
    int status;
  };
  for (const Case& c : {Case{true, ContactSource::kDenied}, Case{true, ContactSource::kRestricted},
                        Case{false, ContactSource::kAuthorized}}) {
    SCOPED_TRACE(c.status);
    fake->available = c.available;
    fake->status = c.status;
    Press();
    EXPECT_EQ(fake->shown, 0);
    EXPECT_EQ(pane->xPicker, nullptr);
    EXPECT_TRUE(LogLines("Contact").isEmpty());
  }
}

TEST_F(ContactPicker, UndecidedAccessAsksFirst) {
  struct Case {
    int answer;
    QString error;
    bool shown;
  };
  const Case cases[] = {{ContactSource::kAuthorized, {}, true}, {ContactSource::kDenied, "Not allowed by the user.", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    GlobalMethods::ClearDebugLog();
    fake->status = ContactSource::kNotDetermined;
    fake->answer = c.answer;
    fake->accessError = c.error;
    fake->shown = 0;
    fake->listener = nullptr;
    fake->requests = 0;
    // A press while the prompt is open is ignored.
    QTimer::singleShot(10, [this] { Press(); });
    Press();
    EXPECT_EQ(fake->requests, 1);
    EXPECT_EQ(fake->shown, c.shown ? 1 : 0);
    QStringList expected = {"Requesting access to Contacts",
                            QStringLiteral("Contact Access Request Status: ") + (c.shown ? "True" : "False")};
    if (!c.error.isEmpty()) expected << c.error;
    QStringList logged = GlobalMethods::DebugLog();
    std::reverse(logged.begin(), logged.end());
    EXPECT_EQ(logged, expected);
    if (fake->listener) fake->listener->DidClose();
    EXPECT_EQ(pane->xPicker, nullptr);
  }
}

TEST_F(ContactPicker, ClosingTheWindowClosesThePickerQuietly) {
  Press();
  ASSERT_EQ(fake->shown, 1);
  std::shared_ptr<CNContactPickerBRV> picker = pane->xPicker;
  window->close();
  EXPECT_EQ(fake->closed, 1);
  EXPECT_TRUE(picker->HasBeenClosed);
  EXPECT_EQ(picker->xInterface, nullptr);
  // A late event of the gone presentation reaches nobody.
  picker->DidClose();
  picker->DidSelectContact(Person("late", {"", "Late"}, {}));
}

TEST_F(ContactPicker, ClosingDuringThePermissionPromptShowsNothingAfterwards) {
  fake->status = ContactSource::kNotDetermined;
  QTimer::singleShot(50, [this] {
    window->close();
    QTimer::singleShot(50, [this] { fake->Answer(ContactSource::kAuthorized); });
  });
  Press();
  EXPECT_EQ(fake->shown, 0);
}

}  // namespace
