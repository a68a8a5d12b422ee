/*
 * Checks what FinishWorker does once a worker has its result: store or discard it, set its expiry
 * and cost, carry out a file action, and report errors to the log. No background read takes place,
 * since the fixture builds a ticket and an already finished worker, and each test changes them
 * before handing the worker over. The outcome is then read from the ticket, the shared module
 * state, the recording host and the debug log. Decoding an icon into a cached presentation entry
 * is tested last, by direct calls to RenderSnapshot and its two companions.
 */
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/TestEnvironment.h"
#include "core/RuntimeException.h"
#include "metadata/AsyncFileMetadata.h"
#include "metadata/AsyncFileMetadataTicket.h"
#include "metadata/AsyncFileMetadataWorker.h"
#include "prefs/DebugLog.h"
#include "support/MetadataTestSupport.h"

using namespace AsyncFileMetadata;
using namespace MetadataTestSupport;

namespace {

// Real encoded bytes are needed because finishing a worker decodes them into an icon and a
// picture.
QByteArray Png(int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The debug log is shared by the whole process, so it is emptied before each test. Otherwise a
// line left by an earlier test could satisfy Logged.
class Completion : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureService();
    GlobalMethods::ClearDebugLog();
  }

  // A ticket entered in the cache under its key, and a finished worker serving it.
  std::shared_ptr<AsyncFileMetadataWorker> Worker(const QString& path, SnapshotPtr result, bool iconOnly = false,
                                                  bool action = false, qint64 pixels = 32) {
    auto ticket = std::make_shared<AsyncFileMetadataTicket>();
    ticket->Path = path;
    ticket->Pixels = pixels;
    ticket->IconOnly = iconOnly;
    ticket->IsAction = action;
    ticket->Key = RequestKey(path, QString(), pixels);
    // Copying the current generation makes the result count as up to date. A test that raises the
    // module's generation afterwards turns this ticket into an old one.
    ticket->Generation = Module().mGeneration;
    // The handler captures the fixture, so the ticket must be finished while the test is still
    // running.
    ticket->Completed = [this] { ++mCompletions; };
    // An action is counted instead of cached, and FinishWorker takes the count down again. The
    // cached ticket adds nothing to the byte total yet, because its cost is not known before it
    // finishes.
    if (!action) Module().mCache->insert(ticket->Key, ticket);
    if (action) ++Module().mActionCount;
    auto worker = std::make_shared<AsyncFileMetadataWorker>();
    worker->Ticket = ticket;
    worker->Path = path;
    worker->Pixels = pixels;
    worker->IconOnly = iconOnly;
    worker->IsAction = action;
    worker->Generation = ticket->Generation;
    worker->Result = std::move(result);
    return worker;
  }

  // The PNG is 64 pixels wide although Pixels says 32, and it is present even when the file is
  // said to be missing. A test for a missing icon therefore has to build its own result.
  static SnapshotPtr Found(const QString& path, bool exists = true) {
    auto s = std::make_shared<FileMetadataResult>();
    s->Exists = exists;
    s->Path = path;
    s->IconPNG = Png(64);
    s->Pixels = 32;
    return s;
  }

  ServiceFixture mService;
  int mCompletions = 0;
};

bool Logged(const QString& line) { return GlobalMethods::DebugLog().contains(line); }

}  // namespace

