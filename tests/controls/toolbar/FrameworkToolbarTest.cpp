/*
 * Checks the toolbar made of framework buttons: how items become buttons, which bitmap a button
 * shows and how presses find their way back to the owning control. Buttons are added with
 * AddItemBRV, while ButtonInterface names the control whose items answer for them. The two sides
 * are matched by identifier, so several tests give the button and the control different items
 * under one identifier to see which is used.
 */
#include <gtest/gtest.h>

#include <QMenu>

#include "controls/toolbar/RBToolbarBRV.h"
#include "controls/toolbar/RBToolbarButtonBRV.h"
#include "ToolbarTestSupport.h"

using namespace ToolbarTestSupport;
namespace S = ToolbarButtonStyles;

namespace {

// Gives null for an entry that is not a button, such as a plain separator action, so an index must
// count every entry of the toolbar.
RBToolbarButtonBRV* Button(RBToolbarBRV& toolbar, int index) {
  return qobject_cast<RBToolbarButtonBRV*>(toolbar.ItemAt(index));
}

}  // namespace

TEST(FrameworkToolbar, ButtonsCarryNameEscapedCaptionStyleAndPressedState) {
  ToolbarWindow w;
  RBToolbarBRV toolbar;
  struct Case {
    ToolbarButtonStyle style;
    bool pressed;
    ToolbarButtonStyle buttonStyle;
    bool buttonPressed;
  };
  // Two rules show in the table: a separator becomes a space, and a pressed state carries over to
  // a toggle button but not to a push button.
  const Case cases[] = {{S::Separator, false, S::Space, false}, {S::FlexibleSpace, false, S::FlexibleSpace, false},
                        {S::ToggleButton, true, S::ToggleButton, true}, {S::PushButton, true, S::PushButton, false},
                        {S::DropDownMenu, false, S::DropDownMenu, false}};
  int index = 0;
  for (const Case& c : cases) {
    CrossToolbarItemPtr item = Item(QStringLiteral("id%1").arg(index), c.style);
    item->Pressed = c.pressed;
    item->Caption = QStringLiteral("Find & Replace");
    item->Tag = index;
    toolbar.AddItemBRV(w.control, item);
    RBToolbarButtonBRV* button = Button(toolbar, index);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Name(), item->Identifier);
    // Qt reads a single ampersand in an action's text as the mark of a shortcut letter, so it is
    // doubled to appear as itself.
    EXPECT_EQ(button->Caption(), QStringLiteral("Find && Replace"));
    EXPECT_EQ(button->Tag.toInt(), index);
    EXPECT_EQ(button->ButtonStyle(), c.buttonStyle) << index;
    EXPECT_EQ(button->Pressed(), c.buttonPressed) << index;
    ++index;
  }
  CrossToolbarItemPtr plain = Item(QStringLiteral("plain"));
  plain->Caption = QStringLiteral("Plain");
  toolbar.AddItemBRV(w.control, plain);
  EXPECT_EQ(Button(toolbar, index)->Caption(), QStringLiteral("Plain"));
}

TEST(FrameworkToolbar, ImageChoiceFallsBackBetweenBitmaps) {
  RBToolbarBRV toolbar;
  PicturePtr one = Bitmap(10, 10);
  PicturePtr two = Bitmap(20, 20);
  auto both = std::make_shared<PictureBRV>();
  both->Pic = one;
  both->Pic2x = two;
  auto only2x = std::make_shared<PictureBRV>();
  only2x->Pic2x = two;
  auto only1x = std::make_shared<PictureBRV>();
  only1x->Pic = one;
  struct Case {
    PictureBRVPtr icon, selected;
    bool highlighted;
    double scale;
    PicturePtr expected;
  };
  // A highlighted item prefers its selected icon and falls back to the normal one; within the
  // icon, the bitmap for the scale is preferred and the other one stands in. So a highlighted item
  // with only a 1x normal icon still shows that bitmap at scale 2. The selected icon never stands
  // in while the item is not highlighted, which gives null.
  const Case cases[] = {
      {both, nullptr, false, 1.0, one},     {both, nullptr, false, 2.0, two},   {only2x, nullptr, false, 1.0, two},
      {only1x, nullptr, false, 2.0, one},   {nullptr, both, true, 1.0, one},    {only1x, nullptr, true, 2.0, one},
      {nullptr, both, false, 1.0, nullptr}, {std::make_shared<PictureBRV>(), nullptr, false, 1.0, nullptr},
  };
  int row = 0;
  for (const Case& c : cases) {
    CrossToolbarItemPtr item = std::make_shared<CrossToolbarItemBRV>();
    item->Icon = c.icon;
    item->SelectedIcon = c.selected;
    item->Highlighted = c.highlighted;
    EXPECT_EQ(toolbar.CreateImageBRV(c.scale, item), c.expected) << row++;
  }
  EXPECT_EQ(toolbar.CreateImageBRV(1.0, nullptr), nullptr);
}

