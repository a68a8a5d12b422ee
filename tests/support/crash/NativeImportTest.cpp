/*
 * Follows a system crash report from the native folder into the crash folder and on to the report
 * window. ImportNativeCrashReport picks files by name, age and earlier imports, copies their bytes
 * to a CrashReport file and leaves a NativeImport receipt against a second copy. With false it
 * depends on how the previous session ended, with true it does not. The CrashCheck tests replace
 * the window callbacks with recorders, to see when a launch or a user's check opens a window,
 * brings one forward or shows a message.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "CrashTestSupport.h"
#include "common/TestEnvironment.h"
#include "platform/SystemCrashReports.h"
#include "prefs/CorePreferences.h"
#include "support/crash/BugReporter.h"

using namespace CrashTest;

namespace {

class NativeImport : public ::testing::Test {
 protected:
  // Both preferences can mark a report as already imported, so values left by an earlier test
  // would hide the files of this one. The native folder is emptied so that no old report is picked
  // up.
  void SetUp() override {
    CorePreferences::Load();
    CorePreferences::SetPrefsValue("BugReporter.LastNativeCrashImportToken", QString());
    CorePreferences::SetPrefsValue("VanticCrashReports.Seen", QString());
    Reset();
    native = BugReporter::NativeReportsFolder();
    QDir(native).removeRecursively();
    QDir().mkpath(native);
    BugReporter::Initialize();
    ASSERT_TRUE(BugReporter::Module().mInitialized);
  }
  QString Native(const QString& name, const QByteArray& content, qint64 ageSeconds = 0) {
    const QString path = native + "/" + name;
    Write(path, content);
    // An age of 0 leaves the time of writing in place.
    if (ageSeconds) {
      QFile file(path);
      file.open(QIODevice::ReadWrite);
      file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
    }
    return path;
  }
  // The contents of the stored copies, sorted.
  QStringList Copies() {
    QStringList texts;
    for (const QString& name : QDir(CrashFolder()).entryList({"CrashReport_*.txt"}, QDir::Files))
      texts << QString::fromUtf8(Read(CrashFolder() + "/" + name));
    // Sorting by content makes the result independent of the names the copies were given.
    texts.sort();
    return texts;
  }
  // Initialize found no marker in SetUp, so an unclean previous session is put into the state by
  // hand. Each call also clears the handled flag.
  void PreviousDirtySince(double time) {
    BugReporter::State& s = BugReporter::Module();
    s.mPreviousDirty = true;
    s.mPreviousHandled = false;
    s.mPreviousSessionTime = time;
  }
  QString native;
};

TEST(NativeReportName, Table) {
  // The application name must match in case and be followed by '-' or '_' and a digit. What comes
  // after that digit is free, as in "9x", and the extension may be in either case.
  struct {
    const char* name;
    bool ok;
  } cases[] = {{"Norvalk-12-34.crash", true}, {"Norvalk_1.ips", true}, {"Norvalk-9x.CRASH", true},
               {"norvalk-1.crash", false},   {"Norvalk 1.crash", false}, {"Norvalk-x.crash", false},
               {"NorvalkX-1.crash", false},  {"Norvalk-1.txt", false},   {"Norvalk-.crash", false},
               {"Norvalk", false}};
  for (const auto& c : cases) EXPECT_EQ(BugReporter::IsNativeReportName(c.name, "Norvalk"), c.ok) << c.name;
}

TEST_F(NativeImport, AutomaticImportTakesOnlyTheNewestSinceThePreviousStart) {
  Native("Norvalk-1-1.crash", "old", 7200);
  Native("Norvalk-2-2.crash", "newer", 60);
  Native("Norvalk-3-3.crash", "newest", 10);
  Native("Other-4-4.crash", "not ours", 5);
  // The cutoff is 3,600 seconds back: the report aged 7,200 is too old, and of those aged 60 and
  // 10 the second wins. Other-4-4.crash is newer still but fails the name rule.
  PreviousDirtySince(QDateTime::currentSecsSinceEpoch() - 3600);
  BugReporter::ImportNativeCrashReport(false);
  EXPECT_EQ(Copies(), QStringList({"newest"}));
  // Imported once: a receipt keeps the same report from being copied again.
  BugReporter::ImportNativeCrashReport(false);
  // The second call does not fall back to the report aged 60 either.
  EXPECT_EQ(Copies(), QStringList({"newest"}));
  EXPECT_EQ(QDir(CrashFolder()).entryList({"NativeImport_*.receipt"}).size(), 1);
  // The system's files are left alone.
  EXPECT_EQ(QDir(native).entryList(QDir::Files).size(), 4);
}

TEST_F(NativeImport, GatesOfTheAutomaticImport) {
  Native("Norvalk-1-1.crash", "report", 10);
  const double since = QDateTime::currentSecsSinceEpoch() - 3600;
  BugReporter::ImportNativeCrashReport(false);  // clean previous end
  PreviousDirtySince(since);
  BugReporter::Module().mPreviousHandled = true;  // its own crash file says it all
  BugReporter::ImportNativeCrashReport(false);
  // This also resets the handled flag set above, so the missing start time is the one gate that
  // stops this call.
  PreviousDirtySince(0);  // no start time
  BugReporter::ImportNativeCrashReport(false);
  // One look is enough for the three calls, since a copy made by any of them would still be in the
  // folder.
  EXPECT_TRUE(Copies().isEmpty());
  // A forced check ignores the previous session.
  BugReporter::ImportNativeCrashReport(true);
  EXPECT_EQ(Copies(), QStringList({"report"}));
}

TEST(NativeReportTime, BirthThenModification) {
  SystemCrashReports::FileFacts facts;
  EXPECT_EQ(SystemCrashReports::ReportTime(facts), 0);
  facts.modified = 5;
  EXPECT_EQ(SystemCrashReports::ReportTime(facts), 5);
  facts.created = 3;
  // The creation time wins even though it is the earlier of the two; 0 stands for a time that is
  // not known.
  EXPECT_EQ(SystemCrashReports::ReportTime(facts), 3);
}

TEST_F(NativeImport, ForcedCheckCopiesEveryNewReportOnce) {
  Native("Norvalk-1-1.crash", "a", 100);
  Native("Norvalk-2-2.ips", "b", 200);
  BugReporter::ImportNativeCrashReport(true);
  BugReporter::ImportNativeCrashReport(true);
  EXPECT_EQ(Copies(), QStringList({"a", "b"}));
}

TEST_F(NativeImport, ReceiptsAndPreferencesCountAsImported) {
  const QString ignored = Native("Norvalk-1-1.crash", "ignored", 10);
  const QString hash = BugReporter::CrashReportHash("ignored");
  // The file name has the hash in upper case and the content has it in lower case, and the receipt
  // still counts.
  Write(CrashFolder() + "/IgnoredCrash_" + hash + ".receipt", hash.toLower().toUtf8());
  Native("Norvalk-2-2.crash", "seen", 10);
  // The preference is a list separated by '|', and a match in second place is found.
  CorePreferences::SetPrefsValue("VanticCrashReports.Seen", "X|" + BugReporter::CrashReportHash("seen"));
  const QString last = Native("Norvalk-3-3.crash", "last", 10);
  // Look must come after Native has set the file's time, because the times and the size go into
  // the token.
  const SystemCrashReports::FileFacts facts = SystemCrashReports::Look(last);
  CorePreferences::SetPrefsValue(
      "BugReporter.LastNativeCrashImportToken",
      BugReporter::NativeImportToken("Norvalk-3-3.crash", facts.created, facts.modified, facts.size, "last"));
  BugReporter::ImportNativeCrashReport(true);
  EXPECT_TRUE(Copies().isEmpty());
  // The two preference matches leave a receipt; the ignored one does not.
  EXPECT_EQ(QDir(CrashFolder()).entryList({"NativeImport_*.receipt"}).size(), 2);
  EXPECT_TRUE(QFile::exists(ignored));
}

TEST_F(NativeImport, ChangedIdentityOrContentIsNotImported) {
  const QString path = Native("Norvalk-1-1.crash", "report", 10);
  const SystemCrashReports::FileFacts facts = SystemCrashReports::Look(path);
  // Each of these two calls has one wrong number and one right one, so either mismatch is enough
  // to refuse the file.
  BugReporter::ImportNativeCrashFile(path, facts.fileNumber + 1, facts.systemNumber);
  BugReporter::ImportNativeCrashFile(path, facts.fileNumber, -2);
  EXPECT_TRUE(Copies().isEmpty());
  BugReporter::ImportNativeCrashFile(path, facts.fileNumber, facts.systemNumber);
  EXPECT_EQ(Copies(), QStringList({"report"}));
  // A report whose size changed is a new report: a new token, a second copy.
  Write(path, "report, grown");
  BugReporter::ImportNativeCrashReport(true);
  // The first copy is kept as it was; the grown report is stored beside it.
  EXPECT_EQ(Copies(), QStringList({"report", "report, grown"}));
}

TEST_F(NativeImport, SizeLimitsAndBlankReports) {
  Native("Norvalk-1-1.crash", "", 10);
  Native("Norvalk-2-2.crash", " \n ", 10);
  Native("Norvalk-3-3.crash", QByteArray(BugReporter::kNativeReportLimit + 1, 'x'), 10);
  const QByteArray largest(BugReporter::kNativeReportLimit, 'y');
  Native("Norvalk-4-4.crash", largest, 10);
  BugReporter::ImportNativeCrashReport(true);
  const QStringList copies = QDir(CrashFolder()).entryList({"CrashReport_*.txt"}, QDir::Files);
  // Of the four files, the empty one, the blank one and the one a single byte over the limit are
  // passed over; a report of exactly the limit is taken.
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(Read(CrashFolder() + "/" + copies[0]), largest);
}

// A system report need not be UTF-8: the copy holds its bytes as they are, once, and the check
// offers it, up to a report of the largest size the import takes.
TEST_F(NativeImport, TheCopyHoldsTheReportsBytesAsTheyAre) {
  QByteArray largest(BugReporter::kNativeReportLimit, '\xff');
  // Seven bytes replace seven, so the size stays exactly at the limit.
  largest.replace(0, 7, "report ");
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {{"Norvalk-1-1.crash", QByteArray("\xff\xfe crash \x80\n", 11)}, {"Norvalk-2-2.crash", largest}};
  for (const auto& c : cases) {
    QDir(CrashFolder()).removeRecursively();
    Reset();
    BugReporter::Initialize();
    QDir(native).removeRecursively();
    QDir().mkpath(native);
    Native(c.name, c.bytes, 10);
    BugReporter::ImportNativeCrashReport(true);
    // The second pass finds the first one's receipt, so recognizing a report also works on bytes
    // that are not valid text.
    BugReporter::ImportNativeCrashReport(true);
    const QStringList copies = QDir(CrashFolder()).entryList({"CrashReport_*.txt"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1) << c.name;
    const QString copy = CrashFolder() + "/" + copies[0];
    // Compared inside EXPECT_TRUE, so a failure does not print two byte arrays of the largest
    // size.
    EXPECT_TRUE(Read(copy) == c.bytes) << c.name;
    EXPECT_EQ(QDir(CrashFolder()).entryList({"NativeImport_*.receipt"}).size(), 1) << c.name;
    BugReporter::LoadPendingReports();
    EXPECT_EQ(BugReporter::PendingCrashFiles(), QStringList({copy})) << c.name;
  }
}

TEST_F(NativeImport, LinksAndFoldersAreNotReports) {
  const QString outside = TestEnvironment::NewScratchFolder("outside") + "/Norvalk-9-9.crash";
  Write(outside, "outside");
  // The link has a valid report name and leads to a regular file, so being a link is the reason it
  // is refused.
  QFile::link(outside, native + "/Norvalk-1-1.crash");
  QDir().mkpath(native + "/Norvalk-2-2.crash");
  BugReporter::ImportNativeCrashReport(true);
  EXPECT_TRUE(Copies().isEmpty());
}

// The check with fake report windows.
class CrashCheck : public NativeImport {
 protected:
  void SetUp() override {
    NativeImport::SetUp();
    BugReporter::Windows() = {};
    // The return value tells the check whether a window is already open; true makes it stop there.
    BugReporter::Windows().showOpenPending = [this] {
      if (openPending) ++broughtForward;
      return openPending;
    };
    // openPending stays true for the rest of the test, as if the user had not closed the window.
    BugReporter::Windows().openPending = [this](const QString& text, const QStringList& files) {
      openPending = true;
      openedText = text;
      openedFiles = files;
      ++opened;
    };
    BugReporter::Windows().message = [this](const QString& text) { messages << text; };
  }
  // The callbacks hold a pointer to this fixture, so they must be gone before it is destroyed.
  void TearDown() override { BugReporter::Windows() = {}; }
  bool openPending = false;
  int opened = 0, broughtForward = 0;
  QString openedText;
  QStringList openedFiles, messages;
};

TEST_F(CrashCheck, LaunchWithNothingPendingShowsNothing) {
  BugReporter::PresentPendingCrashReports();
  EXPECT_EQ(opened, 0);
  // A launch stays silent when there is nothing to offer; the message belongs to the check made by
  // the user.
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(CrashCheck, LaunchOffersAnUnsentReport) {
  Write(CrashFolder() + "/RuntimeCrash_x.txt", "boom");
  BugReporter::PresentPendingCrashReports();
  ASSERT_EQ(opened, 1);
  // A section is a line break, the title with the file name, the content and a closing line break.
  EXPECT_EQ(openedText, "\n------> RuntimeCrash_x.txt <------\nboom\n");
  EXPECT_EQ(openedFiles, QStringList({CrashFolder() + "/RuntimeCrash_x.txt"}));
}

TEST_F(CrashCheck, UserCheck) {
  // Nothing pending, nothing imported: the message.
  BugReporter::CrashLogCheck(true);
  EXPECT_EQ(messages, QStringList({"No pending crash reports were found for Norvalk."}));
  // A system report is imported by the forced import and shown at once.
  Native("Norvalk-1-1.crash", "native", 10);
  // The first check left a message but no window, so this one goes on to the import.
  BugReporter::CrashLogCheck(true);
  EXPECT_EQ(opened, 1);
  // The title before this holds the name of the stored copy, which the test cannot know
  // beforehand.
  EXPECT_TRUE(openedText.endsWith("\nnative\n"));
  // With the window open, the check only brings it forward.
  Write(CrashFolder() + "/RuntimeCrash_new.txt", "new");
  BugReporter::CrashLogCheck(true);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(broughtForward, 1);
  EXPECT_EQ(messages.size(), 1);
}

TEST_F(CrashCheck, UserCheckWithPendingReportsSkipsTheImport) {
  Write(CrashFolder() + "/RuntimeCrash_x.txt", "boom");
  Native("Norvalk-1-1.crash", "native", 10);
  BugReporter::CrashLogCheck(true);
  EXPECT_EQ(openedFiles.size(), 1);
  // A pending report was found first, so the forced import was not reached and the system report
  // is still uncopied.
  EXPECT_EQ(QDir(CrashFolder()).entryList({"CrashReport_*.txt"}).size(), 0);
}

}  // namespace
