/*
 * Checks the settings window, its Updates and Debug pages, the choice of the desktop's network
 * program, and the notices given when preferences cannot be saved or read. A test usually sets the
 * debug mode and stored values first, opens the window, works its controls, and then relaunches to
 * see what was really stored. Debug mode, the web and activity blocks, the network hooks and the
 * notice hooks outlive a single window, so fixtures and tests reset them. Rows that reuse a test
 * close their window and flush its deletion before the next one opens.
 */
#include <QAccessible>
#include <QApplication>
#include <QAccessibleInterface>
#include <QDir>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <csignal>
#include <sys/resource.h>

#include "../../SupportWindowTest.h"
#include "controls/CheckboxBRV.h"
#include "controls/toolbar/CrossToolbarBRV.h"
#include "core/VersionInfo.h"
#include "support/info/RateSchedule.h"
#include "support/settings/NetworkSettings.h"
#include "support/settings/ui/ccDebugSettings.h"
#include "support/settings/ui/ccSoftwareUpdate.h"
#include "support/settings/ui/wndPreferences.h"
#include "support/web/UsageReport.h"
#include "support/web/ui/UpdateCheck.h"
#include "support/web/ui/WebNotices.h"
#include "platform/PreferenceDomains.h"
#include "prefs/ApplicationIdentity.h"
#include "windows/PreferenceNotices.h"

// Replaces the search for a network program and its start with members of the fixture, so no test
// starts a real program and each can decide whether one exists.
class SettingsTest : public SupportWindowTest {
 protected:
  void SetUp() override {
    SupportWindowTest::SetUp();
    CoreWhiteLabel::ResetWebNoticesForTesting();
    // The finder reads the member on each call, so a test can assign an empty program halfway and
    // the next layout sees it.
    NetworkSettings::SetFinder([this] { return network; });
    NetworkSettings::SetStarter([this](const NetworkSettings::Program& program) {
      // Path and arguments are joined by one space, so a program without arguments is recorded
      // with a space at its end. PaneButtonsOpenTheirPagesAndTheNetworkProgram expects exactly
      // that.
      started << program.path + u' ' + program.arguments.join(u' ');
      return true;
    });
  }
  void TearDown() override {
    // Debug mode is a global switch, and a test stopped by an ASSERT may leave it on. It is turned
    // off here so that the next window does not gain a Debug page.
    GlobalMethods::SetLaunchDebugMode(false);
    SupportWindowTest::TearDown();
    // Both hooks hold a pointer to this fixture and must be dropped before it is destroyed.
    NetworkSettings::SetFinder({});
    NetworkSettings::SetStarter({});
    CoreWhiteLabel::ResetWebNoticesForTesting();
  }
  // Returns the window already open when there is one, so a test that wants a new window has to
  // close the old one first.
  wndPreferences* Open() {
    wndPreferences::ShowPreferencesWindow();
    return Windows<wndPreferences>().value(0);
  }
  // Every stored byte of the preference folder.
  QByteArray Stored() {
    // Saving first brings pending changes into the files. Otherwise the bytes read below would
    // miss them.
    CorePreferences::Save();
    QByteArray all;
    QDirIterator files(mFolder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile file(files.next());
      // The file name goes in with the contents, so a file that appears or is renamed changes the
      // result even if it is empty.
      if (file.open(QIODevice::ReadOnly)) all += file.fileName().toUtf8() + file.readAll();
    }
    return all;
  }
  // The relaunch makes this the value on disk and not the one in memory. An absent record and an
  // absent key both give nullopt, which keeps "nothing stored" apart from a stored 0.
  std::optional<qint64> StoredLastPanel() {
    Relaunch();
    const auto record = CorePreferences::GetPrefsDictionaryValue(QString::fromLatin1(wndPreferences::kWindowKey));
    if (!record || !record->HasKey(QStringLiteral("LastPanel"))) return std::nullopt;
    return record->Value(QStringLiteral("LastPanel")).toLongLong();
  }
  NetworkSettings::Program network{QStringLiteral("/usr/bin/nm-connection-editor"), {}};
  QStringList started;
};

