#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <memory>
#include <vector>

#include "common/TestEnvironment.h"
#include "core/CancellableThread.h"
#include "core/ClosableDocument.h"
#include "core/DocumentRegistry.h"
#include "core/HomeFolderAccess.h"
#include "core/QuitCleanup.h"

namespace {

using namespace GlobalMethods;

// A sandboxed system over a scratch folder tree.
class FakePlatform : public HomeFolderPlatform {
 public:
  bool sandboxed = true;
  QString home;
  QString user = QStringLiteral("me");
  QString volume;
  QByteArray stored;
  bool staleOnResolve = false;
  QString chooserAnswer;
  QStringList messages;
  QStringList calls;
  int preferenceReads = 0;

  bool IsSandboxed() override { return sandboxed; }
  QString SystemHome() override { return home; }
  QString ShortUserName() override { return user; }
  QString FirstVolume() override { return volume; }
  bool ResolveBookmark(const QByteArray& data, QString& path, bool& isStale) override {
    calls << QStringLiteral("resolve");
    if (!data.startsWith("bm:")) return false;
    path = QString::fromUtf8(data.mid(3));
    isStale = staleOnResolve;
    return true;
  }
  QByteArray CreateBookmark(const QString& folder) override {
    calls << QStringLiteral("create");
    return "bm:" + folder.toUtf8() + (staleOnResolve ? "#fresh" : "");
  }
  bool StartAccess(const QString& folder) override {
    calls << QStringLiteral("start ") + folder;
    return true;
  }
  void StopAccess(const QString& folder) override { calls << QStringLiteral("stop ") + folder; }
  QByteArray ReadBookmarkPreference() override {
    ++preferenceReads;
    return stored;
  }
  void WriteBookmarkPreference(const QByteArray& data) override { stored = data; }
  QString ChooseFolder(QObject*, const QString& title, const QString&, const QString&,
                       const QString&, const QString&) override {
    calls << QStringLiteral("dialog ") + title;
    return chooserAnswer;
  }
  void ShowMessage(const QString& text) override { messages << text; }
};

class HomeFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TestEnvironment::NewScratchFolder(QStringLiteral("home"));
    realHome = root + QStringLiteral("/Users/me");
    container = realHome + QStringLiteral("/Library/Containers/com.example.app/Data");
    ASSERT_TRUE(QDir().mkpath(container + QStringLiteral("/Library")));
    platform = std::make_shared<FakePlatform>();
    platform->home = container;
    platform->volume = root;
    SetHomeFolderPlatform(platform);
    ResetHomeFolderState();
  }
  void TearDown() override {
    SetHomeFolderPlatform(nullptr);
    ResetHomeFolderState();
  }
  QString root, realHome, container;
  std::shared_ptr<FakePlatform> platform;
};

TEST_F(HomeFolder, FindsTheRealHomeAboveTheContainerAndCachesIt) {
  EXPECT_EQ(UserHomeActualBRV(), realHome);
  ASSERT_TRUE(QDir(realHome + QStringLiteral("/Library/Containers")).removeRecursively());
  EXPECT_EQ(UserHomeActualBRV(), realHome);  // cached, no second walk
}

TEST_F(HomeFolder, FallsBackToUsersShortNameWhenNoAncestorQualifies) {
  platform->home = container + QStringLiteral("/Library");
  ASSERT_TRUE(QDir(realHome + QStringLiteral("/Library/Containers")).removeRecursively());
  platform->user = QStringLiteral("someone");
  EXPECT_EQ(UserHomeActualBRV(), root + QStringLiteral("/Users/someone"));
}

TEST_F(HomeFolder, OutsideTheSandboxTheSystemHomeIsUsedWithoutTheBookmark) {
  platform->sandboxed = false;
  platform->home = realHome;
  platform->stored = "bm:/elsewhere";
  EXPECT_TRUE(EnsureHomeFolderScope(nullptr, false));
  EXPECT_EQ(HomeState().xHomeStatic, realHome);
  EXPECT_EQ(platform->preferenceReads, 0);
}

