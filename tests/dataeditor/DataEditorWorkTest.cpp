// The load and save worker on real files: the size limit, what is not a readable file, changes
// on disk between the checks, the staged save, stops, and the property-list branch through a
// fake codec.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/DataEditorSeamForTests.h"
#include "common/KilledSaveLeftovers.h"
#include "common/TestEnvironment.h"
#include "core/IOException.h"
#include "dataeditor/DataEditorWork.h"
#include "files/KernelFileSystem.h"

#include <QThread>
#include "text/TextFileIO.h"

namespace {

// Truncating rewrites the file in place, so its inode and any second name stay. The destructor
// closes the file, so the bytes are written out by the time this returns.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// The marker text tells a file that is not there from one that is empty.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Growing an empty file by resize writes no data: it reads back as zeros, and on file systems with
// sparse files it takes almost no space even at the 100 MB limit.
void Sparse(const QString& path, qint64 length) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_TRUE(file.resize(length));
}

// Keeps the bytes it was given as the "root" and encodes them back, binary marked by a prefix.
class FakeCodec : public PropertyListCodec {
 public:
  // Null stands for an invalid property list. Empty input counts as invalid too.
  PropertyListRoot Parse(const QByteArray& bytes) const override {
    if (bytes.isEmpty() || bytes == "bad") return nullptr;
    return std::make_shared<QByteArray>(bytes);
  }
  // The cast is unchecked, so a test that builds a root by hand has to make it a shared
  // QByteArray. The prefix shows in the saved file which form the worker asked for.
  std::optional<QByteArray> Encode(const PropertyListRoot& root, bool binary) const override {
    const QByteArray& bytes = *std::static_pointer_cast<QByteArray>(root);
    if (bytes == "unencodable") return std::nullopt;
    return (binary ? QByteArray("B:") : QByteArray("X:")) + bytes;
  }
  PropertyListRoot NewDictionary() const override { return std::make_shared<QByteArray>("{}"); }
};

class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override { folder = TestEnvironment::NewScratchFolder("dataeditor"); }
  // The hook is shared by the whole process and often captures a test's locals by reference, so it
  // must be gone before the next test runs.
  void TearDown() override { DataEditorTestSeam::SetAfterStamp({}); }

  // Each request gets its own token, so cancelling one job leaves the others alone.
  std::shared_ptr<DataEditorRequest> Open(const QString& file, bool plist = false) {
    auto r = std::make_shared<DataEditorRequest>();
    r->Opening = true;
    r->File = file;
    r->Plist = plist;
    r->Token = TextFileIO::NewToken();
    if (plist) r->Codec = std::make_shared<FakeCodec>();
    return r;
  }
  // Without a baseline ExpectedStamp stays unset and the save has nothing to compare the file
  // with, as when a path is picked in Save As.
  std::shared_ptr<DataEditorRequest> Save(const QString& file, const QByteArray& data, const DataEditorResult* baseline) {
    auto r = std::make_shared<DataEditorRequest>();
    r->File = file;
    r->Data = data;
    r->Token = TextFileIO::NewToken();
    if (baseline) {
      r->ExpectedStamp = baseline->Stamp;
    }
    return r;
  }
  // Runs the job in the calling thread, so the result is complete on return and hooks fire in a
  // known order. The last test covers the threaded way in.
  static DataEditorResult Run(const std::shared_ptr<DataEditorRequest>& r) { return DataEditorWork::ProcessDataWork(r); }

  QString folder;
};

// The limit itself is still allowed: a file of exactly kByteLimit bytes opens whole, and one byte
// more is refused with no data.
TEST_F(WorkerTest, OpensUpToTheLimitAndRefusesOneByteMore) {
  const QString atLimit = folder + "/limit.bin";
  Sparse(atLimit, FileBytesIO::kByteLimit);
  const DataEditorResult ok = Run(Open(atLimit));
  EXPECT_FALSE(ok.Error) << ok.Error->toStdString();
  ASSERT_TRUE(ok.Data);
  EXPECT_EQ(ok.Data->size(), FileBytesIO::kByteLimit);
  EXPECT_EQ(ok.Stamp, DataEditorWork::Stamp(atLimit));
  // 64 hex digits are a 32-byte signature.
  EXPECT_EQ(ok.Stamp->Hex().size(), 64);

  const QString over = folder + "/over.bin";
  Sparse(over, FileBytesIO::kByteLimit + 1);
  const DataEditorResult refused = Run(Open(over));
  EXPECT_EQ(refused.Error, "The editor can open files up to 100 MB.");
  EXPECT_FALSE(refused.Data);
}