// Without debug mode the stored page is ignored and Updates is shown. With it, the value is
// brought into the range 0 to 1: a stored 5 opens page 1 and a stored -3 opens page 0.
TEST_F(SettingsTest, StoredPageAndDebugModeDecideThePageTitleAndToolbar) {
  const struct {
    std::optional<qint64> stored;
    bool debug;
    int page;
  } cases[] = {
      {std::nullopt, false, 0}, {0, false, 0}, {1, false, 0}, {2, false, 0}, {5, false, 0}, {-3, false, 0},
      {std::nullopt, true, 0},  {0, true, 0},  {1, true, 1},  {2, true, 1},  {5, true, 1},  {-3, true, 0},
  };
  for (const auto& entry : cases) {
    const std::string what = std::to_string(entry.stored.value_or(-99)) + (entry.debug ? " debug" : "");
    GlobalMethods::SetLaunchDebugMode(entry.debug);
    // A new record is written for each row, so a row with nothing stored also removes the page
    // number of the row before. The record and the debug mode both have to be in place before
    // Open().
    Dictionary record;
    if (entry.stored) record.SetValue(QStringLiteral("LastPanel"), *entry.stored);
    CorePreferences::SetPrefsDictionaryValue(QString::fromLatin1(wndPreferences::kWindowKey), record);
    wndPreferences* window = Open();
    ASSERT_NE(window, nullptr) << what;
    EXPECT_EQ(window->panMain->currentIndex(), entry.page) << what;
    EXPECT_EQ(window->windowTitle(), entry.page == 1 ? QStringLiteral("Debug") : QStringLiteral("Updates")) << what;
    QStringList identifiers;
    for (const auto& item : window->xToolbar->xItems()) identifiers << item->Identifier;
    // The first and last toolbar items have no identifier and stand on both sides of the page
    // buttons. The Debug button exists in debug mode only.
    EXPECT_EQ(identifiers, entry.debug ? QStringList({"", "btnSoftwareUpdate", "btnDebug", ""})
                                       : QStringList({"", "btnSoftwareUpdate", ""}))
        << what;
    EXPECT_TRUE(window->xToolbar->GetButtonPushed(entry.page == 1 ? QStringLiteral("btnDebug")
                                                                  : QStringLiteral("btnSoftwareUpdate")))
        << what;
    const int paneHeight = entry.page == 1 ? window->ccDebugSettings1->height() : window->ccSoftwareUpdate1->height();
    // The page area takes the height of the pane shown, not of the taller one, so the window
    // changes height with the page while its width stays at 481.
    EXPECT_EQ(window->panMain->height(), paneHeight) << what;
    EXPECT_EQ(window->width(), 481) << what;
    EXPECT_FALSE(window->IncludeInWindowMenu);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(SettingsTest, ClosingStoresTheDebugPageAndOmitsTheUpdatesPage) {
  GlobalMethods::SetLaunchDebugMode(true);
  wndPreferences* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->panMain->height(), 448);
  window->xToolbar_Action(window->xToolbar->GetToolbarItemCross(QStringLiteral("btnDebug")));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Debug"));
  // Updates needs 448 and Debug 431, so changing the page has to shrink the area by 17.
  EXPECT_EQ(window->panMain->height(), 431);
  window->close();
  EXPECT_EQ(StoredLastPanel(), std::optional<qint64>(1));
  window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->panMain->currentIndex(), 1);
  window->xToolbar_Action(window->xToolbar->GetToolbarItemCross(QStringLiteral("btnSoftwareUpdate")));
  window->close();
  // Updates is the page used when nothing is stored, so it is recorded by leaving the key out. The
  // 1 stored by the first close has to be removed for that, not merely left unwritten.
  EXPECT_EQ(StoredLastPanel(), std::nullopt);
  // The previous window was closed, so Open() makes a new one here. An action without a toolbar
  // item is answered with an exception instead of being ignored.
  EXPECT_THROW(Open()->xToolbar_Action(nullptr), std::exception);
}

TEST_F(SettingsTest, ASecondCommandRaisesTheOpenWindowUnchanged) {
  GlobalMethods::SetLaunchDebugMode(true);
  wndPreferences* window = Open();
  // The window is moved off its first page before the second command. If that command set the page
  // again, the index would fall back to 0 and show it.
  window->ChangeTitle(1, true, false);
  EXPECT_EQ(Open(), window);
  EXPECT_EQ(Windows<wndPreferences>().size(), 1);
  EXPECT_EQ(window->panMain->currentIndex(), 1);
}

// Escape closes the window from whatever control holds the keys, as File's Close does.
TEST_F(SettingsTest, EscapeClosesTheWindow) {
  // The window may be deleted when it closes. QPointer then turns null, so the wait below can
  // accept a deleted window as well as a hidden one without reading freed memory.
  QPointer<wndPreferences> window = Open();
  ASSERT_TRUE(window);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
  QTest::keyClick(keys, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window || !window->isVisible(); }, 2000));
}

TEST_F(SettingsTest, ClickingTheShownPageKeepsItAndTheWindowHasOnlyACloseBox) {
  GlobalMethods::SetLaunchDebugMode(true);
  wndPreferences* window = Open();
  ASSERT_NE(window, nullptr);
  const QSize size = window->size();
  // Updates is already shown, so this press changes no page. The button must stay pushed all the
  // same, and title and size must not move.
  window->xToolbar_Action(window->xToolbar->GetToolbarItemCross(QStringLiteral("btnSoftwareUpdate")));
  EXPECT_EQ(window->panMain->currentIndex(), 0);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Updates"));
  EXPECT_EQ(window->size(), size);
  EXPECT_TRUE(window->xToolbar->GetButtonPushed(QStringLiteral("btnSoftwareUpdate")));
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowFullscreenButtonHint));
}

