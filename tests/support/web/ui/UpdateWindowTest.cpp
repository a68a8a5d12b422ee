/*
 * Drives the update window on its own, without a check: tests fill in its public fields, have it
 * laid out, press its buttons and read back geometry, texts and visibility. Everything the window
 * would do to the system goes through replaceable hooks, which a recording fake answers, so no
 * browser opens and the test program does not quit. The fake's switches decide whether the
 * browser, the saving of preferences and the system requirement succeed. The placement test at the
 * end uses neither the fixture nor the fake.
 */
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QScreen>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "../WebTestSupport.h"
#include "controls/HTMLViewerBRV.h"
#include "support/web/ui/UpdateCheck.h"
#include "support/web/ui/wndUpdateAvailable.h"

namespace {

// The system the window talks to, recorded.
struct FakeSystem {
  QStringList opened, revealed, messages;
  int quits = 0, questions = 0;
  // Answer to the "download anyway" question: 1 goes on to the browser, 0 stops before it.
  int answer = 1;
  bool browserAccepts = true, saveWorks = true, systemMeets = true;
  // The hooks belong to the window class and not to one window, so they replace those set by the
  // test before. Each captures this, so the struct must stay where it is for as long as a window
  // may call them.
  void Install() {
    wndUpdateAvailable::OpenInBrowser = [this](const QString& a) {
      opened << a;
      return browserAccepts;
    };
    wndUpdateAvailable::Reveal = [this](const QString& f) { revealed << f; };
    wndUpdateAvailable::AskDownloadAnyway = [this](const QString&, const QString&) {
      ++questions;
      return answer;
    };
    wndUpdateAvailable::SavePreferences = [this] { return saveWorks; };
    wndUpdateAvailable::ShowMessage = [this](const QString& m) { messages << m; };
    wndUpdateAvailable::RequestQuit = [this] { ++quits; };
    wndUpdateAvailable::SystemMeets = [this](const QString&) { return systemMeets; };
  }
};

}  // namespace

class UpdateWindowTest : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    // Installed before the window exists, so that nothing the window does can reach the real
    // system.
    system.Install();
    window = new wndUpdateAvailable();
  }
  void TearDown() override {
    // A test may already have closed the window and had it deleted, in which case the pointer is
    // null.
    if (window) window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WebTest::TearDown();
  }
  // The order matters: the layout works from the address and version, so they are set first, and
  // the window is shown once it is arranged.
  void Offer(const QString& address, const QString& version = QStringLiteral("2.0.0")) {
    window->DownloadURL = address;
    window->foundVersion = version;
    window->LayoutUpdatePresentation();
    window->Show(QString(), false);
  }
  FakeSystem system;
  // Becomes null by itself when the window is deleted, so a test that closes it can still ask
  // about it. That is why checks after a close read "!window || window->IsClosing()".
  QPointer<wndUpdateAvailable> window;
};

TEST_F(UpdateWindowTest, TheOfferFollowsTheDesignedLayout) {
  Offer(QStringLiteral("https://127.0.0.1/n.deb"));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Software Update"));
  EXPECT_EQ(window->size(), QSize(640, 520));
  EXPECT_EQ(window->minimumSize(), QSize(600, 520));
  EXPECT_EQ(window->lblMessage->text(), QStringLiteral("Norvalk"));
  EXPECT_EQ(window->lblDetails->text(), QStringLiteral("Installed version 1.0.5"));
  EXPECT_EQ(window->lblWhatsNew->geometry(), QRect(24, 94, 592, 22));
  // Right and bottom margins are 24: 496 + 120 = 640 - 24 and 476 + 20 = 520 - 24. The notes end
  // 12 above the button, at 154 + 310 = 464.
  EXPECT_EQ(window->btnDownload->geometry(), QRect(496, 476, 120, 20));
  EXPECT_EQ(window->htmlReleaseNotes->geometry(), QRect(24, 154, 592, 310));
  EXPECT_TRUE(window->btnDownload->isEnabled());
  EXPECT_TRUE(window->btnDownload->isDefault());
  EXPECT_FALSE(window->btnCheckAgain->isVisible());
  EXPECT_FALSE(window->progWheel->isVisible());
  // The anchoring follows a resize: bottom buttons move, the notes stretch.
  window->resize(800, 600);
  // The window grew by 160 across and 80 down. The download button moves by both (496 to 656, 476
  // to 556), the ignore button only moves down, and the notes take the growth as size (592 to 752,
  // 310 to 390).
  EXPECT_EQ(window->btnDownload->geometry(), QRect(656, 556, 120, 20));
  EXPECT_EQ(window->btnIgnoreVersion->geometry(), QRect(24, 556, 136, 20));
  EXPECT_EQ(window->htmlReleaseNotes->geometry(), QRect(24, 154, 752, 390));
}

