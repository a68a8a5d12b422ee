/*
 * Exercises the crash folder on disk: the session marker that tells a later launch how the run
 * before it ended, the rules on which paths may be read or written, and the pruning of old files.
 * Apart from the identifier and pruning tests, a test calls Reset and then Initialize, and puts
 * leftovers of an earlier run between the two, because Initialize reads the old marker before
 * replacing it. MarkCleanShutdown takes the marker away again, so one that is still there at the
 * next start means an unclean end.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include "CrashTestSupport.h"
#include "common/TestEnvironment.h"
#include "support/crash/BugReporter.h"

using namespace CrashTest;

namespace {

const QString kId = QStringLiteral("0123456789abcdef0123456789abcdef");

// What an earlier run left in the crash folder, and what the next Initialize should conclude from
// it.
struct MarkerCase {
  const char* name;
  QByteArray marker;        // empty: no marker
  QString crashName;        // "RuntimeCrash_" file beside it, empty: none
  QByteArray crashContent;
  // A marker that was found makes the previous run dirty, even if its content is unusable. For
  // handled there must also be a crash file with content, named after a valid identifier in the
  // marker.
  bool dirty, handled;
  // The marker's second line as a number; 0 if it is missing, not a number, or the marker as a
  // whole is rejected.
  double time;
};

// GoogleTest finds this function through the parameter's type and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const MarkerCase& c, std::ostream* out) { *out << c.name; }

class MarkerTest : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(MarkerTest, PreviousRunFacts) {
  const MarkerCase& c = GetParam();
  Reset();
  // Both files must be there before Initialize, which looks at the previous run once and then
  // writes a marker of its own.
  if (!c.marker.isEmpty()) Write(CrashFolder() + "/RunningSession.txt", c.marker);
  if (!c.crashName.isEmpty()) Write(CrashFolder() + "/" + c.crashName, c.crashContent);
  BugReporter::Initialize();
  const BugReporter::State& s = BugReporter::Module();
  ASSERT_TRUE(s.mInitialized);
  EXPECT_EQ(s.mPreviousDirty, c.dirty);
  EXPECT_EQ(s.mPreviousHandled, c.handled);
  EXPECT_DOUBLE_EQ(s.mPreviousSessionTime, c.time);
  // The new marker replaces the old one: this run's identifier and a six-decimal time.
  const QList<QByteArray> lines = Read(s.mSessionMarker).split('\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(QString::fromUtf8(lines[0]), s.mCurrentSessionID);
  EXPECT_TRUE(BugReporter::IsSessionIdentifier(s.mCurrentSessionID));
  EXPECT_EQ(s.mCurrentSessionID, s.mCurrentSessionID.toLower());
  // The point and six digits make seven characters: in "1700000000.250000" the size is 17 and the
  // point is at index 10.
  EXPECT_EQ(lines[1].size() - lines[1].indexOf('.'), 7);
}

// Built from kId when the program starts, so it must stay below kId: globals in one source file
// are initialized in the order they are written.
const QString kUpper = kId.toUpper();

// InvalidIdentifier and OverLimit carry a good time and a crash file with content, yet expect
// neither to be used. The marker in OverLimit is 32 + 1 + 4 + 1 + 1100 = 1138 bytes long.
// EmptyCrashFile differs: there the time of 12.5 is kept and just the handled flag is lost.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkerTest,
    ::testing::Values(
        MarkerCase{"FirstLaunch", {}, {}, {}, false, false, 0},
        MarkerCase{"HandledCrash", (kId + "\n1700000000.250000").toUtf8(), "RuntimeCrash_" + kId + ".txt", "x", true,
                   true, 1700000000.25},
        MarkerCase{"EmptyCrashFile", (kId + "\n12.5").toUtf8(), "RuntimeCrash_" + kId + ".txt", "", true, false, 12.5},
        MarkerCase{"InvalidIdentifier", "not-an-id\n12.5", "RuntimeCrash_not-an-id.txt", "x", true, false, 0},
        MarkerCase{"OverLimit", (kId + "\n12.5\n" + QString(1100, 'x')).toUtf8(), "RuntimeCrash_" + kId + ".txt", "x",
                   true, false, 0},
        MarkerCase{"UpperCaseIdentifier", (kUpper + "\n3").toUtf8(), "RuntimeCrash_" + kUpper + ".txt", "x", true, true,
                   3},
        MarkerCase{"NoSecondLine", kId.toUtf8(), {}, {}, true, false, 0},
        MarkerCase{"GarbageTime", (kId + "\nabc").toUtf8(), {}, {}, true, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CrashStore, FolderInTheWayOfTheMarkerIsNoMarker) {
  Reset();
  QDir().mkpath(CrashFolder() + "/RunningSession.txt");
  BugReporter::Initialize();
  EXPECT_TRUE(BugReporter::Module().mInitialized);
  EXPECT_FALSE(BugReporter::Module().mPreviousDirty);
  // The folder is left as it is, and capture is on even though no marker could be written at that
  // path.
  EXPECT_TRUE(QFileInfo(CrashFolder() + "/RunningSession.txt").isDir());
}

TEST(CrashStore, FileInPlaceOfTheCrashFolderLeavesCaptureOff) {
  Reset();
  // Write creates the support folder above this path, then puts a plain file where Initialize
  // needs a folder.
  Write(CrashFolder(), "file");
  BugReporter::Initialize();
  EXPECT_FALSE(BugReporter::Module().mInitialized);
  EXPECT_TRUE(BugReporter::Module().mCrashFolder.isEmpty());
  // With no crash folder recorded, even a path directly inside the expected folder is not owned.
  EXPECT_FALSE(BugReporter::IsOwnedFile(CrashFolder() + "/x.txt"));
  BugReporter::MarkCleanShutdown();  // does nothing, raises nothing
}

TEST(CrashStore, FolderAndFilesArePrivate) {
  Reset();
  ::umask(022);
  BugReporter::Initialize();
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(CrashFolder()).constData(), &info), 0);
  // Under a mask of 022 the usual creation modes would end up as 0755 and 0644, so 0700 here and
  // 0600 below show that narrower modes are set explicitly.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(QFile::encodeName(BugReporter::Module().mSessionMarker).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(CrashStore, OwnedFiles) {
  Reset();
  BugReporter::Initialize();
  const QString folder = CrashFolder();
  QDir().mkpath(folder + "/sub");
  Write(folder + "/sub/a.txt", "a");
  Write(QDir::tempPath() + "/norvalk-outside.txt", "secret");
  ::symlink(QFile::encodeName(QDir::tempPath() + "/norvalk-outside.txt").constData(),
            QFile::encodeName(folder + "/link.txt").constData());
  // Ownership is decided by the path, so a file that is yet to be written can be owned. It must
  // lie directly in the folder, which rules out sub/a.txt, and the folder must match in case too.
  EXPECT_TRUE(BugReporter::IsOwnedFile(folder + "/not-yet.txt"));
  EXPECT_FALSE(BugReporter::IsOwnedFile(folder + "/sub/a.txt"));
  EXPECT_FALSE(BugReporter::IsOwnedFile(folder + "/link.txt"));
  EXPECT_FALSE(BugReporter::IsOwnedFile(folder.toUpper() + "/x.txt"));
  EXPECT_FALSE(BugReporter::IsOwnedFile(QString()));
  // A link is neither read nor written through.
  EXPECT_TRUE(BugReporter::ReadOwnedText(folder + "/link.txt", 100).isEmpty());
  EXPECT_FALSE(BugReporter::WriteOwnedText(folder + "/link.txt", "overwrite"));
  // The link's target still has its old content, so the refused write did not open it and cut it
  // short first.
  EXPECT_EQ(Read(QDir::tempPath() + "/norvalk-outside.txt"), "secret");
  // This file lies outside the support folder, so Reset would not remove it.
  QFile::remove(QDir::tempPath() + "/norvalk-outside.txt");
}

TEST(CrashStore, ReadLimitAndFifo) {
  Reset();
  BugReporter::Initialize();
  const QString file = CrashFolder() + "/r.txt";
  ASSERT_TRUE(BugReporter::WriteOwnedText(file, QStringLiteral("héllo")));  // 6 bytes
  EXPECT_TRUE(BugReporter::ReadOwnedText(file, 0).isEmpty());
  EXPECT_EQ(BugReporter::ReadOwnedText(file, 6), QStringLiteral("héllo"));
  // One byte too few gives nothing at all, not the first five bytes.
  EXPECT_TRUE(BugReporter::ReadOwnedText(file, 5).isEmpty());
  // A FIFO neither blocks the read nor the write.
  const QString fifo = CrashFolder() + "/fifo.txt";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // No process holds the other end of the FIFO, so an ordinary blocking open would wait here and
  // the test would hang.
  EXPECT_TRUE(BugReporter::ReadOwnedText(fifo, 100).isEmpty());
  EXPECT_FALSE(BugReporter::WriteOwnedText(fifo, "x"));
}

TEST(CrashStore, CleanShutdownRemovesOnlyThisRunsMarker) {
  Reset();
  BugReporter::Initialize();
  const QString marker = BugReporter::Module().mSessionMarker;
  BugReporter::MarkCleanShutdown();
  EXPECT_FALSE(QFile::exists(marker));
  BugReporter::MarkCleanShutdown();  // second call finds nothing

  Reset();
  BugReporter::Initialize();
  // The identifier in the marker no longer matches mCurrentSessionID, and that comparison decides
  // whether the marker may be removed.
  Write(BugReporter::Module().mSessionMarker, (kId + "\n1").toUtf8());  // another run rewrote it
  BugReporter::MarkCleanShutdown();
  EXPECT_TRUE(QFile::exists(BugReporter::Module().mSessionMarker));

  Reset();
  BugReporter::Initialize();
  // After a crash the marker must outlive the shutdown, or the next launch would take this run for
  // a clean one.
  BugReporter::Module().AppCrashed = true;
  BugReporter::MarkCleanShutdown();
  EXPECT_TRUE(QFile::exists(BugReporter::Module().mSessionMarker));
}

TEST(CrashStore, SessionIdentifierForm) {
  // The form is exactly 32 hexadecimal digits in either case. The failing cases have 31 or 33
  // digits, a dash or a 'g' in the last place, or no text.
  struct {
    QString text;
    bool ok;
  } cases[] = {{kId, true}, {kId.left(31), false}, {kId + "0", false}, {kUpper, true},
               {kId.left(31) + "-", false}, {kId.left(31) + "g", false}, {QString(), false}};
  for (const auto& c : cases) EXPECT_EQ(BugReporter::IsSessionIdentifier(c.text), c.ok) << qPrintable(c.text);
}

TEST(CrashStore, PruneKeepsTheFoldersBounded) {
  const QString folder = TestEnvironment::NewScratchFolder("prune");
  const QString native = TestEnvironment::NewScratchFolder("native");
  const double now = QDateTime::currentSecsSinceEpoch();
  // Backdating comes after the write, because writing would set the modification time to the
  // present again. The file is opened once more since setFileTime needs an open file.
  auto make = [](const QString& path, double ageDays) {
    Write(path, "x");
    QFile file(path);
    file.open(QIODevice::ReadWrite);
    file.setFileTime(QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - qint64(ageDays * 86400)),
                     QFileDevice::FileModificationTime);
  };
  make(folder + "/CrashReport_old.txt", 40);
  make(folder + "/CrashReport_old.txt.submitted", 40);
  make(folder + "/CrashReport_new.txt", 40);
  make(folder + "/CrashReport_new.txt.submitted", 5);
  make(folder + "/IgnoredCrash_A.receipt", 200);
  make(folder + "/IgnoredCrash_B.receipt", 100);
  // File i is i days old, so a higher number means an older report.
  for (int i = 0; i < 53; ++i) make(folder + QStringLiteral("/RuntimeCrash_%1.txt").arg(i), i);
  make(native + "/Norvalk-1-1.crash", 31);
  make(native + "/Norvalk-2-2.crash", 1);
  make(native + "/Other.txt", 90);
  BugReporter::PruneStore(folder, native, now);
  EXPECT_FALSE(QFile::exists(folder + "/CrashReport_old.txt"));
  EXPECT_FALSE(QFile::exists(folder + "/CrashReport_old.txt.submitted"));
  // The report itself is 40 days old like the deleted one, but its marker is 5 days old: the time
  // since submission counts.
  EXPECT_TRUE(QFile::exists(folder + "/CrashReport_new.txt"));
  EXPECT_TRUE(QFile::exists(folder + "/CrashReport_new.txt.submitted"));
  EXPECT_FALSE(QFile::exists(folder + "/IgnoredCrash_A.receipt"));
  EXPECT_TRUE(QFile::exists(folder + "/IgnoredCrash_B.receipt"));
  // The three oldest of 53 pending reports go.
  for (int i = 0; i < 53; ++i) {
    // Numbers 50 to 52 go and 49 stays, so pending reports are limited by count, not by age.
    // CrashReport_new.txt is submitted and takes none of the 50 places.
    EXPECT_EQ(QFile::exists(folder + QStringLiteral("/RuntimeCrash_%1.txt").arg(i)), i < 50) << i;
  }
  EXPECT_FALSE(QFile::exists(native + "/Norvalk-1-1.crash"));
  EXPECT_TRUE(QFile::exists(native + "/Norvalk-2-2.crash"));
  // At 90 days this is the oldest file in the folder, but its name does not fit a report of the
  // application.
  EXPECT_TRUE(QFile::exists(native + "/Other.txt"));
}

}  // namespace
