/*
 * Opens the rating prompt, the About window and the release notes window through their static
 * entry points, then drives them by clicks and keys and checks what was stored, shown or sent to
 * the browser. The open windows are looked up afterwards with Windows<T>(), so an empty list is
 * how a test learns that nothing was shown or that a window has closed. Preferences are the state
 * the prompt tests share with the code under test, and Relaunch() comes before the checks on what
 * survived. The fixtures run the base SetUp before they write preferences or replace the page
 * locator, because both build on the environment it prepares.
 */
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QPushButton>

#include "../../SupportWindowTest.h"
#include "common/MouseSelection.h"
#include "controls/HTMLViewerBRV.h"
#include "prefs/ApplicationIdentity.h"
#include "support/account/ui/wndRegisterAppStore.h"
#include "support/info/RateSchedule.h"
#include "support/info/ui/wndAbout.h"
#include "support/info/ui/wndRate.h"
#include "support/info/ui/wndVersionHistory.h"

namespace {

// The owning classes keep their keys as Latin-1 C strings while the preference calls here take
// QString, so the conversion is done once. The first-run date belongs to CorePreferences, the
// other three keys to RateSchedule.
const QString kDontAsk = QString::fromLatin1(RateSchedule::kDontAskAgainKey);
const QString kHasRated = QString::fromLatin1(RateSchedule::kHasRatedKey);
const QString kLastAsk = QString::fromLatin1(RateSchedule::kLastAskKey);
const QString kFirstRun = QString::fromLatin1(CorePreferences::kFirstRunDateKey);

}  // namespace

// Starts each test with a first use 30 days back, well past the 14-day limit, so the prompt is due
// unless the test stores something that holds it back.
class RatePromptTest : public SupportWindowTest {
 protected:
  void SetUp() override {
    SupportWindowTest::SetUp();
    CorePreferences::SetPrefsValue(kFirstRun, QDateTime::currentDateTime().addDays(-30));
  }
  // Returns the first open prompt, or null when AskToRate showed none, since value(0) on an empty
  // list gives a null pointer. A prompt left open by an earlier step would be returned as well, so
  // tests that ask repeatedly close the old one first.
  wndRate* Ask() {
    wndRate::AskToRate();
    return Windows<wndRate>().value(0);
  }
};

// The limit is strict: 14 days exactly is not yet due, 14 days and one second is. A stored last
// ask replaces the first use in both directions, so an ask 15 days ago is due although the first
// use was 2 days ago, and an ask 13 days ago is not due although the first use was 100 days ago.
TEST_F(RatePromptTest, DueAfterFourteenDaysFromTheLastAskOrFirstUse) {
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000);
  const QDateTime none;
  const struct {
    const char* what;
    bool dontAsk;
    bool rated;
    QDateTime lastAsk;
    QDateTime firstUse;
    bool due;
  } cases[] = {
      {"first use exactly 14 days ago", false, false, none, now.addDays(-14), false},
      {"one second more", false, false, none, now.addDays(-14).addSecs(-1), true},
      {"don't ask again wins", true, false, none, now.addDays(-100), false},
      {"rated wins", false, true, none, now.addDays(-100), false},
      {"last ask replaces first use", false, false, now.addDays(-15), now.addDays(-2), true},
      {"recent last ask, old first use", false, false, now.addDays(-13), now.addDays(-100), false},
      {"last ask exactly 14 days ago", false, false, now.addDays(-14), none, false},
      {"last ask in the future", false, false, now.addDays(3), none, false},
      {"last ask 14 days and a second ago", false, false, now.addDays(-14).addSecs(-1), none, true},
      {"first use in the future", false, false, none, now.addDays(5), false},
  };
  for (const auto& entry : cases) {
    // All four keys are written for every row, because the rows share one preference store and a
    // flag left from the row before would decide the next one.
    CorePreferences::SetPrefsValue(kDontAsk, entry.dontAsk, !entry.dontAsk);
    CorePreferences::SetPrefsValue(kHasRated, entry.rated, !entry.rated);
    CorePreferences::SetPrefsValue(kLastAsk, entry.lastAsk);
    // Rows without a first use store the present moment instead, so only their last ask can make
    // them due. In the row with an ask 14 days and a second ago, the first use is 0 days old and
    // the prompt is still due.
    CorePreferences::SetPrefsValue(kFirstRun, entry.firstUse.isValid() ? entry.firstUse : now);
    EXPECT_EQ(RateSchedule::IsDue(now), entry.due) << entry.what;
  }
}