TEST_F(UpdateWindowTest, CheckResultsSizeTheWindowToTheirMessage) {
  // True marks a check still running: the wheel shows and the button is greyed with a changed
  // caption, so a second check cannot be started from here.
  window->ConfigureCheckResult(QStringLiteral("Checking for updates\u2026"), true);
  window->Show(QString(), false);
  EXPECT_EQ(window->width(), 500);
  EXPECT_EQ(window->height(), 164);
  EXPECT_EQ(window->minimumSize(), QSize(460, 164));
  EXPECT_EQ(window->btnCheckAgain->text(), QStringLiteral("Checking\u2026"));
  EXPECT_FALSE(window->btnCheckAgain->isEnabled());
  EXPECT_FALSE(window->btnCheckAgain->isDefault());
  EXPECT_TRUE(window->progWheel->isVisible());
  EXPECT_FALSE(window->btnDownload->isVisible());
  EXPECT_EQ(window->lblWhatsNew->y(), 92);
  EXPECT_GE(window->lblWhatsNew->height(), 17);

  // Plays the part of a user who resized the window while the check ran. The result that follows
  // may raise the height but must not pull the width back to 500.
  window->resize(700, 300);
  const QString longMessage = QString(QStringLiteral("A long outcome message that wraps. ")).repeated(40);
  window->ConfigureCheckResult(longMessage, false);
  EXPECT_EQ(window->width(), 700) << "a later result keeps the chosen width";
  EXPECT_GE(window->height(), 300);
  // The message is 35 characters repeated 40 times, 1400 in all, so it wraps over many lines. The
  // minimum height has to grow with it, or the window could be shrunk until the text is cut off.
  EXPECT_GT(window->minimumHeight(), 164);
  EXPECT_EQ(window->btnCheckAgain->text(), QStringLiteral("Check Again"));
  EXPECT_TRUE(window->btnCheckAgain->isEnabled());
  EXPECT_TRUE(window->btnCheckAgain->isDefault());
  EXPECT_FALSE(window->progWheel->isVisible());
  EXPECT_EQ(window->lblWhatsNew->toolTip(), longMessage);
  // The buttons the keys are on say the outcome, which the label alone would keep from a reader.
  for (QPushButton* button : {window->btnCheckAgain, window->btnCheckReleaseNotes})
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Description), longMessage);
}

