#include "TextTestSupport.h"
#include "common/TestEnvironment.h"
#include "files/FolderItemExtension.h"
#include "files/stage/NativeOutputStageLease.h"
#include "common/SaveSeamForTests.h"
#include "text/TextEncodingRegistry.h"
#include "text/TextFileIO.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace TextTestSupport;

namespace {

// The files area's lease, with a look-in at each capture of the staging file (1, 2, 3 …).
class WatchedLease : public NativeOutputStageLease {
 public:
  std::function<void(int, const QString&)> onCapture;
  bool CaptureWrittenOutput() override {
    ++mCalls;
    if (onCapture) onCapture(mCalls, OutputFile());
    return NativeOutputStageLease::CaptureWrittenOutput();
  }

 private:
  int mCalls = 0;
};

const QString kDestinationChanged =
    QStringLiteral("The destination changed while saving. Your edits are still open; save again or choose Save As.");

class Writing : public ::testing::Test {
 protected:
  QString folder = TestEnvironment::NewScratchFolder(QStringLiteral("writing"));
  QString target = folder + QStringLiteral("/doc.txt");
  // Hooks for the lease of the next write.
  std::function<void(int, const QString&)> onCapture;
  std::function<void()> beforePublish;

  void SetUp() override {
    TextFileIO::SetOutputStageFactory([this]() -> std::unique_ptr<NativeOutputStageLease> {
      auto lease = std::make_unique<WatchedLease>();
      lease->onCapture = [this](int call, const QString& staging) {
        if (onCapture) onCapture(call, staging);
      };
      return lease;
    });
    SaveTestSeam::Set([this](const QString& step) {
      if (step == QLatin1String("publish.before-rename") && beforePublish) beforePublish();
    });
  }
  void TearDown() override {
    TextFileIO::SetOutputStageFactory(nullptr);
    SaveTestSeam::Set(nullptr);
  }

  // A WRITE prepared against the target as it is now.
  TextIO::Write Prepared(const QByteArray& output, const QString& file) {
    TextIO::Write write;
    write.File = file;
    write.Output = output;
    write.OutputSignature = TextFileIO::SignatureOf(output);
    write.Before = FileBytesIO::Measure(file, {});
    write.Before.Settled = false;  // hashed again at the write
    return write;
  }