TEST(FrameworkToolbar, PressesAndMenuChoicesReachTheOwner) {
  ToolbarWindow w;
  w.Create({Item(QStringLiteral("go"))});
  QStringList actions;
  QObject::connect(w.control, &CrossToolbarBRV::Action, [&](CrossToolbarItemPtr item) { actions << item->Identifier; });
  RBToolbarBRV toolbar;
  toolbar.ButtonInterface = w.control;
  // The button says "GO" and the control's item "go". The action reports "go", so the press was
  // resolved to the control's own item, without regard to case.
  toolbar.AddItemBRV(w.control, Item(QStringLiteral("GO")));
  Button(toolbar, 0)->trigger();
  EXPECT_EQ(actions, QStringList{QStringLiteral("go")});

  // Menu choices go through only while the control has a framework toolbar attached.
  QStringList choices;
  QObject::connect(w.control, qOverload<CrossToolbarItemPtr, QAction*>(&CrossToolbarBRV::MenuItemSelected),
                   [&](CrossToolbarItemPtr item, QAction* chosen) { choices << item->Identifier + chosen->text(); });
  QAction entry(QStringLiteral("!"));
  // The button already has its owner here, so only the missing xWinToolbar holds the choice back.
  toolbar.Event_MenuItemSelected(Button(toolbar, 0), &entry);
  EXPECT_TRUE(choices.isEmpty());
  w.control->xWinToolbar = &toolbar;
  toolbar.Event_MenuItemSelected(Button(toolbar, 0), &entry);
  EXPECT_EQ(choices, QStringList{QStringLiteral("go!")});
}

TEST(FrameworkToolbar, RefreshNeedsAnOwnerAndKeepsUnknownButtons) {
  ToolbarWindow w;
  CrossToolbarItemPtr known = Item(QStringLiteral("known"), S::PushButton, Pair(10));
  w.Create({known});
  RBToolbarBRV toolbar;
  // The same identifier carries a picture of 6 here and of 10 in the control, so the icon's width
  // tells whether a refresh took place.
  toolbar.AddItemBRV(w.control, Item(QStringLiteral("known"), S::PushButton, Pair(6)));
  toolbar.AddItemBRV(w.control, Item(QStringLiteral("stranger"), S::PushButton, Pair(7)));
  // The separator is an entry without a button, and the refresh has to pass over it.
  toolbar.addSeparator();
  const PicturePtr strangerIcon = Button(toolbar, 1)->Icon();
  toolbar.RefreshImagesBRV();  // no owner yet
  EXPECT_EQ(Button(toolbar, 0)->Icon()->Width(), 6);
  toolbar.ButtonInterface = w.control;
  toolbar.RefreshImagesBRV();
  EXPECT_EQ(Button(toolbar, 0)->Icon(), known->Icon->Pic);
  // The control has no item of this name, so the button keeps its very picture instead of losing
  // it.
  EXPECT_EQ(Button(toolbar, 1)->Icon(), strangerIcon);
}

TEST(FrameworkToolbar, IconMetricsDescriptions) {
  RBToolbarBRV toolbar;
  EXPECT_EQ(toolbar.DescribeIconMetricsBRV(nullptr), QStringLiteral("Nil"));
  PicturePtr bitmap = Bitmap(64, 64);
  bitmap->SetResolution(144);
  EXPECT_EQ(toolbar.DescribeIconMetricsBRV(bitmap), QStringLiteral("64x64 bitmap@144x144"));
  PicturePtr big = Bitmap(64, 64);
  big->SetResolution(144);
  // A picture with several representations lists each one with its resolution; a bitmap that was
  // never given one reports 72.
  EXPECT_EQ(toolbar.DescribeIconMetricsBRV(Picture::CreateMultiRepresentation(32, 32, {Bitmap(32, 32), big})),
            QStringLiteral("32x32 Image[32x32@72x72;64x64@144x144]"));
  std::vector<PicturePtr> ten;
  // Ten representations of sizes 1 to 10 go in and only the first eight are listed. The overall
  // size carries no "@", so counting that sign counts the representations.
  for (int i = 1; i <= 10; ++i) ten.push_back(Bitmap(i, i));
  const QString described = toolbar.DescribeIconMetricsBRV(Picture::CreateMultiRepresentation(10, 10, ten));
  EXPECT_EQ(described.count(QLatin1Char('@')), 8);
  EXPECT_TRUE(described.endsWith(QStringLiteral("8x8@72x72]")));
}
