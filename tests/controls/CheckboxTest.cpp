/*
 * Pins how often CheckboxBRV emits ValueChanged: once for a setter call, whether or not the state
 * changes, and once for a click. Counted owns a box and counts its signals, and the tests compare
 * that count with the calls made.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "controls/CheckboxBRV.h"

namespace {

struct Counted {
  CheckboxBRV box;
  int events = 0;
  Counted() { QObject::connect(&box, &CheckboxBRV::ValueChanged, [this] { ++events; }); }
};

}  // namespace

TEST(Checkbox, EverySetterRaisesExactlyOnceEvenWithoutAChange) {
  Counted c;
  c.box.SetValue(false);  // already unchecked
  EXPECT_EQ(c.events, 1);
  c.box.SetValue(true);
  EXPECT_EQ(c.events, 2);
  EXPECT_TRUE(c.box.Value());
  c.box.SetState(CheckboxBRV::Checked);
  EXPECT_EQ(c.events, 3);
  c.box.SetIndeterminate();
  c.box.SetIndeterminate();
  EXPECT_EQ(c.events, 5);
  EXPECT_EQ(c.box.State(), CheckboxBRV::Indeterminate);
  EXPECT_FALSE(c.box.Value());
}

TEST(Checkbox, AClickRaisesOnceAndNeverReachesTheMixedState) {
  Counted c;
  c.box.resize(80, 20);
  c.box.SetIndeterminate();
  // SetIndeterminate has raised an event of its own; from here only clicks count.
  c.events = 0;
  c.box.click();
  EXPECT_EQ(c.events, 1);
  EXPECT_EQ(c.box.State(), CheckboxBRV::Checked);
  c.box.click();
  c.box.click();
  EXPECT_EQ(c.events, 3);
  EXPECT_EQ(c.box.State(), CheckboxBRV::Checked);
}

TEST(Checkbox, ASetterInsideAHandlerRaisesOnceAndTheGuardIsRestoredAfterwards) {
  Counted c;
  bool nested = false;
  QObject::connect(&c.box, &CheckboxBRV::ValueChanged, [&] {
    // The SetValue below emits again and re-enters this handler, which would recurse without end
    // if not stopped here.
    if (nested) return;
    nested = true;
    c.box.SetValue(false);  // its base notification must not add an event
  });
  c.box.SetValue(true);
  EXPECT_EQ(c.events, 2);
  EXPECT_FALSE(c.box.Value());
  c.box.click();  // the guard is off again: a user change is reported
  EXPECT_EQ(c.events, 3);
}