// The page selector's buttons read as page tabs, the shown page's selected (not checked: a
// reader would say both), and a press chooses its page.
TEST_F(SettingsTest, PageButtonsAreSelectedPageTabsForAScreenReader) {
  GlobalMethods::SetLaunchDebugMode(true);
  wndPreferences* window = Open();
  ASSERT_NE(window, nullptr);
  QMap<QString, QAccessibleInterface*> tabs;
  for (QToolButton* button : window->findChildren<QToolButton*>()) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
    // Other tool buttons may sit in the window, so the tabs are picked by the role a reader sees.
    if (node && node->role() == QAccessible::PageTab) tabs.insert(node->text(QAccessible::Name), node);
  }
  // QMap sorts its keys, so the expected order does not depend on the order of the buttons. This
  // is an ASSERT because a missing name would give a null pointer in the lines below.
  ASSERT_EQ(tabs.keys(), QStringList({QStringLiteral("Debug"), QStringLiteral("Updates")}));
  EXPECT_TRUE(tabs.value(QStringLiteral("Updates"))->state().selected);
  EXPECT_FALSE(tabs.value(QStringLiteral("Debug"))->state().selected);
  QAccessibleActionInterface* press = tabs.value(QStringLiteral("Debug"))->actionInterface();
  ASSERT_TRUE(press);
  press->doAction(QAccessibleActionInterface::pressAction());
  QCoreApplication::processEvents();
  EXPECT_EQ(window->panMain->currentIndex(), 1);
  // The shown page's tab is the selected one, as a reader says of a page tab.
  EXPECT_TRUE(tabs.value(QStringLiteral("Debug"))->state().selected);
  EXPECT_FALSE(tabs.value(QStringLiteral("Updates"))->state().selected);
  for (QAccessibleInterface* tab : tabs) {
    EXPECT_TRUE(tab->state().selectable);
    EXPECT_FALSE(tab->state().checkable);
    EXPECT_FALSE(tab->state().checked);
  }
}

// The Debug page's tab bar has one tab: it is no Tab stop, and a reader is not told it can take
// the focus.
TEST_F(SettingsTest, TheDebugPagesBarOfOneTabIsNoTabStop) {
  GlobalMethods::SetLaunchDebugMode(true);
  wndPreferences* window = Open();
  ASSERT_NE(window, nullptr);
  // The bar has to be on the visible page, because isVisible() is false for a control on a page
  // that is not shown.
  window->xToolbar_Action(window->xToolbar->GetToolbarItemCross(QStringLiteral("btnDebug")));
  ASSERT_EQ(window->panMain->currentIndex(), 1);
  QTabBar* bar = window->ccDebugSettings1->tabAdvanced->tabBar();
  ASSERT_EQ(bar->count(), 1);
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(bar)->state().focusable);
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(window->ccDebugSettings1->tabAdvanced)->state().focusable);
  // Only the bar is taken out of the Tab order. The controls on its page must still be reached by
  // Tab.
  EXPECT_EQ(window->ccDebugSettings1->chkAppStoreRateDontAskAgain->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
}

TEST_F(SettingsTest, OpeningThePaneWritesNothing) {
  CorePreferences::SetPrefsValue(QStringLiteral("CheckUpdatesAtStartup"), true, false);
  CoreWhiteLabel::SetWebsiteNoticesEnabled(true);
  const QByteArray before = Stored();
  GlobalMethods::SetLaunchDebugMode(true);
  CorePreferences::SetPrefsValue(QString::fromLatin1(RateSchedule::kHasRatedKey), true, false);
  // The second snapshot includes the flag just set and is the one compared after opening. The
  // first differs from it by that flag, which proves at the end that Stored() does notice a single
  // changed preference.
  const QByteArray withFlag = Stored();
  wndPreferences* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->ccSoftwareUpdate1->chkSUCheckAtStartup->Value());
  EXPECT_TRUE(window->ccSoftwareUpdate1->chkNews->Value());
  EXPECT_TRUE(window->ccDebugSettings1->chkAppStoreRateHasRated->Value());
  EXPECT_FALSE(window->ccDebugSettings1->chkAppStoreRateDontAskAgain->Value());
  EXPECT_EQ(Stored(), withFlag);
  EXPECT_NE(before, withFlag);
}

