#include <QCryptographicHash>
#include <QRegularExpression>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/TestEnvironment.h"
#include "core/IOException.h"
#include "files/ByteCheck.h"
#include "files/FileSnapshot.h"
#include "files/PendingSignature.h"
#include "files/SaveProcedure.h"

namespace {

using Files::FileSnapshot;
using Failure = FileSnapshot::SignatureFailure;

void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

const char kAbc[] = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
const char kEmpty[] = "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855";

TEST(FileSnapshot, LooksAtTheItemAndKnowsAReplacedFile) {
  const QString folder = TestEnvironment::NewScratchFolder("snapshot");
  const QString file = folder + "/a.txt";
  Write(file, "abc");
  const Files::FileSnapshot first = Files::FileSnapshot::Of(file, true);
  ASSERT_TRUE(first.Exists());
  EXPECT_TRUE(first.IsRegular());
  EXPECT_EQ(first.Size(), 3);
  EXPECT_EQ(first.Links(), 1u);
  EXPECT_EQ(first.Identity(), PosixFile::StatusOf(file, true).Identity);
  EXPECT_TRUE(first.ModifiedText().contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d{9}$"))));

  // A file swapped in under the same name is another file, even where the inode comes back.
  ASSERT_EQ(::unlink(QFile::encodeName(file).constData()), 0);
  Write(file, "abc");
  EXPECT_NE(Files::FileSnapshot::Of(file, true).Identity(), first.Identity());

  const QString link = folder + "/link";
  ASSERT_EQ(::symlink("a.txt", QFile::encodeName(link).constData()), 0);
  EXPECT_TRUE(Files::FileSnapshot::Of(link, true).IsRegular());
  EXPECT_TRUE(S_ISLNK(Files::FileSnapshot::Of(link, false).Mode()));
  EXPECT_TRUE(Files::FileSnapshot::Of(folder, true).IsFolder());
  const Files::FileSnapshot missing = Files::FileSnapshot::Of(folder + "/none", true);
  EXPECT_FALSE(missing.Exists());
  EXPECT_EQ(missing.Error(), ENOENT);
  EXPECT_TRUE(missing.Identity().isEmpty());
  EXPECT_FALSE(Files::FileSnapshot::Of(QString(), true).Exists());
}

TEST(FileSnapshot, SignatureStreamsTheBytesAndRefusesWhatIsNoRegularFile) {
  const QString folder = TestEnvironment::NewScratchFolder("signature");
  const QString file = folder + "/a.txt";
  Write(file, "abc");
  // Chunks smaller than the file, and the empty file.
  for (const qint64 chunk : {1, 2, 3, 1 << 20}) {
    const Files::FileSnapshot::Signature signature = Files::FileSnapshot::SignatureOf(file, false, {}, chunk);
    EXPECT_EQ(signature.Failure, Failure::None) << chunk;
    EXPECT_EQ(signature.Hex, QLatin1String(kAbc)) << chunk;
  }
  const QString empty = folder + "/empty";
  Write(empty, {});
  EXPECT_EQ(Files::FileSnapshot::SignatureOf(empty, false, {}).Hex, QLatin1String(kEmpty));

  const QString link = folder + "/link";
  ASSERT_EQ(::symlink("a.txt", QFile::encodeName(link).constData()), 0);
  EXPECT_EQ(Files::FileSnapshot::SignatureOf(link, true, {}).Hex, QLatin1String(kAbc));
  const Files::FileSnapshot::Signature refused = Files::FileSnapshot::SignatureOf(link, false, {});
  EXPECT_EQ(refused.Failure, Failure::Open);
  EXPECT_EQ(refused.Error, ELOOP);

  const Files::FileSnapshot::Signature missing = Files::FileSnapshot::SignatureOf(folder + "/none", true, {});
  EXPECT_EQ(missing.Failure, Failure::Open);
  EXPECT_EQ(missing.Error, ENOENT);
  EXPECT_EQ(Files::FileSnapshot::SignatureOf(folder, true, {}).Failure, Failure::NotRegular);
  // A FIFO with no writer must not block the reader.
  const QString fifo = folder + "/fifo";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_EQ(Files::FileSnapshot::SignatureOf(fifo, true, {}).Failure, Failure::NotRegular);
}

TEST(FileSnapshot, SignatureStopsWhenCancelledAndNoticesAGrowingFile) {
  const QString folder = TestEnvironment::NewScratchFolder("signature-cancel");
  const QString file = folder + "/a.bin";
  Write(file, QByteArray(64, 'x'));
  int asked = 0;
  const Files::FileSnapshot::Signature cancelled =
      Files::FileSnapshot::SignatureOf(file, false, [&] { return ++asked > 2; }, 16);
  EXPECT_EQ(cancelled.Failure, Failure::Cancelled);
  EXPECT_TRUE(cancelled.Hex.isEmpty());
  EXPECT_EQ(asked, 3);

  // Another program appends while the bytes are read.
  bool appended = false;
  const Files::FileSnapshot::Signature changed = Files::FileSnapshot::SignatureOf(
      file, false,
      [&] {
        if (!appended) {
          QFile more(file);
          more.open(QIODevice::Append);
          more.write("tail");
          appended = true;
        }
        return false;
      },
      16);
  EXPECT_EQ(changed.Failure, Failure::Changed);
  EXPECT_TRUE(changed.Hex.isEmpty());
}

// A big file's chunks are read ahead of the hash on a thread of their own: the digest is the
// same over chunk sizes that do and do not divide the file, a cancel is still asked before each
// chunk, and a file cut short meanwhile is a short read.
TEST(FileSnapshot, SignatureOfABigFileReadsAheadOfTheHash) {
  const QString folder = TestEnvironment::NewScratchFolder("signature-big");
  const QString file = folder + "/big.bin";
  QByteArray bytes((qsizetype(9) << 20) + 123, Qt::Uninitialized);
  for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 131) ^ (i >> 12));
  Write(file, bytes);
  const QString expected =
      QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toUpper());
  for (const qint64 chunk : {qint64(65536), qint64(1) << 20, qint64(1000003)}) {
    const FileSnapshot::Signature signature = FileSnapshot::SignatureOf(file, false, {}, chunk);
    EXPECT_EQ(signature.Failure, Failure::None) << chunk;
    EXPECT_EQ(signature.Hex, expected) << chunk;
  }

  int asked = 0;
  const FileSnapshot::Signature cancelled = FileSnapshot::SignatureOf(file, false, [&] { return ++asked > 2; }, 65536);
  EXPECT_EQ(cancelled.Failure, Failure::Cancelled);
  EXPECT_TRUE(cancelled.Hex.isEmpty());
  EXPECT_EQ(asked, 3);

  asked = 0;
  const FileSnapshot::Signature cut = FileSnapshot::SignatureOf(
      file, false,
      [&] {
        if (++asked == 5) {
          EXPECT_EQ(::truncate(QFile::encodeName(file).constData(), bytes.size() / 2), 0);
        }
        return false;
      },
      65536);
  EXPECT_EQ(cut.Failure, Failure::ShortRead);
  EXPECT_TRUE(cut.Hex.isEmpty());
}