  QStringList Leftovers() const {
    return QDir(folder).entryList(QStringList{QLatin1String(FolderItemExtension::kSaveWorkFolderPrefix) + QLatin1Char('*')},
                                  QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }
};

TEST_F(Writing, PublishesExactBytes) {
  const struct {
    const char* name;
    bool existing;
    qsizetype size;
  } cases[] = {
      {"newEmpty", false, 0},          {"newSmall", false, 5},           {"replaceOneChunk", true, 262144},
      {"replaceTwoChunks", true, 262145}, {"replaceWithEmpty", true, 0},
  };
  for (const auto& c : cases) {
    QFile::remove(target);
    if (c.existing) WriteFile(target, QByteArray("old content"));
    QByteArray output(c.size, '\0');
    for (qsizetype i = 0; i < output.size(); ++i) output[i] = char('a' + i % 26);
    const TextIO::WriteResult result = RunStep(Prepared(output, target));
    EXPECT_EQ(result.Saved, true) << c.name;
    EXPECT_FALSE(result.Error.has_value()) << c.name << ": " << result.Error.value_or(QString()).toStdString();
    EXPECT_EQ(ReadFile(target), output) << c.name;
    EXPECT_TRUE(Leftovers().isEmpty()) << c.name;
  }
}

TEST_F(Writing, ReplacedFileKeepsItsMode) {
  WriteFile(target, QByteArray("old"));
  ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
  const TextIO::WriteResult result = RunStep(Prepared(QByteArray("new"), target));
  ASSERT_EQ(result.Saved, true);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Everything that must leave the destination byte for byte as it was.
TEST_F(Writing, RefusedWritesLeaveTheDestinationUnchanged) {
  const QByteArray original("original bytes\n");
  struct Case {
    const char* name;
    std::function<void(TextIO::Write&)> change;
    QString error;
    bool existing = true;
  };
  const Case cases[] = {
      {"changedSincePrepared", [&](TextIO::Write&) { WriteFile(target, QByteArray("edited elsewhere\n")); },
       kDestinationChanged},
      {"replacedBySameBytes",
       [&](TextIO::Write&) {
         const QString twin = folder + QStringLiteral("/twin");
         WriteFile(twin, original);
         QFile::remove(target);
         QFile::rename(twin, target);
       },
       kDestinationChanged},
      {"wrongOutputSignature",
       [&](TextIO::Write& r) { r.OutputSignature = TextFileIO::SignatureOf(QByteArray("other")); },
       QStringLiteral("The temporary file could not be verified. Your edits are still open.")},
      {"stagingSwappedWhileWriting",
       [&](TextIO::Write&) {
         onCapture = [](int call, const QString& staging) {
           if (call == 2) {
             QFile::rename(staging, staging + QStringLiteral(".moved"));  // keeps its inode busy
             WriteFile(staging, QByteArray("intruder"));
           }
         };
       },
       QStringLiteral("The temporary file changed while saving. Your edits are still open.")},
      {"stagingSwappedBeforePublish",
       [&](TextIO::Write&) {
         onCapture = [](int call, const QString& staging) {
           if (call == 3) {
             QFile::rename(staging, staging + QStringLiteral(".moved"));  // keeps its inode busy
             WriteFile(staging, QByteArray("intruder"));
           }
         };
       },
       QStringLiteral("The temporary file changed before saving. Your edits are still open.")},
  };
  for (const Case& c : cases) {
    onCapture = nullptr;
    WriteFile(target, original);
    TextIO::Write write = Prepared(QByteArray("the new text\n"), target);
    c.change(write);
    const QByteArray before = ReadFile(target);
    const QStringList leftoversBefore = Leftovers();
    const TextIO::WriteResult result = RunStep(write);
    EXPECT_EQ(result.Saved, false) << c.name;
    EXPECT_EQ(result.Error, c.error) << c.name;
    EXPECT_EQ(ReadFile(target), before) << c.name;
    if (QByteArrayView(c.name).startsWith("staging")) continue;  // the intruder is not ours to remove
    EXPECT_EQ(Leftovers(), leftoversBefore) << c.name;
  }
}

TEST_F(Writing, NewFileIsNeverOverwritten) {
  // Created by someone else after the save was prepared, before the destination is re-checked.
  TextIO::Write write = Prepared(QByteArray("mine"), target);
  WriteFile(target, QByteArray("theirs"));
  TextIO::WriteResult result = RunStep(write);
  EXPECT_EQ(result.Saved, false);
  EXPECT_EQ(result.Error, kDestinationChanged);
  EXPECT_EQ(ReadFile(target), QByteArray("theirs"));

  // Created after the re-check: the move refuses to replace it.
  QFile::remove(target);
  write = Prepared(QByteArray("mine"), target);
  beforePublish = [this] { WriteFile(target, QByteArray("theirs")); };
  result = RunStep(write);
  beforePublish = nullptr;
  EXPECT_EQ(result.Saved, false);
  ASSERT_TRUE(result.Error.has_value());
  EXPECT_TRUE(result.Error->startsWith(QStringLiteral("The completed output could not be saved.")));
  EXPECT_EQ(ReadFile(target), QByteArray("theirs"));
  EXPECT_TRUE(Leftovers().isEmpty());
}

TEST_F(Writing, CancelledBeforeStartCreatesNothing) {
  WriteFile(target, QByteArray("kept"));
  for (bool nilToken : {false, true}) {
    TextIOCancelTokenRef token = TextFileIO::NewToken();
    if (nilToken)
      token.reset();
    else
      TextFileIO::Cancel(token);
    TextIO::WriteResult result;
    TextFileIO::WriteText(Prepared(QByteArray("new"), target), token, result);
    EXPECT_EQ(result.Saved, false);
    EXPECT_FALSE(result.Error.has_value());
    EXPECT_EQ(ReadFile(target), QByteArray("kept"));
    EXPECT_TRUE(Leftovers().isEmpty());
  }
}

// A cancel that comes once the bytes are written still ends the step before anything is
// published, and the destination stays as it was.
TEST_F(Writing, CancelAfterWritingPublishesNothing) {
  WriteFile(target, QByteArray("kept"));
  const TextIOCancelTokenRef token = TextFileIO::NewToken();
  onCapture = [token](int call, const QString&) {
    if (call == 2) TextFileIO::Cancel(token);
  };
  const TextIO::Reply reply = TextFileIO::Work(TextIORequest{Prepared(QByteArray("new"), target), 0, token});
  const auto& result = std::get<TextIO::WriteResult>(reply);
  onCapture = nullptr;
  EXPECT_EQ(result.Saved, false);
  EXPECT_TRUE(result.Cancelled);
  EXPECT_EQ(ReadFile(target), QByteArray("kept"));
  EXPECT_TRUE(Leftovers().isEmpty());
}

// Written in place with the same length and bytes hashed the same, but touched after the save
// took its look: the metadata tells.
TEST_F(Writing, DestinationTouchedDuringSaveIsCaught) {
  WriteFile(target, QByteArray("kept"));
  const TextIO::Write write = Prepared(QByteArray("new"), target);
  onCapture = [this](int call, const QString&) {
    if (call != 2) return;
    WriteFile(target, QByteArray("kept"));
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};  // clear of any clock tick
    ::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0);
  };
  const TextIO::WriteResult result = RunStep(write);
  onCapture = nullptr;
  EXPECT_EQ(result.Saved, false);
  EXPECT_EQ(result.Error, kDestinationChanged);
  EXPECT_EQ(ReadFile(target), QByteArray("kept"));
}

// The save's look at the destination while it hashed it travels from the preparation to the
// write: untouched, the destination is not hashed again (a signature no second hash would match
// still saves); rewritten with its size and time put back, or replaced, the save is refused.
TEST_F(Writing, PreparedBaselineStandsForASecondHash) {
  struct Case {
    const char* name;
    std::function<void(const QString&)> disturb;
    bool saved;
  };
  const std::vector<Case> cases = {
      {"untouched", [](const QString&) {}, true},
      {"rewritten, same size and time",
       [](const QString& file) {
         struct stat st {};
         const QByteArray native = QFile::encodeName(file);
         ::stat(native.constData(), &st);
         WriteFile(file, QByteArray("OLD\n"));
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ::utimensat(AT_FDCWD, native.constData(), times, 0);
       },
       false},
      {"replaced",
       [](const QString& file) {
         ::unlink(QFile::encodeName(file).constData());
         WriteFile(file, QByteArray("old\n"));
       },
       false},
  };
  for (const Case& c : cases) {
    WriteFile(target, QByteArray("old\n"));
    ::usleep(80 * 1000);  // settled, so the look proves the bytes
    TextIO::PrepareSave prepare;
    prepare.File = target;
    prepare.CurrentFile = target;
    prepare.Text = QStringLiteral("new\n");
    prepare.LineEnding = QStringLiteral("\n");
    prepare.EncodingCode = TextEncodingRegistry::kCodeUTF8;
    prepare.BOM = false;
    prepare.LoadedSignature = TextFileIO::Signature(target, TextFileIO::NewToken());
    TextIO::PrepareSaveResult prepared;
    TextFileIO::PrepareSave(prepare, TextFileIO::NewToken(), prepared);
    ASSERT_FALSE(prepared.Error) << c.name;
    ASSERT_TRUE(prepared.Before.Settled && prepared.Before.File.Exists()) << c.name;
    TextIO::Write write = TextIO::MakeWrite(prepare, prepared);
    // A signature no second hash would match: only the settled look can let the save through.
    const QString before = write.Before.File.Hex();
    write.Before.File =
        write.Before.File.WithHex(QString(before).replace(0, 1, before.startsWith(QLatin1Char('0')) ? "1" : "0"));
    c.disturb(target);
    const TextIO::WriteResult result = RunStep(write);
    EXPECT_EQ(result.Saved, c.saved) << c.name << ": " << result.Error.value_or(QString()).toStdString();
    EXPECT_EQ(ReadFile(target) == QByteArray("new\n"), c.saved) << c.name;
    if (!c.saved) {
      EXPECT_EQ(result.Error, kDestinationChanged) << c.name;
    }
  }
}

TEST_F(Writing, NoDestinationGivesTheStageMessage) {
  const TextIO::WriteResult result = RunStep(Prepared(QByteArray("x"), QString()));
  EXPECT_EQ(result.Saved, false);
  EXPECT_EQ(result.Error, QStringLiteral("The output location is unavailable."));
}

TEST_F(Writing, WithoutAStageNothingIsWritten) {
  TextFileIO::SetOutputStageFactory([] { return std::unique_ptr<NativeOutputStageLease>(); });
  const TextIO::WriteResult result = RunStep(Prepared(QByteArray("x"), target));
  EXPECT_FALSE(result.Saved);
  ASSERT_TRUE(result.Error.has_value());
  EXPECT_FALSE(QFile::exists(target));
}

}  // namespace