TEST_F(HomeFolder, StaleBookmarkIsRenewedAndAccessStarted) {
  // The cached home is not usable (no Library), so the stored bookmark is resolved.
  HomeState().xHomeStatic = root + QStringLiteral("/Users");
  platform->stored = "bm:" + realHome.toUtf8();
  platform->staleOnResolve = true;
  EXPECT_TRUE(EnsureHomeFolderScope(nullptr, false));
  EXPECT_EQ(HomeState().xHomeStatic, realHome);
  EXPECT_TRUE(HomeState().xHomeWasAccessed);
  EXPECT_EQ(HomeState().xHomeURL, realHome);
  EXPECT_EQ(platform->stored, "bm:" + realHome.toUtf8() + "#fresh");
}

TEST_F(HomeFolder, UnresolvableBookmarkIsRemovedAndNothingIsShown) {
  HomeState().xHomeStatic = root + QStringLiteral("/Users");
  platform->stored = "garbage";
  EXPECT_FALSE(EnsureHomeFolderScope(nullptr, false));
  EXPECT_TRUE(platform->stored.isEmpty());
  EXPECT_TRUE(platform->messages.isEmpty());
  EXPECT_FALSE(platform->calls.join(u',').contains(QLatin1String("dialog")));
}

TEST_F(HomeFolder, DialogAcceptsOnlyTheRealHome) {
  HomeState().xHomeStatic = root + QStringLiteral("/Users");
  platform->chooserAnswer = QString();
  EXPECT_FALSE(EnsureHomeFolderScope(nullptr, true));
  EXPECT_TRUE(platform->messages.isEmpty());

  platform->chooserAnswer = container;
  EXPECT_FALSE(EnsureHomeFolderScope(nullptr, true));
  EXPECT_EQ(platform->messages, QStringList{QStringLiteral("Please select your Home folder.")});
  EXPECT_TRUE(platform->stored.isEmpty());

  // Choosing the cached home itself stores a bookmark and starts access; the result still
  // depends on the folder being usable.
  const QString cached = root + QStringLiteral("/Users");
  platform->chooserAnswer = cached + u'/';
  EXPECT_FALSE(EnsureHomeFolderScope(nullptr, true));
  EXPECT_EQ(platform->stored, "bm:" + platform->chooserAnswer.toUtf8());
  EXPECT_TRUE(HomeState().xHomeWasAccessed);
  EXPECT_TRUE(platform->calls.contains(QStringLiteral("dialog Grant Home Folder Access")));
}

class FakeDocument : public ClosableDocument {
 public:
  FakeDocument(QStringList* journal, QString name, bool refuse)
      : mJournal(journal), mName(std::move(name)), mRefuse(refuse) {
    DocumentRegistry::Register(this);
  }
  ~FakeDocument() override { DocumentRegistry::Unregister(this); }
  bool RequestClose() override {
    *mJournal << QStringLiteral("close ") + mName;
    return !mRefuse;
  }

 private:
  QStringList* mJournal;
  QString mName;
  bool mRefuse;
};

class Quit : public ::testing::Test {
 protected:
  void SetUp() override {
    platform = std::make_shared<FakePlatform>();
    SetHomeFolderPlatform(platform);
    ResetHomeFolderState();
    QuitServices services;
    services.quitWithoutSaving = [this] { return withoutSaving; };
    services.savePreferences = [this] { journal << QStringLiteral("save"); };
    services.markCleanShutdown = [this] { journal << QStringLiteral("mark"); };
    services.releaseSingleInstance = [this] { journal << QStringLiteral("release"); };
    services.terminate = [this] { journal << QStringLiteral("terminate"); };
    SetQuitServices(services);
  }
  void TearDown() override {
    SetQuitServices({});
    SetHomeFolderPlatform(nullptr);
    ResetHomeFolderState();
  }
  std::shared_ptr<FakePlatform> platform;
  QStringList journal;
  bool withoutSaving = false;
};

