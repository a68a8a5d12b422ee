// The one closing flow under the application's real quit, once for each window kind, over a fake
// of that kind's state: a quit while saving, a quit while a box is up, a result of a stopped step,
// Don't Save while quitting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "app/App.h"
#include "windows/CoreFileTypes.h"
#include "app/DocumentWindows.h"
#include "app/Startup.h"
#include "core/ClosableDocument.h"
#include "core/DocumentClosing.h"
#include "core/DocumentRegistry.h"
#include "core/OpenQuestions.h"
#include "core/ToolbarActionLatch.h"
#include "core/WorkerJob.h"
#include "prefs/CorePreferences.h"

namespace {

// What each kind does, as its window behaves: whether it asks about unsaved changes, whether a
// close of a busy window asks before stopping, and whether the user's close stops a running save.
struct TreeKind {
  static constexpr const ClosingRules& kRules = ClosingRulesOf::kTreeWindow;
  static constexpr bool kAsksAboutChanges = true;
  static constexpr bool kAsksBeforeStopping = true;
  static constexpr bool kUserCloseStopsSave = false;
  static constexpr bool kUserCloseWaitsForSave = false;
  static constexpr bool kClosesOnceStopped = true;
};
struct SQLiteKind {
  static constexpr const ClosingRules& kRules = ClosingRulesOf::kSQLiteWindow;
  static constexpr bool kAsksAboutChanges = false;  // each edit is in the database already
  static constexpr bool kAsksBeforeStopping = true;
  static constexpr bool kUserCloseStopsSave = true;
  static constexpr bool kUserCloseWaitsForSave = false;
  static constexpr bool kClosesOnceStopped = true;
};
struct TextKind {
  static constexpr const ClosingRules& kRules = ClosingRulesOf::kTextWindow;
  static constexpr bool kAsksAboutChanges = true;
  static constexpr bool kAsksBeforeStopping = false;
  static constexpr bool kUserCloseStopsSave = true;
  static constexpr bool kUserCloseWaitsForSave = false;
  static constexpr bool kClosesOnceStopped = true;
};
struct DataEditorKind {
  static constexpr const ClosingRules& kRules = ClosingRulesOf::kDataEditorWindow;
  static constexpr bool kAsksAboutChanges = true;
  static constexpr bool kAsksBeforeStopping = false;
  static constexpr bool kUserCloseStopsSave = false;
  static constexpr bool kUserCloseWaitsForSave = true;  // the save goes on and the window closes after it
  static constexpr bool kClosesOnceStopped = false;  // closing again goes through the steps anew
};

// A document window of the kind as the quit and the flow see it. Its work, boxes and saves are
// plain flags; what it writes is counted.
template <typename Kind>
class FakeWindow : public QWidget, public BusyDocument, public ClosableDocument, public ClosingState {
 public:
  FakeWindow() { DocumentRegistry::Register(this); }
  ~FakeWindow() override { DocumentRegistry::Unregister(this); }

  // State.
  bool busy = false, saving = false, inDialog = false, changed = false;
  bool closeWhenStopped = false, quitWhenStopped = false, closeAfterSave = false, quitAfterSave = false;
  bool closed = false;
  qint64 generation = 1;
  int stops = 0, stopQuestions = 0, saveQuestions = 0, savesBegun = 0, writes = 0, boxAnswers = 0;
  int stopAnswer = 1, saveAnswer = -1;
  std::optional<OpenQuestions::Scope> box;

  // A message box of the window waits in its loop; its answer ends the loop.
  void OpenBox() {
    busy = inDialog = true;
    box.emplace(this, [this] {
      ++boxAnswers;
      busy = inDialog = false;
      box.reset();
    });
  }
  // The running save ends; a save the quit waited for resumes it.
  void FinishSave(bool ok) {
    busy = saving = false;
    if (ok) {
      ++writes;
      changed = false;
    }
    const bool quit = ok && std::exchange(quitAfterSave, false);
    closeAfterSave = false;
    if (quit) App::RequestQuitSoon();
  }
  // The user's close (the window's close button).
  bool CloseByUser() { return Close(false); }

