// The editor's workers as its polling timer sees them: a result is handed out once and only for
// the latest start, a dropped or superseded step never answers, and nothing waits on a worker.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "common/Gate.h"
#include "common/TestEnvironment.h"
#include "core/CancelToken.h"
#include "text/TextFileIO.h"
#include "text/TextIORequest.h"
#include "text/TextIOResult.h"
#include "text/editor/TextEditorFormat.h"
#include "text/editor/TextEditorWork.h"

namespace {

// Asks as the window's timer does, until take answers or five seconds pass.
template <typename Take>
auto PollFor(Take take) {
  // Asks at least once, and after a timeout returns the last empty answer, so the caller's
  // assertion reports the failure. The result of take has to be testable as a bool, such as a bool
  // or an optional.
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    auto taken = take();
    if (taken || clock.elapsed() > 5000) return taken;
    QThread::msleep(2);
  }
}

// Counts its deletions, wherever they happen.
std::atomic<int> gDeleted{0};
class Counted : public QObject {
 public:
  ~Counted() override { ++gDeleted; }
};

std::shared_ptr<TextIORequest> OpenRequest(const QString& path, qint64 generation) {
  TextIO::Open open;
  open.File = path;
  // Shared, so a test can keep the request and look at its token after the work has taken it. Each
  // request gets a token of its own.
  return std::make_shared<TextIORequest>(TextIORequest{open, generation, TextFileIO::NewToken()});
}

QString WriteFile(const QByteArray& bytes) {
  const QString path = QDir(TestEnvironment::NewScratchFolder()).filePath(QStringLiteral("work.txt"));
  QFile file(path);
  // Not an ASSERT, which cannot be used in a function that returns a value. The file is closed on
  // return, so its bytes are written out before a worker opens the path.
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

TEST(TextEditorWork, AFileStepAnswersOnceWithItsGeneration) {
  TextEditorWork work;
  work.StartFileStep(OpenRequest(WriteFile("one\r\ntwo\r\n"), 7));
  EXPECT_TRUE(work.Running());
  std::optional<TextIO::Reply> reply;
  // Two separate facts: the take says that the step has ended, and the reply it fills in may still
  // be empty, so both are asserted.
  ASSERT_TRUE(PollFor([&] { return work.TakeFileResult(reply); }));
  ASSERT_TRUE(reply);
  const auto* result = std::get_if<TextIO::OpenResult>(&*reply);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->Generation, 7);
  // The text arrives with line feeds, and the ending found in the file travels beside it so that a
  // save can restore it.
  EXPECT_EQ(result->Text, QStringLiteral("one\ntwo\n"));
  EXPECT_EQ(result->LineEnding, QStringLiteral("\r\n"));
  EXPECT_FALSE(work.TakeFileResult(reply)) << "handed out once";
  EXPECT_FALSE(work.Running());
}

TEST(TextEditorWork, ADroppedFileStepIsCancelledAndNeverAnswers) {
  TextEditorWork work;
  // 4 MiB makes it likelier that the drop meets a read still under way; the checks below hold
  // either way.
  const auto request = OpenRequest(WriteFile(QByteArray(4 << 20, 'x')), 1);
  work.StartFileStep(request);
  work.DropFileStep();
  EXPECT_TRUE(TextFileIO::Cancelled(request->Token));
  EXPECT_FALSE(work.Running());
  // Gives the worker time to finish, so that a late answer would be there to be seen.
  QThread::msleep(50);
  std::optional<TextIO::Reply> reply;
  EXPECT_FALSE(work.TakeFileResult(reply));
}

TEST(TextEditorWork, OnlyTheLatestViewBuildAnswersAndAnOlderDocumentIsDeleted) {
  QThread* mainThread = QCoreApplication::instance()->thread();
  gDeleted = 0;
  // The gate and both flags are declared outside the work's scope, because the first builder holds
  // them by reference and runs on another thread.
  Gate gate;
  std::atomic<bool> firstSawCancel{false};
  std::atomic<bool> firstDone{false};
  {
    TextEditorWork work;
    const qint64 first = work.StartViewBuild(QStringLiteral("first"), [&](const QString&, const CancelToken& cancel) {
      gate.Wait();
      firstSawCancel = cancel.IsCancelled();
      auto* object = new Counted;
      // An object can be moved to another thread only from the one it lives in, so the builder has
      // to do this itself before returning it.
      object->moveToThread(mainThread);
      firstDone = true;
      return static_cast<QObject*>(object);
    });
    // Supersedes the first build while that one is still held at the gate. Its answer is taken
    // before the gate opens, so the two builds cannot be waiting for each other.
    const qint64 second = work.StartViewBuild(QString(5000, QLatin1Char('b')), [&](const QString& view, const CancelToken&) {
      auto* object = new QObject;
      object->setObjectName(view);
      object->moveToThread(mainThread);
      return object;
    });
    EXPECT_EQ(second, first + 1);
    std::optional<TextEditorWork::ViewBuild> build = PollFor([&] { return work.TakeViewBuild(); });
    ASSERT_TRUE(build);
    EXPECT_EQ(build->generation, second);
    EXPECT_EQ(build->breaks, QList<qint64>{4096}) << "the view's text is cut into pieces on the worker";
    // 5000 units are cut after 4096, and the break put in there makes 5001.
    EXPECT_EQ(build->document->objectName().size(), 5001);
    gate.Open();
    ASSERT_TRUE(PollFor([&] { return firstDone.load(); }));
    // The flag is set before the builder returns, so the worker still needs a moment to deliver.
    // Without the pause the take below could be empty merely for being early.
    QThread::msleep(20);
    EXPECT_FALSE(work.TakeViewBuild()) << "the superseded build never answers";
  }
  // The work was still alive when the gate opened, so this cancel comes from the second start and
  // not from the destructor.
  EXPECT_TRUE(firstSawCancel);
  // The worker's last hold on the older document goes on its thread; the deletion is the main thread's.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(gDeleted.load(), 1);
}