// Part days are dropped towards zero on both sides: 36 hours ago counts as 1 day, and a first use
// 36 hours ahead counts as -1, where rounding down would give -2. Likewise 12 hours ahead is 0,
// not -1.
TEST_F(RatePromptTest, DaysOfUseCountWholeWallClockDays) {
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000);
  const struct {
    qint64 hoursAgo;
    qint64 days;
  } cases[] = {{23, 0}, {24, 1}, {36, 1}, {48, 2}, {-36, -1}, {-12, 0}};
  for (const auto& entry : cases)
    EXPECT_EQ(RateSchedule::DaysOfUse(now.addSecs(-3600 * entry.hoursAgo), now), entry.days) << entry.hoursAgo;
}

TEST_F(RatePromptTest, ShownPromptStoresTheAskTimeAndCountsDays) {
  // The second taken off keeps the later comparison true even if the stored ask time has lost its
  // fraction of a second.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  // 14 days and 36 hours make 15.5 days of use, which the prompt must show as 15.
  CorePreferences::SetPrefsValue(kFirstRun, QDateTime::currentDateTime().addSecs(-36 * 3600 - 14 * 86400));
  // An ask 20 days ago makes the prompt due. It also tells the two dates apart, because a count
  // taken from the last ask would read 20 days instead of 15.
  CorePreferences::SetPrefsValue(kLastAsk, QDateTime::currentDateTime().addDays(-20));
  wndRate* window = Ask();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->lblSmallInfo->text(), QStringLiteral("You have been using Norvalk for 15 days."));
  EXPECT_TRUE(window->lblBigInfo->text().startsWith(QStringLiteral("If you enjoy using Norvalk, would you")));
  // The window has no title; a reader (and the Window menu) calls it by its name.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(window)->text(QAccessible::Name), QStringLiteral("Rate Norvalk"));
  window->close();  // the close box changes nothing else
  Relaunch();
  EXPECT_GE(CorePreferences::GetPrefsDateValue(kLastAsk), before);
  EXPECT_FALSE(CorePreferences::GetPrefsBoolValue(kHasRated));
  EXPECT_FALSE(CorePreferences::GetPrefsBoolValue(kDontAsk));
  // Asked just now: not again this fortnight.
  EXPECT_EQ(Ask(), nullptr);
}

TEST_F(RatePromptTest, NotDueLeavesNoWindowAndNoAskTime) {
  // The first use is 30 days old here, so the flag alone holds the prompt back. The ask time must
  // stay unset too, since it is stored for a prompt that was shown and not for a check that found
  // nothing due.
  CorePreferences::SetPrefsValue(kDontAsk, true, false);
  EXPECT_EQ(Ask(), nullptr);
  EXPECT_FALSE(CorePreferences::GetPrefsDateValue(kLastAsk).isValid());
}

TEST_F(RatePromptTest, ButtonsAndKeysStoreTheirFlagsAndSurviveARelaunch) {
  // Rate: the review page goes to the browser, the flag is kept.
  wndRate* window = Ask();
  ASSERT_NE(window, nullptr);
  // The key is sent to the window itself, not to a button, so the window has to map Return to
  // Rate. The test further down covers Return as it arrives through the focused control.
  QTest::keyClick(window, Qt::Key_Return);
  EXPECT_EQ(opened, QStringList(QString::fromLatin1(kSite) + "/products/review.php?family_sku=norvalk"));
  EXPECT_TRUE(Windows<wndRate>().isEmpty());
  Relaunch();
  EXPECT_TRUE(CorePreferences::GetPrefsBoolValue(kHasRated));
  EXPECT_EQ(Ask(), nullptr);

  // Don't Ask Again.
  CorePreferences::SetPrefsValue(kHasRated, false, true);
  // Showing the prompt stored an ask time of just now, so clearing the flag alone would leave the
  // next prompt 14 days away. An invalid date takes that ask time out, and the 30-day-old first
  // use decides again.
  CorePreferences::SetPrefsValue(kLastAsk, QDateTime());
  window = Ask();
  ASSERT_NE(window, nullptr);
  window->btnDontAskAgain->click();
  EXPECT_TRUE(Windows<wndRate>().isEmpty());
  Relaunch();
  EXPECT_TRUE(CorePreferences::GetPrefsBoolValue(kDontAsk));

  // Escape is Not Now: closes, stores no flag.
  CorePreferences::SetPrefsValue(kDontAsk, false, true);
  CorePreferences::SetPrefsValue(kLastAsk, QDateTime());
  window = Ask();
  ASSERT_NE(window, nullptr);
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_TRUE(Windows<wndRate>().isEmpty());
  Relaunch();
  EXPECT_FALSE(CorePreferences::GetPrefsBoolValue(kDontAsk));
  EXPECT_FALSE(CorePreferences::GetPrefsBoolValue(kHasRated));
}