TEST_F(WorkerTest, WhatCannotBeOpened) {
  // An empty file is a valid document: Data is set and holds nothing, unlike a failure, where Data
  // is unset.
  const QString empty = folder + "/empty.bin";
  WriteFile(empty, QByteArray());
  const DataEditorResult opened = Run(Open(empty));
  ASSERT_TRUE(opened.Data);
  EXPECT_TRUE(opened.Data->isEmpty());
  EXPECT_FALSE(opened.Error);

  const QString fifo = folder + "/pipe";
  // An ordinary open of a pipe for reading blocks until a writer appears. None ever does here, so
  // a worker that did not refuse the pipe would hang the test.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  struct Case {
    QString file;
    std::optional<QString> error;  // nullopt: any message
  };
  for (const Case& c : {Case{folder, "The selected file is unavailable."},
                        Case{folder + "/absent.bin", "The selected file is unavailable."},
                        Case{QString(), "The selected file is unavailable."}, Case{fifo, std::nullopt}}) {
    SCOPED_TRACE(c.file.toStdString());
    const DataEditorResult r = Run(Open(c.file));
    // The error is dereferenced below, so its absence has to end the test first.
    ASSERT_TRUE(r.Error);
    if (c.error) EXPECT_EQ(*r.Error, *c.error);
    else EXPECT_FALSE(r.Error->isEmpty());
    EXPECT_FALSE(r.Data);
  }
}

// A kernel file opens with what it holds though it reports no size, and a save onto one is
// refused before anything is written: the bytes would go to the kernel.
TEST_F(WorkerTest, KernelFilesOpenWholeAndAreNeverSavedInto) {
  const DataEditorResult status = Run(Open("/proc/self/status"));
  ASSERT_FALSE(status.Error) << status.Error->toStdString();
  ASSERT_TRUE(status.Data);
  EXPECT_TRUE(status.Data->startsWith("Name:")) << status.Data->left(80).toStdString();

  // On Linux a write to this file renames the thread, so a save that got through would be visible
  // in its content.
  const QString comm = "/proc/self/comm";
  const DataEditorResult opened = Run(Open(comm));
  ASSERT_FALSE(opened.Error) << opened.Error->toStdString();
  ASSERT_TRUE(opened.Data && !opened.Data->isEmpty());
  const DataEditorResult saved = Run(Save(comm, "renamed\n", &opened));
  EXPECT_FALSE(saved.Saved.value_or(false));
  EXPECT_EQ(saved.Error, Files::KernelFileSystemSaveRefused("proc"));
  // Reading the old name back shows that the refusal came before any byte was written.
  EXPECT_EQ(ReadFile(comm), *opened.Data);
}

TEST_F(WorkerTest, AChangeBetweenTheStampAndTheReadFailsTheOpen) {
  const QString file = folder + "/a.bin";
  WriteFile(file, "0123456789");
  // The hook runs once the worker has taken its first stamp, and the file grows from 10 to 13
  // bytes before it is read. The worker must notice instead of returning data that belongs to
  // neither state.
  DataEditorTestSeam::SetAfterStamp([&](const DataEditorRequest&) { WriteFile(file, "0123456789abc"); });
  const DataEditorResult r = Run(Open(file));
  EXPECT_EQ(r.Error, "The file changed while it was being opened. Try opening it again.");
  EXPECT_FALSE(r.Data);
}

