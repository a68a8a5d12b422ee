#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "windows/AppShell.h"
#include "windows/MenuBarAccess.h"

namespace {

// The application as a window sees it, recording what it is asked.
class StandInShell : public AppShell {
 public:
  bool quitPending = false;
  bool toolActions = true;
  bool withoutSaving = false;
  int quitRequests = 0;
  int menuChanges = 0;
  QStringList remembered;

  bool IsQuitPending() const override { return quitPending; }
  bool AuthorizeToolAction() const override { return toolActions; }
  bool QuitsWithoutSaving() const override { return withoutSaving; }
  bool RequestQuit() override {
    ++quitRequests;
    return true;
  }
  void SetRecoveryTimer(bool) override {}
  void RememberFile(const QString& file, FileReference, const QString& editor) override {
    remembered << file + QStringLiteral("|") + editor;
  }
  bool OpenFile(const QString&, FileReference) override { return false; }
  void ChooseDataFile(bool) override {}
  bool HandleMenuCommand(const QString&) override { return false; }
  void MenuStateChanged() override { ++menuChanges; }
  bool AcceptsDroppedFile(const QString&) override { return false; }
  void UnhandledException(const std::exception&) override {}
};

struct Installed {
  explicit Installed(AppShell* shell) { AppShell::Install(shell); }
  ~Installed() { AppShell::Install(nullptr); }
};

}  // namespace

// Without an application no quit is pending, tools may act, and nothing is remembered, quit or
// refreshed; with one, each question is its answer.
TEST(AppShell, AnswersThroughTheInstalledShellOrItsAbsence) {
  ASSERT_EQ(AppShell::Current(), nullptr);
  EXPECT_FALSE(AppShell::QuitPending());
  EXPECT_TRUE(AppShell::ToolActionAllowed());
  EXPECT_FALSE(AppShell::QuitWithoutSaving());
  AppShell::Remember(QStringLiteral("/tmp/a.json"), nullptr);
  AppShell::RequestQuitSoon();
  MenuBarAccess::StateChanged();
  QCoreApplication::processEvents();

  StandInShell shell;
  Installed installed(&shell);
  EXPECT_EQ(AppShell::Current(), &shell);
  shell.quitPending = true;
  shell.toolActions = false;
  shell.withoutSaving = true;
  EXPECT_TRUE(AppShell::QuitPending());
  EXPECT_FALSE(AppShell::ToolActionAllowed());
  EXPECT_TRUE(AppShell::QuitWithoutSaving());
  AppShell::Remember(QStringLiteral("/tmp/b.bin"), nullptr, QStringLiteral("hex"));
  AppShell::Remember(QStringLiteral("/tmp/c.txt"), nullptr);
  EXPECT_EQ(shell.remembered, (QStringList{QStringLiteral("/tmp/b.bin|hex"), QStringLiteral("/tmp/c.txt|")}));
  EXPECT_EQ(shell.quitRequests, 0) << "the quit asked for before the shell existed went nowhere";
  MenuBarAccess::StateChanged();
  EXPECT_EQ(shell.menuChanges, 1) << "a window's changed commands reach the shell's menus";
}

// A window asks for the quit from inside its own handler: the quit runs once that handler has
// returned, on the shell installed then.
TEST(AppShell, AQuitAskedSoonRunsAfterTheCurrentEvent) {
  StandInShell first;
  Installed installed(&first);
  AppShell::RequestQuitSoon();
  EXPECT_EQ(first.quitRequests, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(first.quitRequests, 1);

  AppShell::RequestQuitSoon();
  StandInShell second;
  AppShell::Install(&second);
  QCoreApplication::processEvents();
  EXPECT_EQ(first.quitRequests, 1);
  EXPECT_EQ(second.quitRequests, 1);
}