TEST_F(UpdateWindowTest, TheHandOffChecksTheAddressAndNamesTheNextStep) {
  const QString unavailable =
      QStringLiteral("A secure download address is unavailable. Try checking again or visit the product page.");
  // A usable address has the https scheme in any letter case, a host, and no user name or
  // password.
  const struct {
    const char* address;
    bool valid;
  } addresses[] = {
      {"http://127.0.0.1/n.dmg", false}, {"https://user@127.0.0.1/n.dmg", false},
      {"https://u:p@127.0.0.1/n.dmg", false}, {"https:///n.dmg", false}, {"HTTPS://127.0.0.1/n.dmg", true},
  };
  for (const auto& item : addresses) EXPECT_EQ(wndUpdateAvailable::ValidBrowserDownloadURL(item.address), item.valid) << item.address;

  // The blanks separate two rules. The button is judged on the address as stored and stays grey,
  // while BeginDownload trims what it is given, so the same address reaches the browser without
  // them.
  Offer(QStringLiteral("  https://127.0.0.1/n.dmg  "));
  EXPECT_FALSE(window->btnDownload->isEnabled()) << "the stored address is judged untrimmed";
  window->BeginDownload(QStringLiteral("http://127.0.0.1/n.dmg"));
  EXPECT_EQ(window->lblBrowserHandoff->text(), unavailable);
  EXPECT_TRUE(system.opened.isEmpty());
  EXPECT_FALSE(window->btnRevealCurrentApp->isVisible());

  window->BeginDownload(window->DownloadURL);
  EXPECT_EQ(system.opened, QStringList{QStringLiteral("https://127.0.0.1/n.dmg")});
  EXPECT_TRUE(window->lblBrowserHandoff->isVisible());
  EXPECT_TRUE(window->BrowserDownloadOpened());
  EXPECT_TRUE(window->btnRevealCurrentApp->isVisible());
  EXPECT_TRUE(window->btnQuitBrowserUpdate->isVisible());
  // The hand-off text and its buttons need 100 more than the 520 of a plain offer, and a window at
  // its smallest height is raised to fit.
  EXPECT_EQ(window->minimumHeight(), 620);
  EXPECT_EQ(window->height(), 620);
  // Reveal and quit sit 12 above the download button, the text above them, the notes above that.
  EXPECT_EQ(window->btnRevealCurrentApp->y(), window->btnDownload->y() - 12 - 20);
  EXPECT_EQ(window->lblBrowserHandoff->y(), window->btnRevealCurrentApp->y() - 8 - 68);
  EXPECT_EQ(window->htmlReleaseNotes->y() + window->htmlReleaseNotes->height(), window->lblBrowserHandoff->y() - 12);

  // The wording goes by the ending of the path, in any letter case and without query or fragment,
  // so "Norvalk.DMG?x=1#top" counts as a disk image. Other endings, or none, get the general "open
  // the file".
  const struct {
    const char* address;
    const char* starts;
  } instructions[] = {
      {"https://h/a/Norvalk.DMG?x=1#top", "When it finishes, open the disk image"},
      {"https://h/a/n.pkg", "When it finishes, open the installer"},
      {"https://h/a/n.zip", "When it finishes, expand the archive"},
      {"https://h/a/n.tar.gz", "When it finishes, open the file"},
      {"https://h/a/download", "When it finishes, open the file"},
  };
  for (const auto& item : instructions) {
    EXPECT_TRUE(wndUpdateAvailable::BrowserInstallationInstructions(item.address).startsWith(item.starts)) << item.address;
  }

  // The hand-off before this one succeeded, so this also shows that a refusal takes the reveal
  // button away again.
  system.browserAccepts = false;
  window->BeginDownload(window->DownloadURL);
  EXPECT_EQ(window->lblBrowserHandoff->text(),
            QStringLiteral("The download could not be opened. Check that a web browser is available, then try again. "
                           "The update has not been installed."));
  EXPECT_FALSE(window->btnRevealCurrentApp->isVisible());
}

// A "Get Update" that cannot be pressed says why under the notes, until the address is mended or a
// hand-off says something of its own.
TEST_F(UpdateWindowTest, AGreyedGetUpdateSaysWhyItsAddressCannotBeUsed) {
  // The expected sentence is start, then the reason from the row, then end.
  const QString start = QStringLiteral("The update cannot be fetched from its download link: the link ");
  const QString end = QStringLiteral(". Try checking again or visit the product page.");
  const struct {
    const char* address;
    const char* why;  // empty: usable
  } cases[] = {
      {"http://127.0.0.1/n.dmg", "is not a secure (https) address"},
      {"https://user@127.0.0.1/n.dmg", "carries a user name or password"},
      {"https://u:p@127.0.0.1/n.dmg", "carries a user name or password"},
      {"https:///n.dmg", "names no server"},
      {"https://127.0.0.1/n dmg%", "is not a valid web address"},
      {"https://127.0.0.1/n.dmg", ""},
  };
  // Starts from a usable address and keeps this one window for all the rows. The last row is
  // usable again, so the reason has to disappear and not merely change.
  Offer(QStringLiteral("https://127.0.0.1/first.dmg"));
  for (const auto& item : cases) {
    SCOPED_TRACE(item.address);
    window->DownloadURL = QString::fromLatin1(item.address);
    window->LayoutUpdatePresentation();
    // An empty string begins with its terminating zero, so this is true for rows that give no
    // reason.
    const bool usable = *item.why == 0;
    EXPECT_EQ(window->btnDownload->isEnabled(), usable);
    EXPECT_EQ(window->lblBrowserHandoff->isVisible(), !usable);
    if (!usable) {
      EXPECT_EQ(window->lblBrowserHandoff->text(), start + QString::fromLatin1(item.why) + end);
      EXPECT_EQ(window->btnDownload->toolTip(), window->lblBrowserHandoff->text());
      EXPECT_GE(window->lblBrowserHandoff->y(), window->htmlReleaseNotes->y() + window->htmlReleaseNotes->height());
    }
  }
  // A hand-off's own text stands over the reason.
  window->DownloadURL = QStringLiteral("http://127.0.0.1/n.dmg");
  window->LayoutUpdatePresentation();
  window->BeginDownload(QStringLiteral("http://127.0.0.1/n.dmg"));
  EXPECT_EQ(window->lblBrowserHandoff->text(),
            QStringLiteral("A secure download address is unavailable. Try checking again or visit the product page."));
  // Laying out again must not put the address reason back over the hand-off's text, even though
  // the stored address is still unusable.
  window->LayoutUpdatePresentation();
  EXPECT_TRUE(window->lblBrowserHandoff->text().startsWith(QStringLiteral("A secure download address")));
  EXPECT_TRUE(system.opened.isEmpty());
}