// The fast check reads the file as the SHA-256 does and gives the check of its bytes, whatever
// the chunks and whether it reads ahead; one changed byte gives another check.
TEST(FileSnapshot, ACheckStandsForTheBytesOfTheFile) {
  const QString folder = TestEnvironment::NewScratchFolder("signature-check");
  const QString file = folder + "/f.bin";
  QByteArray big((qsizetype(9) << 20) + 123, Qt::Uninitialized);
  for (qsizetype i = 0; i < big.size(); ++i) big[i] = char((i * 131) ^ (i >> 12));
  for (const QByteArray& bytes : {QByteArray(), QByteArray("abc"), big}) {
    Write(file, bytes);
    const QString expected = Files::ByteCheck::HexOf(bytes);
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(expected).hasMatch()) << expected.toStdString();
    Files::ByteCheck streamed;
    for (qsizetype at = 0; at < bytes.size(); at += 65537) streamed.Add(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(65537, bytes.size() - at)));
    EXPECT_EQ(streamed.FinishHex(), expected) << bytes.size();
    for (const qint64 chunk : {qint64(65536), qint64(1000003)}) {
      const FileSnapshot::Signature signature =
          FileSnapshot::SignatureOf(file, false, {}, chunk, FileSnapshot::SignatureKind::Check);
      EXPECT_EQ(signature.Failure, Failure::None) << bytes.size();
      EXPECT_EQ(signature.Hex, expected) << bytes.size() << " " << chunk;
    }
    EXPECT_EQ(FileSnapshot::SignatureOf(file, false, {}).Hex,
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toUpper()));
    QByteArray other = bytes + 'x';
    if (!bytes.isEmpty()) other = QByteArray(bytes).replace(bytes.size() / 2, 1, QByteArray(1, char(bytes[bytes.size() / 2] ^ 1)));
    EXPECT_NE(Files::ByteCheck::HexOf(other), expected) << bytes.size();
  }

  // The latest pairs are known by their check, a pair given again counts as the latest.
  const QString first = Files::ByteCheck::HexOf("first");
  Files::KnownSignatures::Remember(first, kAbc);
  EXPECT_EQ(Files::KnownSignatures::Find(first), kAbc);
  for (int i = 0; i < 40; ++i) {
    Files::KnownSignatures::Remember(Files::ByteCheck::HexOf(QByteArray::number(i)), kEmpty);
    if (i % 4 == 0) Files::KnownSignatures::Remember(first, kAbc);
  }
  EXPECT_EQ(Files::KnownSignatures::Find(first), kAbc);
  EXPECT_EQ(Files::KnownSignatures::Find(Files::ByteCheck::HexOf("0")), QString()) << "the oldest went";
  EXPECT_EQ(Files::KnownSignatures::Find(Files::ByteCheck::HexOf("never")), QString());
  Files::KnownSignatures::Remember(QString(), kAbc);
  EXPECT_EQ(Files::KnownSignatures::Find(QString()), QString());
}