TEST_F(SettingsTest, SwitchesAreStoredAtOnceAndSurviveARelaunch) {
  GlobalMethods::SetLaunchDebugMode(true);
  wndPreferences* window = Open();
  ASSERT_NE(window, nullptr);
  // The starting value is read and not assumed, so the checks below expect its opposite whatever
  // the default is.
  const bool automatic = window->ccSoftwareUpdate1->chkSUCheckAtStartup->Value();
  window->ccSoftwareUpdate1->chkSUCheckAtStartup->click();
  window->ccDebugSettings1->chkAppStoreRateDontAskAgain->click();
  window->ccSoftwareUpdate1->chkNews->click();
  const bool news = window->ccSoftwareUpdate1->chkNews->Value();
  ASSERT_TRUE(window->ccSoftwareUpdate1->chkUsage->Value());  // on while nothing is stored
  window->ccSoftwareUpdate1->chkUsage->click();
  window->close();
  Relaunch();
  // A new launch starts without the session's blocks, so only the stored choices decide.
  CoreWhiteLabel::ResetActivityForTesting();
  CoreWhiteLabel::ResetWebNoticesForTesting();
  EXPECT_EQ(CorePreferences::GetPrefsBoolValue(QStringLiteral("CheckUpdatesAtStartup")), !automatic);
  EXPECT_TRUE(CorePreferences::GetPrefsBoolValue(QString::fromLatin1(RateSchedule::kDontAskAgainKey)));
  // The neighbouring flag was not clicked and must still be off, so storing one box does not write
  // the other.
  EXPECT_FALSE(CorePreferences::GetPrefsBoolValue(QString::fromLatin1(RateSchedule::kHasRatedKey)));
  EXPECT_EQ(CoreWhiteLabel::WebsiteNoticesEnabled(), news);
  EXPECT_FALSE(CoreWhiteLabel::ActivityReportingEnabled());
  window = Open();
  EXPECT_EQ(window->ccSoftwareUpdate1->chkSUCheckAtStartup->Value(), !automatic);
  EXPECT_EQ(window->ccSoftwareUpdate1->chkNews->Value(), news);
  EXPECT_FALSE(window->ccSoftwareUpdate1->chkUsage->Value());
  window->close();
  // Unchecking keeps the key, as an explicit False.
  window = Open();
  window->ccDebugSettings1->chkAppStoreRateDontAskAgain->click();
  Relaunch();
  // True is passed as the value for a missing key, so this gives false only if an explicit False
  // was stored. With a default of false, a removed key would pass unnoticed.
  EXPECT_FALSE(CorePreferences::GetPrefsBoolValue(QString::fromLatin1(RateSchedule::kDontAskAgainKey), QString(), true));
}

