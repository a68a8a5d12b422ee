/*
 * Installs the info and settings shells and drives what they register: menu commands looked up by
 * name in AppServices, and the rate check held in the startup services. Both registries and the
 * version history's page hook are global, so SetUp saves or clears them before installing, and
 * TearDown puts them back after the base class has finished.
 */
#include <QFile>

#include "../support/SupportWindowTest.h"
#include "app/AppServices.h"
#include "app/Startup.h"
#include "support/account/ui/wndRegisterAppStore.h"
#include "app/InfoShell.h"
#include "support/info/ui/wndAbout.h"
#include "support/info/ui/wndRate.h"
#include "support/info/ui/wndVersionHistory.h"
#include "app/SettingsShell.h"
#include "support/settings/ui/wndPreferences.h"

// What main.cpp installs: each menu command and the start-up rate check open their window.
class ShellCommandsTest : public SupportWindowTest {
 protected:
  void SetUp() override {
    SupportWindowTest::SetUp();
    AppServices::Reset();
    savedServices = Startup::Services();
    savedPage = wndVersionHistory::LocatePage;
    page = TestEnvironment::NewScratchFolder(QStringLiteral("notes")) + QStringLiteral("/versionhistory.html");
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><body>Version 1.0.5</body></html>");
    file.close();
    // The release notes read a scratch page instead of an installed one. The hook captures this
    // fixture, so TearDown must replace it before the fixture is gone.
    wndVersionHistory::LocatePage = [this] { return page; };
    InfoShell::Install();
    SettingsShell::Install();
  }
  void TearDown() override {
    SupportWindowTest::TearDown();
    wndVersionHistory::LocatePage = savedPage;
    Startup::Services() = savedServices;
    AppServices::Reset();
  }
  QString page;
  std::function<QString()> savedPage;
  StartupServices savedServices;
};

TEST_F(ShellCommandsTest, EachCommandOpensItsOneWindow) {
  const struct {
    const char* command;
    std::function<int()> count;
  } cases[] = {
      {"EditPreferences", [] { return int(Windows<wndPreferences>().size()); }},
      {"HelpAbout", [] { return int(Windows<wndAbout>().size()); }},
      {"HelpReleaseNotes", [] { return int(Windows<wndVersionHistory>().size()); }},
      {"HelpSubscribe", [] { return int(Windows<wndRegisterAppStore>().size()); }},
  };
  // Each command runs twice and its window type is counted once, so a command that opened a second
  // window would give 2.
  for (const auto& entry : cases) {
    const AppServices::Command command = AppServices::CommandFor(QString::fromLatin1(entry.command));
    ASSERT_TRUE(command) << entry.command;
    command();
    command();  // the second raises the first
    EXPECT_EQ(entry.count(), 1) << entry.command;
  }
  EXPECT_TRUE(messages.isEmpty());
}

// A first run dated now is too early and one dated 15 days back is due; the exact limit between
// them is not tested.
TEST_F(ShellCommandsTest, TheStartupRateCheckAsksOnlyWhenDue) {
  ASSERT_TRUE(Startup::Services().askToRate);
  CorePreferences::SetPrefsValue(QString::fromLatin1(CorePreferences::kFirstRunDateKey), QDateTime::currentDateTime());
  Startup::Services().askToRate();
  EXPECT_TRUE(Windows<wndRate>().isEmpty());
  CorePreferences::SetPrefsValue(QString::fromLatin1(CorePreferences::kFirstRunDateKey),
                                 QDateTime::currentDateTime().addDays(-15));
  Startup::Services().askToRate();
  EXPECT_EQ(Windows<wndRate>().size(), 1);
}