// The digest an open leaves until it is needed is the one the bytes would have given at once,
// whoever asks first; a stop leaves it to the next caller, and only its holders keep the bytes.
TEST(FileSnapshot, APendingDigestIsTheBytesOwnWhenFirstAsked) {
  const auto sha256 = [](const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toUpper());
  };
  for (const qsizetype size : {qsizetype(0), qsizetype(3), qsizetype(1) << 20, (qsizetype(1) << 20) + 1, qsizetype(3 << 20) + 5}) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = char((i * 131) >> 3);
    const FileSnapshot look = FileSnapshot().WithPendingHex(std::make_shared<const Files::PendingSignature>(bytes));
    const FileSnapshot copy = look;
    std::vector<QString> answers(4);
    std::vector<std::thread> askers;
    for (QString& answer : answers) askers.emplace_back([&answer, &copy] { answer = copy.Hex(); });
    for (std::thread& asker : askers) asker.join();
    for (const QString& answer : answers) EXPECT_EQ(answer, sha256(bytes)) << size;
    EXPECT_EQ(look.Hex(), sha256(bytes)) << size;
    EXPECT_EQ(look.WithHex(kAbc).Hex(), kAbc) << "a hash given replaces the pending one";
  }

  // A caller that stops gets nothing; the next one the whole digest, from the first byte.
  const QByteArray large(qsizetype(5) << 20, 'j');
  const auto pending = std::make_shared<const Files::PendingSignature>(large);
  int asked = 0;
  EXPECT_EQ(pending->Hex([&] { return ++asked > 2; }), QString());
  EXPECT_EQ(pending->Done(), QString());
  EXPECT_EQ(pending->Hex([] { return false; }), sha256(large));
  EXPECT_EQ(pending->Done(), sha256(large));
  EXPECT_EQ(pending->Hex([] { return true; }), sha256(large)) << "a digest once done needs no more reading";

  // Known by their check while they are held; a digest worked out stays known after them.
  const QByteArray held = "held bytes";
  const QByteArray dropped = "dropped bytes";
  auto heldPending = std::make_shared<const Files::PendingSignature>(held);
  auto droppedPending = std::make_shared<const Files::PendingSignature>(dropped);
  Files::KnownSignatures::Remember(Files::ByteCheck::HexOf(held), heldPending);
  Files::KnownSignatures::Remember(Files::ByteCheck::HexOf(dropped), droppedPending);
  EXPECT_EQ(Files::KnownSignatures::Find(Files::ByteCheck::HexOf(held), [] { return true; }), QString())
      << "a stop before the digest";
  EXPECT_EQ(Files::KnownSignatures::Find(Files::ByteCheck::HexOf(held)), sha256(held));
  heldPending.reset();
  droppedPending.reset();
  EXPECT_EQ(Files::KnownSignatures::Find(Files::ByteCheck::HexOf(held)), sha256(held));
  EXPECT_EQ(Files::KnownSignatures::Find(Files::ByteCheck::HexOf(dropped)), QString());
}