// Clicks the box where a user would, on its indicator.
void ClickBox(CheckboxBRV* box) {
  // The style decides where the indicator lies, so its rectangle is taken from the style with the
  // box's own state. A click at the centre of a wide box could fall beside the part that reacts.
  QStyleOptionButton option;
  option.initFrom(box);
  const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

TEST_F(SettingsTest, DebugPageFlagsClickedByMouseDecideTheNextLaunch) {
  GlobalMethods::SetLaunchDebugMode(true);
  CorePreferences::SetPrefsValue(QString::fromLatin1(CorePreferences::kFirstRunDateKey), QDateTime::currentDateTime().addDays(-30));
  // Makes sure the prompt would be due without the flags. Otherwise the result expected after
  // checking a box could come from the dates.
  ASSERT_TRUE(RateSchedule::IsDue(QDateTime::currentDateTime()));
  const struct {
    const char* what;
    // A pointer to member names the box independently of a window, because each pass opens a new
    // window and needs the same box in it again.
    CheckboxBRV* ccDebugSettings::*box;
    const char* key;
    const char* otherKey;
  } cases[] = {
      {"don't ask again", &ccDebugSettings::chkAppStoreRateDontAskAgain, RateSchedule::kDontAskAgainKey,
       RateSchedule::kHasRatedKey},
      {"has rated", &ccDebugSettings::chkAppStoreRateHasRated, RateSchedule::kHasRatedKey,
       RateSchedule::kDontAskAgainKey},
  };
  for (const auto& entry : cases) {
    const QString key = QString::fromLatin1(entry.key);
    const QString other = QString::fromLatin1(entry.otherKey);
    // The order matters, since a click toggles: the first pass turns the flag on and the second,
    // starting from the stored True, turns it off. That also leaves both flags off for the next
    // row.
    for (const bool checked : {true, false}) {
      const std::string what = std::string(entry.what) + (checked ? " checked" : " unchecked");
      wndPreferences* window = Open();
      ASSERT_NE(window, nullptr) << what;
      window->xToolbar_Action(window->xToolbar->GetToolbarItemCross(QStringLiteral("btnDebug")));
      CheckboxBRV* box = window->ccDebugSettings1->*entry.box;
      ASSERT_TRUE(box->isVisible()) << what;
      ClickBox(box);
      EXPECT_EQ(box->Value(), checked) << what;
      window->close();
      Relaunch();
      // The default is the opposite of the expected value, so a missing key fails in both passes.
      EXPECT_EQ(CorePreferences::GetPrefsBoolValue(key, QString(), !checked), checked) << what;
      EXPECT_FALSE(CorePreferences::GetPrefsBoolValue(other, QString(), false)) << what;
      // Checked means not due and unchecked means due again, so each box alone decides whether the
      // prompt appears at the next launch.
      EXPECT_EQ(RateSchedule::IsDue(QDateTime::currentDateTime()), !checked) << what;
      window = Open();
      EXPECT_EQ((window->ccDebugSettings1->*entry.box)->Value(), checked) << what;
      window->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
}

TEST_F(SettingsTest, AFailedChoiceWriteExplainsAndShowsTheChoiceInForce) {
  const struct {
    const char* what;
    CheckboxBRV* ccSoftwareUpdate::*box;
    bool (*store)(bool);
    QString message;
  } cases[] = {
      {"news", &ccSoftwareUpdate::chkNews, &CoreWhiteLabel::SetWebsiteNoticesEnabled,
       "The news preference could not be saved. Checks are stopped for this session. Please try again."},
      {"usage", &ccSoftwareUpdate::chkUsage, &CoreWhiteLabel::SetActivityReportingEnabled,
       "The privacy preference could not be saved. Usage reporting is stopped for this session. Please try again."},
  };
  for (const auto& entry : cases) {
    // The choice is stored as off while the store still works, so the click below tries to turn it
    // on, and falling back to the choice in force means an unchecked box.
    ASSERT_TRUE(entry.store(false)) << entry.what;
    // Off in the store only, not blocked for the session: the click below is what must fail.
    CoreWhiteLabel::ResetActivityForTesting();
    CoreWhiteLabel::ResetWebNoticesForTesting();
    messages.clear();
    wndPreferences* window = Open();
    ASSERT_NE(window, nullptr) << entry.what;
    CheckboxBRV* box = window->ccSoftwareUpdate1->*entry.box;
    ASSERT_FALSE(box->Value()) << entry.what;
    CorePreferences::ResetForTesting();  // the store is gone: nothing can be written
    box->click();
    EXPECT_FALSE(box->Value()) << entry.what;
    EXPECT_EQ(messages, QStringList(entry.message)) << entry.what;
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Brings the preference store back for the next row, whose first step has to write
    // successfully.
    LoadPreferences();
  }
  // A failed usage write stops reporting for the whole session. This fixture's own TearDown resets
  // only the news side, so the usage side is reset here.
  CoreWhiteLabel::ResetActivityForTesting();
}

TEST_F(SettingsTest, WithoutNetworkSettingsTheWindowEndsAtThePrivacyGroup) {
  wndPreferences* window = Open();
  ASSERT_NE(window, nullptr);
  // The part of the window above the pages is measured and not assumed, so the last check compares
  // only how the window follows its page: 448 to 416, or 32 less, without the network button.
  const int toolbar = window->height() - window->panMain->height();
  EXPECT_EQ(window->panMain->height(), 448);
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  network = {};
  window = Open();
  ASSERT_NE(window, nullptr);
  // isVisibleTo asks whether the button would show if the pane did, so it tells a hidden button
  // from one whose page or window is not on screen.
  EXPECT_FALSE(window->ccSoftwareUpdate1->btnNetworkSettings->isVisibleTo(window->ccSoftwareUpdate1));
  EXPECT_EQ(window->panMain->height(), 416);
  EXPECT_EQ(window->height(), 416 + toolbar);
}

TEST_F(SettingsTest, NoProtectedValueIsStoredInClear) {
  // Turning usage reports on through the pane makes the installation token, a protected value.
  CoreWhiteLabel::SetStartupHandledProbe([] { return true; });
  // Usage starts as off, so the click on its box below turns it on, and that is the step that
  // makes the token.
  ASSERT_TRUE(CoreWhiteLabel::SetActivityReportingEnabled(false));
  const QString secret = QStringLiteral("Secret-Account-Value-7d41");
  CorePreferences::SetProtectedPreference(QStringLiteral("SettingsTestProtected"), secret);
  GlobalMethods::SetLaunchDebugMode(true);
  wndPreferences* window = Open();
  ASSERT_NE(window, nullptr);
  ccSoftwareUpdate* pane = window->ccSoftwareUpdate1;
  for (CheckboxBRV* box : {pane->chkSUCheckAtStartup, pane->chkUsage,
                           window->ccDebugSettings1->chkAppStoreRateDontAskAgain,
                           window->ccDebugSettings1->chkAppStoreRateHasRated})
    box->click();
  EXPECT_TRUE(pane->chkUsage->Value());
  window->xToolbar_Action(window->xToolbar->GetToolbarItemCross(QStringLiteral("btnDebug")));
  window->close();
  CoreWhiteLabel::AskCreateAccount();
  // The request above may have opened an account window, so all top-level windows are closed and
  // not just the settings, before the files are read.
  for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
  CoreWhiteLabel::ResetActivityForTesting();
  CoreWhiteLabel::SetStartupHandledProbe({});

  const QString token = CorePreferences::GetProtectedPreference(QStringLiteral("Brevant.Activity.Token.v1"));
  ASSERT_EQ(token.size(), 64);
  const QByteArray stored = Stored();
  // Each value is searched for as it is, without regard to case in case it was stored in other
  // letters, and in its Base64 form, which a plain text search would miss.
  for (const QString& value : {token, secret}) {
    EXPECT_FALSE(stored.contains(value.toUtf8())) << value.toStdString();
    EXPECT_FALSE(stored.toLower().contains(value.toLower().toUtf8())) << value.toStdString();
    EXPECT_FALSE(stored.contains(value.toUtf8().toBase64())) << value.toStdString();
  }
  // Still there, and readable after a new launch.
  Relaunch();
  EXPECT_EQ(CorePreferences::GetProtectedPreference(QStringLiteral("Brevant.Activity.Token.v1")), token);
  EXPECT_EQ(CorePreferences::GetProtectedPreference(QStringLiteral("SettingsTestProtected")), secret);
}

// Check for Updates is off while the check runs: the keys are on no other control meanwhile, and
// come back to it once the check ends.
TEST_F(SettingsTest, TheKeysComeBackToCheckForUpdatesOnceTheCheckEnds) {
  wndPreferences* window = Open();
  ASSERT_TRUE(window);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QPushButton* check = window->ccSoftwareUpdate1->btnUpdateCheck;
  check->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(check->hasFocus());
  CoreWhiteLabel::SoftwareUpdateProgress(0, 0, true, QStringLiteral("Checking..."));
  EXPECT_FALSE(check->isEnabled());
  // Qt hands the focus of a disabled widget to the next one in the Tab order. A null focus widget
  // shows that this was prevented, so a Space pressed during the check cannot change a
  // neighbouring switch.
  EXPECT_EQ(QApplication::focusWidget(), nullptr);
  CoreWhiteLabel::SoftwareUpdateProgress(0, 0, false, QString());
  EXPECT_TRUE(check->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), check);
}

// One report must reach both panes, and the values are brought into range first: 150 of 100 shows
// as 100 and -5 as 0. A maximum of -1 becomes 0, and a QProgressBar with both ends at 0 shows a
// busy bar without a percentage.
TEST_F(SettingsTest, ProgressReportsReachEveryLivePane) {
  auto first = std::make_unique<ccSoftwareUpdate>();
  auto second = std::make_unique<ccSoftwareUpdate>();
  const struct {
    int value;
    int maximum;
    int shownValue;
    int shownMaximum;
  } cases[] = {{50, 100, 50, 100}, {150, 100, 100, 100}, {-5, 100, 0, 100}, {0, 0, 0, 0}, {3, -1, 0, 0}};
  for (const auto& entry : cases) {
    CoreWhiteLabel::SoftwareUpdateProgress(entry.value, entry.maximum, true, QStringLiteral("Checking..."));
    for (ccSoftwareUpdate* pane : {first.get(), second.get()}) {
      EXPECT_EQ(pane->progUpdates->maximum(), entry.shownMaximum) << entry.value << "/" << entry.maximum;
      EXPECT_EQ(pane->progUpdates->value(), entry.shownValue) << entry.value << "/" << entry.maximum;
      EXPECT_TRUE(pane->progUpdates->isVisibleTo(pane));
      EXPECT_FALSE(pane->lblSoftwareUpdateSmallStatus->isVisibleTo(pane));
      EXPECT_FALSE(pane->btnUpdateCheck->isEnabled());
      EXPECT_EQ(pane->lblSoftwareUpdateBigStatus->text(), QStringLiteral("Checking..."));
    }
  }
  // The idle pane takes its text from this stored message and not from the report, whose text is
  // empty, so it has to be stored before the closing report is sent.
  CorePreferences::SetPrefsValue(QStringLiteral("SoftwareUpdateLastMsg"), QStringLiteral("Norvalk is up to date."));
  // A destroyed pane must leave the list that reports go through. If it stayed, the next report
  // would reach a deleted object; the count of 1 at the end checks the same.
  second.reset();
  CoreWhiteLabel::SoftwareUpdateProgress(0, 0, false, QString());
  EXPECT_EQ(first->lblSoftwareUpdateBigStatus->text(), QStringLiteral("Norvalk is up to date."));
  EXPECT_EQ(first->lblSoftwareUpdateBigStatus->toolTip(), QStringLiteral("Norvalk is up to date."));
  EXPECT_FALSE(first->progUpdates->isVisibleTo(first.get()));
  EXPECT_TRUE(first->btnUpdateCheck->isEnabled());
  EXPECT_EQ(CoreWhiteLabel::xUpdateGUIs().size(), 1);
}

TEST_F(SettingsTest, IdlePaneShowsTheStoredResultAndNever) {
  ccSoftwareUpdate pane;
  EXPECT_EQ(pane.lblInstalledVersion->text(), QStringLiteral("Norvalk 1.0.5"));
  EXPECT_EQ(pane.lblSoftwareUpdateBigStatus->text(), QStringLiteral("Not checked."));
  EXPECT_EQ(pane.lblSoftwareUpdateSmallStatus->text(), QStringLiteral("Never"));
  EXPECT_EQ(pane.lblSoftwareUpdateSmallStatus->toolTip(), QStringLiteral("Never"));
  const QString disclosure = pane.lblUsageDetails->text();
  for (const char* named : {"installation identifier", "versions", "edition", "Documents and passwords"})
    EXPECT_TRUE(disclosure.contains(QLatin1String(named))) << named;
  // The reports carry an installation identifier, as the text itself says, so it must not call
  // them anonymous.
  EXPECT_FALSE(disclosure.contains(QStringLiteral("anonymous"), Qt::CaseInsensitive));
}

TEST_F(SettingsTest, LayoutFollowsThePaneWidth) {
  ccSoftwareUpdate pane;
  pane.show();  // resizes reach a shown pane as they happen
  const struct {
    int width;
    int buttonTop;
    int updatesHeight;
    int detailsHeight;
  } cases[] = {{481, 118, 140, 42}, {440, 146, 168, 56}, {360, 146, 168, 70}};
  // Below the full width the update button moves down by 28, from 118 to 146, and its group grows
  // by the same 28, from 140 to 168. The usage text gains 14 in height at each narrower step.
  for (const auto& entry : cases) {
    pane.resize(entry.width, pane.height());
    EXPECT_EQ(pane.btnUpdateCheck->y(), entry.buttonTop) << entry.width;
    EXPECT_EQ(pane.grpUpdates->height(), entry.updatesHeight) << entry.width;
    EXPECT_EQ(pane.lblUsageDetails->height(), entry.detailsHeight) << entry.width;
    // The pane sets its own height from its content plus a margin of 20. The height handed to
    // resize() is therefore only a starting value.
    EXPECT_EQ(pane.height(), pane.ContentBottom() + 20) << entry.width;
  }
  pane.resize(481, pane.height());
  EXPECT_EQ(pane.grpNews->y(), 164);
  // The privacy group ends at 262 + 134 = 396 and the network button starts 12 below it, at 408.
  // The height of 448 less the margin of 20 puts the end of the content at 428.
  EXPECT_EQ(pane.grpPrivacy->y(), 262);
  EXPECT_EQ(pane.grpPrivacy->height(), 134);
  EXPECT_EQ(pane.btnNetworkSettings->y(), 408);
  EXPECT_EQ(pane.height(), 448);
  // At 360 the delete button has come too close to the manage button and moves below it.
  pane.resize(360, pane.height());
  EXPECT_EQ(pane.btnDeleteAccount->y(), pane.btnManageAccount->y() + pane.btnManageAccount->height() + 8);

  network = {};
  // Changing the member does not touch the pane. The change of width from 360 to 481 makes it lay
  // itself out again, now without the button, so the content ends at 396 and the height is 396 +
  // 20 = 416.
  pane.resize(481, pane.height());
  EXPECT_FALSE(pane.btnNetworkSettings->isVisibleTo(&pane));
  EXPECT_EQ(pane.ContentBottom(), 396);
  EXPECT_EQ(pane.height(), 416);
}

TEST_F(SettingsTest, PaneButtonsOpenTheirPagesAndTheNetworkProgram) {
  ccSoftwareUpdate pane;
  pane.btnPrivacyPolicy->click();
  pane.btnManageAccount->click();
  pane.btnDeleteAccount->click();
  const QString site = QString::fromLatin1(kSite);
  EXPECT_EQ(opened, QStringList({site + "/privacy.php?desktop=1", site + "/account/?desktop=1",
                                 site + "/account/delete.php?desktop=1"}));
  pane.btnNetworkSettings->click();
  EXPECT_EQ(started, QStringList(QStringLiteral("/usr/bin/nm-connection-editor ")));
}

TEST_F(SettingsTest, TabOrderOfThePane) {
  ccSoftwareUpdate pane;
  // The network button closes the chain of eight because the fixture's finder reports a program.
  // With an empty program it would be hidden and the chain shorter.
  EXPECT_EQ(TabChain(pane.chkSUCheckAtStartup, 8),
            (QList<QWidget*>{pane.chkSUCheckAtStartup, pane.btnUpdateCheck, pane.chkNews, pane.chkUsage,
                             pane.btnPrivacyPolicy, pane.btnManageAccount, pane.btnDeleteAccount, pane.btnNetworkSettings}));
}

// The desktop name may be a colon-separated list, so "ubuntu:GNOME" has to be recognised as GNOME.
// A desktop whose own program is absent falls back to the connection editor, as an unlisted
// desktop does, and with nothing installed the path stays empty.
TEST(NetworkSettingsProgram, TheDesktopsOwnProgramElseTheEditor) {
  // Builds a lookup that knows only the given names, so the result does not depend on what is
  // installed on this machine.
  const auto installed = [](QStringList names) {
    return [names](const QString& name) { return names.contains(name) ? QStringLiteral("/bin/") + name : QString(); };
  };
  const QStringList all = {"gnome-control-center", "systemsettings", "nm-connection-editor"};
  const struct {
    const char* desktop;
    QStringList present;
    QString path;
    QStringList arguments;
  } cases[] = {
      {"ubuntu:GNOME", all, "/bin/gnome-control-center", {"network"}},
      {"KDE", all, "/bin/systemsettings", {"kcm_networkmanagement"}},
      {"XFCE", all, "/bin/nm-connection-editor", {}},
      {"GNOME", {"nm-connection-editor"}, "/bin/nm-connection-editor", {}},
      {"", {}, "", {}},
  };
  for (const auto& entry : cases) {
    const NetworkSettings::Program program = NetworkSettings::Find(QString::fromLatin1(entry.desktop), installed(entry.present));
    EXPECT_EQ(program.path, entry.path) << entry.desktop;
    EXPECT_EQ(program.arguments, entry.arguments) << entry.desktop;
  }
}

// Adds the notice path to the settings fixture and collects the notices as text instead of showing
// them. The shower is set before Install(), so a notice raised from then on already lands in the
// list.
class SettingsNoticeTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    PreferenceNotices::ResetForTesting();
    PreferenceNotices::SetShower([this](const QString& text) { notices << text; });
    PreferenceNotices::Install();
  }
  void TearDown() override {
    // The sink goes first, so no notice can arrive while the shower, which holds a pointer to this
    // fixture, is being removed. The base TearDown runs last.
    PreferenceDomains::SetNoticeSink({});
    PreferenceNotices::SetShower({});
    PreferenceNotices::ResetForTesting();
    SettingsTest::TearDown();
  }
  QString OwnFile() const {
    return mFolder + QStringLiteral("/prefs/") + ApplicationIdentity::BundleIdentifier() + QStringLiteral(".plist");
  }
  QStringList notices;
};

