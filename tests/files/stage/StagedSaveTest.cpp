/*
 * Checks that a save through a staging file either puts the new bytes in place or leaves the
 * destination as it was. The usual path is that NewStagingFile prepares a lease, the bytes are
 * written and captured, Publish moves them to the destination, and Cleanup clears what the lease
 * can prove is its own. Trouble is injected through SaveTestSeam, either as a hook that runs at a
 * named step or as a refused call; both outlast the statement that sets them and have to be
 * undone. Results are judged by content, file identity, mode bits and the names left in the
 * folder.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/CaseName.h"
#include "core/IOException.h"
#include "core/NilObjectException.h"
#include "files/FolderItemExtension.h"
#include "files/stage/NativeOutputStageLease.h"
#include "files/stage/StagedWriter.h"
#include "files/stage/QuorrinOutputSafety.h"
#include "common/SaveSeamForTests.h"
#include "../FilesTestSupport.h"

using namespace FilesTestSupport;

namespace {

// The two contents differ, so reading a file back tells at once whether the old document survived
// or the new one arrived.
const QByteArray kOriginal("original bytes\n");
const QByteArray kNew("the new content\n");

// The writer over a lease the test holds itself, prepared already: the test publishes and cleans up.
class BorrowedLease : public NativeOutputStageLease {
 public:
  // Only a reference is kept, so the wrapped lease has to outlive the writer that owns this
  // wrapper. The writer takes its lease by unique_ptr, while the tests keep theirs on the stack;
  // forwarding lets both work on the same staging file.
  explicit BorrowedLease(NativeOutputStageLease& lease) : mLease(lease) {}
  // The real lease was prepared by the test already and would refuse a second Prepare with "A
  // temporary output is already in use." Reporting success without passing the call on lets the
  // writer's Open go ahead with the existing staging name.
  bool Prepare(const QString&, QString& message) override {
    message.clear();
    return true;
  }
  QString OutputFile() override { return mLease.OutputFile(); }
  bool CaptureWrittenOutput() override { return mLease.CaptureWrittenOutput(); }
  bool Publish(const QString& destination, bool replace, QString& message) override {
    return mLease.Publish(destination, replace, message);
  }
  // Deliberately does nothing: the writer is destroyed when Stage returns, and the staging file
  // must still be there for the test to publish.
  void Cleanup() override {}

 private:
  NativeOutputStageLease& mLease;
};

// Fills the lease's staging file with bytes through the writer, which makes and records it.
bool Stage(NativeOutputStageLease& lease, const QByteArray& bytes, QString& message) {
  // The empty path given to Open is harmless because BorrowedLease ignores it. The steps are
  // chained with &&, so the first one that fails stops the rest and Error() speaks of that step.
  // On success message is left empty; on failure it starts with "not staged: ".
  Files::StagedWriter writer(std::make_unique<BorrowedLease>(lease));
  message.clear();
  if (writer.Open(QString()) && writer.Append(bytes) && writer.Close()) return true;
  message = QStringLiteral("not staged: ") + PosixFile::ErrorText(writer.Error());
  return false;
}

// Uses lstat, so a link is reported itself and not its target. The mask drops the file type and
// keeps the permission bits with set-user-id, set-group-id and sticky: a regular file's 0100640
// becomes 0640.
mode_t ModeOf(const QString& path) {
  struct stat st {};
  ::lstat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 07777;
}

// Gives each test its own folder and a destination in it that does not exist yet; tests about
// replacing a file write kOriginal there first.
class StagedSave : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = Scratch();
    destination = folder + QStringLiteral("/doc.json");
  }
  // Runs even when an ASSERT has left the test early, so a hook that refers to the test's locals
  // cannot be called later. Of the refused calls only renameat2 is restored here; a test that
  // refuses another one has to restore it itself, before its first assertion.
  void TearDown() override {
    SaveTestSeam::Set({});
    SaveTestSeam::RefuseCall(QStringLiteral("renameat2"), false);
  }

  // What the folder holds apart from the names given: work folders or staging files left over.
  QStringList Leftovers(const QStringList& expected) const {
    // Subtracts the expected names from the listing. An expected name that is absent goes
    // unnoticed, so callers check the destination's content separately.
    QStringList left = Entries(folder);
    for (const QString& name : expected) left.removeAll(name);
    return left;
  }

  QString folder;
  QString destination;
};

}  // namespace

// ---- Staging file names ----------------------------------------------------------------------

struct StagingNameCase {
  const char* destination;
  const char* staging;
};

class StagingName : public ::testing::TestWithParam<StagingNameCase> {};

// Only the text after the last dot counts, with its case kept: archive.tar.gz gives output.gz. The
// sixteen letters a to p are taken over, while a seventeenth, q, makes the name fall back to
// output.tmp. So do a name without a dot, one that ends in a dot, and one whose only dot is the
// first character.
TEST_P(StagingName, TakesTheDestinationsExtensionUpToSixteenCharacters) {
  const QString folder = Scratch();
  NativeOutputStageLease lease;
  QString message;
  ASSERT_TRUE(lease.Prepare(folder + QLatin1Char('/') + QString::fromUtf8(GetParam().destination), message))
      << message.toStdString();
  EXPECT_EQ(QFileInfo(lease.OutputFile()).fileName(), QString::fromUtf8(GetParam().staging));
  EXPECT_FALSE(QFileInfo::exists(lease.OutputFile()));  // named, not created
  // Prepare has made a work folder although no staging file was ever written, so Cleanup has to
  // remove that folder too.
  lease.Cleanup();
  EXPECT_TRUE(Entries(folder).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Names, StagingName,
    ::testing::Values(StagingNameCase{"Report.TXT", "output.TXT"},
                      StagingNameCase{"archive.tar.gz", "output.gz"},
                      StagingNameCase{"notes", "output.tmp"}, StagingNameCase{"memo.", "output.tmp"},
                      StagingNameCase{"a.abcdefghijklmnop", "output.abcdefghijklmnop"},
                      StagingNameCase{"a.abcdefghijklmnopq", "output.tmp"},
                      StagingNameCase{".profile", "output.tmp"}),
    CaseName::By(&StagingNameCase::destination));

// ---- Whole saves --------------------------------------------------------------------------------

TEST_F(StagedSave, WritesANewFileAndLeavesNothingBehind) {
  NativeOutputStageLease lease;
  const QString staging = CoreEngine::NewStagingFile(destination, &lease);
  const QString workFolder = QFileInfo(staging).path();
  EXPECT_TRUE(QFileInfo(workFolder).fileName().startsWith(QLatin1String(FolderItemExtension::kSaveWorkFolderPrefix)));
  // The folder is closed to everyone but its owner, so nobody else can reach the staged bytes
  // before the file has its final name and rights.
  EXPECT_EQ(ModeOf(workFolder), 0700u);
  QString message;
  ASSERT_TRUE(Stage(lease, kNew, message)) << message.toStdString();
  ASSERT_TRUE(lease.Publish(destination, false, message)) << message.toStdString();
  EXPECT_TRUE(message.isEmpty());
  EXPECT_EQ(ReadFile(destination), kNew);
  // The umask can only be read by setting it, so it is set to 0 and put back at once. A new
  // document should have the rights any newly made file gets: with a umask of 022, 0666 becomes
  // 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(ModeOf(destination), 0666u & ~mask);

  // Published: the staging file is gone, and the lease says so.
  EXPECT_FALSE(lease.CaptureWrittenOutput());
  // A lease publishes its output once. A second call fails even with replace allowed, with the
  // same message as for output that was never captured.
  EXPECT_FALSE(lease.Publish(destination, true, message));
  EXPECT_EQ(message, QStringLiteral("The temporary output ownership could not be verified."));
  lease.Cleanup();
  EXPECT_EQ(Leftovers({QStringLiteral("doc.json")}), QStringList());
}

TEST_F(StagedSave, ReplacesAnExistingFileKeepingItsMode) {
  WriteFile(destination, kOriginal);
  ::chmod(QFile::encodeName(destination).constData(), 0640);
  // Keeping the group needs the right to give it; where that is missing only the mode is checked.
  const bool groupSet = ::chown(QFile::encodeName(destination).constData(), static_cast<uid_t>(-1), 1) == 0;
  const QString before = QuorrinOutputSafety::FileIdentity(destination);

  // The writer creates the staging file itself and captures around its writing.
  NativeOutputStageLease lease;
  const QString staging = CoreEngine::NewStagingFile(destination, &lease);
  QFile stream(staging);
  // NewOnly makes the open fail if the name is taken, so the file captured next is certainly the
  // one made here. The second capture comes after close, because QFile buffers writes and the
  // bytes may not have reached the file before that.
  ASSERT_TRUE(stream.open(QIODevice::WriteOnly | QIODevice::NewOnly));
  ASSERT_TRUE(lease.CaptureWrittenOutput());
  stream.write(kNew);
  stream.close();
  ASSERT_TRUE(lease.CaptureWrittenOutput());
  QString message;
  ASSERT_TRUE(lease.Publish(destination, true, message)) << message.toStdString();
  lease.Cleanup();

  EXPECT_EQ(ReadFile(destination), kNew);
  EXPECT_EQ(ModeOf(destination), 0640u);
  if (groupSet) {
    EXPECT_EQ(QFileInfo(destination).groupId(), 1u);
  }
  EXPECT_NE(QuorrinOutputSafety::FileIdentity(destination), before);  // a new file took the name
  EXPECT_EQ(Leftovers({QStringLiteral("doc.json")}), QStringList());
}

TEST_F(StagedSave, WritesThroughALinkAndResolvesALinkedFolder) {
  const QString real = Scratch();
  const QString target = real + QStringLiteral("/target.json");
  WriteFile(target, kOriginal);
  ASSERT_TRUE(QFile::link(target, destination));
  const QString linkedFolder = folder + QStringLiteral("/linked");
  ASSERT_TRUE(QFile::link(real, linkedFolder));

  // The first path is a link to the file itself, the second reaches the same file through a linked
  // folder. The path is appended to the content so that the rounds write different bytes;
  // otherwise the second round could pass on what the first one left.
  for (const QString& path : {destination, linkedFolder + QStringLiteral("/target.json")}) {
    NativeOutputStageLease lease;
    CoreEngine::NewStagingFile(path, &lease);
    QString message;
    ASSERT_TRUE(Stage(lease, kNew + path.toUtf8(), message)) << message.toStdString();
    ASSERT_TRUE(lease.Publish(path, true, message)) << message.toStdString();
    lease.Cleanup();
    EXPECT_EQ(ReadFile(target), kNew + path.toUtf8());
  }
  EXPECT_TRUE(QFileInfo(destination).isSymLink());  // the link stays a link
  EXPECT_EQ(Leftovers({QStringLiteral("doc.json"), QStringLiteral("linked")}), QStringList());
  // Both folders are checked, since a leftover could lie beside the link or beside its target.
  EXPECT_EQ(Entries(real), QStringList({QStringLiteral("target.json")}));
}

// ---- Preparation ----------------------------------------------------------------------------

TEST_F(StagedSave, RefusesWhatItCannotPrepareAndCreatesNothing) {
  WriteFile(folder + QStringLiteral("/plain"), kOriginal);
  // The three rows are an empty path, a parent folder that does not exist, and a parent that is a
  // regular file. The last two share one message, because in both cases there is no folder to
  // identify.
  const struct {
    QString destination;
    const char* message;
  } cases[] = {
      {QString(), "The output location is unavailable."},
      {folder + QStringLiteral("/missing/doc.json"), "The output folder identity could not be verified."},
      {folder + QStringLiteral("/plain/doc.json"), "The output folder identity could not be verified."},
  };
  for (const auto& item : cases) {
    NativeOutputStageLease lease;
    // Starts with old text to show that a refusal replaces the message and does not just leave or
    // extend what the caller passed in.
    QString message = QStringLiteral("stale");
    EXPECT_FALSE(lease.Prepare(item.destination, message));
    EXPECT_EQ(message, QString::fromUtf8(item.message));
    EXPECT_TRUE(lease.OutputFile().isEmpty());
    // NewStagingFile turns the refusal that Prepare returns as false into an exception. A null
    // lease, tried after the loop, raises a different type, so callers can tell a missing lease
    // from an output that cannot be prepared.
    EXPECT_THROW(CoreEngine::NewStagingFile(item.destination, &lease), IOException);
    lease.Cleanup();
  }
  EXPECT_EQ(Entries(folder), QStringList({QStringLiteral("plain")}));
  EXPECT_THROW(CoreEngine::NewStagingFile(destination, nullptr), NilObjectException);
}

TEST_F(StagedSave, ALeaseInUseRefusesASecondPreparation) {
  NativeOutputStageLease lease;
  QString message;
  ASSERT_TRUE(lease.Prepare(destination, message));
  const QString staging = lease.OutputFile();
  // The refusal must not disturb the first preparation: the staging name stays the same and no
  // second work folder takes its place.
  EXPECT_FALSE(lease.Prepare(folder + QStringLiteral("/other.txt"), message));
  EXPECT_EQ(message, QStringLiteral("A temporary output is already in use."));
  EXPECT_EQ(lease.OutputFile(), staging);
  try {
    CoreEngine::NewStagingFile(destination, &lease);
    ADD_FAILURE() << "a lease in use was prepared again";
  } catch (const IOException& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("A temporary output is already in use."));
    // Zero because no system call failed here; the lease itself turned the request down.
    EXPECT_EQ(error.ErrorNumber(), 0);
  }

  // Cleanup is harmless twice and makes the lease usable again.
  lease.Cleanup();
  lease.Cleanup();
  EXPECT_TRUE(Entries(folder).isEmpty());
  ASSERT_TRUE(lease.Prepare(destination, message));
  lease.Cleanup();
  // Cleanup on a lease that was never prepared must also be harmless, so callers can run it
  // without asking how far the lease got.
  NativeOutputStageLease fresh;
  fresh.Cleanup();
  EXPECT_TRUE(Entries(folder).isEmpty());
}

TEST_F(StagedSave, TheStagingFileIsRecordedOnceAndAFileTheWriterDidNotMakeIsNeverTouched) {
  NativeOutputStageLease lease;
  const QString staging = CoreEngine::NewStagingFile(destination, &lease);
  QString message;
  ASSERT_TRUE(Stage(lease, kNew, message)) << message.toStdString();
  {
    // A second staging file under the same name is never made over the first.
    Files::StagedWriter again(std::make_unique<BorrowedLease>(lease));
    // The wrapper hands out the staging name already in use, and the writer creates its file
    // exclusively, so it fails with EEXIST at the Create step instead of emptying the finished
    // file.
    EXPECT_FALSE(again.Open(QString()));
    EXPECT_EQ(again.LastFailure(), Files::StagedWriter::Failure::Create);
    EXPECT_EQ(again.Error(), EEXIST);
  }
  EXPECT_EQ(ReadFile(staging), kNew);
  lease.Cleanup();

  NativeOutputStageLease other;
  const QString second = CoreEngine::NewStagingFile(destination, &other);
  // The file is put there after the name was given out but before the writer opens it. Stage must
  // fail, and since the lease never captured this file, Cleanup may not delete it either; the test
  // removes the file and its folder by hand.
  WriteFile(second, kOriginal);  // another writer made it already
  EXPECT_FALSE(Stage(other, kNew, message));
  EXPECT_TRUE(message.startsWith(QStringLiteral("not staged: ")));
  EXPECT_EQ(ReadFile(second), kOriginal);
  other.Cleanup();
  // Never recorded, so not provably ours: it stays, with its folder.
  EXPECT_EQ(ReadFile(second), kOriginal);
  QFile::remove(second);
  QDir().rmdir(QFileInfo(second).path());
}

// ---- Failures between the steps: the destination stays as it was -------------------------

namespace {

// What goes wrong in a case. NoCapture alters the staging itself, by writing the file without
// telling the lease; AppearsBeforeNoReplaceRename strikes inside Publish; the others are set up
// between a finished staging and the Publish call.
enum class Fault {
  NoCapture,
  StagingSwapped,
  FolderRenamedAndRecreated,
  ExistingWithoutReplace,
  AppearsBeforeNoReplaceRename,
  FolderAtDestination,
};

struct FaultCase {
  const char* name;
  Fault fault;
  bool destinationExists;
  bool replace;
  // A message that ends in a newline is only the beginning of what is expected: Publish must add
  // some text after it, which is not compared. A message without the newline has to match exactly.
  const char* message;
};

}  // namespace

class StagedSaveFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(StagedSaveFault, LeavesTheDestinationByteForByte) {
  const FaultCase& c = GetParam();
  const QString folder = Scratch();
  const QString destination = folder + QStringLiteral("/doc.xml");
  if (c.destinationExists) WriteFile(destination, kOriginal);

  NativeOutputStageLease lease;
  const QString staging = CoreEngine::NewStagingFile(destination, &lease);
  QString message;
  if (c.fault == Fault::NoCapture) {
    WriteFile(staging, kNew);
  } else {
    ASSERT_TRUE(Stage(lease, kNew, message)) << message.toStdString();
  }

  // An empty value stands for "no file may be at the destination". The hook below changes it to
  // the bytes it writes, so the same check covers a file that turns up during the publish.
  QByteArray expected = c.destinationExists ? kOriginal : QByteArray();
  QString moved;
  switch (c.fault) {
    case Fault::StagingSwapped:
      // The replacement has the very same bytes, so a comparison of content would notice nothing.
      // The lease has to recognise that this is another file than the one it recorded.
      QFile::remove(staging);
      WriteFile(staging, kNew);
      EXPECT_FALSE(lease.CaptureWrittenOutput());
      break;
    case Fault::FolderRenamedAndRecreated:
      // The path is valid again after this and holds the same document, but it names a different
      // folder from the one the lease was prepared in. Publishing there would put the output into
      // a folder nobody chose.
      moved = folder + QStringLiteral("-moved");
      ASSERT_TRUE(QDir().rename(folder, moved));
      ASSERT_TRUE(QDir().mkpath(folder));
      if (c.destinationExists) WriteFile(destination, kOriginal);
      break;
    case Fault::ExistingWithoutReplace:
      break;
    case Fault::AppearsBeforeNoReplaceRename:
      expected = "appeared meanwhile";
      // Runs inside Publish just before the rename, after the destination was seen to be free. Two
      // cases use it, one with replace set: permission to replace does not extend to a file that
      // was not there when the save looked, so both must fail and keep "appeared meanwhile".
      SaveTestSeam::Set([&](const QString& step) {
        if (step == QLatin1String("publish.before-rename")) WriteFile(destination, expected);
      });
      break;
    case Fault::FolderAtDestination:
      ASSERT_TRUE(QDir().mkpath(destination));
      break;
    case Fault::NoCapture:
      break;
  }

  EXPECT_FALSE(lease.Publish(destination, c.replace, message));
  // The hook holds references to this test's locals, and this fixture has no TearDown to clear it,
  // so it is cleared right after Publish.
  SaveTestSeam::Set({});
  const QString expectedMessage = QString::fromUtf8(c.message);
  if (expectedMessage.endsWith(QLatin1Char('\n')))
    EXPECT_TRUE(message.startsWith(expectedMessage) && message.size() > expectedMessage.size())
        << message.toStdString();
  else
    EXPECT_EQ(message, expectedMessage);

  // Has to come first: expected is empty in this case too, and the next branch would demand that
  // nothing exists at the destination.
  if (c.fault == Fault::FolderAtDestination) {
    EXPECT_TRUE(QFileInfo(destination).isDir());
  } else if (expected.isEmpty()) {
    EXPECT_FALSE(QFileInfo::exists(destination));
  } else {
    EXPECT_EQ(ReadFile(destination), expected);
  }

  lease.Cleanup();
  // After a rename the work folder lies in the moved folder, so leftovers are looked for there.
  // The recreated folder at the old path is checked separately below.
  QStringList left = Entries(moved.isEmpty() ? folder : moved);
  left.removeAll(QStringLiteral("doc.xml"));
  if (c.fault == Fault::NoCapture || c.fault == Fault::StagingSwapped) {
    // Not provably the lease's: the staging file and its folder stay where they are.
    EXPECT_EQ(left.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(staging));
  } else if (c.fault == Fault::FolderRenamedAndRecreated) {
    // The work folder went with the renamed folder; what cannot be proven stays there, and the
    // folder now at the path holds nothing of the save.
    EXPECT_EQ(left.size(), 1);
    EXPECT_EQ(Entries(folder), c.destinationExists ? QStringList({QStringLiteral("doc.xml")}) : QStringList());
  } else {
    EXPECT_EQ(left, QStringList());
  }
}

TEST_F(StagedSave, PublishesTheVerifiedFileEvenWhenItsFolderIsSwappedAtTheLastMoment) {
  WriteFile(destination, kOriginal);
  NativeOutputStageLease lease;
  const QString staging = CoreEngine::NewStagingFile(destination, &lease);
  const QString workFolder = QFileInfo(staging).path();
  QString message;
  ASSERT_TRUE(Stage(lease, kNew, message));
  // At this step the checks are done and only the rename remains. The hook moves the work folder
  // away and puts another file under the exact staging path. A rename that looked the path up
  // again would publish "impostor"; finding kNew shows that Publish stays with the file it
  // verified.
  SaveTestSeam::Set([&](const QString& step) {
    if (step != QLatin1String("publish.before-rename")) return;
    QDir().rename(workFolder, workFolder + QStringLiteral("-gone"));
    QDir().mkpath(workFolder);
    WriteFile(staging, "impostor");
  });
  ASSERT_TRUE(lease.Publish(destination, true, message)) << message.toStdString();
  SaveTestSeam::Set({});
  EXPECT_EQ(ReadFile(destination), kNew);
  EXPECT_EQ(ReadFile(staging), QByteArray("impostor"));  // not touched, not published
  lease.Cleanup();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StagedSaveFault,
    ::testing::Values(
        FaultCase{"NoCapture", Fault::NoCapture, true, true,
                  "The temporary output ownership could not be verified."},
        FaultCase{"StagingSwapped", Fault::StagingSwapped, true, true,
                  "The temporary output changed during conversion."},
        FaultCase{"FolderRenamedAndRecreated", Fault::FolderRenamedAndRecreated, true, true,
                  "The output folder changed during conversion. Choose it again."},
        FaultCase{"ExistingWithoutReplace", Fault::ExistingWithoutReplace, true, false,
                  "The completed output could not be saved.\n"},
        FaultCase{"AppearsBeforeNoReplaceRename", Fault::AppearsBeforeNoReplaceRename, false, false,
                  "The completed output could not be saved.\n"},
        FaultCase{"AppearsWhenReplaceWasAskedOfANewFile", Fault::AppearsBeforeNoReplaceRename, false,
                  true, "The completed output could not be saved.\n"},
        FaultCase{"FolderAtDestination", Fault::FolderAtDestination, false, true,
                  "A folder already occupies the output location."},
        FaultCase{"FolderRenamedBeforeANewFile", Fault::FolderRenamedAndRecreated, false, false,
                  "The output folder changed during conversion. Choose it again."}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// With renameat2 refused, a new file gets its name by a hard link, which fails when the name
// exists and so cannot overwrite anything. The first round publishes to a free name; in the second
// kOriginal is there already, Publish returns false and the old bytes stay.
TEST_F(StagedSave, WithoutNoReplaceRenamesTheLinkFallbackStillNeverReplaces) {
  SaveTestSeam::RefuseCall(QStringLiteral("renameat2"), true);
  for (bool taken : {false, true}) {
    if (taken) WriteFile(destination, kOriginal);
    NativeOutputStageLease lease;
    CoreEngine::NewStagingFile(destination, &lease);
    QString message;
    ASSERT_TRUE(Stage(lease, kNew, message));
    EXPECT_EQ(lease.Publish(destination, false, message), !taken) << message.toStdString();
    EXPECT_EQ(ReadFile(destination), taken ? kOriginal : kNew);
    lease.Cleanup();
    EXPECT_EQ(Leftovers({QStringLiteral("doc.json")}), QStringList());
    QFile::remove(destination);
  }
  SaveTestSeam::RefuseCall(QStringLiteral("renameat2"), false);

  // A save through the one procedure takes the same road for a new file.
  SaveTestSeam::RefuseCall(QStringLiteral("renameat2"), true);
  // Here the file appears only at the last step, after any earlier look at the destination. The
  // link must still fail on the taken name, and the save must report that failure and clear up its
  // work folder.
  for (bool appears : {false, true}) {
    QFile::remove(destination);
    SaveTestSeam::Set([&](const QString& step) {
      if (appears && step == QLatin1String("publish.before-rename")) WriteFile(destination, kOriginal);
    });
    EXPECT_EQ(FolderItemExtension::SaveInfoToFileBRV(destination, {kNew, QString()}, false, true), !appears);
    EXPECT_EQ(ReadFile(destination), appears ? kOriginal : kNew);
    EXPECT_EQ(Leftovers({QStringLiteral("doc.json")}), QStringList());
  }
  SaveTestSeam::RefuseCall(QStringLiteral("renameat2"), false);
}

// ---- Start-up sweep ---------------------------------------------------------------------------

// A process out of descriptors cannot open the file or folders the publish checks: the save says
// so in the system's words, not that a folder changed, keeps the old file and can be done again.
TEST_F(StagedSave, APublishOutOfDescriptorsSaysSoAndKeepsTheOldFile) {
  // The number of descriptors left over for Publish. With 0 its first open fails; with 1 or 2 it
  // gets further before it runs out, so that later opens are shown to report the shortage as well.
  for (const int free : {0, 1, 2}) {
    SCOPED_TRACE(free);
    WriteFile(destination, kOriginal);
    NativeOutputStageLease lease;
    ASSERT_FALSE(CoreEngine::NewStagingFile(destination, &lease).isEmpty());
    QString message;
    ASSERT_TRUE(Stage(lease, kNew, message)) << message.toStdString();

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    // A low soft limit keeps the filling short. dup then takes descriptors until none is left, and
    // errno is stored at once, because later calls may overwrite it.
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> filler;
    for (int fd = ::dup(0); fd >= 0; fd = ::dup(0)) filler.push_back(fd);
    const int exhausted = errno;
    for (int i = 0; i < free && !filler.empty(); ++i) {
      ::close(filler.back());
      filler.pop_back();
    }
    const bool published = lease.Publish(destination, true, message);
    // The descriptors are given back and the limit is restored before the results are judged:
    // reading files and reporting need descriptors, and an early return would leave the whole test
    // process short of them.
    for (int fd : filler) ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_EQ(exhausted, EMFILE);

    EXPECT_FALSE(published);
    EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(EMFILE)))) << message.toStdString();
    EXPECT_EQ(ReadFile(destination), kOriginal);
    // The same lease is published again without staging anew, so a publish that failed for lack of
    // descriptors must leave the staging file and its record intact.
    ASSERT_TRUE(lease.Publish(destination, true, message)) << message.toStdString();
    EXPECT_EQ(ReadFile(destination), kNew);
    lease.Cleanup();
    EXPECT_EQ(Leftovers({QStringLiteral("doc.json")}), QStringList());
  }
}

TEST(SaveWorkFolderSweep, RemovesOnlyEmptyLeftoversOfProcessesThatAreGone) {
  const QString folder = Scratch();
  const QString prefix = QLatin1String(FolderItemExtension::kSaveWorkFolderPrefix);
  // The number after the prefix is read as a process id. 999999999 is above the highest id Linux
  // gives out, so no running process can have it, while getpid() names one that is certainly
  // alive.
  const QString deadEmpty = prefix + QStringLiteral("999999999-abc");
  const QString deadFull = prefix + QStringLiteral("999999999-def");
  const QString unnamedEmpty = prefix + QStringLiteral("junk");
  const QString liveEmpty = prefix + QString::number(::getpid()) + QStringLiteral("-ghi");
  const QString stranger = QStringLiteral("norvalk-save-999999999-x");  // not our prefix
  for (const QString& name : {deadEmpty, deadFull, unnamedEmpty, liveEmpty, stranger})
    ASSERT_TRUE(QDir(folder).mkdir(name));
  WriteFile(folder + QLatin1Char('/') + deadFull + QStringLiteral("/output.json"), kNew);
  WriteFile(folder + QLatin1Char('/') + prefix + QStringLiteral("999999999-file"), kNew);

  // The two removed are deadEmpty and unnamedEmpty, whose name holds no process id that could be
  // alive. A folder with content, one of a live process, one with another prefix and a plain file
  // with the right prefix all stay. A folder that does not exist counts as 0.
  EXPECT_EQ(FolderItemExtension::RemoveEmptySaveWorkFolders(folder), 2);
  QStringList expected = {deadFull, liveEmpty, stranger, prefix + QStringLiteral("999999999-file")};
  expected.sort();
  EXPECT_EQ(Entries(folder), expected);
  EXPECT_EQ(ReadFile(folder + QLatin1Char('/') + deadFull + QStringLiteral("/output.json")), kNew);
  EXPECT_EQ(FolderItemExtension::RemoveEmptySaveWorkFolders(folder + QStringLiteral("/none")), 0);
}

// Settling a folder lists it once for both of its passes, and still ends what a gone process
// left: a record-less work folder with a copy in it, and an empty one; a live one stays.
TEST(SaveWorkFolderSweep, SettlingListsTheFolderOnce) {
  const QString folder = Scratch();
  const QString prefix = QLatin1String(FolderItemExtension::kSaveWorkFolderPrefix);
  const QString deadFull = prefix + QStringLiteral("999999999-full");
  const QString deadEmpty = prefix + QStringLiteral("999999999-empty");
  const QString live = prefix + QString::number(::getpid()) + QStringLiteral("-live");
  for (const QString& name : {deadFull, deadEmpty, live}) ASSERT_TRUE(QDir(folder).mkdir(name));
  WriteFile(folder + QLatin1Char('/') + deadFull + QStringLiteral("/output.json"), kNew);
  int listed = 0;
  SaveTestSeam::Set([&](const QString& step) {
    if (step == QLatin1String("work-folders.listed")) ++listed;
  });
  // Goes further than RemoveEmptySaveWorkFolders, which leaves a folder with content alone: here
  // deadFull goes together with its copy. The hook counts the listings, so a second pass that read
  // the folder again would show as 2. The empty result means there was nothing to tell the user.
  const QStringList told = FolderItemExtension::SettleStaleSaveWorkFolders(folder, false);
  SaveTestSeam::Set({});
  EXPECT_EQ(listed, 1);
  EXPECT_TRUE(told.isEmpty());
  EXPECT_EQ(Entries(folder), QStringList{live});
}

// ---- Permissions and leftovers of killed saves -----------------------------------------------

namespace {

// A staged save of kNew over destination through the lease, as the writers do it.
bool StageAndPublish(const QString& destination, QString& message) {
  NativeOutputStageLease lease;
  const QString staging = CoreEngine::NewStagingFile(destination, &lease);
  QFile stream(staging);
  if (!stream.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !lease.CaptureWrittenOutput()) return false;
  stream.write(kNew);
  stream.close();
  if (!lease.CaptureWrittenOutput()) return false;
  const bool published = lease.Publish(destination, true, message);
  lease.Cleanup();
  return published;
}

}  // namespace

TEST_F(StagedSave, APermissionStepThatFailsKeepsTheOldFileAndSaysSo) {
  WriteFile(destination, kOriginal);
  ::chmod(QFile::encodeName(destination).constData(), 0600);
  // Without fchmod the new file cannot be given 0600, and its own mode could let others read it.
  // The save therefore fails as a whole, unlike one that cannot pass on the owner or group, which
  // writes into the existing file.
  SaveTestSeam::RefuseCall(QStringLiteral("fchmod"), true);
  QString message;
  const bool published = StageAndPublish(destination, message);
  SaveTestSeam::RefuseCall(QStringLiteral("fchmod"), false);
  EXPECT_FALSE(published) << "a 0600 document must not be replaced by a more open one";
  EXPECT_FALSE(message.isEmpty());
  EXPECT_EQ(ReadFile(destination), kOriginal);
  EXPECT_EQ(ModeOf(destination), 0600u);
  EXPECT_EQ(Leftovers({QStringLiteral("doc.json")}), QStringList());

  // A save through the one procedure refuses the same way.
  SaveTestSeam::RefuseCall(QStringLiteral("fchmod"), true);
  const bool applied = FolderItemExtension::SaveInfoToFileBRV(destination, {kNew, QString()}, false, true);
  SaveTestSeam::RefuseCall(QStringLiteral("fchmod"), false);
  EXPECT_FALSE(applied);
  EXPECT_EQ(ReadFile(destination), kOriginal);
}

// A new file could not take the group, so the file itself takes the bytes: its group keeps the
// access it had, and it stays the same file.
TEST_F(StagedSave, AGroupThatCannotBeGivenToANewFileIsKeptByWritingTheFileItself) {
  WriteFile(destination, kOriginal);
  // The replaced file's group must differ from the one the new file gets.
  const gid_t group = ::getgid() == 1 ? 2 : 1;
  if (::chown(QFile::encodeName(destination).constData(), static_cast<uid_t>(-1), group) != 0)
    GTEST_SKIP() << "no second group to give the file";
  ::chmod(QFile::encodeName(destination).constData(), 0660);
  const QString identity = QuorrinOutputSafety::FileIdentity(destination);
  SaveTestSeam::RefuseCall(QStringLiteral("fchown"), true);
  QString message;
  const bool published = StageAndPublish(destination, message);
  SaveTestSeam::RefuseCall(QStringLiteral("fchown"), false);
  ASSERT_TRUE(published) << message.toStdString();
  EXPECT_EQ(ReadFile(destination), kNew);
  EXPECT_EQ(ModeOf(destination), 0660u);
  struct stat st {};
  ::stat(QFile::encodeName(destination).constData(), &st);
  EXPECT_EQ(st.st_gid, group);
  // The unchanged identity proves that the bytes went into the existing file; a rename would have
  // put a new one under the name.
  EXPECT_EQ(QuorrinOutputSafety::FileIdentity(destination), identity);
  EXPECT_EQ(Leftovers({QStringLiteral("doc.json")}), QStringList());
}

TEST_F(StagedSave, TheNextSaveRemovesWorkFoldersThatKilledSavesLeft) {
  const QString prefix = QLatin1String(FolderItemExtension::kSaveWorkFolderPrefix);
  // A process that is gone: a child that has ended.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  const QString dead = prefix + QString::number(child) + QStringLiteral("-killed");
  const QString live = prefix + QString::number(::getpid()) + QStringLiteral("-running");
  for (const QString& name : {dead, live}) {
    ASSERT_TRUE(QDir(folder).mkdir(name));
    WriteFile(folder + QLatin1Char('/') + name + QStringLiteral("/output.json"), kOriginal);
  }
  WriteFile(destination, kOriginal);
  QString message;
  // An ordinary save does the clearing in passing; no separate sweep is called. The dead process's
  // folder goes although it still holds a file, and the one with this process's id keeps its file.
  ASSERT_TRUE(StageAndPublish(destination, message)) << message.toStdString();
  EXPECT_EQ(ReadFile(destination), kNew);
  EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + dead)) << "the killed save's copy is gone";
  EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + live + QStringLiteral("/output.json")))
      << "a running save's folder stays";
}

// Judged by the mode bits, so the refusal holds for root too: before anything is made, and again
// at the publish for a file made read-only while the save was written.
TEST_F(StagedSave, AReadOnlyFileOrFolderIsNeverReplaced) {
  const QString readOnly = QStringLiteral("The file is read-only. Use Save As to keep your edits in another file.");
  WriteFile(destination, kOriginal);
  ::chmod(QFile::encodeName(destination).constData(), 0444);
  NativeOutputStageLease lease;
  QString message;
  EXPECT_FALSE(lease.Prepare(destination, message));
  EXPECT_EQ(message, readOnly);
  EXPECT_EQ(Leftovers({QStringLiteral("doc.json")}), QStringList()) << "nothing is made";

  ::chmod(QFile::encodeName(destination).constData(), 0644);
  // The file is writable again for Prepare and loses its write bits only once the bytes are
  // staged, so the second refusal can come only from a check that Publish makes itself.
  ASSERT_TRUE(lease.Prepare(destination, message)) << message.toStdString();
  ASSERT_TRUE(Stage(lease, kNew, message)) << message.toStdString();
  ::chmod(QFile::encodeName(destination).constData(), 0444);
  EXPECT_FALSE(lease.Publish(destination, true, message));
  EXPECT_EQ(message, readOnly);
  lease.Cleanup();
  EXPECT_EQ(ReadFile(destination), kOriginal);
  EXPECT_EQ(ModeOf(destination), 0444u);

  // A new file in a folder without write bits.
  ::chmod(QFile::encodeName(folder).constData(), 0555);
  NativeOutputStageLease fresh;
  // There is no file whose bits could be judged, so the folder's bits decide, and the message
  // speaks of the folder. Its write bits are put back before anything is checked.
  EXPECT_FALSE(fresh.Prepare(folder + QStringLiteral("/new.json"), message));
  ::chmod(QFile::encodeName(folder).constData(), 0755);
  EXPECT_EQ(message, QStringLiteral("The folder is read-only. Use Save As to keep your edits in another folder."));
  EXPECT_EQ(Leftovers({QStringLiteral("doc.json")}), QStringList());
}

// For anyone but root the bits of the class the process falls in decide: owner, then group,
// then others.
TEST(SaveRefusal, AnOrdinaryUserIsJudgedByTheBitsOfItsClass) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const uid_t user = 65534;
  const gid_t group = 65534;
  // The other user must reach the files: a folder of its own in the system's shared /tmp (the
  // test's own temporary folder is private to root).
  QByteArray pattern("/tmp/norvalk-refusal-XXXXXX");
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const QString folder = QFile::decodeName(pattern);
  // Removes the folder however the test ends, as a failed ASSERT returns early. The forked
  // children leave through _exit, which runs no destructors, so none of them deletes the folder
  // under the parent.
  struct Removal {
    QString path;
    ~Removal() { QDir(path).removeRecursively(); }
  } removal{folder};
  ASSERT_EQ(::chmod(pattern.constData(), 0755), 0);
  ASSERT_EQ(::chown(pattern.constData(), user, group), 0);
  // Only one digit of the mode counts in each row. With 0446 the file's owner falls under the
  // first digit, 4, and is refused although others may write; the same 0446 on a file of root's is
  // judged by the last digit, 6, and is allowed. 0464 is allowed through the middle digit.
  const struct {
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool refused;
  } cases[] = {
      {"own, writable", user, group, 0644, false},
      {"own, read-only", user, group, 0444, true},
      {"own, only others may write", user, 0, 0446, true},
      {"group may write", 0, group, 0464, false},
      {"only the owner may write", 0, group, 0644, true},
      {"others may write", 0, 0, 0446, false},
  };
  for (const auto& c : cases) {
    const QString file = folder + QLatin1Char('/') + QString::fromLatin1(c.name);
    WriteFile(file, kOriginal);
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.mode), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const gid_t none[] = {group};
      // The user id is given up last, because without root's id the process could no longer change
      // its groups. Exit status 2 matches neither expected answer, so a failed switch fails the
      // case instead of passing as a verdict.
      if (::setgroups(1, none) != 0 || ::setegid(group) != 0 || ::seteuid(user) != 0) ::_exit(2);
      ::_exit(FolderItemExtension::SaveRefusal(file).isEmpty() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), c.refused ? 1 : 0) << c.name;
  }
}

// ---- Owner, group and other names of the replaced file -----------------------------------------

namespace {

// What a save has to preserve about a file, read in one go so that the state before and after can
// be compared. links is the number of names the file has.
struct Owned {
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  quint64 links = 0;
};

Owned OwnedOf(const QString& path) {
  struct stat st {};
  ::lstat(QFile::encodeName(path).constData(), &st);
  return {st.st_uid, st.st_gid, mode_t(st.st_mode & 07777), quint64(st.st_nlink)};
}

}  // namespace

// Root saving another user's document gives it back to that user, as it found it.
TEST_F(StagedSave, TheNewFileKeepsTheOwnerAndGroupWhereTheProcessMay) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  const uid_t user = 65534;
  const gid_t group = 65534;
  WriteFile(destination, kOriginal);
  ASSERT_EQ(::chown(QFile::encodeName(destination).constData(), user, group), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(destination).constData(), 0640), 0);
  QString message;
  ASSERT_TRUE(StageAndPublish(destination, message)) << message.toStdString();
  EXPECT_EQ(ReadFile(destination), kNew);
  Owned now = OwnedOf(destination);
  EXPECT_EQ(now.owner, user);
  EXPECT_EQ(now.group, group);
  EXPECT_EQ(now.mode, 0640u);

  // Without the right to give files away, the file itself takes the bytes: owner, group, mode
  // and identity stay.
  WriteFile(destination, kOriginal);
  // Taken after the first save, which replaced the file and so gave the name a new identity.
  const QString identity = QuorrinOutputSafety::FileIdentity(destination);
  // This seam name refuses the change of owner only; plain "fchown" is the one used for the group.
  // The save still succeeds, now by writing into the file.
  SaveTestSeam::RefuseCall(QStringLiteral("fchown-owner"), true);
  const bool published = StageAndPublish(destination, message);
  SaveTestSeam::RefuseCall(QStringLiteral("fchown-owner"), false);
  ASSERT_TRUE(published) << message.toStdString();
  EXPECT_EQ(ReadFile(destination), kNew);
  now = OwnedOf(destination);
  EXPECT_EQ(now.owner, user);
  EXPECT_EQ(now.group, group);
  EXPECT_EQ(now.mode, 0640u);
  EXPECT_EQ(QuorrinOutputSafety::FileIdentity(destination), identity);
  EXPECT_EQ(Leftovers({QStringLiteral("doc.json")}), QStringList());
}

// A document with a second name stays one file: both names show the new bytes, whether the new
// content is longer or shorter, and owner, group, mode and identity are the file's own.
TEST_F(StagedSave, EveryNameOfAHardLinkedFileSeesTheNewBytes) {
  const QString second = folder + QStringLiteral("/second.json");
  for (const QByteArray& original : {QByteArray("x"), QByteArray("an original much longer than the new content\n")}) {
    // Removes the second name left by the previous round, as link fails when the name is taken.
    QFile::remove(second);
    WriteFile(destination, original);
    ASSERT_EQ(::chmod(QFile::encodeName(destination).constData(), 0640), 0);
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(QFile::encodeName(destination).constData(), 65534, 65534), 0);
    }
    ASSERT_EQ(::link(QFile::encodeName(destination).constData(), QFile::encodeName(second).constData()), 0);
    const Owned before = OwnedOf(destination);
    const QString identity = QuorrinOutputSafety::FileIdentity(destination);

    QString message;
    ASSERT_TRUE(StageAndPublish(destination, message)) << message.toStdString();
    EXPECT_EQ(ReadFile(destination), kNew) << original.constData();
    EXPECT_EQ(ReadFile(second), kNew) << original.constData();
    EXPECT_EQ(QuorrinOutputSafety::FileIdentity(destination), identity);
    const Owned after = OwnedOf(destination);
    // Still 2, so both names lead to one file; after a replacement doc.json would have a count of
    // 1.
    EXPECT_EQ(after.links, 2u);
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.group, before.group);
    EXPECT_EQ(after.mode, 0640u);
    EXPECT_EQ(Leftovers({QStringLiteral("doc.json"), QStringLiteral("second.json")}), QStringList());
  }
}

// The room for the new bytes is taken before any of them is written: a full disk fails the save
// with the file whole under both names.
TEST_F(StagedSave, AFullDiskLeavesAHardLinkedFileWhole) {
  const QString second = folder + QStringLiteral("/second.json");
  WriteFile(destination, kOriginal);
  ASSERT_EQ(::link(QFile::encodeName(destination).constData(), QFile::encodeName(second).constData()), 0);
  bool written = false;
  // Notes whether the save ever reached the step just before it writes into the file. It has to
  // stay false: once writing had begun, running out of room would leave both names with a mix of
  // old and new bytes.
  SaveTestSeam::Set([&](const QString& step) { written = written || step == QLatin1String("publish.before-write-through"); });
  SaveTestSeam::RefuseCall(QStringLiteral("fallocate"), true);
  QString message;
  const bool published = StageAndPublish(destination, message);
  SaveTestSeam::RefuseCall(QStringLiteral("fallocate"), false);
  EXPECT_FALSE(published);
  EXPECT_FALSE(written);
  EXPECT_TRUE(message.startsWith(QStringLiteral("The completed output could not be saved.\n"))) << message.toStdString();
  EXPECT_EQ(ReadFile(destination), kOriginal);
  EXPECT_EQ(ReadFile(second), kOriginal);
  EXPECT_EQ(Leftovers({QStringLiteral("doc.json"), QStringLiteral("second.json")}), QStringList());
}