TEST(TextEditorWork, TheViewIsBuiltFromTheKeptTextWithStandInsAndLetsGoOfIt) {
  QThread* mainThread = QCoreApplication::instance()->thread();
  TextEditorWork work;
  QString kept = QString(5000, QLatin1Char('b')) + QStringLiteral("\rc");
  work.StartViewBuild(kept, [&](const QString& view, const CancelToken&) {
    auto* object = new QObject;
    object->setObjectName(view);
    object->moveToThread(mainThread);
    return object;
  });
  std::optional<TextEditorWork::ViewBuild> build = PollFor([&] { return work.TakeViewBuild(); });
  ASSERT_TRUE(build);
  ASSERT_TRUE(build->document);
  const QString view = build->document->objectName();
  EXPECT_EQ(build->breaks, QList<qint64>{4096});
  EXPECT_EQ(view.size(), kept.size() + 1);
  EXPECT_EQ(view.right(2), QString(TextEditorFormat::StandInFor(QLatin1Char('\r'))) + QLatin1Char('c'));
  EXPECT_EQ(kept.right(2), QStringLiteral("\rc")) << "the kept text keeps its CR";
  // The first keystroke after the build must not copy the whole text on the main thread.
  EXPECT_TRUE(kept.isDetached()) << "the worker still shares the kept text";
}

TEST(TextEditorWork, ABuilderThatFailsStillEndsItsStep) {
  TextEditorWork work;
  const qint64 generation = work.StartViewBuild(QStringLiteral("x"), [](const QString&, const CancelToken&) -> QObject* {
    // An exception that left a thread's function would end the process. It has to be caught on the
    // worker and become an answer without a document.
    throw std::bad_alloc();
  });
  std::optional<TextEditorWork::ViewBuild> build = PollFor([&] { return work.TakeViewBuild(); });
  ASSERT_TRUE(build) << "the window hears of the failure and is busy no longer";
  EXPECT_EQ(build->generation, generation);
  EXPECT_FALSE(build->document);
  EXPECT_FALSE(work.Running());
}

TEST(TextEditorWork, GoingAwayCancelsWhatRunsAndWaitsForNoWorker) {
  Gate gate;
  std::atomic<bool> sawCancel{false};
  std::atomic<bool> done{false};
  auto work = std::make_unique<TextEditorWork>();
  work->StartViewBuild(QStringLiteral("x"), [&](const QString&, const CancelToken& cancel) {
    gate.Wait();
    sawCancel = cancel.IsCancelled();
    done = true;
    return static_cast<QObject*>(nullptr);
  });
  QElapsedTimer clock;
  clock.start();
  // The builder is still held at the gate, which opens only further down. A destructor that joined
  // the worker would therefore hang here, not just exceed the limit.
  work.reset();
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_FALSE(done.load()) << "the worker still runs";
  gate.Open();
  // The builder writes to this test's locals by reference, so the test must not return before done
  // is set, which is the builder's last use of them.
  ASSERT_TRUE(PollFor([&] { return done.load(); }));
  EXPECT_TRUE(sawCancel);
}

TEST(TextEditorWork, ViewBuildsOneAfterAnotherRunOnOneThreadForEveryWindow) {
  // A view's document outlives its build: the builds share one thread, so that what a closed
  // window's document freed is where the next build allocates.
  ASSERT_TRUE(PollFor([] { return TextEditorWork::ViewThread().Idle(); }));
  std::vector<int> seen;
  for (int window = 0; window < 3; ++window) {
    TextEditorWork work;
    std::atomic<int> steps{0};
    work.StartViewBuild(QStringLiteral("x"), [&](const QString&, const CancelToken&) -> QObject* {
      // Counts the runs on one thread: a shared thread gives n, n + 1, n + 2, while a fresh thread
      // for each window would start at 1 again. The checks are relative to the first value because
      // the thread may have run this builder before.
      thread_local int onThisThread = 0;
      steps = ++onThisThread;
      return nullptr;
    });
    ASSERT_TRUE(PollFor([&] { return work.TakeViewBuild(); }));
    // An answer can be taken before the thread is free again. The next window must find it idle,
    // since overlapping builds do not wait for one another.
    ASSERT_TRUE(PollFor([] { return TextEditorWork::ViewThread().Idle(); }));
    seen.push_back(steps);
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1], seen[0] + 1) << "the second window's build ran on a thread of its own";
  EXPECT_EQ(seen[2], seen[0] + 2);
}

TEST(TextEditorWork, ACopyOwnsItsUnitsAndOnlyTheLatestAnswers) {
  TextEditorWork work;
  const QString text(1 << 16, QLatin1Char('k'));
  work.StartCopy(text, 3);
  work.StartCopy(text, 4);
  std::optional<TextEditorWork::TextCopy> copy = PollFor([&] { return work.TakeCopy(); });
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->serial, 4);
  EXPECT_EQ(copy->text, text);
  // Different addresses show a deep copy; an ordinary QString copy would share the units and pass
  // the equality check above just as well.
  EXPECT_NE(copy->text.constData(), text.constData());
  // The superseded copy no longer counts as running, whether or not its worker has finished.
  EXPECT_FALSE(work.Running());
}

}  // namespace