// A switch whose change the preference file cannot keep is told once, naming the file and why; the
// switch shows the value in effect for the rest of the run.
TEST_F(SettingsNoticeTest, AChangeTheFileCannotKeepIsToldOnceAndTheSwitchShowsWhatIsInEffect) {
  wndPreferences* window = Open();
  ASSERT_NE(window, nullptr);
  CheckboxBRV* box = window->ccSoftwareUpdate1->chkSUCheckAtStartup;
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  box->setFocus();
  const bool before = box->Value();
  // A file-size limit makes every write of the preference file fail, for root as well.
  std::signal(SIGXFSZ, SIG_IGN);
  // With SIGXFSZ ignored, a write beyond the limit returns an error. By default the signal would
  // end the test program.
  struct rlimit saved {};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit none = saved;
  // Only the soft limit is lowered and the hard limit is kept, because a process without
  // privileges may raise its soft limit again but not its hard one.
  none.rlim_cur = 1;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
  QTest::keyClick(box, Qt::Key_Space);
  // Runs the event loop for a moment, so a notice that was queued during the change is delivered.
  QTest::qWait(20);
  // Results are only gathered while the limit is in force and checked after it is lifted. The
  // limit covers the whole process, so a failed check could not write its report to a file, and an
  // early return would leave the limit set.
  const bool changed = box->Value();
  const bool inEffect = CorePreferences::GetPrefsBoolValue(QStringLiteral("CheckUpdatesAtStartup"));
  QTest::keyClick(box, Qt::Key_Space);  // a second change that cannot be kept either
  // Together with the press before, this brings the switch back to the value of the first change,
  // which is why the box is compared with that value below. Three writes have failed by now and
  // one notice is expected.
  QTest::keyClick(box, Qt::Key_Space);
  QTest::qWait(20);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_NE(changed, before);
  EXPECT_EQ(inEffect, changed);
  EXPECT_EQ(box->Value(), changed);
  ASSERT_EQ(notices.size(), 1) << notices.join(u'\n').toStdString();
  EXPECT_TRUE(notices[0].startsWith(QStringLiteral("Your settings could not be saved.\n\n")));
  EXPECT_TRUE(notices[0].contains(QLatin1Char('"') + OwnFile() + QLatin1Char('"'))) << notices[0].toStdString();
  EXPECT_TRUE(notices[0].endsWith(QStringLiteral(" Settings changed now apply only until Norvalk quits.")));
}