TEST_F(UpdateWindowTest, AnUnmetRequirementAsksFirstAndQuittingSavesFirst) {
  Offer(QStringLiteral("https://127.0.0.1/n.deb"));
  window->RequiredSystemVersionMac = QStringLiteral("99");
  // The fake gives this answer whatever version it is asked about, so the result does not depend
  // on the machine running the test.
  system.systemMeets = false;
  system.answer = 0;
  window->BeginDownload(window->DownloadURL);
  EXPECT_EQ(system.questions, 1);
  EXPECT_TRUE(system.opened.isEmpty());
  EXPECT_FALSE(window->lblBrowserHandoff->isVisible());

  // The declined question left the browser unopened, so quitting now would leave the user without
  // a download. The request is ignored.
  window->QuitAfterBrowserDownload();
  EXPECT_EQ(system.quits, 0) << "no quit before the browser was reached";
  system.answer = 1;
  window->BeginDownload(window->DownloadURL);
  ASSERT_EQ(system.opened.size(), 1);
  // Saving comes before quitting, and a failed save stops the quit with a message. Nothing else is
  // lost: once saving works, the same call goes through.
  system.saveWorks = false;
  window->QuitAfterBrowserDownload();
  EXPECT_EQ(system.quits, 0);
  EXPECT_EQ(system.messages, QStringList{QStringLiteral("Your preferences could not be saved. The app will stay open. "
                                                        "Check available disk space, then try again.")});
  system.saveWorks = true;
  window->QuitAfterBrowserDownload();
  EXPECT_EQ(system.quits, 1);
  window->ShowCurrentApplication();
  EXPECT_EQ(system.revealed, QStringList{QCoreApplication::applicationFilePath()});
}

TEST_F(UpdateWindowTest, IgnoringAVersionStoresItAndClosesTheWindow) {
  // The empty version comes first because a successful ignore closes the window and would leave
  // nothing to test.
  Offer(QStringLiteral("https://127.0.0.1/n.deb"), QString());
  window->btnIgnoreVersion_Pressed();
  EXPECT_TRUE(window && window->isVisible()) << "an empty version neither stores nor closes";
  window->foundVersion = QStringLiteral("2.0.0");
  window->btnIgnoreVersion_Pressed();
  EXPECT_EQ(CorePreferences::GetPrefsStrValue(QStringLiteral("SoftwareUpdateIgnoreVersion")), QStringLiteral("2.0.0"));
  EXPECT_TRUE(!window || window->IsClosing());
}

TEST_F(UpdateWindowTest, EscapeClosesTheWindowWithoutIgnoringTheVersion) {
  Offer(QStringLiteral("https://127.0.0.1/n.deb"));
  // Lets the events of showing the window run, so that keyboard focus has settled before it is
  // asked for.
  QCoreApplication::processEvents();
  // The key goes to the focused widget if that belongs to this window, as a real key press would.
  // Where the platform gave the window no focus, it goes to the window itself.
  QTest::keyClick(QApplication::focusWidget() && QApplication::focusWidget()->window() == window.data()
                      ? QApplication::focusWidget()
                      : static_cast<QWidget*>(window.data()),
                  Qt::Key_Escape);
  EXPECT_TRUE(!window || window->IsClosing());
  EXPECT_TRUE(CorePreferences::GetPrefsStrValue(QStringLiteral("SoftwareUpdateIgnoreVersion")).isEmpty());
  EXPECT_TRUE(system.opened.isEmpty());
}

TEST(UpdateWindowPlacement, TheFirstShowingCentresOnTheScreenOfTheFrontWindow) {
  QWidget front;
  front.setGeometry(10, 10, 200, 100);
  front.show();
  auto* window = new wndUpdateAvailable();
  window->ShowCentred();
  QScreen* screen = front.screen();
  ASSERT_TRUE(screen);
  const QPoint centre = window->frameGeometry().center();
  // Centres are whole pixels and round down, so a few pixels of difference across both axes
  // together are allowed.
  EXPECT_LE((centre - screen->availableGeometry().center()).manhattanLength(), 4);
  // A second showing leaves a window the user moved where it is.
  window->move(30, 40);
  window->ShowCentred();
  EXPECT_EQ(window->pos(), QPoint(30, 40));
  window->close();
}