  // BusyDocument.
  bool IsBusy() override { return busy; }
  void RequestStop() override {
    ++stops;
    ++generation;  // what the stopped step returns is no longer the window's
  }
  bool IsSaving() override { return saving; }
  // ClosableDocument.
  bool RequestClose() override {
    return DocumentClosing::RequestClose(*this, Kind::kRules, closed, [this] { return Close(true); });
  }
  // ClosingState.
  bool IsBusy() const override { return busy; }
  bool IsSaving() const override { return saving; }
  bool InDialog() const override { return inDialog; }
  bool CloseWhenStopped() const override { return closeWhenStopped; }
  void SetCloseWhenStopped(bool forQuit) override {
    closeWhenStopped = true;
    quitWhenStopped = quitWhenStopped || forQuit;
  }
  bool IsChanged() const override { return Kind::kAsksAboutChanges && changed; }
  QString DocumentTitle() const override { return QStringLiteral("Untitled"); }
  void SetAfterSave(bool close, bool quit) override {
    closeAfterSave = close;
    quitAfterSave = quit;
  }
  bool BeginSave() override {
    ++savesBegun;
    busy = saving = true;
    return true;
  }
  int AskStopAndClose() override {
    ++stopQuestions;
    return stopAnswer;
  }
  int AskSaveChanges(const QString&) override {
    ++saveQuestions;
    return saveAnswer;
  }

 private:
  bool Close(bool appQuitting) {
    if (closed) return true;
    App* app = App::Instance();
    if (DocumentClosing::CancelClosing(*this, Kind::kRules, appQuitting, app && app->QuitWithoutSaving)) return false;
    closed = true;
    DocumentRegistry::Unregister(this);
    return true;
  }
};

template <typename Kind>
class DocumentClosingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CorePreferences::ResetForTesting();
    CorePreferences::Load();
    CoreFileTypes::_Initialize();
    DocumentWindows::Reset();
    Startup::ResetForTesting();
    NewApp();
  }
  // A fresh application: one that has quit refuses to quit again.
  void NewApp() {
    exits.clear();
    app.reset();
    app = std::make_unique<App>();
    app->ExitEventLoop = [this](int code) { exits.append(code); };
    app->AskStopTasks = [this] {
      ++stopTaskQuestions;
      return 1;
    };
  }
  void TearDown() override {
    app.reset();
    DocumentWindows::Reset();
  }
  bool WaitForExit() {
    return QTest::qWaitFor([this] { return !exits.isEmpty(); }, 5000);
  }

  std::unique_ptr<App> app;
  QList<int> exits;
  int stopTaskQuestions = 0;
};

using Kinds = ::testing::Types<TreeKind, SQLiteKind, TextKind, DataEditorKind>;
class KindNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    if (std::is_same_v<T, TreeKind>) return "Tree";
    if (std::is_same_v<T, SQLiteKind>) return "SQLite";
    if (std::is_same_v<T, TextKind>) return "Text";
    return "DataEditor";
  }
};
TYPED_TEST_SUITE(DocumentClosingTest, Kinds, KindNames);

TYPED_TEST(DocumentClosingTest, AQuitWhileSavingLetsTheSaveFinishAndThenQuits) {
  FakeWindow<TypeParam> window;
  window.changed = window.busy = window.saving = true;

  EXPECT_FALSE(this->app->RequestQuit());
  EXPECT_EQ(window.stops, 0) << "the save is not interrupted";
  EXPECT_EQ(this->stopTaskQuestions, 0) << "a save is no task to offer for stopping";
  EXPECT_EQ(window.saveQuestions, 0);
  EXPECT_TRUE(window.closeAfterSave && window.quitAfterSave);
  EXPECT_FALSE(window.closed);
  EXPECT_TRUE(this->exits.isEmpty());

  window.FinishSave(true);
  ASSERT_TRUE(this->WaitForExit());
  EXPECT_EQ(this->exits, QList<int>{0});
  EXPECT_EQ(window.writes, 1);
  EXPECT_TRUE(window.closed);

  // The user's own close while a save runs keeps the window; a kind stops the save as its
  // window does.
  FakeWindow<TypeParam> other;
  other.busy = other.saving = true;
  EXPECT_FALSE(other.CloseByUser());
  EXPECT_EQ(other.stops, TypeParam::kUserCloseStopsSave ? 1 : 0);
  EXPECT_EQ(other.closeAfterSave, TypeParam::kUserCloseWaitsForSave);
  EXPECT_FALSE(other.quitAfterSave);
}