// Worked out ahead of need, the digest is the bytes' own; a stop keeps what was read, so the
// next caller goes on from there (bytes changed meanwhile behind a raw buffer show which part
// was read when), and one working aside gives way to a caller of Hex, who finishes it.
TEST(FileSnapshot, APendingDigestWorkedOutAsideGoesOnWhereItStopped) {
  const auto sha256 = [](const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toUpper());
  };
  const qsizetype chunk = qsizetype(1) << 20;
  std::vector<char> buffer(size_t(5 * chunk + 7), 'a');
  const QByteArray before(buffer.data(), qsizetype(buffer.size()));
  const auto pending = std::make_shared<const Files::PendingSignature>(
      QByteArray::fromRawData(buffer.data(), qsizetype(buffer.size())));
  const FileSnapshot look = FileSnapshot().WithPendingHex(pending);
  EXPECT_TRUE(look.HexPending());
  int asked = 0;
  EXPECT_FALSE(look.WorkOutHexAside([&] { return ++asked > 2; })) << "stopped after a chunk";
  EXPECT_TRUE(look.HexPending());
  // The first chunk was read before the stop: a change there no longer counts.
  buffer[0] = 'b';
  buffer[size_t(3 * chunk)] = 'c';
  QByteArray after(buffer.data(), qsizetype(buffer.size()));
  after[0] = 'a';
  EXPECT_EQ(look.Hex(), sha256(after));
  EXPECT_NE(sha256(after), sha256(before));
  EXPECT_FALSE(look.HexPending());
  EXPECT_TRUE(look.WorkOutHexAside([] { return true; })) << "done already";
  EXPECT_TRUE(FileSnapshot().WithHex(kAbc).WorkOutHexAside([] { return true; })) << "nothing pending";

  // Aside and asked for at once, from several threads, many times over: always the digest.
  const QByteArray large(qsizetype(24) << 20, 'k');
  const QString largeDigest = sha256(large);
  for (int round = 0; round < 8; ++round) {
    const FileSnapshot shared = FileSnapshot().WithPendingHex(std::make_shared<const Files::PendingSignature>(large));
    std::thread aside([&] { shared.WorkOutHexAside([] { return false; }); });
    if (round % 2) std::this_thread::sleep_for(std::chrono::milliseconds(round));
    std::vector<QString> answers(3);
    std::vector<std::thread> askers;
    for (QString& answer : answers) askers.emplace_back([&answer, &shared] { answer = shared.Hex(); });
    for (std::thread& asker : askers) asker.join();
    aside.join();
    for (const QString& answer : answers) EXPECT_EQ(answer, largeDigest) << round;
    EXPECT_EQ(shared.Hex([] { return true; }), largeDigest);
    // Whether the aside gave way or finished first, the digest is done once and stays.
    EXPECT_TRUE(shared.WorkOutHexAside([] { return true; })) << round;
  }
}

}  // namespace

namespace {

void Settle() { ::usleep(80 * 1000); }

}  // namespace

