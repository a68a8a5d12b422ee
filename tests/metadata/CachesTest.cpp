/*
 * Fills the metadata service's result and presentation caches by hand and checks how they are
 * trimmed, reordered and emptied. A cache here is three things that must agree: a map, a recency
 * list and a byte total. The helpers change all three in the shared module state, then BoundCache,
 * TouchCache or RemoveCache runs and the tests compare them again. EnsureService has to come
 * first, because it creates the maps the helpers write into. The cost estimate that feeds the
 * totals is checked separately, on plain objects without the service.
 */
#include <gtest/gtest.h>

#include "files/SmartFolderItemBRV.h"
#include "metadata/AsyncFileMetadata.h"
#include "metadata/AsyncFileMetadataTicket.h"
#include "support/MetadataTestSupport.h"

using namespace AsyncFileMetadata;
using MetadataTestSupport::ServiceFixture;

namespace {

// Each call adds the cost to the total, so using one key twice would count it twice. With ready
// false the key stays out of the recency list, because TouchCache lists ready tickets.
TicketPtr Cached(const QString& key, qint64 cost, bool ready = true) {
  auto ticket = std::make_shared<AsyncFileMetadataTicket>();
  ticket->Key = key;
  ticket->CacheCost = cost;
  ticket->Ready = ready;
  State& state = Module();
  state.mCache->insert(key, ticket);
  state.mCacheBytes += cost;
  TouchCache(key);
  return ticket;
}

// The entry holds no picture, so a cost above the whole byte limit can be claimed without
// allocating it. Appending makes the key the most recent one.
void Presented(const QString& key, qint64 cost) {
  State& state = Module();
  auto entry = std::make_shared<PresentationEntry>();
  entry->Cost = cost;
  state.mPresentation->insert(key, entry);
  state.mPresentationLRU.append(key);
  state.mPresentationBytes += cost;
}

class Caches : public ::testing::Test {
 protected:
  void SetUp() override { EnsureService(); }
  ServiceFixture mService;
};

}  // namespace

TEST_F(Caches, EntryLimitEvictsTheLeastRecentlyTouched) {
  // 257 entries are one more than the limit of 256. Key 0 would be the first to go, but touching
  // it moves it to the end, which leaves key 1 at the head.
  for (int i = 0; i < 257; ++i) Cached(QString::number(i), 1);
  TouchCache(QStringLiteral("0"));  // now the most recent
  BoundCache();
  State& state = Module();
  EXPECT_EQ(state.mLRU.size(), 256);
  EXPECT_EQ(state.mCache->size(), 256);
  EXPECT_FALSE(state.mCache->contains(QStringLiteral("1")));
  EXPECT_TRUE(state.mCache->contains(QStringLiteral("0")));
  EXPECT_EQ(state.mCacheBytes, 256);
}

TEST_F(Caches, ByteLimitIsExactAndOnlyListedEntriesAreEvicted) {
  State& state = Module();
  // The first two costs add up to exactly the limit and both stay. One more byte evicts "a", the
  // oldest, and leaves 10 + 1 = 11.
  Cached(QStringLiteral("a"), kCacheByteLimit - 10);
  Cached(QStringLiteral("b"), 10);
  BoundCache();
  EXPECT_EQ(state.mCache->size(), 2);  // exactly at the limit
  Cached(QStringLiteral("c"), 1);
  BoundCache();
  EXPECT_EQ(state.mLRU, QStringList({QStringLiteral("b"), QStringLiteral("c")}));
  EXPECT_EQ(state.mCacheBytes, 11);

  // A waiting ticket is never listed, so never evicted, whatever the total.
  Cached(QStringLiteral("waiting"), 0, false);
  // The total says far too much while the list is empty, so trimming has to stop when it runs out
  // of keys, not when the total fits.
  state.mCacheBytes = kCacheByteLimit * 4;
  state.mLRU.clear();
  BoundCache();
  EXPECT_TRUE(state.mCache->contains(QStringLiteral("waiting")));
}

