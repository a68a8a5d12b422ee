#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/IOException.h"
#include "files/FileBytesIO.h"
#include "files/stage/NativeOutputStageLease.h"
#include "files/stage/PosixFile.h"
#include "files/SaveProcedure.h"
#include "common/SaveSeamForTests.h"
#include "../FilesTestSupport.h"
#include "../SaveWordsForTests.h"

using namespace FilesTestSupport;

namespace {

mode_t ModeOf(const QString& path) {
  struct stat st {};
  ::lstat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 07777;
}

// A producer of count chunks of size bytes, each filled with its own letter, starting their disk
// writes as it goes (as a streamed export does); stops after stopAfter.
std::function<bool(Files::StagedWriter&)> Chunks(int count, int size, int stopAfter = -1) {
  return [=](Files::StagedWriter& writer) {
    for (int i = 0; i < count; ++i) {
      if (i == stopAfter) return false;
      if (!writer.Append(QByteArray(size, char('a' + i % 26)))) return false;
      writer.StartWriteback();
    }
    return true;
  };
}

QByteArray Expected(int count, int size) {
  QByteArray bytes;
  for (int i = 0; i < count; ++i) bytes += QByteArray(size, char('a' + i % 26));
  return bytes;
}

class StagedWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = Scratch();
    destination = folder + QStringLiteral("/out.csv");
  }
  QString folder;
  QString destination;
};

}  // namespace

// A streamed producer's bytes replace the file whole, keep its mode, and leave no work folder.
TEST_F(StagedWriterTest, StreamedBytesReplaceTheFileAndKeepItsMode) {
  WriteFile(destination, "old\n");
  ::chmod(QFile::encodeName(destination).constData(), 0640);
  Files::SavePlan plan;
  plan.Destination = destination;
  plan.Produce = Chunks(300, 4096);
  plan.Replace = true;
  const Files::SaveOutcome outcome = Files::RunSave(plan, Words());
  ASSERT_TRUE(outcome.Saved) << outcome.Error.toStdString();
  EXPECT_EQ(outcome.Written, 300 * 4096);
  EXPECT_EQ(ReadFile(destination), Expected(300, 4096));
  EXPECT_EQ(ModeOf(destination), mode_t(0640));
  EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("out.csv")});
}

// A large replaced file is let go after the publish rather than during it: the save still
// ends with the new bytes in place, and no descriptor of the replaced file stays open behind it.
TEST_F(StagedWriterTest, ALargeReplacedFileIsLetGoOnceSaved) {
  {
    QFile old(destination);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    ASSERT_TRUE(old.resize(qint64(96) << 20));  // sparse: large without taking the disk
  }
  struct stat before {};
  ASSERT_EQ(::stat(QFile::encodeName(destination).constData(), &before), 0);
  Files::SavePlan plan;
  plan.Destination = destination;
  plan.Produce = Chunks(3, 4096);
  plan.Replace = true;
  const Files::SaveOutcome outcome = Files::RunSave(plan, Words());
  ASSERT_TRUE(outcome.Saved) << outcome.Error.toStdString();
  EXPECT_EQ(ReadFile(destination), Expected(3, 4096));
  EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("out.csv")});
  // Descriptors of this process still on the replaced file's inode.
  const auto holding = [&] {
    int count = 0;
    for (const QString& fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System)) {
      struct stat seen {};
      if (::stat(QFile::encodeName(QStringLiteral("/proc/self/fd/") + fd).constData(), &seen) == 0 &&
          seen.st_dev == before.st_dev && seen.st_ino == before.st_ino)
        ++count;
    }
    return count;
  };
  for (int wait = 0; wait < 500 && holding() > 0; ++wait) ::usleep(10000);
  EXPECT_EQ(holding(), 0);
}