// The keyboard as it reaches a shown prompt: the first focus is on Rate, drawn as the default, so
// Return rates; once the user moves the focus, Return presses the focused button.
TEST_F(RatePromptTest, ReturnAtTheShownPromptPressesTheDefaultRate) {
  // In the last row one Tab from Rate, the end of the tab order, wraps round to Don't Ask Again,
  // the start of it. Return then sets that flag and must not open the review page.
  const struct {
    const char* what;
    int tabs;
    bool browser;
    bool rated, dontAsk, stays;
    QStringList messages;
  } cases[] = {
      {"Return at once rates", 0, true, true, false, false, {}},
      {"no browser: the page could not be opened", 0, false, false, false, true,
       {QString::fromLatin1(CoreWhiteLabel::kBrowserMessage)}},
      {"Tab moves on to Don't Ask Again", 1, true, false, true, false, {}},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.what);
    // Each row needs a prompt that is due, so both flags and the ask time left by the previous row
    // are cleared before Ask().
    CorePreferences::SetPrefsValue(kDontAsk, false, true);
    CorePreferences::SetPrefsValue(kHasRated, false, true);
    CorePreferences::SetPrefsValue(kLastAsk, QDateTime());
    browserWorks = entry.browser;
    opened.clear();
    messages.clear();
    wndRate* window = Ask();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(QApplication::focusWidget(), window->btnRate);
    // Keys go to the focused QWindow and Qt passes them on to whichever control has the focus.
    // Sent to a fixed widget, they would reach it wherever the Tab had led.
    for (int i = 0; i < entry.tabs; ++i) QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Tab);
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
    EXPECT_EQ(CorePreferences::GetPrefsBoolValue(kHasRated), entry.rated);
    EXPECT_EQ(CorePreferences::GetPrefsBoolValue(kDontAsk), entry.dontAsk);
    // The expected count follows the number of Tabs and not whether the browser works, because a
    // failed attempt is recorded as well: the row without a browser expects one address, one
    // message and a prompt that stays.
    EXPECT_EQ(opened.size(), entry.tabs == 0 ? 1 : 0);
    EXPECT_EQ(messages, entry.messages);
    EXPECT_EQ(Windows<wndRate>().size(), entry.stays ? 1 : 0);
    // The row without a browser leaves its prompt open, and the next Ask() could return that one
    // instead of a new prompt.
    for (wndRate* left : Windows<wndRate>()) left->close();
    // No event loop runs between the rows, so deletions put off with deleteLater are carried out
    // here by asking for their events explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(RatePromptTest, RateWithoutABrowserKeepsThePromptAndTheFlagUnset) {
  browserWorks = false;
  wndRate* window = Ask();
  ASSERT_NE(window, nullptr);
  window->btnRate->click();
  EXPECT_EQ(messages, QStringList(QString::fromLatin1(CoreWhiteLabel::kBrowserMessage)));
  EXPECT_EQ(Windows<wndRate>().size(), 1);
  // The flag is set only once the page could be opened. Were it set earlier, a failed attempt
  // would count as a rating and the prompt would not come again.
  EXPECT_FALSE(CorePreferences::GetPrefsBoolValue(kHasRated));
}

TEST_F(RatePromptTest, SubscribeOpensOneAccountWindowAndKeepsThePrompt) {
  wndRate* window = Ask();
  ASSERT_NE(window, nullptr);
  window->btnRegister->click();
  // The second click must find the account window that the first one opened, not add another.
  window->btnRegister->click();
  EXPECT_EQ(Windows<wndRate>().size(), 1);
  EXPECT_EQ(Windows<wndRegisterAppStore>().size(), 1);
}

TEST_F(RatePromptTest, TabOrderRunsAlongTheButtons) {
  wndRate* window = Ask();
  ASSERT_NE(window, nullptr);
  // Rate comes last although it has the first focus, which is why a single Tab from it arrives at
  // Don't Ask Again.
  EXPECT_EQ(TabChain(window->btnDontAskAgain, 4),
            (QList<QWidget*>{window->btnDontAskAgain, window->btnRegister, window->btnNotNow, window->btnRate}));
}