// A write that carries a hold puts out no byte until the hold is released (text recovery holds
// the text by then); a stop while it waits writes nothing, and a hold never released holds the
// save up only for its time limit.
TEST_F(Writing, WaitsForItsHoldBeforeTheFirstByte) {
  WriteFile(target, QByteArray("old"));
  std::atomic<int> stagedAt{0};
  std::atomic<bool> releasedWhenStaged{false};
  TextSaveHoldRef hold = std::make_shared<TextSaveHold>();
  onCapture = [&](int call, const QString&) {
    if (call == 1) {
      stagedAt = 1;
      releasedWhenStaged = hold->IsReleased();
    }
  };
  TextIO::Write write = Prepared(QByteArray("new"), target);
  write.Hold = hold;
  TextIO::WriteResult result;
  std::thread worker([&] { result = RunStep(write); });
  QThread::msleep(150);
  EXPECT_EQ(stagedAt.load(), 0) << "a byte went out before the hold was released";
  EXPECT_TRUE(Leftovers().isEmpty());
  hold->Release();
  worker.join();
  EXPECT_TRUE(result.Saved);
  EXPECT_TRUE(releasedWhenStaged.load());
  EXPECT_EQ(ReadFile(target), QByteArray("new"));

  // Stopped while it waits: nothing written, and the answer is a cancellation.
  const TextIOCancelTokenRef token = TextFileIO::NewToken();
  TextIO::Write stopped = Prepared(QByteArray("newer"), target);
  stopped.Hold = std::make_shared<TextSaveHold>();
  TextIORequest request{stopped, 1, token};
  std::optional<TextIO::Reply> reply;
  std::thread second([&] { reply = TextFileIO::Work(request); });
  QThread::msleep(50);
  TextFileIO::Cancel(token);
  second.join();
  ASSERT_TRUE(reply);
  const auto* answer = std::get_if<TextIO::WriteResult>(&*reply);
  ASSERT_NE(answer, nullptr);
  EXPECT_TRUE(answer->Cancelled);
  EXPECT_FALSE(answer->Saved);
  EXPECT_EQ(ReadFile(target), QByteArray("new"));
  EXPECT_TRUE(Leftovers().isEmpty());

  // The limit itself.
  const TextSaveHold never;
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(never.Wait({}, 100));
  EXPECT_GE(clock.elapsed(), 90);
}
