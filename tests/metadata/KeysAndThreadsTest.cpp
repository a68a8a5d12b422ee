/*
 * Checks the text keys that name cache entries, the rules about which thread may call what, and
 * how the service is set up and reports being busy. Keys are compared with literal hex strings,
 * and thread rules by the message of the exception raised on the main thread or on a worker. The
 * set-up test relies on order: it first shows that refused calls create nothing, then that
 * Initialize makes the lock and EnsureService the caches. Repeated calls must keep the same
 * objects.
 */
#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include "core/RuntimeException.h"
#include "metadata/AsyncFileMetadata.h"
#include "support/MetadataTestSupport.h"

using namespace AsyncFileMetadata;
using MetadataTestSupport::OnWorker;
using MetadataTestSupport::ServiceFixture;

namespace {

// Runs the function on the calling thread and returns an empty string when nothing is raised.
// Other kinds of exception are not caught and fail the test.
QString MessageOnMain(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const RuntimeException& error) {
    EXPECT_EQ(error.ErrorNumber(), 0);
    return error.Message();
  }
  return {};
}

}  // namespace

TEST(MetadataKeys, PathAndRequestKeysAreUpperCaseHexOfUtf8) {
  struct Case {
    QString Path, Reference;
    qint64 Pixels;
    QString Expected;
  };
  // In hex "/" is 2F and "é" is C3A9, so "/é" becomes 2FC3A9. An empty reference leaves two colons
  // side by side, and the pixel count goes in unlimited, even when it is negative.
  const Case cases[] = {
      {QStringLiteral("/a"), QString(), 32, QStringLiteral("2F61::32")},
      {QStringLiteral("/a"), QString(), -1, QStringLiteral("2F61::-1")},
      {QString(), QString(), 0, QStringLiteral("::0")},
      {QStringLiteral("/é"), QStringLiteral("<r/>"), 7, QStringLiteral("2FC3A9:3C722F3E:7")},
  };
  for (const Case& c : cases) EXPECT_EQ(RequestKey(c.Path, c.Reference, c.Pixels), c.Expected) << c.Path.toStdString();
  EXPECT_EQ(PathKey(QString()), QString());
  EXPECT_EQ(PathKey(QStringLiteral("/a")), QStringLiteral("2F61"));
}

TEST(MetadataKeys, CompareBinaryCountsLetterCaseAndBytes) {
  EXPECT_EQ(CompareBinary(QStringLiteral("2F61"), QStringLiteral("2F61")), 0);
  EXPECT_LT(CompareBinary(QStringLiteral("A"), QStringLiteral("a")), 0);
  EXPECT_GT(CompareBinary(QStringLiteral("ab"), QStringLiteral("a")), 0);
  // By UTF-8 bytes, not UTF-16 units: U+FF21 (EF BC A1) sorts before U+1F600 (F0 9F 98 80).
  EXPECT_LT(CompareBinary(QString(QChar(0xFF21)), QString::fromUtf8("\xF0\x9F\x98\x80")), 0);

  ServiceFixture fixture;
  EnsureService();
  auto& cache = *Module().mCache;
  // The two keys differ in the case of one letter and must remain two entries. The tickets can be
  // null because nothing looks at them here.
  cache.insert(QStringLiteral("2f61::32"), nullptr);
  cache.insert(QStringLiteral("2F61::32"), nullptr);
  EXPECT_EQ(cache.size(), 2);
}

TEST(MetadataThreads, EachThreadGetsItsOwnMessage) {
  const QString mainMessage = QStringLiteral("The metadata cache must be used on the main thread.");
  const QString workerOnly = QStringLiteral("File metadata must be read on a worker thread.");
  const QString preemptive = QStringLiteral("File metadata must be read on a preemptive worker thread.");
  EXPECT_EQ(MessageOnMain(RequireMain), QString());
  EXPECT_EQ(MessageOnMain(RequireWorker), workerOnly);
  EXPECT_EQ(OnWorker(RequireWorker), QString());
  // Passing false runs the function on a thread that is neither the main one nor accepted as a
  // worker, hence the third message.
  EXPECT_EQ(OnWorker(RequireWorker, false), preemptive);
  EXPECT_EQ(OnWorker(RequireMain), mainMessage);
  // The worker routines check before they touch anything.
  EXPECT_EQ(MessageOnMain([] { ReadSource(QStringLiteral("/"), QString(), 0); }), workerOnly);
  EXPECT_EQ(MessageOnMain([] { ReadIconSource(QStringLiteral("/"), 0); }), workerOnly);
  FileScope scope;
  EXPECT_EQ(OnWorker([&] { ResolveAction(QStringLiteral("/"), QString(), scope); }, false), preemptive);
  EXPECT_EQ(OnWorker([] { FileFingerprint(QStringLiteral("/")); }, false), preemptive);
}

TEST(MetadataThreads, InitializeAndEnsureServiceMakeThingsOnceAndOnlyOnTheMainThread) {
  ServiceFixture fixture;
  State& state = Module();
  const QString mainMessage = QStringLiteral("The metadata cache must be used on the main thread.");
  // The refused calls come first, while nothing has been made, so the null checks below prove that
  // the thread is tested before anything is created.
  EXPECT_EQ(OnWorker(Initialize), mainMessage);
  EXPECT_EQ(OnWorker(EnsureService), mainMessage);
  EXPECT_EQ(state.mIconSnapshotLock.load(), nullptr);
  EXPECT_FALSE(state.mCache);

  Initialize();
  QMutex* lock = state.mIconSnapshotLock.load();
  ASSERT_NE(lock, nullptr);
  Initialize();
  // The pointer has to stay the same: with a replaced lock, a reader holding the old one would no
  // longer exclude a reader holding the new one.
  EXPECT_EQ(state.mIconSnapshotLock.load(), lock);
  EXPECT_FALSE(state.mCache);

  EnsureService();
  ResultCache* cache = state.mCache.get();
  PresentationCache* presentation = state.mPresentation.get();
  ASSERT_TRUE(cache && presentation);
  // The entry is a marker. It shows that the second EnsureService also keeps the contents, which
  // equal pointers alone would not prove.
  cache->insert(QStringLiteral("k"), nullptr);
  EnsureService();
  EXPECT_EQ(state.mCache.get(), cache);
  EXPECT_EQ(state.mPresentation.get(), presentation);
  EXPECT_EQ(cache->size(), 1);
}

TEST(MetadataThreads, NothingQueuedIsNotBusyAndEachBusySourceCounts) {
  ServiceFixture fixture;
  State& state = Module();
  EXPECT_FALSE(IsBusy());
  state.mModalDepth = 1;
  EXPECT_TRUE(IsBusy());
  state.mModalDepth = 0;
  state.mQueue.push_back(nullptr);  // a slot at the head counts, taken or not
  EXPECT_TRUE(IsBusy());
  // Moving the head past the slot ends the busy state although the vector still holds one element,
  // so what counts is the distance from head to end, not the size.
  state.mQueueHead = 1;
  EXPECT_FALSE(IsBusy());
}