using AboutWindowTest = SupportWindowTest;

// Each marker in the text is replaced, whatever its case, by a year of at least four digits, so
// 987 becomes 0987. A marker without its closing bracket and a text without a marker come back
// unchanged.
TEST_F(AboutWindowTest, ThisYearMarkersAreFilledInAnyCase) {
  const struct {
    QString text;
    int year;
    QString shown;
  } cases[] = {
      {"\u00A9 [THIS_YEAR] Maker, [THIS_YEAR]", 2026, "\u00A9 2026 Maker, 2026"},
      {"since [this_year]", 2031, "since 2031"},
      {"[This_Year]", 987, "0987"},
      {"1.0.5 \u00A9 Maker", 2026, "1.0.5 \u00A9 Maker"},
      {"[THIS_YEAR", 2026, "[THIS_YEAR"},
  };
  for (const auto& entry : cases) EXPECT_EQ(RateSchedule::FillThisYear(entry.text, entry.year), entry.shown);
}

TEST_F(AboutWindowTest, OneWindowWithVersionAndCopyrightEscapeCloses) {
  ApplicationIdentity::SetCopyright(QStringLiteral("\u00A9 [this_year] Brevant Software, Inc."));
  wndAbout::ShowAboutWindow();
  wndAbout::ShowAboutWindow();
  const auto windows = Windows<wndAbout>();
  ApplicationIdentity::SetCopyright(QString());
  ASSERT_EQ(windows.size(), 1);
  wndAbout* window = windows.first();
  EXPECT_EQ(window->lblAppVersion->text(), QStringLiteral("Version 1.0.5"));
  EXPECT_EQ(window->lblAppName->text(), QStringLiteral("Norvalk"));
  EXPECT_EQ(window->lblCopyright->text(),
            QStringLiteral("\u00A9 %1 Brevant Software, Inc.").arg(QDate::currentDate().year()));
  EXPECT_FALSE(window->IncludeInWindowMenu);
  // A reader meets a dialog and hears its text, with no label to Tab to.
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(window);
  EXPECT_EQ(node->role(), QAccessible::Dialog);
  EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("About Norvalk"));
  EXPECT_EQ(node->text(QAccessible::Description),
            QStringLiteral("Norvalk\nVersion 1.0.5\nOpen JSON, XML, SQLite and plain text files.\n\u00A9 %1 Brevant Software, Inc.")
                .arg(QDate::currentDate().year()));
  for (QLabel* label : window->findChildren<QLabel*>()) EXPECT_FALSE(label->focusPolicy() & Qt::TabFocus);
  // An ordinary key must leave the window open, which shows that the Escape below closes it for
  // being Escape and not merely for being a key.
  QTest::keyClick(window, Qt::Key_A);
  EXPECT_EQ(Windows<wndAbout>().size(), 1);
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_TRUE(Windows<wndAbout>().isEmpty());
}

// Each of About's texts is selected by mouse and copied by Ctrl+C, while the window keeps the
// keys: no label takes the focus, and a reader is told of none that could.
TEST_F(AboutWindowTest, ItsTextsAreSelectedByMouseAndCopiedWithoutTakingTheFocus) {
  wndAbout::ShowAboutWindow();
  ASSERT_EQ(Windows<wndAbout>().size(), 1);
  wndAbout* window = Windows<wndAbout>().first();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  for (QLabel* label : {window->lblAppName, window->lblAppVersion, window->lblAppInfo, window->lblCopyright}) {
    SCOPED_TRACE(label->text().toStdString());
    EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(label)->state().focusable);
    // Cleared for each label, so that the text copied from the label before cannot stand in for a
    // copy that did not happen.
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(DragAcross(label), label->text());
    EXPECT_FALSE(label->hasFocus());
    // The label never has the focus, so the shortcut goes to the focused widget, or to the window
    // when there is none. The copy therefore has to be made on behalf of a label that receives no
    // key itself.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), label->text());
  }
  EXPECT_EQ(QApplication::focusWidget(), window);
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_TRUE(Windows<wndAbout>().isEmpty());
}

TEST_F(AboutWindowTest, ShippedCopyrightNamesTheYearAndTheMaker) {
  const QString text = ApplicationIdentity::Copyright();
  // The pattern is tied to the start of the text only, so more may follow the maker. The four
  // digits also prove that the year marker was filled in.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\u00A9 \\d{4} Brevant Software, Inc\\.")).match(text).hasMatch())
      << text.toStdString();
  EXPECT_FALSE(text.contains(ApplicationIdentity::Version())) << "the version has a line of its own";
  EXPECT_FALSE(text.contains(QStringLiteral("[THIS_YEAR]"), Qt::CaseInsensitive));
}