// A state matches only the same file untouched; every outside change shows in it, even one that
// keeps the size and puts the modification time back.
TEST(FileSnapshot, SameStateSeesEveryOutsideChange) {
  const QString folder = TestEnvironment::NewScratchFolder("state");
  const QString file = folder + "/a.txt";
  const QByteArray native = QFile::encodeName(file);
  struct Change {
    const char* name;
    std::function<void()> apply;
  };
  const std::vector<Change> changes = {
      {"same size, time put back",
       [&] {
         struct stat st {};
         ::stat(native.constData(), &st);
         Write(file, "xyz");
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ::utimensat(AT_FDCWD, native.constData(), times, 0);
       }},
      {"grown", [&] { Write(file, "abcd"); }},
      {"mode changed", [&] { ::chmod(native.constData(), 0600); }},
      {"replaced by a copy", [&] {
         ::unlink(native.constData());
         Write(file, "abc");
       }},
      {"removed", [&] { ::unlink(native.constData()); }},
  };
  for (const Change& change : changes) {
    Write(file, "abc");
    const FileSnapshot before = FileSnapshot::Of(file, true);
    EXPECT_TRUE(FileSnapshot::Of(file, true).SameState(before)) << change.name;
    Settle();
    change.apply();
    EXPECT_FALSE(FileSnapshot::Of(file, true).SameState(before)) << change.name;
  }
  EXPECT_TRUE(FileSnapshot::Of(folder + "/none", true).SameState(FileSnapshot()));
}

// Leaving out the change time, a state still sees every write and replacement, and no longer a
// change of mode or names alone.
TEST(FileSnapshot, SameContentStateLeavesOutOnlyTheChangeTime) {
  const QString folder = TestEnvironment::NewScratchFolder("content-state");
  const QString file = folder + "/a.txt";
  const QByteArray native = QFile::encodeName(file);
  const QByteArray second = QFile::encodeName(folder + "/b.txt");
  struct Change {
    const char* name;
    std::function<void()> apply;
    bool same;
  };
  const std::vector<Change> changes = {
      {"grown", [&] { Write(file, "abcd"); }, false},
      {"same size, new time", [&] { Write(file, "xyz"); }, false},
      {"replaced by a copy",
       [&] {
         ::unlink(native.constData());
         Write(file, "abc");
       },
       false},
      {"removed", [&] { ::unlink(native.constData()); }, false},
      {"mode changed", [&] { ::chmod(native.constData(), 0600); }, true},
      {"second name", [&] { ::link(native.constData(), second.constData()); }, true},
  };
  for (const Change& change : changes) {
    ::unlink(second.constData());
    Write(file, "abc");
    const FileSnapshot before = FileSnapshot::Of(file, true);
    Settle();
    change.apply();
    const FileSnapshot after = FileSnapshot::Of(file, true);
    EXPECT_EQ(after.SameContentState(before), change.same) << change.name;
    EXPECT_FALSE(after.SameState(before)) << change.name;
  }
  EXPECT_TRUE(FileSnapshot::Of(folder + "/none", true).SameContentState(FileSnapshot()));
}

// The look a digest belongs to is given only once the file has settled: a file changed just now
// could be changed again within the same time step and keep its times.
TEST(FileSnapshot, SignatureGivesItsLookOnlyForASettledFile) {
  const QString folder = TestEnvironment::NewScratchFolder("seen");
  const QString file = folder + "/a.txt";
  Write(file, "abc");
  // Just written: the read waits until the file's state can prove its bytes, so the look comes
  // with the hash (a save right after the last one needs no second read).
  const FileSnapshot::Signature fresh = FileSnapshot::SignatureOf(file, true, {});
  EXPECT_EQ(fresh.Hex, QLatin1String(kAbc));
  ASSERT_TRUE(fresh.Seen.Exists());
  EXPECT_TRUE(fresh.Seen.ProvesBytes());
  EXPECT_FALSE(fresh.Seen.CoarseTimes());
  EXPECT_TRUE(FileSnapshot::Of(file, true).SameState(fresh.Seen));

  Settle();
  const FileSnapshot::Signature settled = FileSnapshot::SignatureOf(file, true, {});
  EXPECT_EQ(settled.Hex, QLatin1String(kAbc));
  EXPECT_TRUE(settled.Seen.Exists());

  // A rewrite of the same size while the bytes are read leaves no look: its state proves nothing.
  Write(file, QByteArray(64, 'x'));
  Settle();
  bool rewritten = false;
  const FileSnapshot::Signature during = FileSnapshot::SignatureOf(
      file, true,
      [&] {
        if (!rewritten) {
          Write(file, QByteArray(64, 'y'));
          rewritten = true;
        }
        return false;
      },
      16);
  EXPECT_TRUE(rewritten);
  EXPECT_FALSE(during.Seen.Exists());
}

