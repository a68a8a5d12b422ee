#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/IOException.h"
#include "files/FileBytesIO.h"
#include "files/KernelFileSystem.h"
#include "files/stage/NativeOutputStageLease.h"
#include "files/SaveProcedure.h"
#include "common/SaveSeamForTests.h"
#include "FilesTestSupport.h"
#include "SaveWordsForTests.h"

using namespace FilesTestSupport;

namespace {

mode_t ModeOf(const QString& path) {
  struct stat st {};
  ::lstat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 07777;
}

// The files area's lease, with what the procedure asked of it in order and the staging file's name.
class WatchedStage : public NativeOutputStageLease {
 public:
  bool Prepare(const QString& destination, QString& message) override {
    const bool prepared = NativeOutputStageLease::Prepare(destination, message);
    if (prepared) *staging = OutputFile();
    return prepared;
  }
  void SetStagingFlushed() override {
    steps->append(QStringLiteral("flushed"));
    NativeOutputStageLease::SetStagingFlushed();
  }
  bool Publish(const QString& destination, bool replace, QString& message) override {
    steps->append(QStringLiteral("publish"));
    return NativeOutputStageLease::Publish(destination, replace, message);
  }

  std::shared_ptr<QString> staging = std::make_shared<QString>();
  std::shared_ptr<QStringList> steps = std::make_shared<QStringList>();
};

const QByteArray kBytes = QByteArray(300000, 'n') + "end";

class SaveProcedure : public ::testing::Test {
 public:
  void SetUp() override {
    folder = Scratch();
    destination = folder + QStringLiteral("/doc.json");
  }
  // A plan that writes kBytes in chunks over the destination, checked as check asks.
  Files::SavePlan Plan(Files::StagingCheck check, bool replace) {
    auto stage = std::make_unique<WatchedStage>();
    staging = stage->staging;
    steps = stage->steps;
    Files::SavePlan plan;
    plan.Destination = destination;
    plan.Stage = std::move(stage);
    plan.Produce = Files::ProduceBytes(kBytes, 65536, {});
    plan.Check = check;
    plan.Size = kBytes.size();
    plan.Bytes = kBytes;
    plan.Signature = [] { return FileBytesIO::SignatureOf(kBytes); };
    plan.ReadChunk = 65536;
    plan.Replace = replace;
    return plan;
  }
  // Puts another file with bytes under the staging file's name.
  void SwapStaging(const QByteArray& bytes) const {
    const QString other = folder + QStringLiteral("/other");
    WriteFile(other, bytes);
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(*staging).constData()), 0);
  }
  // Changes the staging file's bytes where they lie.
  void Overwrite(qint64 at, const QByteArray& bytes) const {
    const int fd = ::open(QFile::encodeName(*staging).constData(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.constData(), size_t(bytes.size()), at), bytes.size());
    ::close(fd);
  }

  // Leaves no descriptor free, once the writer's flush let go of the staging file: the next open
  // fails with EMFILE.
  void UseUpDescriptors() {
    const QString target = QFileInfo(*staging).canonicalFilePath();
    for (int wait = 0; wait < 500 && OpenOn(target); ++wait) QThread::msleep(10);
    const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    struct rlimit lowered = limit;
    lowered.rlim_cur = rlim_t(lowest);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    limited = true;
  }
  void FreeDescriptors() {
    if (limited) ::setrlimit(RLIMIT_NOFILE, &limit);
    limited = false;
  }
  static bool OpenOn(const QString& target) {
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System))
      if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target) return true;
    return false;
  }

  QString folder;
  QString destination;
  struct rlimit limit {};
  bool limited = false;
  std::shared_ptr<QString> staging;
  std::shared_ptr<QStringList> steps;
};

}  // namespace