// Points the release notes at a small page in a scratch folder, so the tests can remove or
// withhold it without touching the program's own page.
class VersionHistoryTest : public SupportWindowTest {
 protected:
  void SetUp() override {
    SupportWindowTest::SetUp();
    page = TestEnvironment::NewScratchFolder(QStringLiteral("notes")) + QStringLiteral("/versionhistory.html");
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><body><h2>Version 1.0.5</h2></body></html>");
    file.close();
    // The real locator is kept before it is replaced. The replacement reads the page member on
    // each call and holds a pointer to this fixture, so it must be gone before the fixture is
    // destroyed.
    saved = wndVersionHistory::LocatePage;
    wndVersionHistory::LocatePage = [this] { return page; };
  }
  void TearDown() override {
    wndVersionHistory::LocatePage = saved;
    SupportWindowTest::TearDown();
  }
  QString page;
  std::function<QString()> saved;
};

TEST_F(VersionHistoryTest, TwoRequestsShowOneWindowWithThePage) {
  wndVersionHistory::ShowReleaseNotes();
  wndVersionHistory::ShowReleaseNotes();
  const auto windows = Windows<wndVersionHistory>();
  ASSERT_EQ(windows.size(), 1);
  EXPECT_EQ(windows.first()->windowTitle(), QStringLiteral("Version History"));
  EXPECT_TRUE(windows.first()->windowFlags().testFlag(Qt::Tool));
  EXPECT_TRUE(windows.first()->htmlMessage->toPlainText().contains(QStringLiteral("Version 1.0.5")));
  // The page takes the focus; a reader hears what it is.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(windows.first()->htmlMessage)->text(QAccessible::Name),
            QStringLiteral("Version History"));
  // The page has to fill the window at any size. The short wait lets the layout handle the resize
  // before the two sizes are compared.
  windows.first()->resize(320, 180);
  QTest::qWait(10);
  EXPECT_EQ(windows.first()->htmlMessage->size(), windows.first()->centralWidget()->size());
  EXPECT_TRUE(messages.isEmpty());
}

// The notes close by the keys as a page to read does: Escape, and File > Close's key, which
// the floating window gets without a menu bar of its own.
TEST_F(VersionHistoryTest, EscapeAndCtrlWCloseTheWindow) {
  for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    SCOPED_TRACE(key.toString().toStdString());
    wndVersionHistory::ShowReleaseNotes();
    ASSERT_EQ(Windows<wndVersionHistory>().size(), 1);
    wndVersionHistory* window = Windows<wndVersionHistory>().first();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QWidget* focus = QApplication::focusWidget();
    // The key must go to a control inside this window. Without this check, a key sent to another
    // window would make the test fail for an unrelated reason.
    ASSERT_TRUE(focus && focus->window() == window);
    QTest::keySequence(focus, key);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Windows<wndVersionHistory>().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(VersionHistoryTest, AMissingPageOnlyExplains) {
  wndVersionHistory::ShowReleaseNotes();
  ASSERT_EQ(Windows<wndVersionHistory>().size(), 1);
  // The page disappears while its window is open. The next request must explain that and leave the
  // open window alone, neither closing it nor adding one.
  QFile::remove(page);
  wndVersionHistory::ShowReleaseNotes();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages.first().startsWith(QStringLiteral("Failed to locate the version history for this product.\n\n")));
  EXPECT_TRUE(messages.first().endsWith(QStringLiteral("please contact Brevant Software, Inc.")));
  // An empty path, meaning that no place was found, must end in the same kind of message as a path
  // to a file that is gone.
  wndVersionHistory::LocatePage = [] { return QString(); };
  wndVersionHistory::ShowReleaseNotes();
  EXPECT_EQ(messages.size(), 2);
  EXPECT_EQ(Windows<wndVersionHistory>().size(), 1);
}

TEST_F(VersionHistoryTest, TheShippedPageIsInTheProgramResources) {
  wndVersionHistory::LocatePage = saved;
  // The build folder and the rest of the path are joined as adjacent literals at compile time, so
  // NORVALK_BUILD_DIR has to be defined as a quoted string.
  const QString shipped = QStringLiteral(NORVALK_BUILD_DIR "/resources/versionhistory.html");
  EXPECT_TRUE(QFile::exists(shipped));
}
