/*
 * Checks the search field's delayed search, its options menu and the order in which both are wound
 * up at closing. The fixture replaces the clock and the pop-up call, so deadlines are met by
 * moving a number and a menu "opens" without waiting for a user. Searches go from RequestSearch
 * through a bound timer to DeliverSearch. Menu work goes through short deferred timers that are
 * valid for one generation of the options, so tests call Settle to let them run or fire a held
 * timer by hand to show that it is stale.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "controls/toolbar/NativeSearchDeferredTimerBRV.h"
#include "controls/toolbar/NativeSearchFieldBRV.h"
#include "controls/toolbar/NativeSearchMenuItemBRV.h"
#include "ToolbarTestSupport.h"

namespace {

// Lets the 1 ms deferred timers fire.
void Settle() {
  // Several short waits instead of one, because a deferred action can queue another: a choice, for
  // example, leads to a rebuild.
  for (int i = 0; i < 6; ++i) QTest::qWait(3);
}

// A shown, active window holding a container and the field, on a fake microsecond clock.
class SearchFieldFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both hooks are static and so shared by every field, which is why the values found here are
    // kept for TearDown.
    savedClock = NativeSearchFieldBRV::MicrosecondClock;
    savedPopUp = NativeSearchFieldBRV::PopUpMenu;
    NativeSearchFieldBRV::MicrosecondClock = [this] { return now; };
    NativeSearchFieldBRV::PopUpMenu = [this](QMenu& menu, const QPoint&) {
      ++popUps;
      if (whilePoppedUp) whilePoppedUp(menu);
    };
    window = std::make_unique<QMainWindow>();
    container = new QWidget;
    window->setCentralWidget(container);
    auto* layout = new QVBoxLayout(container);
    field = new NativeSearchFieldBRV(container);
    layout->addWidget(field);
    timer = new QTimer(window.get());
    // The timer only ticks; DeliverSearch decides by the clock whether a search is due. Most tests
    // call it directly and do not wait for real time.
    QObject::connect(timer, &QTimer::timeout, field, [this] { field->DeliverSearch(); });
    QObject::connect(field, &NativeSearchFieldBRV::SearchRequested, [this](const QString& text) {
      searches << text;
      timerRunningAtDelivery = timer->isActive();
    });
  }
  void TearDown() override {
    // The window owns the container, the field and the timer, so the raw pointers to them end
    // here. It goes before the hooks change, so the field is destroyed under the same hooks it ran
    // with.
    window.reset();
    NativeSearchFieldBRV::MicrosecondClock = savedClock;
    NativeSearchFieldBRV::PopUpMenu = savedPopUp;
  }

  // Being shown counts as the field's opening; before that, search requests are ignored and menu
  // refreshes are not queued.
  void Open() {
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    field->setFocus();
  }

  // An owner that offers the options below (and counts its builds).
  void OfferOptions(const std::function<void(QMenu*)>& build) {
    // The flag is read at each question and not copied, so a test can change the owner's answer
    // midway.
    QObject::connect(field, &NativeSearchFieldBRV::OptionsValid, [this](bool& valid) { valid = optionsValid; });
    QObject::connect(field, &NativeSearchFieldBRV::BuildOptions, [this, build](QMenu* menu) {
      ++builds;
      build(menu);
    });
    QObject::connect(field, &NativeSearchFieldBRV::OptionChosen, [this](const QString& tag) { chosen << tag; });
  }

  void TwoOptions(QMenu* menu) {
    // The two tags differ in type on purpose: OptionChosen delivers text, so the number 7 has to
    // arrive as "7".
    field->AddOption(menu, QStringLiteral("Names"), QStringLiteral("names"), true);
    field->AddOption(menu, QStringLiteral("Values"), 7, false);
  }

  // In microseconds, while delays are given in milliseconds, so a delay of 150 moves a deadline by
  // 150'000.
  double now = 1'000'000;
  std::function<double()> savedClock;
  std::function<void(QMenu&, const QPoint&)> savedPopUp;
  std::function<void(QMenu&)> whilePoppedUp;
  std::unique_ptr<QMainWindow> window;
  QWidget* container = nullptr;
  NativeSearchFieldBRV* field = nullptr;
  QTimer* timer = nullptr;
  QStringList searches;
  QStringList chosen;
  // Starts as true, so a test that expects false also fails when no search was delivered at all.
  bool timerRunningAtDelivery = true;
  bool optionsValid = true;
  int builds = 0;
  int popUps = 0;
};

}  // namespace

// ---- debounced search ----

TEST_F(SearchFieldFixture, DelaysDefaultToOneHundredFiftyAndNegativeStoresZero) {
  Open();
  field->setText(QStringLiteral("abc"));
  field->SetSearchTimer(timer, 150);
  // A negative delay stands for the one given with the timer, here 150.
  field->RequestSearch(-1);
  EXPECT_TRUE(field->IsSearchPending());
  EXPECT_DOUBLE_EQ(field->SearchDeadline(), now + 150'000);
  EXPECT_EQ(timer->interval(), 150);
  // The timer keeps repeating, so a tick that comes before the deadline is followed by another and
  // the search is not lost.
  EXPECT_FALSE(timer->isSingleShot());
  // Binding even the same timer again drops the pending search; the negative delay is kept as 0.
  field->SetSearchTimer(timer, -20);
  EXPECT_EQ(field->SearchDelay(), 0);
  EXPECT_FALSE(field->IsSearchPending());
}

TEST_F(SearchFieldFixture, EmptyTextIsDueAtOnce) {
  Open();
  field->SetSearchTimer(timer, 150);
  field->RequestSearch(500);
  // Clearing the field should show at once, so the requested 500 ms are set aside: the deadline is
  // the present moment and the timer ticks after 1 ms.
  EXPECT_DOUBLE_EQ(field->SearchDeadline(), now);
  EXPECT_EQ(timer->interval(), 1);
  field->DeliverSearch();
  EXPECT_EQ(searches, QStringList{QString()});
}

TEST_F(SearchFieldFixture, RequestsInABurstDeliverOnceWithTheTextAtDelivery) {
  Open();
  field->SetSearchTimer(timer, 150);
  const double start = now;
  for (int request = 0; request < 3; ++request) {
    // Requests fall at 0, 100 and 200 ms, and each moves the deadline to 150 ms after itself: 150,
    // 250, then 350. The loop below steps by 10 ms from 200, so the first delivery must come at
    // exactly 350.
    now = start + request * 100'000;
    field->setText(QStringLiteral("step %1").arg(request));
    field->RequestSearch();
    field->DeliverSearch();  // a tick right after each request is early
  }
  // The text changes without a new request, so receiving it shows that the field is read at
  // delivery and not at the request.
  field->setText(QStringLiteral("final"));
  int deliveredAt = -1;
  for (int ms = 200; ms <= 600; ms += 10) {
    now = start + ms * 1000.0;
    const qsizetype before = searches.size();
    field->DeliverSearch();
    if (searches.size() > before && deliveredAt < 0) deliveredAt = ms;
  }
  EXPECT_EQ(searches, QStringList{QStringLiteral("final")});
  EXPECT_EQ(deliveredAt, 350);
  EXPECT_FALSE(timerRunningAtDelivery);  // stopped before the event, so no second delivery
}

TEST_F(SearchFieldFixture, RequestIgnoredBeforeOpeningWhileClosingOrWithoutTimer) {
  field->setText(QStringLiteral("x"));
  field->SetSearchTimer(timer, 10);
  field->RequestSearch();  // not opened yet
  EXPECT_FALSE(field->IsSearchPending());
  EXPECT_FALSE(timer->isActive());
  Open();
  field->SetSearchTimer(nullptr, 10);
  field->RequestSearch();
  // Without a bound timer nothing could ever deliver the search, so the request must not leave one
  // pending.
  EXPECT_FALSE(field->IsSearchPending());
  field->SetSearchTimer(timer, 10);
  field->Event_Closing();
  field->RequestSearch();
  EXPECT_FALSE(field->IsSearchPending());
  // Closing also lets go of the timer, so the field no longer refers to an object of its owner.
  EXPECT_EQ(field->BoundSearchTimer(), nullptr);
}

TEST_F(SearchFieldFixture, NothingPendingOrEarlyDeliversNothing) {
  Open();
  field->SetSearchTimer(timer, 100);
  field->DeliverSearch();
  field->setText(QStringLiteral("q"));
  field->RequestSearch();
  // One microsecond short of the 100 ms: still too early, and the timer has to go on. The next
  // microsecond reaches the deadline, which itself counts as due.
  now += 99'999;
  field->DeliverSearch();
  EXPECT_TRUE(searches.isEmpty());
  EXPECT_TRUE(timer->isActive());
  now += 1;
  field->DeliverSearch();
  // The first delivery cleared the pending search, so this extra tick finds nothing to send.
  field->DeliverSearch();
  EXPECT_EQ(searches.size(), 1);
}

TEST_F(SearchFieldFixture, DueSearchOfAnUnusableFieldIsDroppedNotDelayed) {
  QWidget other;
  other.show();
  // Each entry makes the field or its owner unusable after the request but before the search is
  // due.
  const std::vector<std::pair<const char*, std::function<void()>>> breakers = {
      {"disabled", [&] { field->setEnabled(false); }},
      {"hidden", [&] { field->hide(); }},
      {"window hidden", [&] { window->hide(); }},
      {"window closed for good", [&] { window->setProperty("ClosedForSureBRV", true); }},
      {"owner in another window", [&] { field->SetMenuOwner(&other); }},
      {"owner hidden", [&] {
         field->SetMenuOwner(container);
         container->hide();
       }},
  };
  for (const auto& [name, breakIt] : breakers) {
    SetUp();
    Open();
    field->setText(QStringLiteral("t"));
    field->SetSearchTimer(timer, 10);
    field->RequestSearch();
    breakIt();
    // 20 ms against a delay of 10, so the deadline is certainly past and only the state of the
    // field can hold the search back.
    now += 20'000;
    field->DeliverSearch();
    // The request is gone rather than waiting, so a field that becomes usable again does not send
    // an outdated search.
    EXPECT_FALSE(field->IsSearchPending()) << name;
    EXPECT_TRUE(searches.isEmpty()) << name;
    TearDown();
    searches.clear();
  }
}

TEST_F(SearchFieldFixture, NewTimerCancelsThePendingSearchAndIsStopped) {
  Open();
  field->setText(QStringLiteral("t"));
  field->SetSearchTimer(timer, 10);
  field->RequestSearch();
  QTimer second;
  // Started beforehand so that the check below means something: a newly bound timer is stopped and
  // runs again only for a request.
  second.start(1000);
  field->SetSearchTimer(&second, 10);
  EXPECT_FALSE(field->IsSearchPending());
  EXPECT_FALSE(timer->isActive());
  EXPECT_FALSE(second.isActive());
  EXPECT_EQ(field->BoundSearchTimer(), &second);
}

// ---- owner, keys and deferred actions ----

TEST_F(SearchFieldFixture, OwnerBeforeOpeningQueuesOnceAtOpening) {
  field->SetMenuOwner(container);
  // Before opening the owner is only remembered: no timer and no new generation.
  EXPECT_EQ(field->RefreshTimer(), nullptr);
  EXPECT_EQ(field->Generation(), 0u);
  // The opening runs inside show(); its 1 ms refresh may already have fired once the wait for
  // the window's activation returns, so the queue is looked at before any event runs.
  window->show();
  EXPECT_NE(field->RefreshTimer(), nullptr);
  Open();
  // Taken after opening, so the checks below count only the changes made here. Clearing the owner
  // also starts a new generation, which makes queued work stale, but it queues no refresh.
  const quint64 g = field->Generation();
  field->SetMenuOwner(nullptr);
  EXPECT_EQ(field->Generation(), g + 1);
  EXPECT_EQ(field->RefreshTimer(), nullptr);
  field->SetMenuOwner(container);
  EXPECT_EQ(field->Generation(), g + 2);
  EXPECT_NE(field->RefreshTimer(), nullptr);
}

TEST_F(SearchFieldFixture, OptionDownGoesToKeyDownUnlessAnOwnerIsSet) {
  Open();
  QStringList keys;
  QObject::connect(field, &NativeSearchFieldBRV::KeyDown, [&](const QString& key, bool& handled) {
    keys << key;
    handled = key == QString(QChar(27));
  });
  QTest::keyClick(field, Qt::Key_Down, Qt::AltModifier);
  // Without an owner there is no menu to open, so the key reaches the KeyDown handler as character
  // 31.
  EXPECT_EQ(keys, QStringList{QString(QChar(31))});
  EXPECT_EQ(field->OpenMenuTimer(), nullptr);

  field->SetMenuOwner(container);
  keys.clear();
  QTest::keyClick(field, Qt::Key_Down, Qt::AltModifier);
  EXPECT_TRUE(keys.isEmpty());
  EXPECT_NE(field->OpenMenuTimer(), nullptr);
  // Only the menu key is kept from the handler; other keys still arrive while an owner is set.
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_EQ(keys, QStringList{QString(QChar(27))});
}

TEST_F(SearchFieldFixture, OptionsOfferedOnlyWhileTheOwnerSaysSoAndIsUsable) {
  QWidget otherWindow;
  otherWindow.show();
  Open();
  OfferOptions([this](QMenu* menu) { TwoOptions(menu); });
  struct Case {
    const char* name;
    std::function<void()> setUp;
    int popUps;
  };
  const Case cases[] = {
      {"usable container", [] {}, 1},
      {"owner says no", [this] { optionsValid = false; }, 0},
      {"container disabled", [this] { container->setEnabled(false); }, 0},
      {"owner is another window", [&] { field->SetMenuOwner(&otherWindow); }, 0},
      {"owner is the field's window", [this] { field->SetMenuOwner(window.get()); }, 1},
  };
  for (const Case& c : cases) {
    // Each round starts again from a usable state, and Settle runs the refresh queued by
    // SetMenuOwner before the case spoils something.
    optionsValid = true;
    container->setEnabled(true);
    field->setEnabled(true);
    field->SetMenuOwner(container);
    Settle();
    popUps = 0;
    c.setUp();
    // Called without a Settle after the case's change, so the owner has to be judged at the moment
    // of opening and not at the last refresh.
    field->ShowOptionsMenu();
    EXPECT_EQ(popUps, c.popUps) << c.name;
  }
}

TEST_F(SearchFieldFixture, WithoutAnOptionsValidHandlerNothingIsOffered) {
  Open();
  QObject::connect(field, &NativeSearchFieldBRV::BuildOptions, [this](QMenu* menu) { TwoOptions(menu); });
  field->SetMenuOwner(container);
  Settle();
  field->ShowOptionsMenu();
  // The answer starts as no, so an owner that never replies to OptionsValid gets no menu, although
  // it could build one.
  EXPECT_EQ(popUps, 0);
}

TEST_F(SearchFieldFixture, StaleOrReplacedTimersDoNothing) {
  Open();
  OfferOptions([this](QMenu* menu) { TwoOptions(menu); });
  field->SetMenuOwner(container);
  // Holding the pointer keeps the timer alive after the field has dropped it, so the test can fire
  // it late by hand.
  NativeSearchFieldBRV::TimerPtr queued = field->RefreshTimer();
  ASSERT_NE(queued, nullptr);
  field->InvalidateOptions();
  // The invalidation began a new generation, and the timer still carries the former one.
  queued->Event_Action();  // fired after the invalidation
  EXPECT_EQ(builds, 0);

  field->SetMenuOwner(container);
  NativeSearchFieldBRV::TimerPtr first = field->RefreshTimer();
  field->RefreshOptions();  // no effect on the queue
  // Reset because the direct refresh above may build; from here only the deferred timers count.
  builds = 0;
  field->SetMenuOwner(container);
  NativeSearchFieldBRV::TimerPtr replaced = field->RefreshTimer();
  ASSERT_NE(replaced, first);
  first->Event_Action();
  EXPECT_EQ(builds, 0);
  // A timer held in no slot but still pointing at the field does nothing either.
  NativeSearchDeferredTimerBRV loose(field, field->Generation());
  // Its generation is the current one, so the number alone is not enough: the timer must also be
  // the one the field holds in its slot.
  loose.Event_Action();
  EXPECT_EQ(builds, 0);
  Settle();
  // Only the replacement was allowed to act, so the three timers lead to a single build.
  EXPECT_EQ(builds, 1);

  field->SetMenuOwner(container);
  NativeSearchFieldBRV::TimerPtr beforeClose = field->RefreshTimer();
  field->Event_Closing();
  beforeClose->Event_Action();
  Settle();
  EXPECT_EQ(builds, 1);
}

TEST_F(SearchFieldFixture, ClosingPutsBackTheFieldsOwnSearchMenu) {
  QMenu own;
  own.addAction(QStringLiteral("Recent"));
  field->SetSearchMenuTemplate(&own);
  Open();
  OfferOptions([this](QMenu* menu) { TwoOptions(menu); });
  field->SetMenuOwner(container);
  Settle();
  // While options exist, their menu takes the place of the one the owner of the field had set.
  EXPECT_EQ(field->SearchMenuTemplate(), field->OptionsMenu());
  EXPECT_NE(field->KeyMonitor(), nullptr);
  field->Event_Closing();
  EXPECT_EQ(field->SearchMenuTemplate(), &own);
  EXPECT_EQ(field->KeyMonitor(), nullptr);
  EXPECT_EQ(field->OptionsMenu(), nullptr);
}

// ---- options menu ----

TEST_F(SearchFieldFixture, NoOptionsLeaveTheFormerSearchMenu) {
  QMenu own;
  field->SetSearchMenuTemplate(&own);
  Open();
  OfferOptions([](QMenu*) {});
  field->SetMenuOwner(container);
  Settle();
  // The build did run but added nothing, so an empty menu never replaces the former one.
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(field->SearchMenuTemplate(), &own);
  EXPECT_EQ(field->PresentedMenu(), nullptr);
}

TEST_F(SearchFieldFixture, BuildFlattensVisibleItemsInOrderWithSeparatorsAtAnyDepth) {
  Open();
  OfferOptions([this](QMenu* menu) {
    QMenu* scope = menu->addMenu(QStringLiteral("Scope"));
    field->AddOption(scope, QStringLiteral("Keys"), QStringLiteral("k"), false);
    scope->addSeparator();
    field->AddOption(scope, QStringLiteral("Values"), QStringLiteral("v"), true);
    // Neither a hidden entry nor anything below a hidden parent may appear, even when the child
    // itself is visible.
    QAction* hidden = menu->addAction(QStringLiteral("Hidden"));
    hidden->setVisible(false);
    QMenu* hiddenParent = menu->addMenu(QStringLiteral("Hidden parent"));
    field->AddOption(hiddenParent, QStringLiteral("Below hidden"), 1, false);
    hiddenParent->menuAction()->setVisible(false);
    // An entry whose text is a single dash is turned into a separator.
    menu->addAction(QStringLiteral("-"));
    field->AddOption(menu, QStringLiteral("Case"), QStringLiteral("c"), false);
  });
  field->SetMenuOwner(container);
  Settle();
  const auto& items = field->NativeItems();
  ASSERT_EQ(items.size(), 6u);
  // An empty title stands for a separator. The places are Scope 0, Keys 1, separator 2, Values 3,
  // separator 4 and Case 5.
  const QStringList titles{QStringLiteral("Scope"), QStringLiteral("Keys"), QString(), QStringLiteral("Values"),
                           QString(), QStringLiteral("Case")};
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i]->isSeparator(), titles[int(i)].isEmpty()) << i;
    if (!items[i]->isSeparator()) {
      EXPECT_EQ(items[i]->text(), titles[int(i)]);
      // Separators take a place as well, so Case has tag 5 although it is only the fourth entry
      // with a title.
      EXPECT_EQ(items[i]->data().toInt(), int(i)) << "tag is the place in the build order";
    }
  }
  ASSERT_NE(items[0]->menu(), nullptr);
  // The list is flat, but the menus stay nested: Scope still holds Keys, the separator and Values.
  EXPECT_EQ(items[0]->menu()->actions().size(), 3);
  EXPECT_TRUE(items[3]->isChecked());
  EXPECT_EQ(field->OptionsMenu()->title(), QStringLiteral("Search Options"));
  EXPECT_EQ(field->SearchMenuTemplate(), field->OptionsMenu());
}

TEST_F(SearchFieldFixture, ChoiceArrivesAfterTheMenuClosedOnceAndRebuilds) {
  Open();
  OfferOptions([this](QMenu* menu) { TwoOptions(menu); });
  field->SetMenuOwner(container);
  Settle();
  whilePoppedUp = [this](QMenu& menu) {
    Q_EMIT menu.aboutToShow();
    EXPECT_TRUE(menu.actions().value(1)->isEnabled());
    menu.actions().value(1)->trigger();
    EXPECT_TRUE(chosen.isEmpty()) << "never inside the menu";
  };
  const int buildsBefore = builds;
  field->ShowOptionsMenu();
  EXPECT_EQ(popUps, 1);
  EXPECT_FALSE(field->IsMenuOpen());
  Settle();
  // The handler runs from a deferred timer after the menu has ended, so an owner can change the
  // options without pulling an open menu away.
  EXPECT_EQ(chosen, QStringList{QStringLiteral("7")});
  EXPECT_GE(builds, buildsBefore + 2);  // before the pop-up and after the choice
}

TEST_F(SearchFieldFixture, ChoiceFromAMenuBuiltBeforeInvalidationIsNeverDelivered) {
  Open();
  OfferOptions([this](QMenu* menu) { TwoOptions(menu); });
  field->SetMenuOwner(container);
  Settle();
  // The shared pointer keeps the item alive when the field drops its menu, as a click already
  // under way might.
  std::shared_ptr<QAction> old = field->NativeItems().at(0);
  field->InvalidateOptions();
  // The item is cut off from the field by now, so triggering it must queue nothing.
  old->trigger();
  auto* item = dynamic_cast<NativeSearchMenuItemBRV*>(old.get());
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(item->Event_validateMenuItem(item)) << "a detached item is never enabled";
  Settle();
  EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(SearchFieldFixture, ItemBelowADisabledParentIsNoChoice) {
  Open();
  OfferOptions([this](QMenu* menu) {
    QMenu* parent = menu->addMenu(QStringLiteral("Off"));
    field->AddOption(parent, QStringLiteral("Inside"), QStringLiteral("inside"), false);
    parent->menuAction()->setEnabled(false);
  });
  field->SetMenuOwner(container);
  Settle();
  // Place 0 is the parent and place 1 the option inside it. The option's own action is enabled, so
  // the field has to look at the parents too before it accepts the choice.
  whilePoppedUp = [this](QMenu&) { field->NativeItems().at(1)->trigger(); };
  field->ShowOptionsMenu();
  Settle();
  EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(SearchFieldFixture, OpenRequestsCollapseAndAnOpenMenuRefusesAnother) {
  Open();
  OfferOptions([this](QMenu* menu) { TwoOptions(menu); });
  field->SetMenuOwner(container);
  Settle();
  QTest::keyClick(field, Qt::Key_Down, Qt::AltModifier);
  // The second press comes before the deferred timer has run, so both share one opening.
  QTest::keyClick(field, Qt::Key_Down, Qt::AltModifier);
  int nested = 0;
  whilePoppedUp = [&](QMenu&) {
    EXPECT_TRUE(field->IsMenuOpen());
    const int before = popUps;
    // A second opening from inside the first must return without reaching the pop-up hook.
    field->ShowOptionsMenu();
    nested += popUps - before;
  };
  Settle();
  EXPECT_EQ(popUps, 1);
  EXPECT_EQ(nested, 0);
}

TEST_F(SearchFieldFixture, KeyMonitorTakesOnlyPlainOptionDownInTheEditedField) {
  Open();
  OfferOptions([this](QMenu* menu) { TwoOptions(menu); });
  field->SetMenuOwner(container);
  Settle();
  ASSERT_NE(field->KeyMonitor(), nullptr);
  QWidget otherWindow;
  otherWindow.show();
  struct Case {
    const char* name;
    QWidget* target;
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat;
    bool queued;
  };
  const Case cases[] = {
      // Sent to the container while the field is edited, so that only the monitor can act.
      {"option down", container, Qt::AltModifier, false, true},
      {"option down with keypad flag", container, Qt::AltModifier | Qt::KeypadModifier, false, true},
      {"repeat", container, Qt::AltModifier, true, false},
      {"shift too", container, Qt::AltModifier | Qt::ShiftModifier, false, false},
      {"command too", container, Qt::AltModifier | Qt::ControlModifier, false, false},
      {"another window", &otherWindow, Qt::AltModifier, false, false},
  };
  for (const Case& c : cases) {
    field->InvalidateOptions();  // drops a queued opening
    field->RefreshOptions();
    ASSERT_EQ(field->OpenMenuTimer(), nullptr);
    // The event is built by hand because the table needs combinations such as auto-repeat. The
    // keypad flag is accepted because some platforms set it for the arrow keys.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, c.modifiers, QString(), c.autoRepeat);
    QApplication::sendEvent(c.target, &press);
    EXPECT_EQ(field->OpenMenuTimer() != nullptr, c.queued) << c.name;
  }
  // Not being edited: the key passes on.
  field->InvalidateOptions();
  field->RefreshOptions();
  container->setFocus();
  field->clearFocus();
  // The same key goes to the same target as in the first case, so the lost focus alone makes the
  // difference.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier);
  QApplication::sendEvent(container, &press);
  EXPECT_EQ(field->OpenMenuTimer(), nullptr);
}

TEST_F(SearchFieldFixture, ClosingWithATimerPendingCancelsIt) {
  Open();
  OfferOptions([this](QMenu* menu) { TwoOptions(menu); });
  field->SetMenuOwner(container);
  EXPECT_NE(field->RefreshTimer(), nullptr);
  field->Event_Closing();
  EXPECT_EQ(field->RefreshTimer(), nullptr);
  // Time passes after the closing, so a timer that had only been forgotten and not cancelled would
  // show as a build.
  Settle();
  EXPECT_EQ(builds, 0);
}

TEST_F(SearchFieldFixture, MenuShownByTheFieldIsValidatedAndRebuiltWhenItCloses) {
  Open();
  OfferOptions([this](QMenu* menu) { TwoOptions(menu); });
  field->SetMenuOwner(container);
  Settle();
  // The pointer is used again in the second round, after a rebuild, so the field must refill this
  // menu rather than replace it.
  QMenu* menu = field->SearchMenuTemplate();
  ASSERT_EQ(menu, field->OptionsMenu());
  for (bool valid : {true, false}) {
    optionsValid = valid;
    const int before = builds;
    // Opened directly and not through the PopUpMenu hook, so validation has to hang on the menu's
    // own signals.
    menu->popup(field->mapToGlobal(QPoint(0, field->height())));  // as the magnifying glass shows it
    // An owner that answers no leaves the entries visible but disabled; their check marks stay as
    // built.
    EXPECT_EQ(menu->actions().value(0)->isEnabled(), valid);
    EXPECT_TRUE(menu->actions().value(0)->isChecked());
    EXPECT_FALSE(menu->actions().value(1)->isChecked());
    menu->hide();
    EXPECT_NE(field->RefreshTimer(), nullptr) << "the end of tracking queues a rebuild";
    Settle();
    // Exactly one build a round: opening this way validates the entries but does not build them
    // again.
    EXPECT_EQ(builds, before + 1);
  }
}

// A screen reader reads the field by its placeholder (unless the owner named it) and its two
// glyph buttons by what they do.
TEST_F(SearchFieldFixture, TheFieldAndItsButtonsAreNamedForAScreenReader) {
  field->setPlaceholderText(QStringLiteral("Search JSON"));
  Open();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name), "Search JSON");
  QStringList buttons;
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(field);
  // The buttons are not named in code that the test can reach by pointer, so they are found as a
  // screen reader finds them, among the field's accessible children.
  for (int index = 0; index < node->childCount(); ++index) buttons << node->child(index)->text(QAccessible::Name);
  EXPECT_TRUE(buttons.contains("Clear search")) << buttons.join(',').toStdString();
  EXPECT_TRUE(buttons.contains("Search options")) << buttons.join(',').toStdString();

  // A later placeholder renames a field named after the former one; an owner's own name stays.
  field->hide();
  field->setPlaceholderText(QStringLiteral("Search table"));
  field->show();
  EXPECT_EQ(field->accessibleName(), "Search table");
  field->hide();
  field->setAccessibleName(QStringLiteral("Find rows"));
  field->setPlaceholderText(QStringLiteral("Search"));
  field->show();
  EXPECT_EQ(field->accessibleName(), "Find rows");
}