// A producer that stops, or a save that ends after its flush without a publish, leaves the file
// as it was and nothing beside it, and says nothing.
TEST_F(StagedWriterTest, StoppedOrAbandonedWritesLeaveTheFileAlone) {
  WriteFile(destination, "old\n");
  {
    Files::SavePlan plan;
    plan.Destination = destination;
    plan.Produce = Chunks(10, 100, 3);
    plan.Replace = true;
    const Files::SaveOutcome outcome = Files::RunSave(plan, Words());
    EXPECT_FALSE(outcome.Saved);
    EXPECT_EQ(outcome.Written, 300);
    EXPECT_EQ(outcome.Error, QString());
  }
  {
    Files::SavePlan plan;
    plan.Destination = destination;
    plan.Produce = Chunks(2, 10);
    plan.Replace = true;
    plan.Publishing = [] { return false; };
    const Files::SaveOutcome outcome = Files::RunSave(plan, Words());
    EXPECT_FALSE(outcome.Saved);
    EXPECT_EQ(outcome.Written, 20);
    EXPECT_EQ(outcome.Error, QString());
  }
  EXPECT_EQ(ReadFile(destination), QByteArray("old\n"));
  EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("out.csv")});
}

// A new file is never published over one that appeared meanwhile, and an exact mode is the new
// file's whatever the umask.
TEST_F(StagedWriterTest, NewFileNeverReplacesAndTakesTheExactMode) {
  Files::StagedWriter writer;
  ASSERT_TRUE(writer.Open(destination, 0600));
  ASSERT_TRUE(writer.Append("record"));
  ASSERT_TRUE(writer.Flush());
  ASSERT_TRUE(writer.Close());
  WriteFile(destination, "someone else's\n");
  QString message;
  EXPECT_FALSE(writer.Publish(destination, false, message));
  EXPECT_FALSE(message.isEmpty());
  EXPECT_EQ(ReadFile(destination), QByteArray("someone else's\n"));
  ::unlink(QFile::encodeName(destination).constData());
  ASSERT_TRUE(writer.Publish(destination, false, message)) << message.toStdString();
  EXPECT_EQ(ReadFile(destination), QByteArray("record"));
  EXPECT_EQ(ModeOf(destination), mode_t(0600));
}

// A staging file swapped after it was made is not the writer's, and is not published.
TEST_F(StagedWriterTest, SwappedStagingFileIsRefused) {
  Files::StagedWriter writer;
  ASSERT_TRUE(writer.Open(destination));
  ASSERT_TRUE(writer.Append("mine"));
  ASSERT_TRUE(writer.Close());
  const QByteArray staging = QFile::encodeName(writer.StagingFile());
  ASSERT_EQ(::unlink(staging.constData()), 0);
  WriteFile(writer.StagingFile(), "planted");
  EXPECT_FALSE(writer.Proved());
  QString message;
  EXPECT_FALSE(writer.Publish(destination, false, message));
  EXPECT_FALSE(QFile::exists(destination));
}

// A destination in a missing folder fails to open with the stage's message.
TEST_F(StagedWriterTest, UnpreparedStageRaisesItsMessage) {
  Files::StagedWriter writer;
  EXPECT_THROW(writer.Open(folder + QStringLiteral("/missing/out.csv")), IOException);
}

// ---- A byte save against a baseline ------------------------------------------------------------

namespace {

struct BaselineCase {
  const char* name;
  // Run after the baseline is taken, before the write.
  std::function<void(const QString& file)> disturb;
  bool saved;
};

}  // namespace