TEST_F(Quit, ClosesFrontToBackThenReleasesAndSaves) {
  auto back = std::make_unique<FakeDocument>(&journal, QStringLiteral("back"), false);
  auto front = std::make_unique<FakeDocument>(&journal, QStringLiteral("front"), false);
  HomeState().xHomeURL = QStringLiteral("/home/me");
  HomeState().xHomeWasAccessed = true;
  EXPECT_TRUE(PerformAlmostQuit());
  EXPECT_EQ(journal, (QStringList{QStringLiteral("close front"), QStringLiteral("close back"),
                                  QStringLiteral("save"), QStringLiteral("mark"),
                                  QStringLiteral("release")}));
  EXPECT_EQ(platform->calls, QStringList{QStringLiteral("stop /home/me")});
  EXPECT_FALSE(HomeState().xHomeWasAccessed);
  EXPECT_EQ(HomeState().xHomeURL, QStringLiteral("/home/me"));
  EXPECT_TRUE(DocumentRegistry::Snapshot().isEmpty());
}

TEST_F(Quit, ADocumentThatKeepsItsEditsCancelsTheQuit) {
  auto back = std::make_unique<FakeDocument>(&journal, QStringLiteral("back"), false);
  auto keeper = std::make_unique<FakeDocument>(&journal, QStringLiteral("keeper"), true);
  auto front = std::make_unique<FakeDocument>(&journal, QStringLiteral("front"), false);
  HomeState().xHomeURL = QStringLiteral("/home/me");
  HomeState().xHomeWasAccessed = true;
  EXPECT_FALSE(PerformAlmostQuit());
  // Asked once, never forced; nothing after it ran.
  EXPECT_EQ(journal, (QStringList{QStringLiteral("close front"), QStringLiteral("close keeper")}));
  EXPECT_TRUE(DocumentRegistry::Contains(keeper.get()));
  EXPECT_TRUE(DocumentRegistry::Contains(back.get()));
  EXPECT_TRUE(HomeState().xHomeWasAccessed);
  EXPECT_TRUE(platform->calls.isEmpty());
}

TEST_F(Quit, WithoutSavingStillMarksAndLeavesUnrecordedAccessAlone) {
  withoutSaving = true;
  HomeState().xHomeWasAccessed = true;  // no folder recorded
  EXPECT_TRUE(PerformAlmostQuit());
  EXPECT_EQ(journal, (QStringList{QStringLiteral("mark"), QStringLiteral("release")}));
  EXPECT_TRUE(HomeState().xHomeWasAccessed);
  journal.clear();
  ForceQuit();
  EXPECT_EQ(journal, (QStringList{QStringLiteral("mark"), QStringLiteral("terminate")}));
}

class SleepyWorker : public CancellableThread {
 public:
  std::atomic<int> loops{0};
  std::atomic<bool> sawCancel{false};

 protected:
  void run() override {
    while (!IsCancelled()) {
      ++loops;
      if (!SleepFor(60000)) sawCancel = true;
    }
  }
};

TEST(KillExternal, WakesASleepingWorkerAndJoinsIt) {
  SleepyWorker never;
  EXPECT_TRUE(KillExternalBRV(&never));  // never started: nothing to do
  EXPECT_FALSE(never.IsCancelled());
  EXPECT_TRUE(KillExternalBRV(nullptr));

  SleepyWorker worker;
  worker.start();
  while (worker.loops.load() == 0) QThread::msleep(1);
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(KillExternalBRV(&worker));
  EXPECT_TRUE(worker.isFinished());
  EXPECT_TRUE(worker.sawCancel.load());
  EXPECT_TRUE(KillExternalBRV(&worker));  // finished: nothing to do
}

// A worker stuck where it never looks at its flag: the caller gets control back.
class StuckWorker : public CancellableThread {
 public:
  std::atomic<bool> release{false};

 protected:
  void run() override {
    while (!release.load()) QThread::msleep(5);
  }
};

TEST(KillExternal, AStuckWorkerDoesNotHoldTheCallerForever) {
  StuckWorker worker;
  worker.start();
  EXPECT_FALSE(KillExternalBRV(&worker, 0));
  EXPECT_TRUE(worker.IsCancelled());
  EXPECT_FALSE(KillExternalBRV(&worker, ULONG_MAX));  // bounded even when asked for forever
  worker.release = true;
  EXPECT_TRUE(worker.wait(10000));
}

}  // namespace