// A preference file cut short is set aside at start, and the start says so, with where it went.
TEST_F(SettingsNoticeTest, AnUnreadablePreferenceFileIsToldAtStart) {
  CorePreferences::Save();
  QFile file(OwnFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray whole = file.readAll();
  file.close();
  // Shows that the stored site is in the file before it is cut. Only then does its absence after
  // the load prove that the defaults are in effect.
  ASSERT_TRUE(whole.contains("WebServiceSite"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // Half of the file ends in the middle of the property list, so it cannot be read as a whole.
  file.write(whole.left(whole.size() / 2));
  file.close();
  LoadPreferences();  // as the next launch does
  QTest::qWait(20);
  ASSERT_EQ(notices.size(), 1) << notices.join(u'\n').toStdString();
  EXPECT_TRUE(notices[0].startsWith(QStringLiteral("Your preferences could not be read.\n\n")));
  EXPECT_TRUE(notices[0].contains(QLatin1Char('"') + OwnFile() + QLatin1Char('"')));
  EXPECT_TRUE(notices[0].contains(QStringLiteral("It was set aside as \"") + OwnFile() +
                                  QStringLiteral(".unreadable\", and the default settings are in effect.")))
      << notices[0].toStdString();
  EXPECT_TRUE(QFileInfo::exists(OwnFile() + QStringLiteral(".unreadable")));
  EXPECT_NE(CorePreferences::GetPrefsStrValue(QStringLiteral("WebServiceSite")), QString::fromLatin1(kSite));

  // Held, as at launch, the notice waits until the first windows are up.
  notices.clear();
  // The first notice has already been told, so its state is cleared before a second one is
  // expected. Passing true to Install() holds notices back until Release().
  PreferenceNotices::ResetForTesting();
  PreferenceNotices::Install(true);
  // The damaged file was set aside, so a new one is saved before it is overwritten with a list
  // that breaks off inside a key.
  CorePreferences::Save();
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>");
  file.close();
  LoadPreferences();
  // The events have had time to run, so an empty list means that the notice is held and not merely
  // late.
  QTest::qWait(20);
  EXPECT_TRUE(notices.isEmpty());
  PreferenceNotices::Release();
  EXPECT_TRUE(QTest::qWaitFor([this] { return notices.size() == 1; }, 3000)) << notices.join(u'\n').toStdString();
}