TEST_F(Caches, TouchAndRemoveFollowTheTicketNotTheKey) {
  State& state = Module();
  const TicketPtr ticket = Cached(QStringLiteral("own"), 100);
  // One ticket under two keys is charged once per key, 200 in all. Removing "own" gives back 100
  // and must leave the ticket reachable by the other key.
  state.mCache->insert(QStringLiteral("canonical"), ticket);
  state.mCacheBytes += 100;
  TouchCache(QStringLiteral("canonical"));
  RemoveCache(QStringLiteral("own"));
  EXPECT_EQ(state.mCacheBytes, 100);
  EXPECT_EQ(state.mCache->value(QStringLiteral("canonical")), ticket);
  EXPECT_EQ(state.mLRU, QStringList{QStringLiteral("canonical")});

  // Touching a ticket that is not ready takes its key off the list instead of moving it to the
  // end.
  ticket->Ready = false;
  TouchCache(QStringLiteral("canonical"));
  EXPECT_TRUE(state.mLRU.isEmpty());
  RemoveCache(QStringLiteral("nowhere"));
  // The ticket still costs 100, so plain subtraction would give -95.
  state.mCacheBytes = 5;
  RemoveCache(QStringLiteral("canonical"));
  EXPECT_EQ(state.mCacheBytes, 0);  // never below zero
}

TEST_F(Caches, PresentationBoundsOnItsOwn) {
  State& state = Module();
  Presented(QStringLiteral("old"), 10);
  state.mPresentationLRU.prepend(QStringLiteral("dropped"));  // listed, no longer cached
  // Evicting "old" still leaves one byte too many, so the newest entry goes as well. The result
  // cache has its own total of 1 and keeps its entry.
  Presented(QStringLiteral("huge"), kCacheByteLimit + 1);
  Cached(QStringLiteral("result"), 1);
  BoundCache();
  EXPECT_TRUE(state.mPresentation->isEmpty());
  EXPECT_TRUE(state.mPresentationLRU.isEmpty());
  EXPECT_EQ(state.mPresentationBytes, 0);
  EXPECT_TRUE(state.mCache->contains(QStringLiteral("result")));
}

TEST(SnapshotCost, ReckonedTermsAndSaturation) {
  AsyncFileMetadataTicket ticket;
  EXPECT_EQ(SnapshotCost(ticket, nullptr), 8192);
  FileMetadataResult onlyExists;
  onlyExists.Exists = true;
  // A single set field adds 128 plus four for each letter of its name: "Exists" gives 128 + 4 * 6
  // = 152, and 8192 + 152 = 8344.
  EXPECT_EQ(SnapshotCost(ticket, &onlyExists), 8344);

  ticket.Pixels = 32;
  ticket.Key = QStringLiteral("2F61::32");  // 8 bytes
  ticket.Path = QStringLiteral("/é");       // 3 bytes
  FileMetadataResult snapshot;
  snapshot.Path = QStringLiteral("/a");
  snapshot.IconPNG = QByteArray(1000, 'p');
  auto smart = std::make_shared<SmartFolderItemBRV>();
  smart->LocatePath = QStringLiteral("/a");
  smart->LocateMacBookmarkData = "1234";
  snapshot.Smart = smart;
  // The terms are the base, the pixel square, the ticket's key and path in UTF-8 bytes, then Path,
  // IconPNG and Smart: 8192 + 8192 + 44 + 152 + 1156 + 172 = 17908.
  const qint64 expected = 8192 + 8 * 32 * 32 + 4 * (8 + 3) + (128 + 4 * 4 + 4 * 2) + (128 + 4 * 7 + 1000) +
                          (128 + 4 * 5 + 4 * 6);
  EXPECT_EQ(SnapshotCost(ticket, &snapshot), expected);

  // A raw request's pixel count: the square passes 64 bits; the cost stays at the largest value.
  ticket.Pixels = 3037000500LL;
  EXPECT_EQ(SnapshotCost(ticket, nullptr), std::numeric_limits<qint64>::max());
  // Squaring drops the sign, so a negative count saturates too, and adding the snapshot's terms
  // must not wrap past the largest value.
  ticket.Pixels = -3037000500LL;
  EXPECT_EQ(SnapshotCost(ticket, &snapshot), std::numeric_limits<qint64>::max());
}
