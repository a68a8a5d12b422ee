/*
 * Checks the three ways to construct a toolbar item: the default leaves it empty and disabled, the
 * seven-argument form leaves the pictures alone, and the eight-argument form sets the resolution
 * of the 2x bitmap. Pictures are shared pointers, so what a constructor does to a bitmap shows in
 * the pair the test still holds.
 */
#include <gtest/gtest.h>

#include "controls/toolbar/CrossToolbarItemBRV.h"
#include "ToolbarTestSupport.h"

using namespace ToolbarTestSupport;

TEST(ToolbarItem, DefaultConstructorLeavesDefaults) {
  CrossToolbarItemBRV item;
  EXPECT_TRUE(item.Identifier.isEmpty());
  EXPECT_TRUE(item.Caption.isEmpty());
  EXPECT_FALSE(item.Tag.isValid());
  EXPECT_EQ(item.Style, 0);
  EXPECT_EQ(item.Icon, nullptr);
  EXPECT_EQ(item.SelectedIcon, nullptr);
  EXPECT_FALSE(item.Enabled);
  EXPECT_FALSE(item.Pressed);
  EXPECT_FALSE(item.Highlighted);
  EXPECT_FALSE(item.IconIsTemplate);
}

TEST(ToolbarItem, SevenArgumentFormSharesPicturesAndNeverAdjusts) {
  PictureBRVPtr icon = std::make_shared<PictureBRV>(Bitmap(32, 32), Bitmap(64, 64));
  CrossToolbarItemBRV item(QStringLiteral("open"), QStringLiteral("Open"), QStringLiteral("folder"), icon, 2, true, true);
  EXPECT_EQ(item.Icon, icon);
  EXPECT_EQ(item.Tag.toString(), QStringLiteral("folder"));
  EXPECT_TRUE(item.IconIsTemplate);
  EXPECT_TRUE(item.Pressed);
  EXPECT_EQ(item.SelectedIcon, nullptr);
  // The eight-argument form would turn this 64-pixel bitmap to 144; 72 shows that this form left
  // it untouched.
  EXPECT_EQ(icon->Pic2x->HorizontalResolution(), 72);
}

TEST(ToolbarItem, EightArgumentFormSetsRetinaResolutionFromHeight) {
  // The expected dpi is height * 72 / 32, but at least 72: 48 gives 108, 33 gives 74.25 and so 74,
  // and 16 would give 36 but stays at 72.
  struct Case {
    int width, height, dpi;
  };
  // Non-square on purpose: both resolutions follow the height.
  for (const Case& c : {Case{64, 64, 144}, Case{20, 48, 108}, Case{33, 33, 74}, Case{32, 32, 72}, Case{80, 16, 72}}) {
    PictureBRVPtr icon = std::make_shared<PictureBRV>(nullptr, Bitmap(c.width, c.height));
    // A second pass would show a resolution that builds on its own earlier result instead of on
    // the height.
    for (int pass = 0; pass < 2; ++pass) {  // the same pair given to two items
      CrossToolbarItemBRV item(QStringLiteral("x"), QString(), QVariant(), icon, nullptr, 0, true, false);
      EXPECT_EQ(icon->Pic2x->HorizontalResolution(), c.dpi) << c.height;
      EXPECT_EQ(icon->Pic2x->VerticalResolution(), c.dpi) << c.height;
      EXPECT_EQ(icon->Pic->HorizontalResolution(), 72);
    }
  }
}

// Null pictures and a pair without bitmaps must get through the resolution step, and a style such
// as 99 is stored as given, without a range check.
TEST(ToolbarItem, EightArgumentFormTakesMissingPicturesAndAnyStyle) {
  PictureBRVPtr empty = std::make_shared<PictureBRV>();
  CrossToolbarItemBRV none(QString(), QString(), QVariant(), nullptr, nullptr, 6, true, false);
  CrossToolbarItemBRV no2x(QString(), QString(), QVariant(), empty, empty, 99, false, false);
  EXPECT_EQ(none.Style, 6);
  EXPECT_EQ(no2x.Style, 99);
  EXPECT_EQ(no2x.SelectedIcon, empty);
  EXPECT_TRUE(no2x.IconIsTemplate);
}