TEST_F(WorkerTest, SaveWritesThroughTheStageAndRecordsTheNewBaseline) {
  const QString file = folder + "/a.bin";
  WriteFile(file, "old");
  const DataEditorResult opened = Run(Open(file));
  const DataEditorResult saved = Run(Save(file, "new bytes", &opened));
  EXPECT_FALSE(saved.Error);
  EXPECT_TRUE(saved.Saved.value_or(false));
  EXPECT_EQ(ReadFile(file), "new bytes");
  // The new baseline's signature is that of the bytes handed in, and the next check finds the
  // whole stamp equal to a fresh one from disk. If either were off, the following save would be
  // refused as a foreign change.
  EXPECT_EQ(saved.Stamp->Hex(), TextFileIO::SignatureOf(QByteArray("new bytes")));
  EXPECT_EQ(saved.Stamp, DataEditorWork::Stamp(file));
  // That baseline carries the next save.
  const DataEditorResult again = Run(Save(file, "third", &saved));
  EXPECT_TRUE(again.Saved.value_or(false));
  // An empty document writes an empty file.
  const DataEditorResult emptied = Run(Save(file, QByteArray(), &again));
  EXPECT_TRUE(emptied.Saved.value_or(false));
  EXPECT_EQ(ReadFile(file), "");
}

// What a save killed midway left beside the file (a second name of the file it published, a
// partial copy) is settled before the save measures the file, so its removal is no change
// underneath the save: it succeeds at the first attempt and leaves the file with one name.
TEST_F(WorkerTest, ASaveSettlesAKilledSavesLeftoversBeforeItMeasures) {
  const QString file = folder + "/a.bin";
  WriteFile(file, "old");
  const DataEditorResult opened = Run(Open(file));
  // The leftovers are planted after the open, so the baseline knows nothing of the extra name.
  // Clearing them changes the link count and with it the change time.
  ASSERT_TRUE(PlantKilledSaveLeftovers(file, QStringLiteral(".bin")));

  const DataEditorResult saved = Run(Save(file, "new bytes", &opened));
  EXPECT_TRUE(saved.Saved.value_or(false)) << saved.Error.value_or(QString()).toStdString();
  EXPECT_EQ(ReadFile(file), "new bytes");
  // Hidden entries are listed too, so a leftover with a leading dot cannot go unnoticed.
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"a.bin"});
  struct stat st {};
  ::stat(QFile::encodeName(file).constData(), &st);
  // The listing covers this folder alone; the link count shows that no other name is left
  // anywhere.
  EXPECT_EQ(st.st_nlink, 1u);
}

// A file with a second name is saved under both, and the baseline it records carries the next
// save as for any file.
TEST_F(WorkerTest, SavesAHardLinkedFileUnderEveryNameSaveAfterSave) {
  const QString file = folder + "/a.bin";
  const QString other = folder + "/b.bin";
  WriteFile(file, "old");
  ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()), 0);
  DataEditorResult baseline = Run(Open(file));
  // The second save is shorter than the first, 5 bytes over 20, so a tail left from the longer
  // content would show.
  for (const QByteArray& bytes : {QByteArray("new and longer bytes"), QByteArray("short")}) {
    const DataEditorResult saved = Run(Save(file, bytes, &baseline));
    ASSERT_TRUE(saved.Saved.value_or(false)) << saved.Error.value_or(QString()).toStdString();
    EXPECT_EQ(ReadFile(file), bytes);
    // Both names must read the new bytes. Renaming a fresh file over a.bin would give that name a
    // new inode and leave b.bin with the old content.
    EXPECT_EQ(ReadFile(other), bytes);
    EXPECT_EQ(saved.Stamp, DataEditorWork::Stamp(file));
    // The first baseline no longer describes the file after a save, so the next round has to start
    // from the stamp just recorded.
    baseline = saved;
  }
}

// Builds a change that metadata cannot reveal, so that the content signature alone can refuse the
// save.
TEST_F(WorkerTest, ASameLengthRewriteWithTheSameTimeIsCaughtByTheSignature) {
  const QString file = folder + "/a.bin";
  WriteFile(file, "aaaa");
  const DataEditorResult opened = Run(Open(file));
  struct stat before {};
  ::stat(QFile::encodeName(file).constData(), &before);
  {
    // Opened without truncation, and four bytes replace four, so inode and length stay as they
    // were.
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "bbbb", 4), 4);
    // futimens takes the access time first and the modification time second. It puts both back but
    // cannot restore the change time, which is why the check below asks for the same content state
    // and not the same full state.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ::futimens(fd, times);
    ::close(fd);
  }
  ASSERT_TRUE(DataEditorWork::Stamp(file).SameContentState(*opened.Stamp));  // same inode, length and time
  const DataEditorResult r = Run(Save(file, "mine", &opened));
  EXPECT_EQ(r.Error, "The file changed on disk. Use Save As to save a separate copy.");
  EXPECT_EQ(ReadFile(file), "bbbb");
}