TYPED_TEST(DocumentClosingTest, AQuitWhileABoxIsUpAnswersItAndAsksOnlyUnsavedDocuments) {
  FakeWindow<TypeParam> unsaved, clean, boxed;  // boxed is in front
  unsaved.changed = true;
  boxed.changed = true;
  boxed.OpenBox();
  ASSERT_EQ(OpenQuestions::Count(), 1);

  EXPECT_FALSE(this->app->RequestQuit()) << "the quit waits for the box's loop to return";
  EXPECT_EQ(boxed.boxAnswers, 1);
  EXPECT_EQ(boxed.stops, 0) << "a box is no work to stop";
  ASSERT_TRUE(this->WaitForExit());
  EXPECT_EQ(this->exits, QList<int>{0});
  EXPECT_EQ(this->stopTaskQuestions, 0);
  const int asked = TypeParam::kAsksAboutChanges ? 1 : 0;
  EXPECT_EQ(boxed.saveQuestions, asked);
  EXPECT_EQ(unsaved.saveQuestions, asked);
  EXPECT_EQ(clean.saveQuestions, 0);
  for (const FakeWindow<TypeParam>* window : {&unsaved, &clean, &boxed}) {
    EXPECT_TRUE(window->closed);
    EXPECT_EQ(window->writes + window->savesBegun, 0);
  }
}

TYPED_TEST(DocumentClosingTest, AResultOfAStepTheCloseStoppedIsDropped) {
  FakeWindow<TypeParam> window;
  window.busy = true;
  const QString file = QStringLiteral("/tmp/a");
  ToolbarActionLatch latch;
  ASSERT_TRUE(latch.Hold(QStringLiteral("save"), file, window.generation));
  auto job = WorkerJob<int>::Start(window.generation, [] { return 42; });

  EXPECT_FALSE(window.CloseByUser()) << "the window stays until its work has ended";
  EXPECT_EQ(window.stopQuestions, TypeParam::kAsksBeforeStopping ? 1 : 0);
  EXPECT_EQ(window.stops, 1);
  EXPECT_EQ(window.closeWhenStopped, TypeParam::kClosesOnceStopped);
  EXPECT_FALSE(window.quitWhenStopped);

  ASSERT_TRUE(QTest::qWaitFor([&] { return job->IsFinished(); }, 5000));
  EXPECT_NE(job->Generation(), window.generation) << "the stopped step's result is not the window's";
  EXPECT_EQ(job->Take(), std::optional<int>(42));
  EXPECT_EQ(job->Take(), std::nullopt) << "a result is taken once";
  EXPECT_FALSE(ToolbarActionLatch::StillCurrent(latch.Take(), file, window.generation))
      << "a press from before the stop does not run";

  // Keep Working (where the kind asks) leaves the work running.
  FakeWindow<TypeParam> kept;
  kept.busy = true;
  kept.stopAnswer = 0;
  EXPECT_FALSE(kept.CloseByUser());
  EXPECT_EQ(kept.stops, TypeParam::kAsksBeforeStopping ? 0 : 1);
}

TYPED_TEST(DocumentClosingTest, DontSaveWhileQuittingClosesAndWritesNothing) {
  for (const bool withoutSaving : {false, true}) {
    SCOPED_TRACE(withoutSaving ? "quit without saving" : "Don't Save");
    this->NewApp();
    this->app->QuitWithoutSaving = withoutSaving;
    FakeWindow<TypeParam> window;
    window.changed = true;
    window.saveAnswer = -1;
    EXPECT_TRUE(this->app->RequestQuit());
    EXPECT_EQ(this->exits, QList<int>{0});
    EXPECT_TRUE(window.closed);
    EXPECT_EQ(window.saveQuestions, TypeParam::kAsksAboutChanges && !withoutSaving ? 1 : 0);
    EXPECT_EQ(window.savesBegun + window.writes, 0);
    EXPECT_FALSE(window.closeAfterSave || window.quitAfterSave);
  }

  // Save writes first and then quits; Cancel keeps the window and the quit stops.
  this->NewApp();
  FakeWindow<TypeParam> window;
  window.changed = true;
  window.saveAnswer = 0;
  const bool asks = TypeParam::kAsksAboutChanges;
  EXPECT_EQ(this->app->RequestQuit(), !asks);
  if (!asks) return;
  EXPECT_FALSE(window.closed);
  window.saveAnswer = 1;
  EXPECT_FALSE(this->app->RequestQuit());
  EXPECT_EQ(window.savesBegun, 1);
  EXPECT_TRUE(this->exits.isEmpty()) << "the quit waits for the save";
  window.FinishSave(true);
  ASSERT_TRUE(this->WaitForExit());
  EXPECT_EQ(window.writes, 1);
}

}  // namespace
