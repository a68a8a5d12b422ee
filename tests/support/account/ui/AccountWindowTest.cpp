/*
 * Drives the account window and the functions that open site pages, then compares what reached the
 * fixture's fake browser with what should have. That browser adds each address to opened and
 * returns browserWorks, so clearing the flag imitates a browser that fails to start. Within a test
 * opened keeps growing, so later checks count the earlier pages too.
 */
#include <QLabel>
#include <QPushButton>

#include "../../SupportWindowTest.h"
#include "support/account/ui/WebPages.h"
#include "support/account/ui/wndRegisterAppStore.h"

using AccountWindowTest = SupportWindowTest;

// The rows fix the rule: https and the exact host are required, letter case, query and fragment
// make no difference, and the path must match as a whole. So "/account/" counts, while "/account",
// "//account/" and "/account/create.php/x" do not.
TEST_F(AccountWindowTest, OnlyTheTwelveAccountPagesOfTheSiteCount) {
  const QString site = QString::fromLatin1(kSite);
  const struct {
    QString address;
    bool page;
  } cases[] = {
      {site + "/account/", true},
      {site + "/account/create.php?desktop=1", true},
      {site.toUpper() + "/ACCOUNT/DELETE.PHP", true},
      {site + "/privacy.php#top", true},
      {site + "/legal.php?a=1#b", true},
      {site + "/account/managesubscriptions.php", true},
      {"http://site.example.test/account/", false},
      {"https://other.example.test/account/", false},
      {"https://site.example.test.evil.test/account/", false},
      {site + "/account", false},
      {site + "/account/create.php/x", false},
      {site + "/account/other.php", false},
      {site + "//account/", false},
      {"about:blank", false},
      {QString(), false},
  };
  for (const auto& entry : cases)
    EXPECT_EQ(wndRegisterAppStore::IsAccountPage(entry.address), entry.page) << entry.address.toStdString();
}

// Six calls yield four pages: "/account/create.php" and "/account" are dropped without a notice.
// The path keeps the caller's letter case, as "/PRIVACY.php" shows.
TEST_F(AccountWindowTest, SitePagesOpenOnlyForTheThreeAcceptedPaths) {
  CoreWhiteLabel::OpenAccountDeletion();
  CoreWhiteLabel::OpenPrivacyPolicy();
  CoreWhiteLabel::OpenAccountWebsite();
  CoreWhiteLabel::OpenAccountWebsitePage(QStringLiteral("/PRIVACY.php"));
  CoreWhiteLabel::OpenAccountWebsitePage(QStringLiteral("/account/create.php"));
  CoreWhiteLabel::OpenAccountWebsitePage(QStringLiteral("/account"));
  const QString site = QString::fromLatin1(kSite);
  EXPECT_EQ(opened, QStringList({site + "/account/delete.php?desktop=1", site + "/privacy.php?desktop=1",
                                 site + "/account/?desktop=1", site + "/PRIVACY.php?desktop=1"}));
  EXPECT_TRUE(messages.isEmpty());

  browserWorks = false;
  CoreWhiteLabel::OpenPrivacyPolicy();
  EXPECT_EQ(messages, QStringList(QString::fromLatin1(CoreWhiteLabel::kBrowserMessage)));
}

TEST_F(AccountWindowTest, OpeningHandsTheCreationPageToTheBrowserOnce) {
  CoreWhiteLabel::AskCreateAccount();
  CoreWhiteLabel::AskCreateAccount();
  const auto windows = Windows<wndRegisterAppStore>();
  ASSERT_EQ(windows.size(), 1);
  wndRegisterAppStore* window = windows.first();
  const QString create = QString::fromLatin1(kSite) + "/account/create.php?desktop=1";
  EXPECT_EQ(opened, QStringList(create));  // the second request only raised the window
  EXPECT_EQ(window->PageURL(), create);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Brevant Account"));
  EXPECT_EQ(window->lblExplanation->text(),
            QStringLiteral("Optional support and newsletter account. No account is required to use Norvalk."));
  EXPECT_TRUE(window->lblStatus->text().contains(QStringLiteral("site.example.test")));

  window->btnManage->click();
  window->btnBrowser->click();
  const QString manage = QString::fromLatin1(kSite) + "/account/?desktop=1";
  // The first entry is the creation page. The browser button reopens the page the window last
  // showed, which the manage button has just changed, hence the same address twice.
  EXPECT_EQ(opened.mid(1), QStringList({manage, manage}));
  // Not an account page: neither handed over nor remembered.
  window->OpenAccountPage(QStringLiteral("https://other.example.test/account/"));
  EXPECT_EQ(window->PageURL(), manage);
  EXPECT_EQ(opened.size(), 3);
}

TEST_F(AccountWindowTest, ABrowserThatFailsIsExplainedInTheStatusLine) {
  browserWorks = false;
  CoreWhiteLabel::AskCreateAccount();
  auto* window = Windows<wndRegisterAppStore>().value(0);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->lblStatus->text(), QString::fromLatin1(CoreWhiteLabel::kBrowserMessage));
  // With a window open the failure belongs in its status line, so the message sink must stay
  // empty.
  EXPECT_TRUE(messages.isEmpty());
  browserWorks = true;
  window->btnBrowser->click();
  EXPECT_TRUE(window->lblStatus->text().contains(QStringLiteral("site.example.test")));
}

TEST_F(AccountWindowTest, AClosingWindowOpensNothing) {
  CoreWhiteLabel::AskCreateAccount();
  // Closing may delete the window, so a guarded pointer decides whether the call below can still
  // be made. The privacy page is one the window would otherwise accept, so the single entry left
  // in opened comes from AskCreateAccount.
  QPointer<wndRegisterAppStore> window = Windows<wndRegisterAppStore>().value(0);
  ASSERT_TRUE(window);
  window->close();
  if (window) window->OpenAccountPage(QString::fromLatin1(kSite) + "/privacy.php");
  EXPECT_EQ(opened.size(), 1);
}

TEST_F(AccountWindowTest, TabOrderFollowsTheButtonRow) {
  CoreWhiteLabel::AskCreateAccount();
  auto* window = Windows<wndRegisterAppStore>().value(0);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(TabChain(window->btnCreate, 5), (QList<QWidget*>{window->btnCreate, window->btnManage, window->btnDelete,
                                                              window->btnPrivacy, window->btnBrowser}));
}
