// Controls switched off for a piece of work and on again as a reader hears them: nothing for
// a short piece of work, one change each way for a long one, and the framework's own telling
// for a control that holds the keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "common/AccessibleEvents.h"
#include "windows/AccessibleSwitch.h"

namespace {

class SwitchedControls : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    field = new QLineEdit(&window);
    popup = new QComboBox(&window);
    popup->addItems({QStringLiteral("Selected value"), QStringLiteral("Formatted document")});
    layout->addWidget(field);
    layout->addWidget(popup);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
  }

  QStringList Switches(const AccessibleEvents& told) const { return told.Of(QAccessible::StateChanged); }

  QWidget window;
  QLineEdit* field = nullptr;
  QComboBox* popup = nullptr;
};

}  // namespace

TEST_F(SwitchedControls, AShortPieceOfWorkTellsNothingAndALongOneOneChangeEachWay) {
  {
    // As the framework tells it: off, and on.
    AccessibleEvents told(AccessibleEvents::Framework);
    popup->setEnabled(false);
    popup->setEnabled(true);
    EXPECT_EQ(Switches(told).size(), 2);
  }
  AccessibleEvents told(AccessibleEvents::Framework);
  AccessibleSwitch::SetEnabled(popup, false);
  EXPECT_FALSE(popup->isEnabled());
  QTest::qWait(AccessibleSwitch::kUntoldMs / 5);
  AccessibleSwitch::SetEnabled(popup, true);
  EXPECT_TRUE(popup->isEnabled());
  QTest::qWait(AccessibleSwitch::kUntoldMs + 100);
  EXPECT_EQ(Switches(told), QStringList());

  AccessibleSwitch::SetEnabled(popup, false);
  QTest::qWait(AccessibleSwitch::kUntoldMs + 100);
  EXPECT_EQ(Switches(told), QStringList{"StateChanged ComboBox \"Selected value\" disabled=1"});
  told.Clear();
  AccessibleSwitch::SetEnabled(popup, false);  // still off: no news
  AccessibleSwitch::SetEnabled(popup, true);
  EXPECT_EQ(Switches(told), QStringList{"StateChanged ComboBox \"Selected value\" disabled=0"});
  EXPECT_TRUE(popup->isEnabled());
}

TEST_F(SwitchedControls, AControlHoldingTheKeysIsSwitchedAsTheFrameworkTellsIt) {
  popup->setFocus();
  ASSERT_TRUE(popup->hasFocus());
  AccessibleEvents told(AccessibleEvents::Framework);
  AccessibleSwitch::SetEnabled(popup, false);
  EXPECT_FALSE(popup->isEnabled());
  EXPECT_FALSE(Switches(told).isEmpty());
  EXPECT_FALSE(told.Of(QAccessible::Focus).isEmpty()) << "where the keys went is told";
  told.Clear();
  AccessibleSwitch::SetEnabled(popup, true);
  EXPECT_FALSE(Switches(told).isEmpty());
}