// The destination seen while hashed stands for its bytes: untouched, it is not read again (the
// signature handed in is not checked against a second hash); any outside write since, even one
// that keeps the size and puts the time back, refuses the save.
TEST_F(StagedWriterTest, ByteSaveAgainstABaselineNeedsNoSecondHash) {
  const std::vector<BaselineCase> cases = {
      {"untouched", [](const QString&) {}, true},
      {"rewritten, same size and time",
       [](const QString& file) {
         struct stat st {};
         const QByteArray native = QFile::encodeName(file);
         ::stat(native.constData(), &st);
         WriteFile(file, "OLD\n");
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ::utimensat(AT_FDCWD, native.constData(), times, 0);
       },
       false},
      {"replaced", [](const QString& file) {
         ::unlink(QFile::encodeName(file).constData());
         WriteFile(file, "old\n");
       },
       false},
  };
  for (const BaselineCase& c : cases) {
    WriteFile(destination, "old\n");
    ::usleep(80 * 1000);  // settled, so its look proves its bytes
    const FileBytesIO::Measured measured = FileBytesIO::Measure(destination, {});
    ASSERT_TRUE(measured.Settled) << c.name;
    const QString signature = measured.File.Hex();
    FileBytesIO::WriteRequest request;
    request.File = destination;
    request.Output = "new\n";
    request.OutputSignature = FileBytesIO::SignatureOf(request.Output);
    // A signature no second hash would match: only the settled look can let the save through.
    request.Before = measured;
    request.Before.File = measured.File.WithHex(QString(signature).replace(0, 1, signature.startsWith('0') ? "1" : "0"));
    c.disturb(destination);
    FileBytesIO::WriteResult result;
    FileBytesIO::WriteBytes(request, result);
    EXPECT_EQ(result.Saved, c.saved) << c.name << ": " << result.Error.toStdString();
    EXPECT_EQ(ReadFile(destination) == QByteArray("new\n"), c.saved) << c.name;
    if (!c.saved) {
      EXPECT_EQ(result.Error, QStringLiteral("The destination changed while saving. Your edits are still open; save "
                                             "again or choose Save As."))
          << c.name;
    }
  }
  // Without a baseline the destination is hashed again, and the wrong signature refuses.
  WriteFile(destination, "old\n");
  FileBytesIO::WriteRequest request;
  request.File = destination;
  request.Output = "new\n";
  request.OutputSignature = FileBytesIO::SignatureOf(request.Output);
  request.Before.File = Files::FileSnapshot::Of(destination, true).WithHex(FileBytesIO::SignatureOf("something else"));
  FileBytesIO::WriteResult result;
  FileBytesIO::WriteBytes(request, result);
  EXPECT_FALSE(result.Saved);
  EXPECT_EQ(ReadFile(destination), QByteArray("old\n"));
}

// The second measure of a byte save is compared with the first by what each found: nothing,
// a folder, or the hash of the bytes; where the file stands or how it was reached is no part of it.
TEST_F(StagedWriterTest, TwoMeasuresAgreeOnNothingFoldersAndTheSameBytes) {
  WriteFile(folder + QStringLiteral("/a"), "one\n");
  WriteFile(folder + QStringLiteral("/copy"), "one\n");
  WriteFile(folder + QStringLiteral("/b"), "two\n");
  WriteFile(folder + QStringLiteral("/empty"), "");
  ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("dir")));
  ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("other")));
  auto measure = [&](const char* name) { return FileBytesIO::MeasureAgain(folder + QLatin1Char('/') + name, {}); };
  struct Pair {
    const char* first;
    const char* second;
    bool same;
  };
  const std::vector<Pair> pairs = {
      {"missing", "gone", true}, {"dir", "other", true},    {"a", "copy", true},   {"a", "b", false},
      {"a", "missing", false},   {"missing", "empty", false}, {"dir", "a", false}, {"dir", "missing", false},
      {"empty", "dir", false},
  };
  for (const Pair& p : pairs) {
    EXPECT_EQ(measure(p.first).SameBytes(measure(p.second)), p.same) << p.first << " / " << p.second;
    EXPECT_EQ(measure(p.second).SameBytes(measure(p.first)), p.same) << p.second << " / " << p.first;
  }
  // A measure cut short has no hash, and stands for no bytes.
  const FileBytesIO::Measured cut = FileBytesIO::MeasureAgain(folder + QStringLiteral("/a"), [] { return true; });
  EXPECT_FALSE(cut.SameBytes(measure("a")));
  // A kept signature is held only by a file with those bytes; nothing and a folder hold none,
  // not even an empty one.
  struct Held {
    const char* name;
    QString signature;
    bool holds;
  };
  const std::vector<Held> held = {
      {"a", FileBytesIO::SignatureOf("one\n"), true}, {"b", FileBytesIO::SignatureOf("one\n"), false},
      {"empty", FileBytesIO::SignatureOf(""), true},   {"missing", QString(), false},
      {"dir", QString(), false},                       {"missing", FileBytesIO::SignatureOf(""), false},
  };
  for (const Held& h : held) EXPECT_EQ(measure(h.name).HoldsBytes(h.signature), h.holds) << h.name;
  EXPECT_FALSE(cut.HoldsBytes(FileBytesIO::SignatureOf("one\n")));
}

