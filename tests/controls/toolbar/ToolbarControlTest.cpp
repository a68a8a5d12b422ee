/*
 * Exercises CrossToolbarBRV, a toolbar control in a main window, together with the native
 * NSToolbarBRV and NSToolbarItemBRV objects it builds from a list of cross-platform items. A
 * typical test has the fixture's ToolbarWindow create a toolbar from such a list, changes it
 * through the control by identifier, and reads the result back from the control, the cross item
 * and the native item. Calls made before creation find no native toolbar and answer with empty
 * values. Signals are observed through Recorder, and menus are answered by swapping the static
 * CrossToolbarBRV::PopUpMenu hook, which is shared by all controls and therefore restored after
 * each test.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "controls/toolbar/NSToolbarBRV.h"
#include "controls/toolbar/NSToolbarItemBRV.h"
#include "core/NilObjectException.h"
#include "prefs/DebugLog.h"
#include "ToolbarTestSupport.h"

using namespace ToolbarTestSupport;
namespace S = ToolbarButtonStyles;

namespace {

// Records the control's events by item identifier.
struct Recorder {
  QStringList actions;
  QStringList menuChoices;
  QStringList menuRequests;

  // Both lambdas capture this and are connected without a context object, so a Recorder must stay
  // where it was built and the control must not raise these signals once it is gone.
  explicit Recorder(CrossToolbarBRV* control) {
    QObject::connect(control, &CrossToolbarBRV::Action, [this](CrossToolbarItemPtr item) { actions << item->Identifier; });
    // qOverload selects the signature that carries the item and the chosen action. A choice is
    // stored as "identifier:text", for example "more:Second".
    QObject::connect(control, qOverload<CrossToolbarItemPtr, QAction*>(&CrossToolbarBRV::MenuItemSelected),
                     [this](CrossToolbarItemPtr item, QAction* chosen) {
                       menuChoices << item->Identifier + QStringLiteral(":") + chosen->text();
                     });
  }
};

class ToolbarControl : public ::testing::Test {
 protected:
  // Replacement hooks capture locals of the test body by reference, so leaving one installed would
  // let a later menu call write to dead variables.
  void TearDown() override { CrossToolbarBRV::PopUpMenu = mSavedPopUp; }
  ToolbarWindow w;
  // Copied while the fixture is constructed, which is before the test body can replace the hook.
  std::function<QAction*(QMenu&)> mSavedPopUp = CrossToolbarBRV::PopUpMenu;
};

}  // namespace

TEST_F(ToolbarControl, BeforeCreationEverythingAnswersEmpty) {
  CrossToolbarBRV& c = *w.control;
  EXPECT_FALSE(c.Visible());
  EXPECT_FALSE(c.IsCustomizable());
  EXPECT_FALSE(c.GetButtonPushed(QStringLiteral("a")));
  EXPECT_EQ(c.ViewMode(), 0);
  EXPECT_EQ(c.ViewSize(), 0);
  EXPECT_TRUE(c.GetButtonCaption(QStringLiteral("a")).isEmpty());
  EXPECT_EQ(c.GetToolbarItemMac(QStringLiteral("a")), nullptr);
  EXPECT_EQ(c.GetToolbarItemCross(QStringLiteral("a")), nullptr);
  // Setters must also be harmless without a toolbar.
  c.SetButtonEnabled(QStringLiteral("a"), true);
  c.SetViewMode(2);
  c.SetButtonPushed(QStringLiteral("a"), true);
  // The push above leaves no trace. After creation it would: there even an unknown identifier
  // takes the selection.
  EXPECT_FALSE(c.GetButtonPushed(QStringLiteral("a")));
  EXPECT_EQ(c.xMacToolbar(), nullptr);
}

TEST_F(ToolbarControl, CreationInstallsItemsInOrderWithDelegateLists) {
  w.Create({Item(QString(), S::FlexibleSpace), Item(QStringLiteral("open")), Item(QStringLiteral("page"), S::ToggleButton),
            Item(QStringLiteral("sep"), S::Separator), Item(QStringLiteral("gap"), S::Space)});
  NSToolbarBRV* native = w.control->xMacToolbar();
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(qobject_cast<QMainWindow*>(native->parentWidget()), w.window.get());
  // Order follows the input list, but spacing items lose their own identifiers: both "sep" and
  // "gap" come out as the plain space identifier, and the flexible space gets its own constant.
  const QStringList expected{NSToolbarBRV::NSToolbarFlexibleSpaceItemIdentifier, QStringLiteral("open"),
                             QStringLiteral("page"), NSToolbarBRV::NSToolbarSpaceItemIdentifier,
                             NSToolbarBRV::NSToolbarSpaceItemIdentifier};
  EXPECT_EQ(native->Event_toolbarAllowedItemIdentifiers(), expected);
  EXPECT_EQ(native->Event_toolbarDefaultItemIdentifiers(), expected);
  // Of the five items only the toggle button can be selected.
  EXPECT_EQ(native->Event_toolbarSelectableItemIdentifiers(), QStringList{QStringLiteral("page")});
  // Indexes 3 and 4 are "sep" and "gap". Spacing items carry no link back to the control and no
  // label.
  for (int space : {3, 4}) {
    EXPECT_EQ(native->xItems[space]->ButtonInterface, nullptr);
    EXPECT_TRUE(native->xItems[space]->Label().isEmpty());
  }
  EXPECT_EQ(native->xItems[1]->ButtonInterface, w.control);
  EXPECT_EQ(native->xItems[1]->Label(), QStringLiteral("open caption"));
  EXPECT_EQ(native->xItems[1]->PaletteLabel(), QStringLiteral("open caption"));
  // The lookup ignores letter case, and an unknown identifier gives null rather than a new item.
  EXPECT_EQ(native->Event_itemForItemIdentifier(QStringLiteral("OPEN"), true), native->xItems[1]);
  EXPECT_EQ(native->Event_itemForItemIdentifier(QStringLiteral("missing"), false), nullptr);
  EXPECT_EQ(w.control->xItems().size(), 5u);
  EXPECT_TRUE(w.control->Visible());
  EXPECT_EQ(w.control->ViewMode(), 1);
  EXPECT_EQ(native->WindowToolbarStyle(), 2);
}

// An empty list still installs a toolbar, so "no items" and "not created" remain different states.
TEST_F(ToolbarControl, EmptyListInstallsEmptyToolbar) {
  w.Create({});
  ASSERT_NE(w.control->xMacToolbar(), nullptr);
  EXPECT_TRUE(w.control->xMacToolbar()->Event_toolbarAllowedItemIdentifiers().isEmpty());
  EXPECT_TRUE(w.control->xMacToolbar()->Event_toolbarSelectableItemIdentifiers().isEmpty());
}

TEST_F(ToolbarControl, ControlOffAMainWindowIsACallerError) {
  QWidget plain;
  // Declared after plain so that it is destroyed first, while the widget it was given still
  // exists.
  CrossToolbarBRV control(&plain);
  EXPECT_THROW(control.CreateToolbar(nullptr, QStringLiteral("t"), false, false, 1, 1, true, {Item(QStringLiteral("a"))}),
               NilObjectException);
  // The failed call must leave the control as it was before: no native toolbar and no items kept.
  EXPECT_EQ(control.xMacToolbar(), nullptr);
  EXPECT_TRUE(control.xItems().empty());
}

// A scale above 1.0 takes the larger bitmap of a pair, so 1.5 already gives 20 px and not 10. A
// highlighted item uses its selected pair (30 or 60 px), and falls back to the plain pair when it
// has none, which is the last case.
TEST_F(ToolbarControl, ImageFollowsScaleHighlightAndTemplateFlag) {
  struct Case {
    double scale;
    bool highlighted, hasSelected;
    int expectedWidth;
  };
  // Icon pair 10/20 px, selected pair 30/60 px.
  for (const Case& c : {Case{1.0, false, true, 10}, Case{1.5, false, true, 20}, Case{2.0, false, true, 20},
                        Case{1.0, true, true, 30}, Case{2.0, true, true, 60}, Case{1.0, true, false, 10}}) {
    CrossToolbarItemPtr item = Item(QStringLiteral("a"), S::PushButton, Pair(10), c.hasSelected ? Pair(30) : nullptr);
    item->Highlighted = c.highlighted;
    // No window or CreateToolbar call is needed here, because AddItemBRV gets the control
    // directly. It stands before toolbar so that it outlives the native item built with its
    // address.
    CrossToolbarBRV owner(nullptr);
    owner.Scaling = c.scale;
    NSToolbarBRV toolbar(QStringLiteral("t"));
    toolbar.AddItemBRV(&owner, item);
    ASSERT_NE(toolbar.xItems[0]->Image(), nullptr);
    EXPECT_EQ(toolbar.xItems[0]->Image()->Bitmap().width(), c.expectedWidth) << c.scale << c.highlighted;
    EXPECT_TRUE(toolbar.xItems[0]->Image()->IsTemplate());
    EXPECT_TRUE(toolbar.xItems[0]->IconIsTemplate);
  }
}

TEST_F(ToolbarControl, PictureWithoutTheChosenBitmapGivesNoImageInsteadOfFailing) {
  // A default PictureBRV is a non-null icon without any bitmap, so checking the icon pointer alone
  // would not be enough. The same picture is tried on three paths: creation, SetButtonIcon and the
  // rebuild done by SetButtonHighlighted.
  CrossToolbarItemPtr item = Item(QStringLiteral("a"), S::PushButton, std::make_shared<PictureBRV>());
  w.Create({item});
  NSToolbarItemBRV* native = w.control->GetToolbarItemMac(QStringLiteral("a"));
  EXPECT_EQ(native->Image(), nullptr);
  w.control->SetButtonIcon(QStringLiteral("a"), std::make_shared<PictureBRV>());
  EXPECT_EQ(native->Image(), nullptr);
  w.control->SetButtonHighlighted(QStringLiteral("a"), true);
  EXPECT_EQ(native->Image(), nullptr);
}

TEST_F(ToolbarControl, ItemWithoutIconStaysOutOfTemplateAndGetsPlainIconLater) {
  CrossToolbarItemPtr item = Item(QStringLiteral("a"), S::PushButton, nullptr, Pair(30));
  item->Highlighted = true;
  w.Create({item});
  NSToolbarItemBRV* native = w.control->GetToolbarItemMac(QStringLiteral("a"));
  EXPECT_EQ(native->Image(), nullptr);  // a selected icon alone gives no image at creation
  EXPECT_FALSE(native->IconIsTemplate);
  // The shared image rule does take the selected picture.
  EXPECT_NE(NSToolbarBRV::CreateImageBRV(1.0, item), nullptr);
  // An icon added later does not turn the image into a template, unlike an icon that is present at
  // creation.
  w.control->SetButtonIcon(QStringLiteral("a"), Pair(10));
  ASSERT_NE(native->Image(), nullptr);
  EXPECT_FALSE(native->Image()->IsTemplate());
}

TEST_F(ToolbarControl, PressesRouteByIdentifierIgnoringCase) {
  // The last item passes a bare style number. Its press must still be reported through Action like
  // that of an ordinary button.
  w.Create({Item(QStringLiteral("Open")), Item(QStringLiteral("page"), S::ToggleButton), Item(QStringLiteral("odd"), 4)});
  Recorder r(w.control);
  // The match ignores case, but the event carries the item's own spelling, "Open". "nobody"
  // matches nothing and raises nothing, so four presses leave three entries.
  w.control->ButtonPressed(QStringLiteral("OPEN"));
  w.control->ButtonPressed(QStringLiteral("nobody"));
  w.control->GetToolbarItemMac(QStringLiteral("page"))->trigger();
  w.control->GetToolbarItemMac(QStringLiteral("odd"))->trigger();
  EXPECT_EQ(r.actions, (QStringList{QStringLiteral("Open"), QStringLiteral("page"), QStringLiteral("odd")}));
  // A click on a toggle makes it the selected item.
  EXPECT_TRUE(w.control->GetButtonPushed(QStringLiteral("PAGE")));
  EXPECT_TRUE(w.control->GetToolbarItemMac(QStringLiteral("page"))->isChecked());
}

TEST_F(ToolbarControl, ClickOnTheShownButtonReachesAction) {
  w.Create({Item(QStringLiteral("open"))});
  w.window->show();
  // The window has to be on screen before the click, so that the toolbar has laid out its button.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
  Recorder r(w.control);
  // A native item is a QAction, and the visible button is the widget the toolbar made for it.
  // Clicking that widget covers the whole path from mouse to signal, which calling ButtonPressed
  // directly would skip.
  QWidget* button = w.control->xMacToolbar()->widgetForAction(w.control->GetToolbarItemMac(QStringLiteral("open")));
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(r.actions, QStringList{QStringLiteral("open")});
}

TEST_F(ToolbarControl, DropDownAsksForMenuAndReportsChoiceWithoutAction) {
  w.Create({Item(QStringLiteral("more"), S::DropDownMenu)});
  Recorder r(w.control);
  // The handler receives an existing menu by reference to its pointer, so it can either fill that
  // menu or replace the pointer.
  QObject::connect(w.control, &CrossToolbarBRV::CreateMenuForItem, [](CrossToolbarItemPtr, QMenu*& menu) {
    menu->addAction(QStringLiteral("First"));
    menu->addAction(QStringLiteral("Second"));
  });
  int popped = 0;
  // Stands in for the real pop-up, which would wait for a user. value(1) picks the second action
  // and would give null if there were fewer than two.
  CrossToolbarBRV::PopUpMenu = [&popped](QMenu& menu) {
    ++popped;
    return menu.actions().value(1);
  };
  w.control->ButtonPressed(QStringLiteral("MORE"));
  EXPECT_EQ(popped, 1);
  EXPECT_EQ(r.menuChoices, QStringList{QStringLiteral("more:Second")});
  EXPECT_TRUE(r.actions.isEmpty());
}

TEST_F(ToolbarControl, DropDownDismissedOrEmptyRaisesNothingAndMissingMenuIsAnError) {
  w.Create({Item(QStringLiteral("more"), S::DropDownMenu)});
  Recorder r(w.control);
  int shownEmpty = 0;
  // Returning null stands for a menu dismissed without a choice.
  CrossToolbarBRV::PopUpMenu = [&shownEmpty](QMenu& menu) {
    if (menu.isEmpty()) ++shownEmpty;
    return nullptr;
  };
  w.control->ButtonPressed(QStringLiteral("more"));  // no handler: the empty menu still pops up
  EXPECT_EQ(shownEmpty, 1);
  EXPECT_TRUE(r.menuChoices.isEmpty());
  EXPECT_TRUE(r.actions.isEmpty());

  // Connected only now, so that the press above runs without a handler. Because the pointer is
  // passed by reference, the control sees the null and throws instead of popping up a menu.
  QObject::connect(w.control, &CrossToolbarBRV::CreateMenuForItem, [](CrossToolbarItemPtr, QMenu*& menu) { menu = nullptr; });
  EXPECT_THROW(w.control->ButtonPressed(QStringLiteral("more")), NilObjectException);
}

TEST_F(ToolbarControl, PushedStateIsOneSelection) {
  w.Create({Item(QStringLiteral("A"), S::ToggleButton), Item(QStringLiteral("B"), S::ToggleButton)});
  CrossToolbarBRV& c = *w.control;
  struct Step {
    const char* id;
    bool pushed;
    bool aAfter, bAfter;
  };
  const Step steps[] = {
      {"a", true, true, false},   // push A
      {"B", false, true, false},  // unpushing an item that is not selected changes nothing
      {"b", true, false, true},   // pushing B unselects A
      {"b", false, false, false}, // unpushing the selected one clears the selection
      {"zz", true, false, false}, // an identifier no item has still takes the selection
  };
  // Each step starts from the selection the previous one left, so the rows cannot be reordered
  // without changing their expected values.
  for (const Step& s : steps) {
    c.SetButtonPushed(QString::fromLatin1(s.id), s.pushed);
    EXPECT_EQ(c.GetButtonPushed(QStringLiteral("A")), s.aAfter) << s.id << s.pushed;
    EXPECT_EQ(c.GetButtonPushed(QStringLiteral("B")), s.bAfter) << s.id << s.pushed;
    // The native check marks must agree with the control's answer after each step.
    EXPECT_EQ(c.GetToolbarItemMac(QStringLiteral("A"))->isChecked(), s.aAfter);
    EXPECT_EQ(c.GetToolbarItemMac(QStringLiteral("B"))->isChecked(), s.bAfter);
  }
  // The selection is kept even though no item matches, and it too is compared without regard to
  // case.
  EXPECT_TRUE(c.GetButtonPushed(QStringLiteral("ZZ")));
}

TEST_F(ToolbarControl, HighlightIgnoresValueAndRebuildsImages) {
  CrossToolbarItemPtr a = Item(QStringLiteral("a"), S::ToggleButton, Pair(10), Pair(30));
  CrossToolbarItemPtr b = Item(QStringLiteral("b"), S::ToggleButton, Pair(10), Pair(30));
  b->Highlighted = true;
  // The flexible space has no identifier of its own and sits between the two buttons, so the
  // refresh has to get past it to reach b.
  w.Create({a, Item(QString(), S::FlexibleSpace), b});
  // Set after Create, which takes its own scale, so that the widths below do not depend on the
  // display.
  w.control->Scaling = 1.0;
  // The value false is ignored: the named item becomes the highlighted one and the others lose the
  // mark. At scale 1.0, a therefore shows its 30 px selected bitmap and b returns to its 10 px
  // plain one.
  w.control->SetButtonHighlighted(QStringLiteral("A"), false);
  EXPECT_TRUE(a->Highlighted);
  EXPECT_FALSE(b->Highlighted);
  EXPECT_EQ(w.control->GetToolbarItemMac(QStringLiteral("a"))->Image()->Bitmap().width(), 30);
  EXPECT_EQ(w.control->GetToolbarItemMac(QStringLiteral("b"))->Image()->Bitmap().width(), 10);
}

TEST_F(ToolbarControl, HighlightWithNothingToRefreshIsLogged) {
  w.Create({Item(QString(), S::FlexibleSpace)});
  w.control->SetButtonHighlighted(QStringLiteral("ghost"), true);
  // Stops the test on an empty log, because first() needs at least one entry. The message is
  // expected at the front, so nothing may be logged before it.
  ASSERT_FALSE(GlobalMethods::DebugLog().isEmpty());
  EXPECT_TRUE(GlobalMethods::DebugLog().first().contains(QStringLiteral("Failed to SetButtonPushed with name: ghost")));
}

TEST_F(ToolbarControl, CaptionChangesOnlyWhenMoreThanLetterCaseDiffers) {
  w.Create({Item(QStringLiteral("a"))});
  // Differs from "a caption" only in case, so the old text stays.
  w.control->SetButtonCaption(QStringLiteral("A"), QStringLiteral("A CAPTION"));
  EXPECT_EQ(w.control->GetButtonCaption(QStringLiteral("a")), QStringLiteral("a caption"));
  w.control->SetButtonCaption(QStringLiteral("A"), QStringLiteral("Other"));
  EXPECT_EQ(w.control->GetButtonCaption(QStringLiteral("a")), QStringLiteral("Other"));
  EXPECT_EQ(w.control->GetToolbarItemMac(QStringLiteral("a"))->PaletteLabel(), QStringLiteral("Other"));
  // The cross item keeps its creation caption, since the new text goes to the native item only.
  // SetButtonIcon differs here: it updates the cross item's Icon as well.
  EXPECT_EQ(w.control->GetToolbarItemCross(QStringLiteral("a"))->Caption, QStringLiteral("a caption"));
}

TEST_F(ToolbarControl, IconUsesScaleTakenAtCreation) {
  w.Create({Item(QStringLiteral("a"), S::PushButton, Pair(10))});
  w.control->Scaling = 1.0;  // as measured on a 1x display
  PictureBRVPtr replacement = Pair(12);
  w.control->SetButtonIcon(QStringLiteral("A"), replacement);
  EXPECT_EQ(w.control->GetToolbarItemCross(QStringLiteral("a"))->Icon, replacement);
  EXPECT_EQ(w.control->GetToolbarItemMac(QStringLiteral("a"))->Image()->Bitmap().width(), 12);
  // Scaling is read on each SetButtonIcon call: the same picture gives 12 px at 1.0 and 24 px at
  // 2.0.
  w.control->Scaling = 2.0;
  w.control->SetButtonIcon(QStringLiteral("A"), replacement);
  EXPECT_EQ(w.control->GetToolbarItemMac(QStringLiteral("a"))->Image()->Bitmap().width(), 24);
  w.control->SetButtonIcon(QStringLiteral("a"), nullptr);
  EXPECT_EQ(w.control->GetToolbarItemMac(QStringLiteral("a"))->Image(), nullptr);
}

TEST_F(ToolbarControl, DuplicateIdentifiersChangeBothNativeItemsButAnswerTheFirst) {
  CrossToolbarItemPtr first = Item(QStringLiteral("dup"), S::PushButton, Pair(10), Pair(30));
  // Has no selected icon, and its sizes differ from the first item's, so the widths below show
  // which item an image came from.
  CrossToolbarItemPtr second = Item(QStringLiteral("dup"), S::PushButton, Pair(14));
  second->Caption = QStringLiteral("second");
  w.Create({first, second});
  CrossToolbarBRV& c = *w.control;
  NSToolbarBRV* native = c.xMacToolbar();
  // Setters go on to every native item with the identifier, while the getters below stop at the
  // first match.
  c.SetButtonEnabled(QStringLiteral("dup"), false);
  EXPECT_FALSE(native->xItems[0]->isEnabled());
  EXPECT_FALSE(native->xItems[1]->isEnabled());
  EXPECT_EQ(c.GetButtonCaption(QStringLiteral("dup")), QStringLiteral("dup caption"));
  EXPECT_EQ(c.GetToolbarItemMac(QStringLiteral("dup")), native->xItems[0]);
  EXPECT_EQ(c.GetToolbarItemCross(QStringLiteral("dup")), first);

  PictureBRVPtr replacement = Pair(16);
  c.Scaling = 1.0;
  // Only the first cross item stores the new icon, yet both native items show it, so the second
  // one displays 16 px while its own Icon is still the 14 px pair.
  c.SetButtonIcon(QStringLiteral("dup"), replacement);
  EXPECT_EQ(first->Icon, replacement);
  EXPECT_NE(second->Icon, replacement);
  EXPECT_EQ(native->xItems[1]->Image()->Bitmap().width(), 16);

  // Both cross items are marked, but the image for both native items is built from the first
  // match. From its own pictures the second could only fall back to a plain icon.
  c.SetButtonHighlighted(QStringLiteral("dup"), true);
  EXPECT_TRUE(first->Highlighted);
  EXPECT_TRUE(second->Highlighted);
  EXPECT_EQ(native->xItems[1]->Image()->Bitmap().width(), 30);  // the first item's selected icon
}

TEST_F(ToolbarControl, BordersWholeToolbarModesAndVisibility) {
  w.Create({Item(QStringLiteral("a")), Item(QStringLiteral("b"))});
  CrossToolbarBRV& c = *w.control;
  c.SetItemBorders(true);
  // Must follow SetItemBorders, which sets the whole toolbar and would overwrite this single
  // exception.
  c.SetButtonBordred(QStringLiteral("B"), false);
  EXPECT_TRUE(c.GetToolbarItemMac(QStringLiteral("a"))->Bordered());
  EXPECT_FALSE(c.GetToolbarItemMac(QStringLiteral("b"))->Bordered());
  auto* button = qobject_cast<QToolButton*>(c.xMacToolbar()->widgetForAction(c.GetToolbarItemMac(QStringLiteral("a"))));
  ASSERT_NE(button, nullptr);
  // A bordered item is shown as a QToolButton with auto-raise off, so its frame is drawn even when
  // the mouse is elsewhere.
  EXPECT_FALSE(button->autoRaise());
  c.SetViewMode(3);
  c.SetViewSize(2);
  EXPECT_EQ(c.ViewMode(), 3);
  EXPECT_EQ(c.ViewSize(), 2);
  EXPECT_EQ(c.xMacToolbar()->toolButtonStyle(), Qt::ToolButtonTextOnly);
  c.SetVisible(false);
  EXPECT_FALSE(c.Visible());
  EXPECT_FALSE(c.IsCustomizable());
  c.ShowCustomizationSheet();  // nothing to open on these desktops
}

TEST_F(ToolbarControl, TearDownReturnsToUninstalledAndAllowsRebuild) {
  CrossToolbarItemPtr a = Item(QStringLiteral("a"));
  w.Create({a});
  // QPointer turns null when the toolbar is destroyed, which lets the test detect the deletion
  // without touching freed memory.
  QPointer<NSToolbarBRV> old = w.control->xMacToolbar();
  NSToolbarItemBRV* oldItem = w.control->GetToolbarItemMac(QStringLiteral("a"));
  w.control->TearDownToolbar();
  EXPECT_EQ(w.control->xMacToolbar(), nullptr);
  EXPECT_TRUE(w.control->xItems().empty());
  EXPECT_FALSE(w.control->Visible());
  // This read must come before the deferred deletes are sent below, because oldItem is a raw
  // pointer that is valid only until then.
  EXPECT_EQ(oldItem->ButtonInterface, nullptr);  // a late click reaches no control
  // The native toolbar is released by deferred deletion, and no event loop is running here to
  // carry it out, so the pending events are delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(old.isNull());
  // The cross item a is reused: it is held by shared pointer and outlives the native item built
  // from it.
  w.Create({a, Item(QStringLiteral("b"))});
  EXPECT_EQ(w.control->xItems().size(), 2u);
  EXPECT_NE(w.control->GetToolbarItemMac(QStringLiteral("b")), nullptr);
}

TEST_F(ToolbarControl, ClosingRaisesClosingThenTearsDown) {
  w.Create({Item(QStringLiteral("a"))});
  bool hadToolbarAtClosing = false;
  // Sampled inside the handler, because handlers of Closing may still use the toolbar. Once
  // Event_Closing returns it is gone.
  QObject::connect(w.control, &CrossToolbarBRV::Closing, [&] { hadToolbarAtClosing = w.control->xMacToolbar() != nullptr; });
  QStringList order;
  // Both connections must exist before show(), which raises Opening and then
  // RequestToolbarDetails, once each.
  QObject::connect(w.control, &CrossToolbarBRV::Opening, [&] { order << QStringLiteral("Opening"); });
  QObject::connect(w.control, &CrossToolbarBRV::RequestToolbarDetails, [&] { order << QStringLiteral("Details"); });
  w.window->show();
  EXPECT_EQ(order, (QStringList{QStringLiteral("Opening"), QStringLiteral("Details")}));
  w.control->Event_Closing();
  EXPECT_TRUE(hadToolbarAtClosing);
  EXPECT_EQ(w.control->xMacToolbar(), nullptr);
}