// Each case gives one reason to discard a result, and the same outcome is expected from all five.
TEST_F(Completion, DiscardedResultsAreNotCachedAndCompleteAsCancelled) {
  struct Case {
    const char* Name;
    std::function<void(AsyncFileMetadataWorker&)> Make;
  };
  const Case cases[] = {
      {"older generation", [](AsyncFileMetadataWorker&) { ++Module().mGeneration; }},
      {"quit pending", [this](AsyncFileMetadataWorker&) { mService.Host->QuitPending = true; }},
      {"worker cancelled", [](AsyncFileMetadataWorker& w) { w.RequestCancel(); }},
      {"ticket cancelled", [](AsyncFileMetadataWorker& w) { w.Ticket->Cancelled = true; }},
      {"shut down", [](AsyncFileMetadataWorker&) { Module().mShutdown = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The host and shutdown flags are put back so that one case cannot cancel the next. The raised
    // generation may stay, because Worker copies whatever value is current.
    mService.Host->QuitPending = false;
    Module().mShutdown = false;
    // The worker has to exist before the case is applied, or the ticket would take the new
    // generation and count as current.
    auto worker = Worker(QStringLiteral("/a"), Found(QStringLiteral("/a")));
    c.Make(*worker);
    const TicketPtr ticket = worker->Ticket;
    FinishWorker(*worker);
    EXPECT_FALSE(Module().mCache->contains(ticket->Key));
    EXPECT_TRUE(ticket->Ready);
    EXPECT_TRUE(ticket->Cancelled);
    EXPECT_FALSE(ticket->Icon);
    EXPECT_FALSE(ticket->Picture);
    // The ticket keeps the raw snapshot even when cancelled, while the icon and the picture are
    // not rendered for it.
    EXPECT_TRUE(ticket->Snapshot);
    EXPECT_EQ(Module().mCacheBytes, 0);
  }
  // Waiting callers are told about cancelled tickets too, once for each of the five.
  EXPECT_EQ(mCompletions, 5);
}

TEST_F(Completion, ExpiryCostAndTheCanonicalKey) {
  State& state = Module();
  struct Case {
    const char* Name;
    SnapshotPtr Result;
    bool IconOnly;
    double Ahead;
  };
  auto missing = Found(QStringLiteral("/m"), false);
  auto iconless = std::make_shared<FileMetadataResult>();
  iconless->Path = QStringLiteral("/i");
  // An existing file is kept for 30000000 on the service clock. A missing file, or an icon-only
  // read that brought no icon, is kept a tenth as long and so is read again sooner.
  const Case cases[] = {
      {"exists", Found(QStringLiteral("/e")), false, 30000000},
      {"missing", missing, false, 3000000},
      {"icon-only without icon", iconless, true, 3000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The ticket is requested under the result's own path, so the request key and the canonical
    // key are the same and the cost is added once.
    auto worker = Worker(c.Result->Path.value_or(QString()), c.Result, c.IconOnly);
    const TicketPtr ticket = worker->Ticket;
    // The total carries over from case to case, so the growth is measured and not the total
    // itself.
    const qint64 before = state.mCacheBytes;
    const qint64 cost = SnapshotCost(*ticket, c.Result.get());
    FinishWorker(*worker);
    EXPECT_EQ(ticket->ExpiresAt, mService.Now + c.Ahead);
    EXPECT_EQ(ticket->CacheCost, cost);
    EXPECT_EQ(state.mCacheBytes, before + cost);
    EXPECT_EQ(state.mLRU.last(), ticket->Key);
  }

  // A read whose file is elsewhere (a link's target) stands under both keys, counted twice.
  auto worker = Worker(QStringLiteral("/link"), Found(QStringLiteral("/target")));
  const TicketPtr ticket = worker->Ticket;
  const qint64 before = state.mCacheBytes;
  FinishWorker(*worker);
  const QString canonical = RequestKey(QStringLiteral("/target"), QString(), 32);
  EXPECT_EQ(state.mCache->value(canonical), ticket);
  EXPECT_EQ(state.mCacheBytes, before + 2 * ticket->CacheCost);
  // The request key is listed before the canonical one, so it is the first of the two to be
  // evicted.
  EXPECT_EQ(state.mLRU.mid(state.mLRU.size() - 2), QStringList({ticket->Key, canonical}));
  EXPECT_FALSE(ticket->Cancelled);
  ASSERT_TRUE(ticket->Icon && ticket->Picture);

  // Taken already: only the request key; an icon-only result never gets one.
  auto second = Worker(QStringLiteral("/link2"), Found(QStringLiteral("/target")));
  FinishWorker(*second);
  // The first ticket keeps the canonical key. Replacing it would drop a ticket whose cost had
  // already been added to the total.
  EXPECT_EQ(state.mCache->value(canonical), ticket);
  auto icon = Worker(QStringLiteral("/link3"), Found(QStringLiteral("/elsewhere")), true);
  FinishWorker(*icon);
  EXPECT_FALSE(state.mCache->contains(RequestKey(QStringLiteral("/elsewhere"), QString(), 32)));
}

TEST_F(Completion, FileActions) {
  const QString folder = TestEnvironment::NewScratchFolder(QStringLiteral("actions"));
  const QString file = folder + QStringLiteral("/doc.txt");
  WriteFile(file, "d");
  // The result names the file and carries an identity, which lets a case pretend that the path led
  // to a different file when it was resolved.
  auto resolved = [&](const QString& identity) {
    auto s = std::make_shared<FileMetadataResult>();
    s->Exists = true;
    s->File = file;
    s->Path = file;
    if (!identity.isNull()) s->Identity = identity;
    return s;
  };
  struct stat st {};
  ::stat(QFile::encodeName(file).constData(), &st);
  // This is the device and inode pair, joined by a colon, that the file has right now. An action
  // goes ahead when the resolved identity equals it, so "1:2" is refused and the host is not
  // called.
  const QString identity = QString::number(st.st_dev) + QLatin1Char(':') + QString::number(st.st_ino);
  const QString unavailable = QStringLiteral("The file is unavailable. Reconnect its drive or choose it again.");
  auto failedResolve = std::make_shared<FileMetadataResult>();
  failedResolve->Exists = false;
  failedResolve->Error = QStringLiteral("The file could not be resolved. x");

  struct Case {
    const char* Name;
    SnapshotPtr Result;
    bool Reveal, RevealAnswer;
    QString OpenFailure;
    QString Error;
    int Opened, Revealed;
  };
  // The last two columns count calls the host recorded. A reveal answered with false was still
  // attempted and counts as 1, while an open that raises is not recorded.
  const Case cases[] = {
      {"opened", resolved(identity), false, true, QString(), QString(), 1, 0},
      {"revealed", resolved(identity), true, true, QString(), QString(), 0, 1},
      {"reveal answers false", resolved(identity), true, false, QString(), QStringLiteral("The file could not be shown in Finder."), 0, 1},
      {"open raises", resolved(identity), false, true, QStringLiteral("boom"), QStringLiteral("The file could not be opened. boom"), 0, 0},
      {"another file swapped in", resolved(QStringLiteral("1:2")), false, true, QString(), unavailable, 0, 0},
      {"no result", nullptr, false, true, QString(), unavailable, 0, 0},
      {"resolution error kept", failedResolve, false, true, QString(), failedResolve->ErrorValue(), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    RecordingHost& host = *mService.Host;
    // The host's records and the error list last longer than one case, so without clearing them
    // the counts would add up.
    host.Opened.clear();
    host.Revealed.clear();
    host.RevealAnswer = c.RevealAnswer;
    host.OpenFailure = c.OpenFailure;
    Module().mActionErrors.clear();
    auto worker = Worker(file, c.Result, false, true);
    worker->Ticket->Reveal = c.Reveal;
    // A value here stands for access that is still held. Finishing has to empty it on success, on
    // refusal and when the host raises.
    worker->SourceURL = QStringLiteral("/scope");
    FinishWorker(*worker);
    EXPECT_EQ(worker->Ticket->ErrorText, c.Error);
    EXPECT_EQ(host.Opened.size(), c.Opened);
    EXPECT_EQ(host.Revealed.size(), c.Revealed);
    // A failure reaches three places with the same text: the ticket, the list of action errors
    // and, behind a prefix, the log. Success leaves the list empty.
    EXPECT_EQ(Module().mActionErrors, c.Error.isEmpty() ? QStringList() : QStringList{c.Error});
    if (!c.Error.isEmpty()) {
      EXPECT_TRUE(Logged(QStringLiteral("File action: ") + c.Error));
    }
    EXPECT_EQ(Module().mActionCount, 0);
    EXPECT_TRUE(worker->SourceURL.isEmpty());  // the scope is let go in every case
    EXPECT_TRUE(worker->Ticket->Ready);
  }
  // The counter never falls below zero; two failures are kept in the order they finish.
  Module().mActionErrors.clear();
  mService.Host->RevealAnswer = false;
  for (int i = 0; i < 2; ++i) {
    auto worker = Worker(file, i == 0 ? resolved(identity) : nullptr, false, true);
    worker->Ticket->Reveal = true;
    // Worker has just raised the counter to 1. Setting it back to 0 means that a plain decrement
    // would give -1.
    Module().mActionCount = 0;
    FinishWorker(*worker);
    EXPECT_EQ(Module().mActionCount, 0);
  }
  // The first action fails because the host answers false, the second because it has no result at
  // all.
  EXPECT_EQ(Module().mActionErrors, QStringList({QStringLiteral("The file could not be shown in Finder."), unavailable}));
}

TEST_F(Completion, ScopeErrorsAndCompletionHandlersGoToTheLog) {
  auto result = Found(QStringLiteral("/s"));
  result->ScopeError = QStringLiteral("stuck");
  auto worker = Worker(QStringLiteral("/s"), result);
  // This replaces the counting handler. The exception has to be caught inside FinishWorker, or it
  // would escape into the test and the checks below would not run.
  worker->Ticket->Completed = [] { throw RuntimeException(QStringLiteral("handler failed")); };
  FinishWorker(*worker);
  EXPECT_TRUE(Logged(QStringLiteral("File access cleanup: stuck")));
  EXPECT_TRUE(Logged(QStringLiteral("File metadata completion callback: handler failed")));
  EXPECT_EQ(Module().mLRU.last(), worker->Ticket->Key);  // the rest of the completion went on
}

TEST_F(Completion, RenderingDecodesOnceAndCountsTheExample) {
  State& state = Module();
  FileMetadataResult snapshot;
  snapshot.Path = QStringLiteral("/r");
  // No icon data, empty data, data that does not decode and a null snapshot all give a null
  // answer, and none of them may leave an entry behind.
  EXPECT_FALSE(RenderSnapshot(&snapshot));
  snapshot.IconPNG = QByteArray();
  EXPECT_FALSE(IconForSnapshot(&snapshot));
  snapshot.IconPNG = QByteArray("not a png");
  EXPECT_FALSE(PictureForSnapshot(&snapshot));
  EXPECT_FALSE(RenderSnapshot(nullptr));
  EXPECT_TRUE(state.mPresentation->isEmpty());

  snapshot.IconPNG = Png(64);
  snapshot.IconKey = QStringLiteral("K");
  const PresentationEntryPtr entry = RenderSnapshot(&snapshot);
  ASSERT_TRUE(entry);
  // The cost is the length of the encoded PNG plus 17408, not the PNG length alone.
  EXPECT_EQ(entry->Cost, snapshot.IconPNG->size() + 16384 + 1024);
  EXPECT_EQ(entry->Picture->Width(), 64);
  // The picture keeps its decoded size of 64, while the icon is brought down to 32.
  EXPECT_EQ(entry->Icon->Pic->Width(), 32);
  EXPECT_EQ(entry->Icon->Pic->Height(), 32);
  // The key joins the path in hex, the size and the icon key, so "/r" gives "2F72::32:K". A
  // changed icon key therefore leads to a new entry.
  EXPECT_EQ(state.mPresentationLRU, QStringList{PathKey(QStringLiteral("/r")) + QStringLiteral("::32:K")});

  // The same icon under another path gets an entry of its own and pushes the first one back. That
  // is how the next call can show that finding an entry also makes it the most recent.
  FileMetadataResult other = snapshot;
  other.Path = QStringLiteral("/other");
  RenderSnapshot(&other);
  EXPECT_EQ(RenderSnapshot(&snapshot), entry);  // found, not decoded again
  EXPECT_EQ(state.mPresentationLRU.last(), PathKey(QStringLiteral("/r")) + QStringLiteral("::32:K"));
  EXPECT_EQ(state.mPresentationBytes, 2 * entry->Cost);
  EXPECT_EQ(OnWorker([&] { RenderSnapshot(&snapshot); }),
            QStringLiteral("The metadata cache must be used on the main thread."));
}