// Each way of checking the staging file writes the bytes whole, over a file or where none was,
// keeps the replaced file's mode, flushes once before the publish and leaves no work folder.
TEST_F(SaveProcedure, EveryCheckPublishesTheBytesWholeAfterOneFlush) {
  for (const Files::StagingCheck check :
       {Files::StagingCheck::Size, Files::StagingCheck::Bytes, Files::StagingCheck::Signature}) {
    for (const bool existed : {false, true}) {
      SCOPED_TRACE(int(check) * 2 + existed);
      QFile::remove(destination);
      if (existed) {
        WriteFile(destination, "old");
        ::chmod(QFile::encodeName(destination).constData(), 0640);
      }
      Files::SavePlan plan = Plan(check, existed);
      const Files::SaveOutcome outcome = Files::RunSave(plan, Words());
      EXPECT_TRUE(outcome.Saved) << outcome.Error.toStdString();
      EXPECT_TRUE(outcome.Error.isEmpty());
      EXPECT_EQ(outcome.Written, kBytes.size());
      EXPECT_EQ(ReadFile(destination), kBytes);
      if (existed) {
        EXPECT_EQ(ModeOf(destination), 0640u);
      }
      EXPECT_EQ(*steps, QStringList({QStringLiteral("flushed"), QStringLiteral("publish")}));
      EXPECT_EQ(Entries(folder), QStringList({QStringLiteral("doc.json")}));
    }
  }
}

struct Disturbance {
  const char* name;
  Files::StagingCheck check;
  // A staging file swapped for another stays with its work folder: it is not provably the save's own.
  bool stranger;
  std::function<void(Files::SavePlan& plan, SaveProcedure& test)> disturb;
  const char* message;
  // The caller's own words beside Words().
  std::function<void(Files::SaveWords& words, SaveProcedure& test)> words = {};
};

class SaveProcedureDisturbed : public SaveProcedure, public ::testing::WithParamInterface<Disturbance> {};