// A save's measure of its destination: the caller's judge sees the first look before a byte is
// read (and may refuse the item or leave it unread), a failed read is told in the caller's
// words, and a second look is taken once the bytes are hashed.
TEST(FileMeasure, JudgesTheLookFirstAndLooksAgainOnceTheBytesAreHashed) {
  const QString folder = TestEnvironment::NewScratchFolder("measure");
  const QString file = folder + "/a.txt";
  Write(file, "abc");
  ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/fifo").constData(), 0600), 0);
  ASSERT_EQ(::mkdir(QFile::encodeName(folder + "/dir").constData(), 0700), 0);
  ASSERT_TRUE(QFile::link(file, folder + "/link"));

  Files::MeasureSteps steps;
  steps.Messages = {[](int) { return QStringLiteral("open"); }, QStringLiteral("not regular"),
                    QStringLiteral("short"), QStringLiteral("changed"), QStringLiteral("digest")};
  int judged = 0;
  steps.Admit = [&](const FileSnapshot& look) {
    ++judged;
    return look.Exists() && !look.IsFolder();
  };
  const Files::Measurement hashed = Files::Measure(file, steps);
  EXPECT_TRUE(hashed.Hashed);
  EXPECT_EQ(hashed.Hex, QLatin1String(kAbc));
  EXPECT_TRUE(hashed.Before.Exists());
  EXPECT_TRUE(hashed.After.SameState(hashed.Before));
  EXPECT_TRUE(hashed.Seen.SameState(hashed.Before));  // just written: the read waits until it proves the bytes

  for (const char* name : {"/none", "/dir"}) {
    const Files::Measurement unread = Files::Measure(folder + name, steps);
    EXPECT_FALSE(unread.Hashed) << name;
    EXPECT_TRUE(unread.Hex.isEmpty()) << name;
    EXPECT_FALSE(unread.After.Exists()) << name;
    EXPECT_EQ(unread.Before.Exists(), std::string(name) == "/dir") << name;
  }
  EXPECT_EQ(judged, 3);

  // Let through, a FIFO is not read and the caller's words say so; refused by the judge, its
  // words are the judge's own.
  auto failure = [&](const QString& path) {
    try {
      Files::Measure(path, steps);
    } catch (const IOException& error) {
      return error.Message();
    }
    return QStringLiteral("<measured>");
  };
  EXPECT_EQ(failure(folder + "/fifo"), QStringLiteral("not regular"));
  steps.Admit = [](const FileSnapshot& look) -> bool {
    if (!look.IsRegular()) throw IOException(QStringLiteral("refused"));
    return true;
  };
  EXPECT_EQ(failure(folder + "/fifo"), QStringLiteral("refused"));

  // Links are followed unless the caller looks at the link itself.
  EXPECT_EQ(Files::Measure(folder + "/link", steps).Hex, QLatin1String(kAbc));
  steps.FollowLinks = false;
  EXPECT_EQ(failure(folder + "/link"), QStringLiteral("refused"));
  steps.FollowLinks = true;

  // Cancelled, the bytes count as read but leave no hash.
  steps.Cancelled = [] { return true; };
  const Files::Measurement cancelled = Files::Measure(file, steps);
  EXPECT_TRUE(cancelled.Hashed);
  EXPECT_TRUE(cancelled.Hex.isEmpty());
}