// What moves only the change time (a new mode, a second name) leaves the bytes and the baseline
// as they were: Save goes through.
TEST_F(WorkerTest, AChangeOfModeOrNamesAloneDoesNotRefuseTheSave) {
  const QString file = folder + "/a.bin";
  const QByteArray native = QFile::encodeName(file);
  const QByteArray other = QFile::encodeName(folder + "/b.bin");
  struct Case {
    const char* name;
    std::function<void()> apply;
  };
  const Case cases[] = {
      {"mode", [&] { ASSERT_EQ(::chmod(native.constData(), 0600), 0); }},
      {"second name", [&] { ASSERT_EQ(::link(native.constData(), other.constData()), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case rewrites the file and opens it again, so the second starts from its own baseline
    // and not from what the first left behind.
    WriteFile(file, "data");
    const DataEditorResult opened = Run(Open(file));
    ASSERT_TRUE(opened.Stamp);
    QThread::msleep(20);  // a change time apart from the write's
    c.apply();
    // Makes sure that the full state really differs. If the change went unseen here, a save that
    // succeeds would prove nothing.
    ASSERT_FALSE(DataEditorWork::Stamp(file).SameState(*opened.Stamp));
    const DataEditorResult saved = Run(Save(file, "mine", &opened));
    EXPECT_TRUE(saved.Saved.value_or(false)) << saved.Error.value_or(QString()).toStdString();
    EXPECT_EQ(ReadFile(file), "mine");
  }
}

// A baseline says that the file existed with certain content, so a missing file counts as a change
// and the save must not quietly bring it back.
TEST_F(WorkerTest, DeletedFileRefusesSaveWithItsBaselineAndTakesOneWithout) {
  const QString file = folder + "/a.bin";
  WriteFile(file, "data");
  const DataEditorResult opened = Run(Open(file));
  QFile::remove(file);
  const DataEditorResult save = Run(Save(file, "mine", &opened));
  EXPECT_EQ(save.Error, "The file changed on disk. Use Save As to save a separate copy.");
  // The refused save must not have created the file either.
  EXPECT_EQ(ReadFile(file), "<missing>");
  // A path picked again in Save As carries no baseline: it is created.
  const DataEditorResult saveAs = Run(Save(file, "mine", nullptr));
  EXPECT_TRUE(saveAs.Saved.value_or(false)) << saveAs.Error.value_or("").toStdString();
  EXPECT_EQ(ReadFile(file), "mine");
}

TEST_F(WorkerTest, AChangeAfterTheFirstStampOfASaveIsRefused) {
  const QString file = folder + "/a.bin";
  WriteFile(file, "data");
  const DataEditorResult opened = Run(Open(file));
  // The new content has another length and arrives after the worker's first stamp, in the gap
  // between looking at the file and replacing it.
  DataEditorTestSeam::SetAfterStamp([&](const DataEditorRequest&) { WriteFile(file, "other length"); });
  const DataEditorResult r = Run(Save(file, "mine", &opened));
  // The signature pass sees the new content first.
  EXPECT_EQ(r.Error, "The file changed on disk. Use Save As to save a separate copy.");
  // The other writer's bytes must survive the refusal.
  EXPECT_EQ(ReadFile(file), "other length");
}

// A stop is neither success nor failure: the result carries no data and no error, so a caller has
// nothing to report.
TEST_F(WorkerTest, StoppedJobsLeaveAnEmptyResultAndTheFile) {
  const QString file = folder + "/a.bin";
  WriteFile(file, "data");
  auto open = Open(file);
  // Cancelled before the job starts, so the worker has to look at the token before it delivers
  // anything.
  TextFileIO::Cancel(open->Token);
  const DataEditorResult stopped = Run(open);
  EXPECT_FALSE(stopped.Error);
  EXPECT_FALSE(stopped.Data);

  // A stop arriving during the job ends it at the next poll.
  DataEditorTestSeam::SetAfterStamp([](const DataEditorRequest& r) { TextFileIO::Cancel(r.Token); });
  const DataEditorResult midOpen = Run(Open(file));
  EXPECT_FALSE(midOpen.Data);
  EXPECT_FALSE(midOpen.Error);
  // No baseline is given, so no mismatch can be what keeps the file as it was; the stop alone
  // does.
  const DataEditorResult midSave = Run(Save(file, "mine", nullptr));
  EXPECT_FALSE(midSave.Saved.value_or(false));
  EXPECT_FALSE(midSave.Error);
  EXPECT_EQ(ReadFile(file), "data");
}

TEST_F(WorkerTest, PropertyListsParseKeepTheirFormAndEncodeBack) {
  const QString file = folder + "/a.plist";
  WriteFile(file, "bplist00rest");
  // The codec never reports a form and accepts nearly any bytes, so Binary has to come from the
  // worker's own look at the content.
  const DataEditorResult binary = Run(Open(file, true));
  ASSERT_TRUE(binary.Root);
  EXPECT_EQ(binary.Binary, true);
  WriteFile(file, "<plist/>");
  EXPECT_EQ(Run(Open(file, true)).Binary, false);
  // Both inputs make the codec return null. An empty file is fine as plain data but is no property
  // list.
  for (const QByteArray& bad : {QByteArray(), QByteArray("bad")}) {
    WriteFile(file, bad);
    EXPECT_EQ(Run(Open(file, true)).Error, "This file is not a valid property list.");
  }

  // Built by hand because the Save helper fills Data and knows nothing of Root, Codec or Binary.
  // No stamp is expected, so the save goes over the "bad" content left by the loop.
  auto save = std::make_shared<DataEditorRequest>();
  save->File = file;
  save->Plist = true;
  save->Binary = true;
  save->Codec = std::make_shared<FakeCodec>();
  save->Root = std::make_shared<QByteArray>("tree");
  save->Token = TextFileIO::NewToken();
  EXPECT_TRUE(Run(save).Saved.value_or(false));
  EXPECT_EQ(ReadFile(file), "B:tree");
  // The same request runs again with a root that the codec refuses.
  save->Root = std::make_shared<QByteArray>("unencodable");
  EXPECT_EQ(Run(save).Error, "The document could not be encoded.");
  // The earlier content is still there, so a failed encoding leaves the target untouched.
  EXPECT_EQ(ReadFile(file), "B:tree");
}

TEST_F(WorkerTest, StampsOfAnUntouchedFileAreEqualAndOfAMissingOneMissing) {
  const QString file = folder + "/a.bin";
  WriteFile(file, "x");
  EXPECT_EQ(DataEditorWork::Stamp(file), DataEditorWork::Stamp(file));
  // A missing file is an ordinary answer, a stamp whose Exists() is false, while an empty path is
  // a caller's mistake and throws.
  EXPECT_FALSE(DataEditorWork::Stamp(folder + "/none").Exists());
  EXPECT_THROW(DataEditorWork::Stamp(QString()), IOException);
}

TEST_F(WorkerTest, StartDeliversTheResultOnTheContextsThreadAndNotAfterItIsGone) {
  const QString file = folder + "/a.bin";
  WriteFile(file, "abc");
  std::optional<DataEditorResult> delivered;
  QObject context;
  // The callback writes to a local by reference, which holds because the test waits below before
  // it leaves the scope.
  DataEditorWork::Start(Open(file), &context, [&](DataEditorResult r) {
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    delivered = std::move(r);
  });
  QElapsedTimer clock;
  // The result arrives through this thread's event loop, so the test has to process events instead
  // of just sleeping. Five seconds bound the wait if nothing comes.
  clock.start();
  while (!delivered && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(delivered);
  EXPECT_EQ(delivered->Data, "abc");

  bool called = false;
  {
    // The context dies at the closing brace, right after the job starts, while the worker may
    // still be running.
    QObject gone;
    DataEditorWork::Start(Open(file), &gone, [&](DataEditorResult) { called = true; });
  }
  // The pause gives the worker time to finish, and the event pass then gives a wrongly queued
  // callback its chance to run. Without both, the flag could be false merely because it was read
  // too early.
  QThread::msleep(100);
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);
}

}  // namespace