// Whatever goes wrong between the staging file's first byte and the publish ends the save with the
// caller's own words for it, and leaves the destination as it was and nothing beside it.
TEST_P(SaveProcedureDisturbed, EndsWithTheCallersWordsAndLeavesTheDestination) {
  const Disturbance& c = GetParam();
  WriteFile(destination, "old");
  Files::SavePlan plan = Plan(c.check, true);
  c.disturb(plan, *this);
  Files::SaveWords words = Words();
  if (c.words) c.words(words, *this);
  const Files::SaveOutcome outcome = Files::RunSave(plan, words);
  FreeDescriptors();
  SaveTestSeam::RefuseCall(QStringLiteral("fsync"), false);
  EXPECT_FALSE(outcome.Saved);
  EXPECT_EQ(outcome.Error, QString::fromLatin1(c.message));
  EXPECT_FALSE(steps->contains(QStringLiteral("publish")));
  EXPECT_EQ(ReadFile(destination), QByteArray("old"));
  EXPECT_EQ(Entries(folder).size(), c.stranger ? 2 : 1);
  EXPECT_TRUE(Entries(folder).contains(QStringLiteral("doc.json")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveProcedureDisturbed,
    ::testing::Values(
        Disturbance{"ChangedBytesFailTheReadBack", Files::StagingCheck::Bytes, false,
                    [](Files::SavePlan& plan, SaveProcedure& test) {
                      plan.Flushing = [&test] { test.Overwrite(200000, "X"); };
                    },
                    "not verified"},
        Disturbance{"ChangedBytesFailTheSignature", Files::StagingCheck::Signature, false,
                    [](Files::SavePlan& plan, SaveProcedure& test) {
                      plan.Flushing = [&test] { test.Overwrite(0, "X"); };
                    },
                    "not verified"},
        Disturbance{"AnotherSignatureFails", Files::StagingCheck::Signature, false,
                    [](Files::SavePlan& plan, SaveProcedure&) {
                      plan.Signature = [] { return FileBytesIO::SignatureOf("other"); };
                    },
                    "not verified"},
        Disturbance{"AShortFileIsIncomplete", Files::StagingCheck::Size, false,
                    [](Files::SavePlan& plan, SaveProcedure& test) {
                      plan.Flushing = [&test] { ASSERT_EQ(::truncate(QFile::encodeName(*test.staging).constData(), 10), 0); };
                    },
                    "incomplete"},
        Disturbance{"LessProducedThanMeantIsIncomplete", Files::StagingCheck::Bytes, false,
                    [](Files::SavePlan& plan, SaveProcedure&) { plan.Size = kBytes.size() + 1; }, "incomplete"},
        Disturbance{"AStagingFileSwappedBeforeItsCheck", Files::StagingCheck::Size, true,
                    [](Files::SavePlan& plan, SaveProcedure& test) {
                      plan.Flushing = [&test] { test.SwapStaging(kBytes); };
                    },
                    "changed before check"},
        Disturbance{"AStagingFileSwappedBeforeThePublish", Files::StagingCheck::Bytes, true,
                    [](Files::SavePlan& plan, SaveProcedure& test) {
                      plan.BeforePublish = [&test](QString&) {
                        test.SwapStaging(kBytes);
                        return true;
                      };
                    },
                    "changed before publish"},
        Disturbance{"TheCallersFirstCheckRefuses", Files::StagingCheck::Bytes, false,
                    [](Files::SavePlan& plan, SaveProcedure&) {
                      plan.BeforeStaging = [](QString& message) {
                        message = QStringLiteral("refused first");
                        return false;
                      };
                    },
                    "refused first"},
        Disturbance{"TheCallersLastCheckEndsQuietly", Files::StagingCheck::Bytes, false,
                    [](Files::SavePlan& plan, SaveProcedure&) { plan.BeforePublish = [](QString&) { return false; }; },
                    ""},
        Disturbance{"APublicationNotBegunEndsQuietly", Files::StagingCheck::Bytes, false,
                    [](Files::SavePlan& plan, SaveProcedure&) { plan.Publishing = [] { return false; }; }, ""},
        Disturbance{"ACancelAfterWritingEndsQuietly", Files::StagingCheck::Bytes, false,
                    [](Files::SavePlan& plan, SaveProcedure&) {
                      auto chunks = std::make_shared<int>(0);
                      plan.Cancelled = [chunks] { return ++*chunks > 2; };
                    },
                    ""},
        Disturbance{"AProducerThatStopsEndsQuietly", Files::StagingCheck::Size, false,
                    [](Files::SavePlan& plan, SaveProcedure&) {
                      plan.Produce = [](Files::StagedWriter& writer) { return writer.Append("half") && false; };
                    },
                    ""},
        Disturbance{"AStagingFileThatCannotBeOpenedIsTheCallersToWord", Files::StagingCheck::Signature, false,
                    [](Files::SavePlan& plan, SaveProcedure& test) {
                      plan.Flushing = [&test] { test.UseUpDescriptors(); };
                    },
                    "not opened 24",
                    [](Files::SaveWords& words, SaveProcedure& test) {
                      words.NotOpened = [&test](int error) {
                        // The clean-up after it needs descriptors again.
                        test.FreeDescriptors();
                        return QStringLiteral("not opened %1").arg(error);
                      };
                    }},
        Disturbance{"ACancelDuringTheReadBackSaysTheCallersWords", Files::StagingCheck::Bytes, false,
                    [](Files::SavePlan& plan, SaveProcedure&) {
                      // The fifth ask is before the read-back's second chunk.
                      auto asked = std::make_shared<int>(0);
                      plan.Cancelled = [asked] { return ++*asked > 4; };
                    },
                    "cancelled in check",
                    [](Files::SaveWords& words, SaveProcedure&) {
                      words.CancelledInCheck = QStringLiteral("cancelled in check");
                    }},
        Disturbance{"ACancelAfterTheReadBacksLastChunkSaysTheCallersWords", Files::StagingCheck::Signature, false,
                    [](Files::SavePlan& plan, SaveProcedure&) {
                      // Three asks before the read-back, five before its chunks, the ninth after them.
                      auto asked = std::make_shared<int>(0);
                      plan.Cancelled = [asked] { return ++*asked > 8; };
                    },
                    "cancelled in check",
                    [](Files::SaveWords& words, SaveProcedure&) {
                      words.CancelledInCheck = QStringLiteral("cancelled in check");
                    }},
        Disturbance{"AReadBackCutShortIsTheCallersToWord", Files::StagingCheck::Bytes, false,
                    [](Files::SavePlan& plan, SaveProcedure& test) {
                      plan.CheckedChunk = [&test] {
                        ASSERT_EQ(::truncate(QFile::encodeName(*test.staging).constData(), 70000), 0);
                      };
                    },
                    "not read",
                    [](Files::SaveWords& words, SaveProcedure&) { words.NotRead = QStringLiteral("not read"); }},
        Disturbance{"AReadBackCutShortIsNotVerifiedUnlessWorded", Files::StagingCheck::Signature, false,
                    [](Files::SavePlan& plan, SaveProcedure& test) {
                      plan.CheckedChunk = [&test] {
                        ASSERT_EQ(::truncate(QFile::encodeName(*test.staging).constData(), 70000), 0);
                      };
                    },
                    "not verified"},
        Disturbance{"BytesAddedDuringTheReadBackAreTheCallersToWord", Files::StagingCheck::Signature, false,
                    [](Files::SavePlan& plan, SaveProcedure& test) {
                      plan.CheckedChunk = [&test] { test.Overwrite(kBytes.size(), "unread"); };
                    },
                    "changed in check",
                    [](Files::SaveWords& words, SaveProcedure&) {
                      words.ChangedInCheck = QStringLiteral("changed in check");
                    }},
        Disturbance{"BytesAddedDuringTheReadBackAreNotVerifiedUnlessWorded", Files::StagingCheck::Bytes, false,
                    [](Files::SavePlan& plan, SaveProcedure& test) {
                      plan.CheckedChunk = [&test] { test.Overwrite(kBytes.size(), "unread"); };
                    },
                    "not verified"},
        Disturbance{"AFailedFlushAsideIsToldBeforeThePublish", Files::StagingCheck::Bytes, false,
                    [](Files::SavePlan&, SaveProcedure&) { SaveTestSeam::RefuseCall(QStringLiteral("fsync"), true); },
                    "not flushed"},
        Disturbance{"AFailedFlushAsideIsToldAfterTheReadBack", Files::StagingCheck::Bytes, false,
                    [](Files::SavePlan& plan, SaveProcedure& test) {
                      SaveTestSeam::RefuseCall(QStringLiteral("fsync"), true);
                      plan.Flushing = [&test] { test.Overwrite(200000, "X"); };
                    },
                    "not verified"},
        Disturbance{"AFailedFlushToldFirstWinsOverTheReadBack", Files::StagingCheck::Bytes, false,
                    [](Files::SavePlan& plan, SaveProcedure& test) {
                      SaveTestSeam::RefuseCall(QStringLiteral("fsync"), true);
                      plan.Flush = Files::SaveFlush::AsideFirst;
                      plan.Flushing = [&test] { test.Overwrite(200000, "X"); };
                    },
                    "not flushed"},
        Disturbance{"AFailedFlushToldFirstWinsOverAChangedStagingFile", Files::StagingCheck::Size, true,
                    [](Files::SavePlan& plan, SaveProcedure& test) {
                      SaveTestSeam::RefuseCall(QStringLiteral("fsync"), true);
                      plan.Flush = Files::SaveFlush::AsideFirst;
                      plan.Flushing = [&test] { test.SwapStaging(kBytes); };
                    },
                    "not flushed"},
        Disturbance{"AFailedFlushToldFirstWinsOverTheCallersLastCheck", Files::StagingCheck::Signature, false,
                    [](Files::SavePlan& plan, SaveProcedure&) {
                      SaveTestSeam::RefuseCall(QStringLiteral("fsync"), true);
                      plan.Flush = Files::SaveFlush::AsideFirst;
                      plan.BeforePublish = [](QString& message) {
                        message = QStringLiteral("refused last");
                        return false;
                      };
                    },
                    "not flushed"},
        Disturbance{"AFailedFlushToldFirstWinsOverACancel", Files::StagingCheck::Bytes, false,
                    [](Files::SavePlan& plan, SaveProcedure&) {
                      SaveTestSeam::RefuseCall(QStringLiteral("fsync"), true);
                      plan.Flush = Files::SaveFlush::AsideFirst;
                      auto asked = std::make_shared<int>(0);
                      plan.Cancelled = [asked] { return ++*asked > 2; };
                    },
                    "not flushed"},
        Disturbance{"AFailedFlushToldFirstWinsOverACheckThatRaises", Files::StagingCheck::Size, false,
                    [](Files::SavePlan& plan, SaveProcedure&) {
                      SaveTestSeam::RefuseCall(QStringLiteral("fsync"), true);
                      plan.Flush = Files::SaveFlush::AsideFirst;
                      plan.BeforePublish = [](QString&) -> bool { throw std::runtime_error("check raised"); };
                    },
                    "not flushed"},
        Disturbance{"ASoundFlushToldFirstLeavesTheReadBacksWord", Files::StagingCheck::Bytes, false,
                    [](Files::SavePlan& plan, SaveProcedure& test) {
                      plan.Flush = Files::SaveFlush::AsideFirst;
                      plan.Flushing = [&test] { test.Overwrite(200000, "X"); };
                    },
                    "not verified"}),
    [](const ::testing::TestParamInfo<Disturbance>& info) { return std::string(info.param.name); });

// A new file never replaces what stands at its name, and a file of exact mode is never written
// through a link there: the stage says so and the target is not made.
TEST_F(SaveProcedure, ANewFileNeverReplacesAndNeverFollowsALink) {
  WriteFile(destination, "someone else's");
  Files::SavePlan plan = Plan(Files::StagingCheck::Bytes, false);
  Files::SaveOutcome outcome = Files::RunSave(plan, Words());
  EXPECT_FALSE(outcome.Saved);
  EXPECT_FALSE(outcome.Error.isEmpty());
  EXPECT_EQ(ReadFile(destination), QByteArray("someone else's"));

  const QString target = folder + QStringLiteral("/target.dat");
  const QString link = folder + QStringLiteral("/dangling.dat");
  ASSERT_TRUE(QFile::link(target, link));
  auto lease = std::make_unique<WatchedStage>();
  lease->SetExactMode(0600);
  Files::SavePlan exact = Plan(Files::StagingCheck::Bytes, false);
  exact.Destination = link;
  exact.Mode = 0600;
  exact.Stage = std::move(lease);
  outcome = Files::RunSave(exact, Words());
  EXPECT_FALSE(outcome.Saved);
  EXPECT_FALSE(QFile::exists(target));
  EXPECT_EQ(Entries(folder), QStringList({QStringLiteral("dangling.dat"), QStringLiteral("doc.json")}));

  // Where nothing is, the exact mode is what the file gets, whatever the umask left.
  QFile::remove(link);
  Files::SavePlan fresh = Plan(Files::StagingCheck::Bytes, false);
  auto own = std::make_unique<WatchedStage>();
  own->SetExactMode(0600);
  fresh.Destination = link;
  fresh.Mode = 0600;
  fresh.Stage = std::move(own);
  outcome = Files::RunSave(fresh, Words());
  EXPECT_TRUE(outcome.Saved) << outcome.Error.toStdString();
  EXPECT_EQ(ModeOf(link), 0600u);
  EXPECT_EQ(ReadFile(link), kBytes);
}

// A file of the kernel's own file systems (proc, sysfs) is no file to save into: a write hands
// the bytes to the kernel, and a copy kept to finish it later would do so again. The measure
// and the save refuse it before a byte is read, made or written, and say why. Only files whose
// change could do no harm are named; they are never written, and are read back to prove it.
TEST_F(SaveProcedure, AKernelFileSystemIsRefusedBeforeAnythingIsMadeOrRead) {
  struct Row {
    const char* path;
    const char* kind;
  };
  for (const Row& row : {Row{"/proc/self/comm", "proc"}, Row{"/proc/self/no-such-file", "proc"},
                         Row{"/sys/kernel/uevent_seqnum", "sysfs"}}) {
    SCOPED_TRACE(row.path);
    const QString path = QString::fromLatin1(row.path);
    if (!QFileInfo::exists(QFileInfo(path).path())) continue;
    const QString refusal = Files::KernelFileSystemSaveRefused(QString::fromLatin1(row.kind));
    EXPECT_EQ(Files::KernelFileSystemAt(path), QString::fromLatin1(row.kind));
    const QByteArray before = QFileInfo::exists(path) ? ReadFile(path) : QByteArray();
    try {
      Files::Measure(path, Files::MeasureSteps{});
      ADD_FAILURE() << "measured";
    } catch (const IOException& e) {
      EXPECT_EQ(e.Message(), refusal);
    }
    Files::SavePlan plan = Plan(Files::StagingCheck::Bytes, QFileInfo::exists(path));
    plan.Destination = path;
    bool produced = false;
    plan.Produce = [&produced](Files::StagedWriter&) { return produced = true; };
    const Files::SaveOutcome outcome = Files::RunSave(plan, Words());
    EXPECT_FALSE(outcome.Saved);
    EXPECT_EQ(outcome.Error, refusal);
    EXPECT_FALSE(produced);
    EXPECT_TRUE(steps->isEmpty());
    if (QFileInfo::exists(path)) {
      EXPECT_EQ(ReadFile(path), before);
    }
  }
  // An ordinary folder is none of them.
  EXPECT_EQ(Files::KernelFileSystemAt(destination), QString());
}

// A stage that cannot give a staging file ends the save with the caller's words for it.
TEST_F(SaveProcedure, AStageWithoutAStagingFileIsWordedByTheCaller) {
  class Refusing : public NativeOutputStageLease {
   public:
    bool Prepare(const QString&, QString& message) override {
      message.clear();
      return true;
    }
    QString OutputFile() override { return {}; }
    bool CaptureWrittenOutput() override { return false; }
    bool Publish(const QString&, bool, QString&) override { return false; }
    void Cleanup() override {}
  };
  Files::SavePlan plan = Plan(Files::StagingCheck::Bytes, true);
  plan.Stage = std::make_unique<Refusing>();
  Files::SaveWords words = Words();
  Files::StagedWriter::Failure seen = Files::StagedWriter::Failure::None;
  words.NotStaged = [&seen](Files::StagedWriter::Failure failure, int) {
    seen = failure;
    return QStringLiteral("no staging file");
  };
  const Files::SaveOutcome outcome = Files::RunSave(plan, words);
  EXPECT_EQ(outcome.Error, QStringLiteral("no staging file"));
  EXPECT_EQ(seen, Files::StagedWriter::Failure::NoStagingFile);
  EXPECT_FALSE(QFile::exists(destination));
}

// A lease that cannot be prepared (here its folder is missing) ends the save with the lease's
// message: in the caller's words where it asks for them, else as the staging file's preparation
// raises it. Either way nothing is made and the save's own stage is cleaned up.
TEST_F(SaveProcedure, ALeaseNotPreparedIsWordedOrRaisedWithTheLeasesMessage) {
  const QString missing = folder + QStringLiteral("/missing/doc.json");
  const QString refusal = QStringLiteral("The output folder identity could not be verified.");
  for (const Files::StagingMade made : {Files::StagingMade::ByWriter, Files::StagingMade::ByName}) {
    for (const bool worded : {false, true}) {
      SCOPED_TRACE(int(made) * 2 + worded);
      Files::SavePlan plan = Plan(Files::StagingCheck::Size, false);
      plan.Destination = missing;
      plan.Made = made;
      bool produced = false;
      plan.Produce = [&produced](Files::StagedWriter&) { return produced = true; };
      Files::SaveWords words = Words();
      if (worded) words.NotPrepared = [](const QString& message) { return QStringLiteral("worded: ") + message; };
      const Files::SaveOutcome outcome = Files::RunSave(plan, words);
      EXPECT_FALSE(outcome.Saved);
      if (worded) {
        EXPECT_EQ(outcome.Error, QStringLiteral("worded: ") + refusal);
        EXPECT_EQ(outcome.Raised, Files::SaveOutcome::Raise::None);
      } else {
        EXPECT_EQ(outcome.Error, refusal);
        EXPECT_EQ(outcome.Raised, Files::SaveOutcome::Raise::Own);
      }
      EXPECT_FALSE(produced);
      EXPECT_TRUE(steps->isEmpty());
      EXPECT_EQ(Entries(folder), QStringList());
    }
  }
}

// Whatever a step raises (a check, the producer, a word) ends the save in its outcome and goes no
// further: the program's own exception by its message and number, another by its what() or
// nothing; the destination as it was and nothing left beside it.
TEST_F(SaveProcedure, AStepThatRaisesEndsTheSaveInItsOutcome) {
  using Raise = Files::SaveOutcome::Raise;
  struct Row {
    const char* name;
    std::function<void(Files::SavePlan& plan, Files::SaveWords& words)> raise;
    Raise raised;
    const char* message;
    int number;
  };
  const QString missing = folder + QStringLiteral("/missing/doc.json");
  const Row rows[] = {
      {"a check", [](Files::SavePlan& plan, Files::SaveWords&) {
         plan.BeforePublish = [](QString&) -> bool { throw IOException(QStringLiteral("check raised"), EACCES); };
       }, Raise::Own, "check raised", EACCES},
      {"the producer", [](Files::SavePlan& plan, Files::SaveWords&) {
         plan.Produce = [](Files::StagedWriter&) -> bool { throw std::runtime_error("producer raised"); };
       }, Raise::Other, "producer raised", 0},
      {"a word", [&missing](Files::SavePlan& plan, Files::SaveWords& words) {
         plan.Destination = missing;
         words.NotPrepared = [](const QString&) -> QString { throw IOException(QStringLiteral("word raised"), ENOENT); };
       }, Raise::Own, "word raised", ENOENT},
      {"not an exception", [](Files::SavePlan& plan, Files::SaveWords&) {
         plan.BeforeStaging = [](QString&) -> bool { throw 7; };
       }, Raise::Other, "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFile(destination, "old");
    Files::SavePlan plan = Plan(Files::StagingCheck::Bytes, true);
    Files::SaveWords words = Words();
    row.raise(plan, words);
    Files::SaveOutcome outcome;
    EXPECT_NO_THROW(outcome = Files::RunSave(plan, words));
    EXPECT_FALSE(outcome.Saved);
    EXPECT_EQ(outcome.Raised, row.raised);
    EXPECT_EQ(outcome.Error, QString::fromLatin1(row.message));
    EXPECT_EQ(outcome.ErrorNumber, row.number);
    EXPECT_FALSE(steps->contains(QStringLiteral("publish")));
    EXPECT_EQ(ReadFile(destination), QByteArray("old"));
    EXPECT_EQ(Entries(folder), QStringList({QStringLiteral("doc.json")}));
  }
}

// A save whose publish does the flush gets none from the writer: a writer's flush that would fail
// is never asked for, and the bytes are published whole.
TEST_F(SaveProcedure, AFlushLeftToThePublishIsNotTheWriters) {
  WriteFile(destination, "old");
  Files::SavePlan plan = Plan(Files::StagingCheck::Signature, true);
  plan.Flush = Files::SaveFlush::AtPublish;
  SaveTestSeam::RefuseCall(QStringLiteral("fsync"), true);
  const Files::SaveOutcome outcome = Files::RunSave(plan, Words());
  SaveTestSeam::RefuseCall(QStringLiteral("fsync"), false);
  EXPECT_TRUE(outcome.Saved) << outcome.Error.toStdString();
  EXPECT_EQ(ReadFile(destination), kBytes);
  EXPECT_EQ(*steps, QStringList({QStringLiteral("publish")}));
  EXPECT_EQ(Entries(folder), QStringList({QStringLiteral("doc.json")}));
}

// A staging file an engine makes by its name is proved by what it is, not by bytes the writer
// never saw: it is published as the engine left it and flushed by the publish; swapped for
// another file after the engine closed it, it is refused.
TEST_F(SaveProcedure, AStagingFileMadeByNameIsProvedByWhatItIs) {
  for (bool swapped : {false, true}) {
    QFile::remove(destination);
    Files::SavePlan plan = Plan(Files::StagingCheck::Bytes, false);
    plan.Made = Files::StagingMade::ByName;
    plan.Flush = Files::SaveFlush::AtPublish;
    plan.Produce = [](Files::StagedWriter& writer) {
      EXPECT_FALSE(QFile::exists(writer.StagingFile()));  // the writer made nothing at the name
      WriteFile(writer.StagingFile(), "engine's own");
      return true;
    };
    plan.BeforePublish = [&](QString&) {
      if (swapped) SwapStaging("engine's own");
      return true;
    };
    const Files::SaveOutcome outcome = Files::RunSave(plan, Words());
    EXPECT_EQ(outcome.Saved, !swapped);
    EXPECT_EQ(outcome.Error, swapped ? QStringLiteral("changed before publish") : QString());
    EXPECT_EQ(ReadFile(destination), swapped ? QByteArray("<unreadable>") : QByteArray("engine's own"));
    EXPECT_EQ(*steps, swapped ? QStringList() : QStringList({QStringLiteral("publish")}));
    // A file swapped in is not the writer's to remove, so its work folder stays with it.
    if (!swapped) {
      EXPECT_EQ(Entries(folder), QStringList({QStringLiteral("doc.json")}));
    }
  }
}