// A byte save whose flush fails says so, whatever a check after the flush finds: here the
// destination's baseline no longer matches.
TEST_F(StagedWriterTest, AByteSavesFailedFlushIsToldAheadOfTheLaterChecks) {
  WriteFile(destination, "old\n");
  FileBytesIO::WriteRequest request;
  request.File = destination;
  request.Output = "new\n";
  request.OutputSignature = FileBytesIO::SignatureOf(request.Output);
  request.Before.File = Files::FileSnapshot::Of(destination, true).WithHex(FileBytesIO::SignatureOf("something else"));
  SaveTestSeam::RefuseCall(QStringLiteral("fsync"), true);
  FileBytesIO::WriteResult result;
  FileBytesIO::WriteBytes(request, result);
  SaveTestSeam::RefuseCall(QStringLiteral("fsync"), false);
  EXPECT_FALSE(result.Saved);
  EXPECT_EQ(result.Error,
            QStringLiteral("The temporary file could not be written. ") + PosixFile::ErrorText(EINVAL) + QLatin1Char('.'));
  EXPECT_EQ(ReadFile(destination), QByteArray("old\n"));
  EXPECT_EQ(Entries(folder), QStringList({QStringLiteral("out.csv")}));
}

// A byte save that cannot make or fill its staging file says why in its result (what the system
// said, where it said something), and leaves the file and its folder as they were.
TEST_F(StagedWriterTest, AByteSaveThatCannotStageSaysWhatTheSystemSaid) {
  // Something already stands at the staging file's name when the writer comes to make it.
  class Occupied : public NativeOutputStageLease {
   public:
    bool Prepare(const QString& destination, QString& message) override {
      if (!NativeOutputStageLease::Prepare(destination, message)) return false;
      WriteFile(OutputFile(), "in the way");
      return true;
    }
  };
  struct Case {
    const char* name;
    std::function<void()> disturb;
    std::function<void()> restore;
    QString error;
    // What the folder holds afterwards besides the file: the work folder stays where what stood in
    // the way is not provably the save's own.
    int workFolders;
  };
  rlimit limit {};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  const std::vector<Case> cases = {
      // A stage factory that gives no lease: nothing is made, and the save is refused like any other.
      {"no lease",
       [] { FileBytesIO::SetOutputStageFactory([] { return std::unique_ptr<NativeOutputStageLease>(); }); },
       [] { FileBytesIO::SetOutputStageFactory(nullptr); },
       QStringLiteral("The staged save is not available."),
       0},
      {"create",
       [] { FileBytesIO::SetOutputStageFactory([] { return std::make_unique<Occupied>(); }); },
       [] { FileBytesIO::SetOutputStageFactory(nullptr); },
       QStringLiteral("The temporary file could not be created. ") + PosixFile::ErrorText(EEXIST) + QLatin1Char('.'),
       1},
      // A file size limit below the bytes: the write is refused, not the process killed.
      {"write",
       [limit] {
         ::signal(SIGXFSZ, SIG_IGN);
         rlimit small = limit;
         small.rlim_cur = 4096;
         ::setrlimit(RLIMIT_FSIZE, &small);
       },
       [limit] {
         ::setrlimit(RLIMIT_FSIZE, &limit);
         ::signal(SIGXFSZ, SIG_DFL);
       },
       QStringLiteral("The temporary file could not be written. ") + PosixFile::ErrorText(EFBIG) + QLatin1Char('.'),
       0},
  };
  for (const Case& c : cases) {
    folder = Scratch();
    destination = folder + QStringLiteral("/out.csv");
    WriteFile(destination, "old\n");
    FileBytesIO::WriteRequest request;
    request.File = destination;
    request.Output = QByteArray(300000, 'n');
    request.OutputSignature = FileBytesIO::SignatureOf(request.Output);
    request.Before = FileBytesIO::Measure(destination, {});
    FileBytesIO::WriteResult result;
    c.disturb();
    FileBytesIO::WriteBytes(request, result);
    c.restore();
    EXPECT_FALSE(result.Saved) << c.name;
    EXPECT_EQ(result.Error, c.error) << c.name;
    EXPECT_EQ(ReadFile(destination), QByteArray("old\n")) << c.name;
    const QStringList entries = Entries(folder);
    EXPECT_TRUE(entries.contains(QStringLiteral("out.csv"))) << c.name;
    EXPECT_EQ(entries.size(), 1 + c.workFolders) << c.name;
  }
}
